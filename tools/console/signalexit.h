// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into the signal stopRequested() on the event loop, so the program
// can finish its output and exit normally. The handler only writes a byte into a socket pair
// (the one thing it may safely do); the event loop reads it.
class SignalExit : public QObject
{
    Q_OBJECT
public:
    explicit SignalExit(QObject* parent = nullptr);
    ~SignalExit() override;

    // The signal number that arrived, 0 before any.
    int received() const { return signalNumber; }

signals:
    void stopRequested();

private slots:
    void slotReadable();

private:
    QSocketNotifier* notifier = nullptr;
    int signalNumber = 0;
};
