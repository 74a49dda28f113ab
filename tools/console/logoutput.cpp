// SPDX-License-Identifier: MIT
#include "logoutput.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

LogOutput::LogOutput(QObject* parent) : QObject(parent) {}

LogOutput::~LogOutput() = default;

bool LogOutput::open(const QString& path, const QByteArray& header, bool force)
{
    // The header goes through append() like every row, so a pipe gets it as the reader is ready.
    const bool opened =
        path == QLatin1String("-")
            ? file.openStdout(QByteArray())
            : file.open(path, QByteArray(),
                        force ? JournalFile::TruncateThroughLink : JournalFile::Truncate);
    if (!opened)
        return false;
    // Anything that is not a regular file, such as a terminal, pipe or FIFO, is handled as a
    // stream whose rows wait in memory.
    stream = !file.isRegularFile();
    if (stream) {
        fd = file.handle();
        notifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        // Enabled only by writeWaiting() while bytes wait; a writable descriptor would otherwise
        // wake the event loop without end.
        notifier->setEnabled(false);
        connect(notifier, SIGNAL(activated(int)), this, SLOT(slotWritable()));
    }
    return append(header);
}

bool LogOutput::append(const QByteArray& lines)
{
    if (!stream)
        return file.append(lines);
    if (streamError != 0)
        return false;
    // Written as a subtraction so the sum of the two sizes cannot overflow int: with 8 MiB already
    // waiting, even a short row fails with ENOBUFS and is not kept.
    if (waiting.size() > MaxWaiting - lines.size())
        return streamFail(ENOBUFS);
    waiting += lines;
    return writeWaiting();
}

bool LogOutput::sync()
{
    // A stream has no disk to sync; this only reports a failure already recorded.
    return stream ? streamError == 0 : file.sync();
}

bool LogOutput::drain(int waitMs)
{
    if (!stream)
        return true;
    const QDeadlineTimer deadline(waitMs);
    // Each pass writes what the reader takes now, then polls for room until the deadline; the
    // poll's result is not used because the next writeWaiting() polls again.
    while (streamError == 0 && writeWaiting() && !waiting.isEmpty()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        pollfd ready = {fd, POLLOUT, 0};
        (void)::poll(&ready, 1, int(left));
    }
    return streamError == 0 && waiting.isEmpty();
}

qint64 LogOutput::unwrittenLines() const
{
    return waiting.count('\n');
}

bool LogOutput::isTerminal() const
{
    return stream && ::isatty(fd) == 1;
}

int LogOutput::error() const
{
    return stream && streamError != 0 ? streamError : file.error();
}

QString LogOutput::errorString() const
{
    // A stream with no error of its own falls back to the file's message.
    if (!stream || streamError == 0)
        return file.errorString();
    if (streamError == ENOBUFS)
        return QStringLiteral("the reader has taken nothing for too long");
    return qt_error_string(streamError);
}

void LogOutput::slotWritable()
{
    // Only a failure is signalled; a reader that takes nothing yet just leaves the notifier
    // enabled.
    if (!writeWaiting())
        emit failed();
}

// Writes what the reader takes now, without blocking: each write follows a poll that found
// room, and is at most PIPE_BUF bytes, which a pipe with room takes whole.
bool LogOutput::writeWaiting()
{
    while (!waiting.isEmpty()) {
        pollfd ready = {fd, POLLOUT, 0};
        const int n = ::poll(&ready, 1, 0);
        // A signal interrupted the poll; try again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return streamFail(errno);
        // POLLNVAL means the descriptor is not open, which is reported as EBADF.
        if ((ready.revents & POLLNVAL) != 0)
            return streamFail(EBADF);
        // No room now: the rest waits for the notifier.
        if (n == 0)
            break;
        const ssize_t written = ::write(fd, waiting.constData(), size_t(waitingChunk()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A write that takes nothing without an errno is recorded as EIO.
        if (written <= 0)
            return streamFail(written < 0 ? errno : EIO);
        waiting.remove(0, int(written));
    }
    notifier->setEnabled(!waiting.isEmpty());
    return true;
}

// Whole lines, as many as fit in PIPE_BUF.
int LogOutput::waitingChunk() const
{
    // With PIPE_BUF 4096 and 5000 bytes waiting whose last newline in the first 4096 is at index
    // 4000, the chunk is 4001 bytes; a single line longer than 4096 bytes is cut at 4096.
    if (waiting.size() <= PIPE_BUF)
        return waiting.size();
    const int end = waiting.lastIndexOf('\n', PIPE_BUF - 1) + 1;
    return end > 0 ? end : PIPE_BUF;
}

bool LogOutput::streamFail(int errorNumber)
{
    // The error sticks: append() and drain() return false from now on.
    streamError = errorNumber;
    if (notifier)
        notifier->setEnabled(false);
    return false;
}
