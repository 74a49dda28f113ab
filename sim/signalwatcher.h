// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a Qt signal, so the simulator can remove its socket file on
// the way out. The handler only writes a byte to a pipe; the event loop does the rest.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

signals:
    void quitRequested();

private:
    static void handle(int signo);
    static int pipeFds[2];
    QSocketNotifier* notifier = nullptr;
};
