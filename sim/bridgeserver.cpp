// SPDX-License-Identifier: MIT
#include "bridgeserver.h"

#include "hiduart_virtual.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr quint8 FeatureUartEnable = 0x41;
constexpr quint8 FeatureStatus = 0x42;
constexpr quint8 FeaturePurge = 0x43;
constexpr quint8 FeatureVersion = 0x46;
constexpr quint8 FeatureConfig = 0x50;
constexpr quint8 PartNumber = 0x0A; // CP2110
constexpr quint8 DeviceVersion = 0x01;
constexpr int MaxData = 63;
constexpr quint8 OverrunError = 0x02;
constexpr int MaxQueuedBytes = 256 * 1024;

bool fillAddress(sockaddr_un& a, const QByteArray& path)
{
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (path.size() >= int(sizeof a.sun_path))
        return false;
    std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// True when a bridge still listens at path. Never blocks: a listener whose queue is full
// (EAGAIN) is alive too.
bool someoneListens(const QByteArray& path)
{
    sockaddr_un a;
    if (!fillAddress(a, path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const bool live =
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EAGAIN;
    ::close(fd);
    return live;
}
// Binds and listens at the address with the socket file private to the user (mode 0600, set
// before listen(), so before anyone can connect); *st describes the file. Returns the socket, or
// -1 with errno set and no file left behind.
int listenPrivately(const sockaddr_un& a, const QByteArray& path, struct stat* st)
{
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), st) != 0 ||
        ::listen(fd, 8) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.constData());
        errno = error;
        return -1;
    }
    return fd;
}
} // namespace

BridgeServer::BridgeServer(QObject* parent) : QObject(parent) {}

BridgeServer::~BridgeServer()
{
    for (int fd : connections.keys())
        dropConnection(fd);
    closeListener(true);
}

bool BridgeServer::listen(const QString& socketPath, QString* error)
{
    const QByteArray native = QFile::encodeName(socketPath);
    sockaddr_un a;
    if (!fillAddress(a, native)) {
        *error = QStringLiteral("socket path too long: %1").arg(socketPath);
        return false;
    }
    struct stat st;
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || someoneListens(native)) {
            *error = QStringLiteral("in use: %1").arg(socketPath);
            return false;
        }
        ::unlink(native.constData()); // stale: its meter is gone
    }
    listenFd = listenPrivately(a, native, &st);
    if (listenFd < 0) {
        *error = QStringLiteral("cannot listen at %1: %2").arg(socketPath, qt_error_string(errno));
        return false;
    }
    path = socketPath;
    socketFile = FileId{quint64(st.st_dev), quint64(st.st_ino)};
    listenNotifier = new QSocketNotifier(listenFd, QSocketNotifier::Read, this);
    connect(listenNotifier, &QSocketNotifier::activated, this, [this] { acceptPending(); });
    return true;
}

void BridgeServer::closeListener(bool removeFile)
{
    if (listenFd < 0)
        return;
    delete listenNotifier;
    listenNotifier = nullptr;
    ::close(listenFd);
    listenFd = -1;
    // Removed only while it is still our socket: after a restart under the same name, the file
    // belongs to the newer meter.
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (removeFile && ::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        FileId{quint64(st.st_dev), quint64(st.st_ino)} == socketFile)
        ::unlink(native.constData());
}

void BridgeServer::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connections.insert(fd, notifier);
        connect(notifier, &QSocketNotifier::activated, this, [this, fd] { readConnection(fd); });
    }
}

void BridgeServer::readConnection(int fd)
{
    char buf[HIDUART_WIRE_MAX_MESSAGE + 64];
    while (connections.contains(fd)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            dropConnection(fd); // end of file: a probe, or the host closed the bridge
            return;
        }
        handleMessage(fd, QByteArray(buf, int(n)));
    }
}

void BridgeServer::dropConnection(int fd)
{
    QSocketNotifier* notifier = connections.take(fd);
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    if (fd == activeFd) {
        activeFd = -1;
        writeNotifier->setEnabled(false);
        writeNotifier->deleteLater();
        writeNotifier = nullptr;
        outQueue.clear();
        queuedBytes = 0;
        uartEnabled = false; // the next host enables it again
        emit message(QStringLiteral("host closed"));
    }
    ::close(fd);
}

void BridgeServer::handleMessage(int fd, const QByteArray& msg)
{
    if (activeFd >= 0 && fd != activeFd) {
        dropConnection(fd); // busy: one host at a time
        return;
    }
    if (activeFd < 0) {
        activeFd = fd;
        writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        writeNotifier->setEnabled(false);
        connect(writeNotifier, &QSocketNotifier::activated, this, [this] { flushQueue(); });
        emit message(QStringLiteral("host connected"));
    }
    if (msg.size() < 2)
        return;
    const QByteArray report = msg.mid(1);
    switch (quint8(msg.at(0))) {
    case HIDUART_WIRE_OUTPUT:
        handleOutput(report);
        break;
    case HIDUART_WIRE_SET_FEATURE:
        handleSetFeature(report);
        break;
    case HIDUART_WIRE_GET_FEATURE:
        answerFeature(fd, quint8(report.at(0)));
        break;
    default:
        break; // not for a bridge: ignored
    }
}

