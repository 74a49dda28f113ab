// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <memory>
#include <thread>

#include "hiduartdevice.h"
#include "serialdev.h"

struct HidUartEntryPoints;
class USBNotification;

// The meter's link: a CP2110 USB HID-to-UART bridge reached through the SLABHIDtoUART bridge
// library, loaded at run time from the path the owner gives. Opens the first bridge found,
// runs its UART at 9600 baud 8N1, and turns hot-plug events into its own signals.
// Every call into the library happens on the thread that owns this object (the GUI thread),
// apart from a background open, whose handle nobody else sees until it is finished.
class CP2110 : public SerialDev
{
    Q_OBJECT
public:
    explicit CP2110(const QString& libraryPath, QObject* parent = nullptr);
    ~CP2110() override;

    // Opens the bridge setSerialNumber() names, or else the first of the list.
    bool open() override;
    // Opens the listed bridge with this serial number; false when none has it.
    bool openSerial(const QString& serial);
    // Opens as openSerial() (an empty serial: as open()), but the library's open and the
    // bridge's configuration run on a worker thread, so that a bridge that does not answer
    // never holds this thread. Returns at once: false when there is nothing to open or an open
    // is under way; otherwise the outcome follows as opened() or openFailed().
    bool openInBackground(const QString& serial = QString());
    bool isOpening() const { return pending != nullptr; }
    void close() override;
    int write(const QByteArray& data) override;
    Q_INVOKABLE void readData() override;

    // The bridges of the last enumeration, in the library's index order.
    QList<HidUartDevice> devices() const { return deviceList; }
    bool loadLibrary();
    bool enumerateDevices();

    // open() takes the bridge with this serial number; with none set (the default), the first.
    void setSerialNumber(const QString& serial) { wantedSerial = serial; }
    // The library's status of the last open(): HID_UART_SUCCESS, or why it failed
    // (HID_UART_DEVICE_NOT_FOUND also when no bridge had the serial number).
    int lastOpenStatus() const { return openStatus; }

    // Device path of the open bridge; empty while closed. The hot-plug notifier matches
    // removals against it.
    QString openedPath() const { return openedDevicePath; }
    // Serial number of the open bridge; empty while closed or when the bridge reports none.
    QString openedSerial() const { return openedDeviceSerial; }

    static constexpr quint16 Vid = 0x10C4;
    static constexpr quint16 Pid = 0xEA80;
    static constexpr quint32 ReadChunkSize = 1024;
    static constexpr int ClosedStatus = 3; // write() while closed: "invalid device object"

signals:
    void usbRefreshed(int usbcnt);
    void usbRemoved();
    void usbArrival();
    // A background open failed; the status says why, as lastOpenStatus() does.
    void openFailed(int status);

public slots:
    void slotUsbRemoved();
    void slotUsbArrival();

private:
    struct PendingOpen;

    void finishOpen();
    const HidUartDevice* findDevice(const QString& serial) const;
    bool libraryUsable() const;
    void configureBridge(void* handle);
    void bridgeLost();
    bool openDevice(const HidUartDevice& device);

    void* deviceHandle = nullptr; // the library's handle of the open bridge; null when none
    QString libraryPath;
    QList<HidUartDevice> deviceList;
    QMutex readMutex; // held while readBuffer is filled and read() is emitted
    QByteArray readBuffer;
    std::unique_ptr<USBNotification> notifier;
    quint32 baudRate = 9600;
    quint8 dataBits = 3; // library code for 8 data bits
    quint8 parity = 0;
    quint8 stopBits = 0; // one stop bit
    quint8 flowControl = 0;
    std::unique_ptr<HidUartEntryPoints> api;
    QString openedDevicePath;
    QString openedDeviceSerial;
    QString wantedSerial;
    int openStatus = 0; // HID_UART_SUCCESS
    // A background open: its worker touches only the library and the PendingOpen, never this
    // object's other members; finishOpen() joins it on this object's thread.
    std::unique_ptr<PendingOpen> pending;
};
