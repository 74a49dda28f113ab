// SPDX-License-Identifier: MIT
#pragma once

#include "uartline.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The virtual CP2110: a SOCK_SEQPACKET socket speaking the wire protocol of hiduart_virtual.h.
// It answers the bridge's feature reports, turns data reports into UART bytes for the meter and
// back, and serves one host at a time. Connections that never send anything are probes.
class BridgeServer : public QObject
{
    Q_OBJECT
public:
    explicit BridgeServer(QObject* parent = nullptr);
    ~BridgeServer() override;

    bool listen(const QString& socketPath, QString* error);
    bool isListening() const { return listenFd >= 0; }
    QString socketPath() const { return path; }
    // A host is served and has enabled the UART: bytes can flow.
    bool isStreaming() const { return activeFd >= 0 && uartEnabled; }
    UartLine& line() { return uart; }

    // Sends meter bytes to the host as data reports, through the line.
    void sendUart(const QByteArray& bytes);
    // A cable pulled mid-frame: sends lastBytes, removes the socket and drops every connection.
    void unplug(const QByteArray& lastBytes);

signals:
    void uartReceived(const QByteArray& bytes);
    void message(const QString& line);

private:
    void acceptPending();
    void readConnection(int fd);
    void dropConnection(int fd);
    void handleMessage(int fd, const QByteArray& msg);
    void handleOutput(const QByteArray& report);
    void handleSetFeature(const QByteArray& report);
    void answerFeature(int fd, quint8 id);
    bool sendMessage(int fd, quint8 kind, const QByteArray& report);
    void flushQueue();
    void closeListener(bool removeFile);

    // Device and inode of the socket file we bound.
    struct FileId
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
    };

    int listenFd = -1;
    FileId socketFile;
    QSocketNotifier* listenNotifier = nullptr;
    QString path;
    QHash<int, QSocketNotifier*> connections;
    int activeFd = -1;
    // Messages for the host that its socket could not take yet, oldest first.
    QList<QByteArray> outQueue;
    int queuedBytes = 0;
    QSocketNotifier* writeNotifier = nullptr;
    bool uartEnabled = false;
    quint8 errorStatus = 0;
    UartLine uart;
};
