#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// Reads command lines from standard input without blocking the event loop. At end of input it
// stops listening and the simulator keeps running (started by hand with </dev/null, or detached).
class ConsoleReader : public QObject
{
    Q_OBJECT
public:
    explicit ConsoleReader(QObject* parent = nullptr);

signals:
    void lineRead(const QString& line);

private:
    void readAvailable();

    QSocketNotifier* notifier;
    QByteArray pending;
};
