// SPDX-License-Identifier: MIT
#pragma once

#include <QThread>
#include <atomic>

class SerialDev;

// Polls its device every 30 ms by posting a queued readData() call to the device's thread.
// It never does device I/O itself.
class ReadThread : public QThread
{
    Q_OBJECT
public:
    explicit ReadThread(SerialDev* device, QObject* parent = nullptr);

    void requestStop() { stopRequested.store(true); }
    bool isStopRequested() const { return stopRequested.load(); }
    // Cuts the link to the device, for a thread that outlives its device's close().
    void detach() { device.store(nullptr); }

    static constexpr unsigned long PollIntervalMs = 30;

protected:
    void run() override;

private:
    std::atomic<bool> stopRequested{false};
    std::atomic<SerialDev*> device; // not owned
};
