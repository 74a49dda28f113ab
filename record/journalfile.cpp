#include "journalfile.h"

#include <QFile>

#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

JournalFile::~JournalFile()
{
    close();
}

bool JournalFile::open(const QString& path, const QByteArray& header, Mode mode)
{
    close();
    int flags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC; // read: to find a cut last line
    if (mode == CreateNew)
        flags |= O_EXCL;
    else if (mode == Truncate)
        flags |= O_TRUNC;
    fd = ::open(QFile::encodeName(path).constData(), flags, 0644);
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
    if ((regularFile && !cutPartialLine()) || (committed == 0 && !append(header))) {
        const int e = lastError;
        close();
        if (mode == CreateNew) // leave no empty file behind to take the name
            ::unlink(QFile::encodeName(path).constData());
        return fail(e);
    }
    lastError = 0;
    return true;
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
    return qt_error_string(lastError);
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
