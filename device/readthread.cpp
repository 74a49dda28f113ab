// SPDX-License-Identifier: MIT
#include "readthread.h"

#include "serialdev.h"

#include <QMetaObject>

ReadThread::ReadThread(SerialDev* device, QObject* parent) : QThread(parent), device(device) {}

void ReadThread::run()
{
    // The do-while polls at least once, even if a stop was requested before start. A stop is
    // noticed at most one 30 ms sleep later.
    do {
        // The pointer is reloaded on each round, so after detach() nothing more is posted.
        if (SerialDev* dev = device.load())
            QMetaObject::invokeMethod(dev, "readData", Qt::AutoConnection);
        QThread::msleep(PollIntervalMs);
    } while (!stopRequested.load());
}
