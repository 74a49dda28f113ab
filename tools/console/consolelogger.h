#pragma once

#include <QObject>
#include <QString>
#include <QTextStream>
#include <memory>

class CP2110;
class DmmData;
class LX5310;

// Connects to the first bridge and prints the meter's ID and every reading the driver emits.
class ConsoleLogger : public QObject
{
    Q_OBJECT
public:
    ConsoleLogger(const QString& libraryPath, int sampleRateMs, int maxReadings);
    ~ConsoleLogger() override;

    // false when no bridge was found or it would not open.
    bool start();

private slots:
    void slotDisplay(DmmData* data);
    void slotDeviceID(QString id);
    void slotClosed();

private:
    QString describe(const DmmData& data) const;

    std::unique_ptr<CP2110> device;
    std::unique_ptr<LX5310> dmm; // talks through device; declared after it, destroyed first
    QTextStream out;
    int maxReadings;
    int readings = 0;
};
