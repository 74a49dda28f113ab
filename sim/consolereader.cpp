// SPDX-License-Identifier: MIT
#include "consolereader.h"

#include <QSocketNotifier>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

ConsoleReader::ConsoleReader(QObject* parent)
    : QObject(parent), notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
}

void ConsoleReader::readAvailable()
{
    char buf[1024];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        notifier->setEnabled(false);
        return;
    }
    pending.append(buf, int(n));
    int nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
        if (nl > MaxLine) {
            refuseInput();
            return;
        }
        const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
        pending.remove(0, nl + 1);
        if (!line.isEmpty())
            emit lineRead(line);
    }
    if (pending.size() > MaxLine)
        refuseInput();
}

// No command is this long: what comes is no command stream (/dev/zero, a binary file). Reading
// on would spin for ever, so standard input is given up, and /dev/null put in its place so a
// writer still sending is not left waiting for a reader that never reads.
void ConsoleReader::refuseInput()
{
    notifier->setEnabled(false);
    pending.clear();
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        (void)::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    emit inputRefused(QStringLiteral("a line of more than %1 bytes on standard input; commands "
                                     "are no longer read")
                          .arg(MaxLine));
}
