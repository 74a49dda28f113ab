// SPDX-License-Identifier: MIT
#include "checkedfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

CheckedFile::~CheckedFile()
{
    discard();
}

bool CheckedFile::createBeside(const QString& target)
{
    discard();
    if (target.isEmpty() || QFileInfo(target).isDir())
        return fail(EISDIR);
    const QFileInfo info(target);
    // Tries names like ".a.xls.42-0.part" (target a.xls, process 42), counting n upwards while a
    // name is taken; since the open is exclusive, only EEXIST moves on to the next number, and
    // after 100 taken names the last EEXIST is the error reported.
    for (int n = 0; n < 100; ++n) {
        const QString candidate = info.dir().filePath(
            QStringLiteral(".%1.%2-%3.part").arg(info.fileName()).arg(qint64(getpid())).arg(n));
        if (open(candidate)) {
            targetPath = target;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool CheckedFile::create(const QString& path)
{
    discard();
    return open(path);
}

bool CheckedFile::open(const QString& path)
{
    failed = false;
    error.clear();
    bytesWritten = 0;
    // O_EXCL never opens an existing file; O_CLOEXEC keeps the descriptor out of programs started
    // later.
    fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(errno);
    filePath = path;
    return true;
}

bool CheckedFile::fail(int errorNumber)
{
    failed = true;
    error = qt_error_string(errorNumber);
    // Set again after qt_error_string so that callers such as createBeside can still test errno.
    errno = errorNumber;
    return false;
}

// A write may take fewer bytes than offered; the rest is offered again until the kernel says
// why it takes no more (ENOSPC, EFBIG, EIO).
bool CheckedFile::write(const char* data, qint64 size)
{
    if (fd < 0 || failed)
        return false;
    while (size > 0) {
        // At most 1 GiB per call; a return of zero bytes counts as a full disk (ENOSPC).
        const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        data += n;
        size -= n;
        bytesWritten += n;
    }
    return true;
}

bool CheckedFile::writeAt(qint64 offset, const QByteArray& data)
{
    // Only bytes already written may be overwritten; pwrite leaves the file offset alone, so
    // write() keeps appending.
    if (fd < 0 || failed || offset < 0 || offset + data.size() > bytesWritten)
        return false;
    const char* at = data.constData();
    qint64 size = data.size();
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, at, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        at += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool CheckedFile::sync()
{
    if (fd < 0 || failed)
        return false;
    return ::fdatasync(fd) == 0 || fail(errno);
}

bool CheckedFile::commit(Durability durability)
{
    if (fd < 0)
        return false;
    bool ok = !failed;
    // The first error is kept: once ok is false, later failures do not replace the message.
    if (ok && durability == Durability::Synced && ::fsync(fd) != 0)
        ok = fail(errno);
    // Closed even after a failed write, so the descriptor never leaks.
    if (::close(fd) != 0 && ok)
        ok = fail(errno);
    fd = -1;
    if (ok && !targetPath.isEmpty() &&
        ::rename(QFile::encodeName(filePath).constData(),
                 QFile::encodeName(targetPath).constData()) != 0)
        ok = fail(errno);
    // The partial file goes; with createBeside the target was never touched.
    if (!ok) {
        QFile::remove(filePath);
        filePath.clear();
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (!targetPath.isEmpty()) {
        const int dir = ::open(QFile::encodeName(QFileInfo(targetPath).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that cannot be opened or synced does not fail a commit already renamed.
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        // From here path() names the target itself.
        filePath = targetPath;
    }
    targetPath.clear();
    return true;
}

void CheckedFile::discard()
{
    // After commit fd is -1, so a committed file is never removed here.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
        QFile::remove(filePath);
    }
    filePath.clear();
    targetPath.clear();
}