void BridgeServer::handleOutput(const QByteArray& report)
{
    const int n = quint8(report.at(0));
    if (n < 1 || n > MaxData || n + 1 > report.size())
        return; // a malformed report never reaches the UART
    if (uartEnabled)
        emit uartReceived(uart.toMeter(report.mid(1, n)));
}

void BridgeServer::handleSetFeature(const QByteArray& report)
{
    const quint8 id = quint8(report.at(0));
    if (id == FeatureUartEnable && report.size() >= 2) {
        uartEnabled = report.at(1) != 0;
        emit message(QStringLiteral("enable %1").arg(int(uartEnabled)));
    } else if (id == FeaturePurge && report.size() >= 2) {
        emit message(QStringLiteral("purge %1").arg(quint8(report.at(1))));
    } else if (id == FeatureConfig && report.size() >= 9) {
        UartLine::Config c;
        c.baud = (quint32(quint8(report.at(1))) << 24) | (quint32(quint8(report.at(2))) << 16) |
                 (quint32(quint8(report.at(3))) << 8) | quint8(report.at(4));
        c.parity = quint8(report.at(5));
        c.flowControl = quint8(report.at(6));
        c.dataBits = quint8(report.at(7));
        c.stopBits = quint8(report.at(8));
        if (c.baud == 0 || c.parity > 4 || c.flowControl > 1 || c.dataBits > 3 || c.stopBits > 1)
            return; // the bridge keeps its setting on a bad request
        uart.setConfig(c);
        emit message(QStringLiteral("config %1").arg(uart.describe()));
    }
    // Break, reset, GPIO and programming reports: accepted, nothing to simulate.
}

void BridgeServer::answerFeature(int fd, quint8 id)
{
    QByteArray r(1, char(id));
    const UartLine::Config& c = uart.config();
    switch (id) {
    case FeatureUartEnable:
        r.append(char(uartEnabled ? 1 : 0));
        break;
    case FeatureStatus:
        r.append(QByteArray(4, '\0')).append(char(errorStatus)).append('\0');
        errorStatus = 0; // reading clears the errors
        break;
    case FeatureVersion:
        r.append(char(PartNumber)).append(char(DeviceVersion));
        break;
    case FeatureConfig:
        r.append(char(c.baud >> 24)).append(char(c.baud >> 16)).append(char(c.baud >> 8));
        r.append(char(c.baud)).append(char(c.parity)).append(char(c.flowControl));
        r.append(char(c.dataBits)).append(char(c.stopBits));
        break;
    default:
        break; // unknown report: an empty answer, as a stall
    }
    sendMessage(fd, HIDUART_WIRE_FEATURE, r);
}

// Only the served host gets messages; what its socket cannot take now waits in order, up to a
// bound: past it the host is not reading and bytes are lost, as in the bridge's own buffer.
bool BridgeServer::sendMessage(int fd, quint8 kind, const QByteArray& report)
{
    if (fd != activeFd)
        return false;
    const QByteArray msg = QByteArray(1, char(kind)) + report;
    if (queuedBytes + msg.size() > MaxQueuedBytes) {
        errorStatus |= OverrunError;
        return false;
    }
    outQueue.append(msg);
    queuedBytes += msg.size();
    flushQueue();
    return true;
}

void BridgeServer::flushQueue()
{
    while (!outQueue.isEmpty() && activeFd >= 0) {
        const QByteArray& msg = outQueue.first();
        const ssize_t n =
            ::send(activeFd, msg.constData(), size_t(msg.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        if (n < 0) {
            dropConnection(activeFd);
            return;
        }
        queuedBytes -= msg.size();
        outQueue.removeFirst();
    }
    if (writeNotifier)
        writeNotifier->setEnabled(!outQueue.isEmpty());
}

void BridgeServer::sendUart(const QByteArray& bytes)
{
    if (!isStreaming())
        return;
    const QByteArray line = uart.toBridge(bytes);
    for (int off = 0; off < line.size() && activeFd >= 0; off += MaxData) {
        const QByteArray chunk = line.mid(off, MaxData);
        sendMessage(activeFd, HIDUART_WIRE_INPUT, QByteArray(1, char(chunk.size())) + chunk);
    }
}

void BridgeServer::unplug(const QByteArray& lastBytes)
{
    sendUart(lastBytes);
    closeListener(true);
    for (int fd : connections.keys())
        dropConnection(fd);
}
