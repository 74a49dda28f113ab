// SPDX-License-Identifier: MIT
#include "otheruser.h"

#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Runs in the forked child: system calls only. Returns the exit code.
int serveChild(const char* folder, const char* socketPath, bool bindAsUs, int readyFd, int stopFd)
{
    // The group is changed first, because once the uid is dropped the process can no longer change
    // its groups.
    auto dropPrivileges = [] {
        return ::setresgid(OtherUser::Uid, OtherUser::Uid, OtherUser::Uid) == 0 &&
               ::setresuid(OtherUser::Uid, OtherUser::Uid, OtherUser::Uid) == 0;
    };
    if (!bindAsUs && (!dropPrivileges() || ::mkdir(folder, 0755) != 0))
        return 1;
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socketPath, sizeof a.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        return 2;
    // In this mode the socket file is created while still root, and only the listening process
    // runs as the other user.
    if (bindAsUs && !dropPrivileges())
        return 3;
    if (::listen(fd, 4) != 0)
        return 4;
    const char ok = 1;
    if (::write(readyFd, &ok, 1) != 1)
        return 5;
    char c;
    // Blocks until the parent closes the write end of the stop pipe; read then returns 0 and the
    // child exits with 0.
    while (::read(stopFd, &c, 1) > 0) {
    }
    return 0;
}
} // namespace

OtherUser::~OtherUser()
{
    // Closing stopFd first ends the child's wait. Waiting for the child before that would block
    // forever.
    if (stopFd >= 0)
        ::close(stopFd);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
}

bool OtherUser::serveInOwnFolder(const QString& folder, const QString& socketPath)
{
    return run(folder, socketPath, false);
}

bool OtherUser::serveInOurFolder(const QString& socketPath)
{
    return run(QString(), socketPath, true);
}

bool OtherUser::run(const QString& folder, const QString& socketPath, bool bindAsUs)
{
    const QByteArray dir = QFile::encodeName(folder);
    const QByteArray path = QFile::encodeName(socketPath);
    int ready[2];
    int stop[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0)
        return false;
    child = ::fork();
    // The child closes the pipe ends it does not use, so the parent's close of the stop pipe
    // reaches it as end of file.
    if (child == 0) {
        ::close(ready[0]);
        ::close(stop[1]);
        ::_exit(serveChild(dir.constData(), path.constData(), bindAsUs, ready[1], stop[0]));
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stopFd = stop[1];
    char c = 0;
    // The parent's write end of ready is already closed, so a child that exits before writing
    // makes this read return 0 and run fail instead of hanging.
    const bool ok = child > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    return ok;
}

StderrCapture::StderrCapture()
{
    std::fflush(stderr);
    char name[] = "/tmp/stderr-XXXXXX";
    // The file is unlinked at once, so it disappears when its descriptor is closed. If mkstemp
    // fails, saved stays -1 and take() returns an empty string.
    file = ::mkstemp(name);
    if (file < 0)
        return;
    ::unlink(name);
    saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
}

StderrCapture::~StderrCapture()
{
    take();
}

QString StderrCapture::take()
{
    if (saved < 0)
        return QString();
    // Flushing before restoring sends text still buffered in stdio into the file rather than to
    // the real standard error.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    saved = -1;
    // The file offset sits at the end after the writes, so it is rewound before reading. Setting
    // saved to -1 makes later calls, including the destructor's, return an empty string.
    QByteArray text;
    char buf[4096];
    ssize_t n;
    ::lseek(file, 0, SEEK_SET);
    while ((n = ::read(file, buf, sizeof buf)) > 0)
        text.append(buf, int(n));
    ::close(file);
    file = -1;
    return QString::fromLocal8Bit(text);
}
