#include "consolereader.h"

#include <QSocketNotifier>
#include <QString>

#include <cerrno>
#include <unistd.h>

namespace {
constexpr int MaxLine = 4096;
}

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
        const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
        pending.remove(0, nl + 1);
        if (!line.isEmpty())
            emit lineRead(line);
    }
    if (pending.size() > MaxLine)
        pending.clear(); // no sane command is this long
}
