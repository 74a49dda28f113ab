// SPDX-License-Identifier: MIT
#pragma once

#include "bridgeserver.h"
#include "commandparser.h"
#include "faultplan.h"
#include "metermodel.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

struct SimOptions
{
    QString dir;
    QString name = QStringLiteral("lx5310-sim");
    QString id = QStringLiteral("LX5310 V1.0");
    int function = 1;
    int range = 1;
    double rate = 3.0;
    QStringList faults;
    quint32 seed = 12345;
};

// The virtual meter as a whole: the bridge socket, the meter behind it, the frame pace, the
// planned faults and the line commands from standard input. Everything it does that a test may
// want to see is printed as one line on standard output.
class Simulator : public QObject
{
    Q_OBJECT
public:
    explicit Simulator(const SimOptions& options, QObject* parent = nullptr);

    // Creates the folder and the socket and prints "ready <path>"; false with a reason if not.
    bool start(QString* error);
    void handleLine(const QString& line);
    // Standard input was given up: prints "error: <reason>".
    static void inputRefused(const QString& reason);

    static QString commandHelp();
    // What --rate and the rate command accept, and its words for messages.
    static bool isValidRate(double framesPerSecond);
    static QString rateHelp();

    // Frames per second; 0 also works and stops the stream.
    static constexpr double MinRate = 0.001;
    static constexpr double MaxRate = 1000.0;

signals:
    void quitRequested();

private:
    using Handler = std::function<QString(const QStringList&)>;

    void registerCommands();
    void registerMeterCommands();
    void registerSignalCommands();
    void registerLinkCommands();
    void streamTick();
    QByteArray frameWithFault();
    void sendBurst(int count);
    void unplugNow();
    void onUartReceived(const QByteArray& bytes);
    bool setRate(double framesPerSecond);
    QString socketPath() const;
    static void say(const QString& line);

    SimOptions opts;
    MeterModel meter;
    BridgeServer bridge;
    CommandParser parser;
    FaultPlan faults;
    QTimer streamTimer;
    QHash<QString, Handler> commands;
    quint64 rxFrames = 0;
    quint64 txFrames = 0;
};
