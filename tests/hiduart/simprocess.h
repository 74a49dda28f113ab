// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One lx5310-sim process for a test: started in a given folder, driven by line commands, its
// output lines collected so a test can wait for them.
class SimProcess
{
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator and waits for its "ready" line; false if it never came.
    bool start(const QString& dir, const QStringList& extraArgs = {});
    QString socketPath() const { return path; }
    qint64 pid() const { return process.processId(); }

    void send(const QString& command);
    // Sends a command and waits for its "ok" answer.
    bool command(const QString& command);
    // Waits until a line starting with prefix has come (counting from line `from`).
    bool waitForLine(const QString& prefix, int from = 0, int timeoutMs = 5000);
    int indexOf(const QString& prefix, int from = 0) const;
    QStringList lines();
    void kill();
    // Sends a Unix signal and waits for the process to end; false if it did not.
    bool signalAndWait(int signo);
    void stop();
    // Ends the simulator with "quit" (if still running); true when it ended cleanly, without a
    // crash or a sanitizer report, or when the test itself killed it.
    bool quit();

private:
    void collect();

    QProcess process;
    QString path;
    QStringList output;
    QByteArray partial;
    bool stoppedByTest = false;
};
