// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

#include "receivestate.h"

class ReadThread;

// An abstract byte-stream device. While open, a ReadThread asks it every 30 ms to read one
// chunk; the concrete device then emits read() on the GUI thread.
class SerialDev : public QObject
{
    Q_OBJECT
public:
    explicit SerialDev(QObject* parent = nullptr);
    ~SerialDev() override;

    virtual bool open();
    virtual void close();
    // 0 when every byte was sent; any other value is a failure.
    virtual int write(const QByteArray& data) = 0;
    Q_INVOKABLE virtual void readData() = 0;

    bool isOpened() const { return opened_; }
    ReceiveState* receiveState() const { return receiveState_.get(); }

    // How long close() waits for the polling thread.
    static constexpr unsigned long StopTimeoutMs = 3000;

signals:
    void opened();
    void closed();
    // data belongs to the device and is valid only during the emission (direct connections).
    void read(QByteArray& data);

private:
    void stopReadThread();

    bool opened_ = false;
    ReadThread* readThread = nullptr; // owned; released once it has finished
    std::unique_ptr<ReceiveState> receiveState_;
};
