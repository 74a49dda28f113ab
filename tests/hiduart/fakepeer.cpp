// SPDX-License-Identifier: MIT
#include "fakepeer.h"

#include "hiduart_virtual.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr quint8 UartEnable = 0x41;
constexpr quint8 UartConfig = 0x50;
constexpr quint8 StrayId = 0x46;

bool fillAddress(sockaddr_un& a, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // The path must leave room for a terminating NUL in sun_path; a longer one is refused rather
    // than cut.
    if (size_t(name.size()) >= sizeof a.sun_path)
        return false;
    std::memcpy(a.sun_path, name.constData(), size_t(name.size()));
    return true;
}

// Waits up to ms for fd to be readable; false on time-out or when the test ends.
bool readable(int fd, int ms)
{
    pollfd p = {fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}
} // namespace

FakePeer::~FakePeer()
{
    // Set first so that serve() and handshake() leave their 20 ms polling loops. The worker is
    // joined before connFd is closed because the worker is what assigns it.
    stopping = true;
    if (worker.joinable())
        worker.join();
    for (int fd : queued) {
        if (fd >= 0)
            ::close(fd);
    }
    if (connFd >= 0)
        ::close(connFd);
    if (listenFd >= 0)
        ::close(listenFd);
}

bool FakePeer::start(const QString& socketPath, Mode m)
{
    mode = m;
    sockaddr_un a;
    if (!fillAddress(a, socketPath))
        return false;
    listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd, 4) != 0)
        return false;
    // NeverAccepts gets no worker, so connections only pile up in the backlog of 4 given to
    // listen.
    if (mode != Mode::NeverAccepts)
        worker = std::thread([this] { serve(); });
    return true;
}

bool FakePeer::fillQueue()
{
    sockaddr_un a;
    socklen_t len = sizeof a;
    if (::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return false;
    for (int& fd : queued) {
        // Non-blocking, so a connect into a full backlog fails at once with EAGAIN, which is the
        // result this method looks for. If all 16 sockets connect without that, the queue was
        // never found full and false is returned.
        fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return errno == EAGAIN; // full
    }
    return false;
}

// Serves the first connection that opens the bridge; probes (connections that close without a
// word) come and go before it.
void FakePeer::serve()
{
    while (!stopping) {
        if (!readable(listenFd, 20))
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A connection that closes during the handshake is dropped and the next one awaited. Only
        // one that reads back the UART enable becomes connFd.
        if (!handshake(fd)) {
            ::close(fd);
            continue;
        }
        connFd = fd;
        opened = true;
        return;
    }
}

// Answers feature requests until the host has read back the UART enable, as opening does.
bool FakePeer::handshake(int fd)
{
    quint8 msg[HIDUART_WIRE_MAX_MESSAGE];
    while (!stopping) {
        if (!readable(fd, 20))
            continue;
        const ssize_t n = ::recv(fd, msg, sizeof msg, 0);
        if (n <= 0)
            return false;
        if (msg[0] != HIDUART_WIRE_GET_FEATURE || n < 2)
            continue;
        if (msg[1] == UartConfig) {
            // After the feature prefix, these are the same nine bytes the report tests expect for
            // 9600 8N1, so a host reading the configuration back sees the baud openFirst checks
            // for.
            const quint8 config[] = {
                HIDUART_WIRE_FEATURE, UartConfig, 0, 0, 0x25, 0x80, 0, 0, 3, 0};
            ::send(fd, config, sizeof config, MSG_NOSIGNAL);
            continue;
        }
        // Any other requested feature is answered with its ID and a single byte 1.
        const quint8 answer[] = {HIDUART_WIRE_FEATURE, msg[1], 1};
        ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
        if (msg[1] == UartEnable)
            return true;
    }
    return false;
}

int FakePeer::flood(int count)
{
    if (!waitOpened())
        return 0;
    // As many messages queued as asked for: the host must drain them faster than any time-out.
    const int bytes = 64 * 1024 * 1024;
    // SO_SNDBUFFORCE can exceed the system limit but needs privilege. When it is refused,
    // SO_SNDBUF asks for the same size within the limit.
    if (::setsockopt(connFd, SOL_SOCKET, SO_SNDBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(connFd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    const quint8 stray[] = {HIDUART_WIRE_FEATURE, StrayId, 0x0A, 0x01};
    const quint8 empty[] = {HIDUART_WIRE_INPUT, 0x00};
    const bool strays = mode == Mode::StrayFeatures;
    int sent = 0;
    // MSG_DONTWAIT ends the loop at the first message the buffer cannot take, so the return can be
    // below count.
    while (sent<count&& ::send(connFd, strays ? stray : empty, strays ? sizeof stray : sizeof empty,
                               MSG_NOSIGNAL | MSG_DONTWAIT)> 0)
        ++sent;
    return sent;
}

bool FakePeer::waitOpened()
{
    QDeadlineTimer deadline(5000);
    // opened is set by the worker thread, so this polls an atomic. Five seconds without an opened
    // host gives false.
    while (!opened && !deadline.hasExpired())
        std::this_thread::yield();
    return opened;
}

int FakePeer::drain()
{
    if (!waitOpened())
        return -1;
    int bytes = 0;
    quint8 msg[HIDUART_WIRE_MAX_MESSAGE + 1];
    for (;;) {
        const ssize_t n = ::recv(connFd, msg, sizeof msg, MSG_DONTWAIT);
        // With MSG_DONTWAIT, an empty queue ends the count, and so does a closed peer.
        if (n <= 0)
            return bytes;
        // Only output messages count, each adding the byte count carried in its second byte.
        if (msg[0] == HIDUART_WIRE_OUTPUT && n >= 2)
            bytes += msg[1];
    }
}
