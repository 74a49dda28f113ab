// SPDX-License-Identifier: MIT
#include "journalfile.h"

#include <QFile>

#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

JournalFile::~JournalFile()
{
    close();
}

bool JournalFile::open(const QString& path, const QByteArray& header, Mode mode)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    const bool truncate = mode == Truncate || mode == TruncateThroughLink;
    int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC; // read: to find a cut last line
    if (mode == CreateNew)
        flags |= O_EXCL;
    else if (mode == Truncate)
        flags |= O_NOFOLLOW;
    // Never O_TRUNC: the file is emptied only once it is ours (locked), so a second writer
    // that is refused has destroyed nothing.
    fd = ::open(name.constData(), flags, 0644);
    if (fd < 0 && errno == ELOOP && mode == Truncate)
        fd = openLinkTarget(name);
    if (fd < 0)
        return fail(errno);
    ownsFd = true;
    filePath = path;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int e = errno;
        close();
        return fail(e);
    }
    regularFile = S_ISREG(st.st_mode);
    committed = regularFile ? qint64(st.st_size) : 0;
    if (regularFile && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        close();
        return fail(e);
    }
    if (regularFile && truncate && committed > 0) {
        if (ftruncate(fd, 0) != 0) {
            const int e = errno;
            close();
            return fail(e);
        }
        committed = 0;
    }
    if ((regularFile && !cutPartialLine()) || (committed == 0 && !append(header))) {
        const int e = lastError;
        close();
        if (mode == CreateNew) // leave no empty file behind to take the name
            ::unlink(name.constData());
        return fail(e);
    }
    lastError = 0;
    return true;
}

// The path is a symbolic link. Emptying what it points to could destroy any file its owner can
// write (a link planted in a shared folder); writing into a pipe or a device through it destroys
// nothing. A link to a regular file, or to nothing, fails with ELOOP.
int JournalFile::openLinkTarget(const QByteArray& name)
{
    const int linked = ::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (linked < 0) {
        errno = ELOOP;
        return -1;
    }
    struct stat st;
    if (fstat(linked, &st) != 0 || S_ISREG(st.st_mode)) {
        ::close(linked);
        errno = ELOOP;
        return -1;
    }
    return linked;
}

bool JournalFile::openStdout(const QByteArray& header)
{
    close();
    fd = STDOUT_FILENO;
    ownsFd = false;
    regularFile = false;
    committed = 0;
    filePath = QStringLiteral("-");
    lastError = 0;
    return append(header);
}

void JournalFile::close()
{
    if (fd >= 0 && ownsFd)
        ::close(fd);
    fd = -1;
    filePath.clear();
}

// A crash in the middle of a write can leave the last line without its end: cut it off before
// appending, or the next line would be glued to it.
bool JournalFile::cutPartialLine()
{
    qint64 end = committed;
    char buffer[4096];
    while (end > 0) {
        const qint64 start = qMax<qint64>(0, end - qint64(sizeof buffer));
        const ssize_t n = pread(fd, buffer, size_t(end - start), start);
        if (n != ssize_t(end - start))
            return fail(n < 0 ? errno : EIO);
        const void* nl = memrchr(buffer, '\n', size_t(n));
        if (nl) {
            end = start + (static_cast<const char*>(nl) - buffer) + 1;
            break;
        }
        end = start;
    }
    if (end != committed && ftruncate(fd, end) != 0)
        return fail(errno);
    committed = end;
    return true;
}

bool JournalFile::append(const QByteArray& lines)
{
    if (fd < 0)
        return fail(EBADF);
    if (lines.isEmpty())
        return true;
    if (tailDirty && ftruncate(fd, committed) != 0)
        return fail(errno);
    tailDirty = false;
    if (writeAll(lines.constData(), lines.size())) {
        committed += lines.size();
        return true;
    }
    const int e = lastError;
    // O_APPEND puts the next write at the end, which is then the last complete line again. A cut
    // that fails now is tried again before the next write.
    tailDirty = regularFile && ftruncate(fd, committed) != 0;
    return fail(e);
}

bool JournalFile::writeAll(const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool JournalFile::sync()
{
    if (fd < 0)
        return fail(EBADF);
    // Pipes and terminals cannot be synced, and need not be.
    if (!regularFile)
        return true;
    return fdatasync(fd) == 0 || fail(errno);
}

QString JournalFile::errorString() const
{
    switch (lastError) {
    case EWOULDBLOCK:
        return QStringLiteral("another program is writing it (the file is locked)");
    case ELOOP:
        return QStringLiteral("it is a symbolic link to a file, which is not replaced");
    default:
        return qt_error_string(lastError);
    }
}

bool JournalFile::isStillAtPath() const
{
    if (fd < 0 || !regularFile)
        return true;
    struct stat own;
    if (fstat(fd, &own) != 0)
        return true;
    if (own.st_nlink == 0)
        return false;
    struct stat named;
    if (stat(QFile::encodeName(filePath).constData(), &named) != 0)
        return errno != ENOENT && errno != ENOTDIR; // unreadable folder: no sign of a change
    return named.st_dev == own.st_dev && named.st_ino == own.st_ino;
}

bool JournalFile::outOfSpace() const
{
    return lastError == ENOSPC || lastError == EFBIG || lastError == EDQUOT;
}

bool JournalFile::fail(int errorNumber)
{
    lastError = errorNumber;
    return false;
}
