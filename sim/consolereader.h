// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Reads command lines from standard input without blocking the event loop. At end of input it
// stops listening and the simulator keeps running (started by hand with </dev/null, or detached).
// A line longer than MaxLine bytes is no command: standard input is given up for good (it is
// no command stream, such as /dev/zero) and inputRefused() says why.
class ConsoleReader : public QObject
{
    Q_OBJECT
public:
    explicit ConsoleReader(QObject* parent = nullptr);

    static constexpr int MaxLine = 4096;

signals:
    void lineRead(const QString& line);
    void inputRefused(const QString& reason);

private:
    void readAvailable();
    void refuseInput();

    QSocketNotifier* notifier;
    QByteArray pending;
};
