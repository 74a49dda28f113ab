// SPDX-License-Identifier: MIT
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QDir>

#include <csignal>

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const QString& dir, const QStringList& extraArgs)
{
    // The simulator's standard error passes straight through to the test's, while standard output
    // is kept for collect().
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(LX5310_SIM_PATH), QStringList{"--dir", dir} + extraArgs);
    if (!process.waitForStarted(5000) || !waitForLine(QStringLiteral("ready ")))
        return false;
    // mid(6) drops the six characters of "ready " and keeps the socket path.
    path = lines().at(indexOf(QStringLiteral("ready "))).mid(6);
    return true;
}

void SimProcess::send(const QString& command)
{
    process.write(command.toUtf8() + '\n');
    process.waitForBytesWritten(1000);
}

bool SimProcess::command(const QString& command)
{
    // Counting from the current line count keeps an "ok" left by an earlier identical command from
    // matching.
    const int from = lines().size();
    send(command);
    return waitForLine(QStringLiteral("ok ") + command, from);
}

void SimProcess::collect()
{
    // partial holds a line whose newline has not come yet; the line joins output only when
    // complete.
    partial += process.readAllStandardOutput();
    int nl;
    while ((nl = partial.indexOf('\n')) >= 0) {
        output << QString::fromUtf8(partial.left(nl));
        partial.remove(0, nl + 1);
    }
}

int SimProcess::indexOf(const QString& prefix, int from) const
{
    for (int i = qMax(0, from); i < output.size(); ++i) {
        if (output.at(i).startsWith(prefix))
            return i;
    }
    return -1;
}

bool SimProcess::waitForLine(const QString& prefix, int from, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        collect();
        if (indexOf(prefix, from) >= 0)
            return true;
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return false;
        // Each wait lasts at most 50 ms and at least 1 ms, so a process that ends is noticed
        // between waits.
        process.waitForReadyRead(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime())));
    }
}

QStringList SimProcess::lines()
{
    collect();
    return output;
}

void SimProcess::kill()
{
    // Marked before killing, so that quit() reports true for a simulator the test ended on
    // purpose.
    stoppedByTest = true;
    process.kill();
    process.waitForFinished(5000);
}

void SimProcess::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    send(QStringLiteral("quit"));
    // stop() reports nothing; quit() is what tells whether the simulator ended cleanly.
    if (!process.waitForFinished(5000))
        kill();
}

bool SimProcess::signalAndWait(int signo)
{
    if (process.state() != QProcess::Running || ::kill(pid_t(process.processId()), signo) != 0)
        return false;
    stoppedByTest = true;
    return process.waitForFinished(5000);
}

bool SimProcess::quit()
{
    if (stoppedByTest)
        return true;
    if (process.state() != QProcess::NotRunning) {
        send(QStringLiteral("quit"));
        if (!process.waitForFinished(5000))
            return false;
    }
    // A process that had already ended is judged by its recorded exit, which must be normal with
    // code 0.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
