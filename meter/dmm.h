// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>

class DmmData;
class SerialDev;

// An abstract meter driver between a byte-stream device and the main window: it turns the
// device's bytes into DmmData records and follows the device's opened()/closed().
class Dmm : public QObject
{
    Q_OBJECT
public:
    // dev is not owned and must outlive the driver.
    explicit Dmm(SerialDev* dev, QObject* parent = nullptr);

    SerialDev* serialDev() const { return serialDev_; }

    // false when the device is already open (it is not reopened) or fails to open.
    virtual bool open();
    virtual void close();
    // One complete frame whose checksum is right.
    virtual void handleFrame(QByteArray& frame) = 0;

signals:
    void opened();
    void closed();
    // The receiver owns the record.
    void display(DmmData* data);

public slots:
    virtual void slotSerialDevOpend();
    virtual void slotSerialDevClosed();
    virtual void slotSerialDevRead(QByteArray& data) = 0;

private:
    SerialDev* const serialDev_; // not owned
};
