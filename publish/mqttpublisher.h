// SPDX-License-Identifier: MIT
#pragma once

#include "brokersettings.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>

class MqttSession;
struct Reading;

// Publishes recorded readings of one meter to an MQTT broker: one JSON message per reading on
// <prefix>/<serial>/reading (QoS 1), the retained device ID on .../id and the retained
// online/offline on .../status (offline also as the last will). The client runs on a thread of
// its own: publish() only hands the reading over and never waits for the network or the disk.
// Readings wait in our store on disk (BacklogStore) while the broker is away, in order, and
// survive a restart of the program; when the waiting readings reach the backlog bound, new
// ones are dropped (the journal or CSV still has them) and backlogFullChanged(true) says so.
//
//   MqttPublisher publisher(settings, bridgeSerial);
//   connect(&publisher, &MqttPublisher::connectFailed, this, &Ui::showBrokerProblem);
//   publisher.start();
//   publisher.publish(Reading::fromRecord(*record, row));   // for every recorded reading
class MqttPublisher : public QObject
{
    Q_OBJECT
public:
    enum Failure
    {
        Unreachable = 1,         // no answer at the address, or the connection broke off
        CredentialsRefused = 2,  // bad user name or password, or not authorized
        CertificateRejected = 3, // the broker's certificate did not verify (or TLS failed)
        Refused = 4,             // the broker refused for another reason
        StoreFailed = 5          // the folder for waiting readings cannot be used
    };

    MqttPublisher(const BrokerSettings& settings, const QString& serial, QObject* parent = nullptr);
    // Says offline on the status topic, lets messages in flight finish (about a second at
    // most) and keeps the rest on disk for the next start.
    ~MqttPublisher() override;
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Starts connecting (and reconnecting whenever the broker goes away); returns at once.
    void start();
    void publish(const Reading& reading);
    void setDeviceId(const QString& id);

    // Bytes the waiting readings may take in the store (see StoreFactor).
    qint64 backlogBytes() const { return backlog.load(); }
    bool isBacklogFull() const { return full; }
    qint64 dropped() const { return droppedCount; }
    QString topic() const;
    const BrokerSettings& settings() const { return brokerSettings; }

    static QString describe(int failure);

    // The store's file may hold as many dead records as live ones before it is rewritten, so
    // a waiting message is counted twice its record against the bound.
    static constexpr qint64 StoreFactor = 2;
    // What a reading takes at least, for the library's own count of buffered messages.
    static constexpr qint64 SmallestMessageBytes = 256;
    // What a reading's message counts against the bound.
    static qint64 storeBytes(int topicLength, int payloadLength);

signals:
    void connected();
    // A connect attempt failed; another follows after a pause.
    void connectFailed(int failure, const QString& message);
    // The connection broke off; readings wait until it is back.
    void connectionLost(const QString& message);
    void backlogFullChanged(bool full);

private:
    const BrokerSettings brokerSettings;
    const QString serial;
    QThread thread;
    MqttSession* session = nullptr; // lives on thread
    std::atomic<qint64> backlog{0};
    int readingTopicLength = 0;
    bool full = false;
    qint64 droppedCount = 0;
};
