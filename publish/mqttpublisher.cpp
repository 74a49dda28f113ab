// SPDX-License-Identifier: MIT
#include "mqttpublisher.h"

#include "backlogstore.h"
#include "brokertopics.h"
#include "mqttsession.h"
#include "reading.h"
#include "readingpayload.h"

#include <QDir>

namespace {

constexpr int StopWaitMs = 1000;
// The library's command record around topic and payload: type, token, payload length, QoS
// and retained flag, and the terminating zero of the topic; and its key, "c-" and a number.
constexpr int CommandFields = 4 * 5 + 1;
constexpr int CommandKeyLength = 12;

// Takes the settings by value and fills in the default store folder only when none was given.
BrokerSettings withStore(BrokerSettings settings)
{
    if (settings.storeDir.isEmpty())
        settings.storeDir = BrokerSettings::defaultStoreDir();
    return settings;
}

} // namespace

MqttPublisher::MqttPublisher(const BrokerSettings& settings, const QString& serial, QObject* parent)
    : QObject(parent), brokerSettings(withStore(settings)), serial(serial)
{
    // The store folder exists before the session is made.
    QDir().mkpath(brokerSettings.storeDir);
    // Measured once, in UTF-8 bytes, for the backlog estimate of every reading.
    readingTopicLength = BrokerTopics(brokerSettings.prefix, serial).reading().toUtf8().size();
    thread.setObjectName(QStringLiteral("mqtt"));
    // The session gets the shared byte counter that publish adds to.
    session = new MqttSession(brokerSettings, serial, &backlog);
    session->moveToThread(&thread);
    connect(session, &MqttSession::connected, this, &MqttPublisher::connected);
    connect(session, &MqttSession::connectFailed, this, &MqttPublisher::connectFailed);
    connect(session, &MqttSession::connectionLost, this, &MqttPublisher::connectionLost);
    // Queued across threads, so droppedCount is changed on this object's thread.
    connect(session, &MqttSession::dropped, this, [this](int count) { droppedCount += count; });
    // Started last, once the session is moved and connected.
    thread.start();
}

// The posted functor runs on the mqtt thread: it stops the session, deletes it there, then quits
// the thread; wait blocks until it has finished, so nothing of the session outlives the publisher.
MqttPublisher::~MqttPublisher()
{
    MqttSession* ending = session;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the posted functor
    QMetaObject::invokeMethod(
        ending,
        [ending] {
            ending->stop(StopWaitMs);
            delete ending;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread.wait();
}

void MqttPublisher::start()
{
    MqttSession* target = session;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the posted functor
    QMetaObject::invokeMethod(
        target, [target] { target->start(); }, Qt::QueuedConnection);
}

void MqttPublisher::publish(const Reading& reading)
{
    const QByteArray payload = ReadingPayload::json(reading);
    // With the 23-byte topic "lx5310/0001A2B3/reading" and a 100-byte payload, the record holds 23
    // + 100 + 21 = 144 bytes of data, recordBytes(12, 144) = 167, times StoreFactor.
    const qint64 bytes = storeBytes(readingTopicLength, payload.size());
    const qint64 now = backlog.load();
    // Hysteresis: once full, readings are dropped until the estimate falls to 90% of the limit, 90
    // MiB of the default 100 MiB.
    if (full && now + bytes <= brokerSettings.backlogBytes * 9 / 10) {
        full = false;
        emit backlogFullChanged(false);
    }
    // Each reading refused, including the one that fills the backlog, counts as dropped.
    if (full || now + bytes > brokerSettings.backlogBytes) {
        ++droppedCount;
        if (!full) {
            full = true;
            emit backlogFullChanged(true);
        }
        return;
    }
    // Counted before the send is queued, so the next publish already sees these bytes.
    backlog.fetch_add(bytes);
    MqttSession* target = session;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the posted functor
    QMetaObject::invokeMethod(
        target, [target, payload, bytes] { target->send(payload, bytes); }, Qt::QueuedConnection);
}

void MqttPublisher::setDeviceId(const QString& id)
{
    MqttSession* target = session;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the posted functor
    QMetaObject::invokeMethod(
        target, [target, id] { target->setDeviceId(id); }, Qt::QueuedConnection);
}

qint64 MqttPublisher::storeBytes(int topicLength, int payloadLength)
{
    return StoreFactor * BacklogStore::recordBytes(
                             CommandKeyLength, qint64(topicLength) + payloadLength + CommandFields);
}

QString MqttPublisher::topic() const
{
    return BrokerTopics(brokerSettings.prefix, serial).reading();
}

QString MqttPublisher::describe(int failure)
{
    switch (failure) {
    case Unreachable:
        return QStringLiteral("broker unreachable");
    case CredentialsRefused:
        return QStringLiteral("broker refused the user name or password");
    case CertificateRejected:
        return QStringLiteral("broker's certificate did not verify");
    case StoreFailed:
        return QStringLiteral("the folder for waiting readings cannot be used");
    // Any other failure code, including unknown ones.
    default:
        return QStringLiteral("broker refused the connection");
    }
}
