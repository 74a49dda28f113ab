// SPDX-License-Identifier: MIT
#pragma once

#include "backlogstore.h"
#include "brokersettings.h"
#include "brokertopics.h"

#include <MQTTClientPersistence.h>

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <atomic>

// The MQTT client itself, on the publisher's thread: creates the library's asynchronous client
// with our backlog store as its persistence, connects with a persistent session and a last will,
// reconnects with a growing pause, and keeps the backlog count as the broker acknowledges messages.
// The library's callbacks come on its own threads and are passed here as queued calls.
//
//   auto* session = new MqttSession(settings, serial, &backlog);
//   session->moveToThread(&thread);   // then start() and send() through queued calls
class MqttSession : public QObject
{
    Q_OBJECT
public:
    MqttSession(const BrokerSettings& settings, const QString& serial,
                std::atomic<qint64>* backlog);
    ~MqttSession() override;
    MqttSession(const MqttSession&) = delete;
    MqttSession& operator=(const MqttSession&) = delete;

    void start();
    // bytes: what this message adds to the backlog (already counted by the caller).
    void send(const QByteArray& payload, qint64 bytes);
    void setDeviceId(const QString& id);
    // Offline on the status topic and a disconnect, each bounded by waitMs.
    void stop(int waitMs);

    // Library callbacks, as queued calls on this object's thread unless said.
    void onConnected();
    void onConnectFailed(int code, const QString& message);
    void onLost(const QString& cause);
    // On the library's thread.
    void onDelivered(int token);
    void onTlsError(const QString& text);

signals:
    void connected();
    void connectFailed(int failure, const QString& message);
    void connectionLost(const QString& message);
    void dropped(int count);

private slots:
    void slotConnect();

private:
    bool createClient();
    void retryLater();
    void publishRetained(const QString& topic, const QByteArray& payload);
    int classify(int code, const QString& message) const;

    const BrokerSettings settings;
    const BrokerTopics topics;
    std::atomic<qint64>* backlog;
    const quintptr key; // names this session to the library's callbacks
    void* client = nullptr;
    QByteArray serverUri;
    QByteArray clientId;
    QByteArray statusTopic;
    QByteArray readingTopic;
    QString deviceId;
    QString lastTlsError;
    QMutex waitingMutex;
    QHash<int, qint64> waiting; // token -> bytes counted in the backlog
    QSet<int> deliveredEarly;
    BacklogStore store;
    MQTTClient_persistence persistence{};
    QTimer retryTimer;
    QTimer syncTimer;
    int retryDelayMs = 0;
    bool isConnected = false;
    bool connecting = false;
    bool stopping = false;
};
