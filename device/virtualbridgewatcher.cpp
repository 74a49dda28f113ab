// SPDX-License-Identifier: MIT
#include "virtualbridgewatcher.h"

#include "hiduart_virtual.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Both timers are made before any early return, so setProbedPath and checkPending can use them
// even when the folder is unusable.
VirtualBridgeWatcher::VirtualBridgeWatcher(QObject* parent) : QObject(parent)
{
    probeTimer = new QTimer(this);
    probeTimer->setInterval(ProbeIntervalMs);
    connect(probeTimer, &QTimer::timeout, this, [this] { probe(); });
    pendingTimer = new QTimer(this);
    pendingTimer->setInterval(PendingIntervalMs);
    connect(pendingTimer, &QTimer::timeout, this, [this] { checkPending(); });

    // An empty result means the bridge library gave no folder; the watcher then stays inert.
    dir = virtualFolder();
    if (dir.isEmpty() || !prepareFolder(dir))
        return;
    // The bridge library names sockets by the folder's real path: compare like with like.
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    // canonicalFilePath is empty when the path cannot be resolved; the cleaned path is kept then.
    if (!canonical.isEmpty())
        dir = canonical;
    // The first scan is the baseline, so sockets that already exist at startup are never reported
    // as added.
    sockets = scan();
    watcher = new QFileSystemWatcher(this);
    // If the folder cannot be watched, watcher stays null and isActive() is false.
    if (!watcher->addPath(dir)) {
        delete watcher;
        watcher = nullptr;
        return;
    }
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this] { rescan(); });
}

QString VirtualBridgeWatcher::virtualFolder()
{
    char buffer[4096];
    // A nonzero return means no folder, and the watcher stays inert.
    if (hiduart_virtual_dir(buffer, sizeof buffer) != 0)
        return QString();
    return QDir::cleanPath(QFile::decodeName(buffer));
}

// The folder may sit in /tmp: it is used only when the bridge library would use it too (a real
// directory of ours that nobody else can write), so another user cannot plant sockets there.
bool VirtualBridgeWatcher::prepareFolder(const QString& path)
{
    return hiduart_virtual_prepare_dir(QFile::encodeName(path).constData(), nullptr, 0) == 0;
}

QHash<QString, VirtualBridgeWatcher::FileId> VirtualBridgeWatcher::scan() const
{
    QHash<QString, FileId> found;
    // On Unix, QDir lists sockets only with System, and Hidden adds names that begin with a dot.
    const QStringList names =
        QDir(dir).entryList({QStringLiteral("*.sock")}, QDir::Files | QDir::System | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        struct stat info;
        // lstat identifies a symlink by itself, not by its target. A file that vanishes between
        // listing and stat is simply skipped.
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0)
            found.insert(path,
                         FileId(quint64(info.st_ino),
                                qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec));
    }
    return found;
}

void VirtualBridgeWatcher::rescan()
{
    // A file that is gone, or has a different id, is reported removed and its pending check is
    // cancelled. A file that is new, or has a different id, gets 40 checks. A replaced file
    // therefore yields socketRemoved, and later socketAdded once it listens.
    const QHash<QString, FileId> now = scan();
    const QHash<QString, FileId> before = sockets;
    sockets = now;
    for (auto it = before.begin(); it != before.end(); ++it) {
        const auto still = now.constFind(it.key());
        if (still == now.constEnd() || still.value() != it.value()) { // gone, or replaced
            pending.remove(it.key());
            emit socketRemoved(it.key());
        }
    }
    for (auto it = now.begin(); it != now.end(); ++it) {
        const auto was = before.constFind(it.key());
        if (was == before.constEnd() || was.value() != it.value())
            pending.insert(it.key(), PendingChecks);
    }
    // The first check runs at once, so a socket that already listens is announced without waiting
    // 50 ms.
    checkPending();
}

void VirtualBridgeWatcher::checkPending()
{
    QStringList live;
    // A listening file is collected and dropped. A silent one loses one check per 50 ms round and
    // is dropped without a signal on its 40th failed check, about 2 s later.
    for (auto it = pending.begin(); it != pending.end();) {
        if (!isDead(it.key())) {
            live << it.key();
            it = pending.erase(it);
        } else if (--it.value() <= 0) {
            it = pending.erase(it); // a stale file, not a meter
        } else {
            ++it;
        }
    }
    if (pending.isEmpty())
        pendingTimer->stop();
    else if (!pendingTimer->isActive())
        pendingTimer->start();
    // Signals go out only after the loop and the timer update, so a slot that reacts cannot
    // disturb the iteration over pending.
    for (const QString& path : live)
        emit socketAdded(path);
}

void VirtualBridgeWatcher::setProbedPath(const QString& path)
{
    const QString clean = path.isEmpty() ? QString() : QDir::cleanPath(path);
    // The trailing slash keeps a sibling folder out: with dir "/run/v", "/run/v2/a.sock" is not
    // ours.
    const bool ours =
        !clean.isEmpty() && !dir.isEmpty() && clean.startsWith(dir + QLatin1Char('/'));
    probedPath = ours ? clean : QString();
    if (probedPath.isEmpty())
        probeTimer->stop();
    else
        probeTimer->start();
}

void VirtualBridgeWatcher::probe()
{
    if (probedPath.isEmpty() || !isDead(probedPath))
        return;
    const QString dead = probedPath;
    // Clearing the path first stops the timer, so a dead bridge is reported once. A later
    // setProbedPath starts probing again.
    setProbedPath(QString()); // report a dead bridge once
    emit socketDead(dead);
}

bool VirtualBridgeWatcher::isDead(const QString& socketPath)
{
    const QByteArray name = QFile::encodeName(socketPath);
    sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero that memset left. An empty or too-long name
    // counts as not dead.
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));

    // The socket is non-blocking, so connect never waits on a full backlog.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connect and hang up at once; the virtual meter ignores such probes. A full backlog
    // (EAGAIN) still means someone listens.
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is saved before close() can overwrite it.
    const int error = errno;
    ::close(fd);
    // Only a refused connection or a missing file counts as dead; every other error counts as a
    // listener.
    return result != 0 && (error == ECONNREFUSED || error == ENOENT);
}
