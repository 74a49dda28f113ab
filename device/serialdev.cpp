// SPDX-License-Identifier: MIT
#include "serialdev.h"

#include "readthread.h"

#include <QDebug>

SerialDev::SerialDev(QObject* parent) : QObject(parent), receiveState_(new ReceiveState) {}

SerialDev::~SerialDev()
{
    // Owners close first; this only makes sure no thread still posts calls to a dead object.
    if (readThread) {
        readThread->requestStop();
        readThread->detach();
        readThread->wait();
        delete readThread;
    }
}

bool SerialDev::open()
{
    stopReadThread(); // a leftover thread from an open() without close() must not leak
    readThread = new ReadThread(this);
    if (!readThread->isRunning())
        readThread->start(QThread::InheritPriority);
    opened_ = true;
    emit opened();
    return true;
}

void SerialDev::close()
{
    stopReadThread();
    if (opened_) {
        opened_ = false;
        emit closed();
    }
}

void SerialDev::stopReadThread()
{
    if (!readThread)
        return;
    ReadThread* thread = readThread;
    readThread = nullptr;
    thread->requestStop();
    if (thread->isRunning() && !thread->wait(StopTimeoutMs)) {
        qDebug() << "Failed to stop the ThreadTask.";
        // Never destroy a running thread: let it go once it has finished on its own.
        thread->detach();
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        if (!thread->isFinished())
            return;
    }
    delete thread;
}
