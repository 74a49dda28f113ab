// SPDX-License-Identifier: MIT
#include "mqttsession.h"

#include "mqttpublisher.h"

#include <MQTTAsync.h>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <cstring>

namespace {

// The first pause after a failed connect; each further failure doubles it up to 30000 ms, so the
// waits go 500, 1000, 2000, 4000, 8000, 16000, 30000, 30000 and so on.
constexpr int FirstRetryMs = 500;
constexpr int LongestRetryMs = 30000;
constexpr int KeepAliveSeconds = 10;
constexpr int ConnectTimeoutSeconds = 10;
// The number of QoS 1 messages that may be sent to the broker before it acknowledges them; the
// rest stay queued in the client and the store.
constexpr int MaxInflight = 1000;
constexpr int Qos = 1;
// Like the journal: a power cut loses at most about a second of the backlog, a kill nothing.
constexpr int SyncIntervalMs = 1000;

// The library calls back on its own threads, possibly while a session is being destroyed.
// Callbacks carry a key instead of a pointer; a session takes its key out of this table
// before it destroys its client, so a late callback finds nothing to call.
struct Registry
{
    QMutex mutex;
    QHash<quintptr, MqttSession*> sessions;
    quintptr next = 1;
};

// The table is a function-local static, so it is built on first use and is shared by every session
// in the process.
Registry& registry()
{
    static Registry instance;
    return instance;
}

// The key as the library's opaque context; it is only ever looked up, never dereferenced.
void* contextOf(quintptr key)
{
    return reinterpret_cast<void*>(key); // NOLINT(performance-no-int-to-ptr)
}

template <class Call> void post(void* context, Call call)
{
    Registry& r = registry();
    const QMutexLocker lock(&r.mutex);
    // A context whose session was already removed yields null here, and the callback is then
    // ignored.
    MqttSession* session = r.sessions.value(reinterpret_cast<quintptr>(context));
    if (session)
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the posted functor
        QMetaObject::invokeMethod(
            session, [session, call] { call(session); }, Qt::QueuedConnection);
}

// Qt owns each functor post() hands to invokeMethod; the analyzer loses track of it through
// the template.
// NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
void connectSucceeded(void* context, MQTTAsync_successData* /*response*/)
{
    post(context, [](MqttSession* s) { s->onConnected(); });
}

void connectFailedCallback(void* context, MQTTAsync_failureData* response)
{
    // Without failure data, the generic failure code stands in for it, so classify() reports
    // Unreachable unless TLS text says otherwise.
    const int code = response ? response->code : MQTTASYNC_FAILURE;
    const QString message =
        response && response->message ? QString::fromUtf8(response->message) : QString();
    post(context, [code, message](MqttSession* s) { s->onConnectFailed(code, message); });
}

void connectionLostCallback(void* context, char* cause)
{
    const QString text = cause ? QString::fromUtf8(cause) : QString();
    post(context, [text](MqttSession* s) { s->onLost(text); });
}

int messageArrivedCallback(void* /*context*/, char* topic, int /*length*/,
                           MQTTAsync_message* message)
{
    // Nothing is subscribed; the library still wants the message taken.
    MQTTAsync_freeMessage(&message);
    // Returning 1 tells the library that the message was taken and freed here.
    MQTTAsync_free(topic);
    return 1;
}

// Counted on the library's thread: a hop to ours for every acknowledged reading would cost
// more than the message itself.
void deliveredCallback(void* context, MQTTAsync_token token)
{
    Registry& r = registry();
    const QMutexLocker lock(&r.mutex);
    MqttSession* session = r.sessions.value(reinterpret_cast<quintptr>(context));
    // This runs directly on the library's thread, under the registry lock. The destructor removes
    // the key under the same lock, so the session cannot be destroyed while onDelivered() runs.
    if (session)
        session->onDelivered(token);
}

int tlsErrorCallback(const char* text, size_t length, void* context)
{
    const QString message = QString::fromUtf8(text, int(length)).trimmed();
    // The text is only recorded; onConnectFailed() adds it to the failure that follows.
    post(context, [message](MqttSession* s) { s->onTlsError(message); });
    return 0;
}

// NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

// The library's persistence interface over a BacklogStore, the handle. The library frees
// what get and keys return, so it is allocated with the library's own allocator.
BacklogStore* storeOf(void* handle)
{
    return static_cast<BacklogStore*>(handle);
}

int storeOpen(void** handle, const char* /*clientId*/, const char* /*serverUri*/, void* context)
{
    // The session opened the store before creating the client: its errors are told there.
    *handle = context;
    // The handle the library keeps is the BacklogStore itself, handed over as the persistence
    // context.
    return storeOf(context)->isOpen() ? 0 : MQTTCLIENT_PERSISTENCE_ERROR;
}

int storeClose(void* /*handle*/)
{
    return 0; // the session closes it after destroying the client
}

int storePut(void* handle, char* key, int count, char* parts[], int lengths[])
{
    return storeOf(handle)->put(QByteArray(key), count, parts, lengths)
               ? 0
               : MQTTCLIENT_PERSISTENCE_ERROR;
}

int storeGet(void* handle, char* key, char** buffer, int* length)
{
    QByteArray data;
    if (!storeOf(handle)->get(QByteArray(key), &data))
        return MQTTCLIENT_PERSISTENCE_ERROR;
    // At least one byte is allocated, so an empty record still gets a non-null buffer the library
    // can free; a null result from a zero-size allocation would otherwise be taken as a failure.
    auto* copy = static_cast<char*>(MQTTAsync_malloc(size_t(qMax(data.size(), 1))));
    if (!copy)
        return MQTTCLIENT_PERSISTENCE_ERROR;
    std::memcpy(copy, data.constData(), size_t(data.size()));
    *buffer = copy;
    *length = data.size();
    return 0;
}

int storeRemove(void* handle, char* key)
{
    return storeOf(handle)->remove(QByteArray(key)) ? 0 : MQTTCLIENT_PERSISTENCE_ERROR;
}

int storeKeys(void* handle, char*** keys, int* count)
{
    const QList<QByteArray> all = storeOf(handle)->keys();
    *keys = nullptr;
    *count = 0;
    if (all.isEmpty())
        return 0;
    auto* list = static_cast<char**>(MQTTAsync_malloc(sizeof(char*) * size_t(all.size())));
    if (!list)
        return MQTTCLIENT_PERSISTENCE_ERROR;
    for (int i = 0; i < all.size(); ++i) {
        list[i] = static_cast<char*>(MQTTAsync_malloc(size_t(all[i].size()) + 1));
        // The extra byte copies the terminating zero that QByteArray keeps after its data, so each
        // key is a C string.
        if (list[i])
            std::memcpy(list[i], all[i].constData(), size_t(all[i].size()) + 1);
    }
    *keys = list;
    *count = int(all.size());
    return 0;
}

int storeClear(void* handle)
{
    return storeOf(handle)->clear() ? 0 : MQTTCLIENT_PERSISTENCE_ERROR;
}

int storeContainsKey(void* handle, char* key)
{
    // An absent key is answered with the persistence error code, the same as a failed lookup.
    return storeOf(handle)->contains(QByteArray(key)) ? 0 : MQTTCLIENT_PERSISTENCE_ERROR;
}

// One file per client and server, as the library's own store keeps one folder per pair.
QString storeFileName(const QByteArray& clientId, const QByteArray& serverUri)
{
    QString name = QString::fromUtf8(clientId + '-' + serverUri);
    for (QChar& c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    return name + QStringLiteral(".backlog");
}

} // namespace

MqttSession::MqttSession(const BrokerSettings& settings, const QString& serial,
                         std::atomic<qint64>* backlog)
    : settings(settings), topics(settings.prefix, serial), backlog(backlog), key([this] {
          // Keys start at 1 and only count up, so each session gets a key of its own. The session
          // is in the table from construction on, but no callback can carry its key until
          // createClient() registers it.
          Registry& r = registry();
          const QMutexLocker lock(&r.mutex);
          const quintptr k = r.next++;
          r.sessions.insert(k, this);
          return k;
      }())
{
    retryTimer.setParent(this); // moves to the client thread with the session
    retryTimer.setSingleShot(true);
    connect(&retryTimer, &QTimer::timeout, this, &MqttSession::slotConnect);
    syncTimer.setParent(this);
    // The store is flushed to disk every SyncIntervalMs once createClient() starts this timer.
    connect(&syncTimer, &QTimer::timeout, this, [this] { store.sync(); });
    statusTopic = topics.status().toUtf8();
    readingTopic = topics.reading().toUtf8();
}

MqttSession::~MqttSession()
{
    {
        Registry& r = registry();
        const QMutexLocker lock(&r.mutex);
        r.sessions.remove(key);
    }
    if (client) {
        MQTTAsync handle = client;
        // The client is destroyed only after the key is out of the table. The store is closed
        // after that, because storeClose() leaves closing to this destructor.
        MQTTAsync_destroy(&handle);
    }
    store.close();
}

bool MqttSession::createClient()
{
    // The mkpath result is not checked; a folder that cannot be used shows up as a failure when
    // the store opens below.
    QDir().mkpath(settings.storeDir);
    serverUri = settings.address.libraryUri().toUtf8();
    // The client ID depends only on the topic level, so a restart reuses the same store file and,
    // with cleansession 0, the same broker session.
    clientId = QStringLiteral("lx5310-%1").arg(topics.level()).toUtf8();

    const QString storeFile = QDir(settings.storeDir).filePath(storeFileName(clientId, serverUri));
    if (!store.open(storeFile)) {
        emit connectFailed(
            MqttPublisher::StoreFailed,
            QStringLiteral("Cannot keep readings for the broker: %1").arg(store.errorString()));
        return false;
    }
    persistence.context = &store;
    persistence.popen = storeOpen;
    persistence.pclose = storeClose;
    persistence.pput = storePut;
    persistence.pget = storeGet;
    persistence.premove = storeRemove;
    persistence.pkeys = storeKeys;
    persistence.pclear = storeClear;
    persistence.pcontainskey = storeContainsKey;

    MQTTAsync_createOptions options = MQTTAsync_createOptions_initializer;
    // Sends are accepted while the broker is away and are kept in the store. restoreMessages
    // reloads the kept messages when the client is created. With deleteOldestMessages 0, a full
    // buffer refuses the new message rather than discarding an old one, and send() then counts it
    // as dropped.
    options.sendWhileDisconnected = 1;
    options.allowDisconnectedSendAtAnyTime = 1;
    options.restoreMessages = 1;
    options.deleteOldestMessages = 0;
    // Our own bound is in bytes; the library's count only has to stay out of its way.
    options.maxBufferedMessages = int(qBound<qint64>(
        1000, settings.backlogBytes / MqttPublisher::SmallestMessageBytes * 2 + 1000, 1000000000));
    options.MQTTVersion = MQTTVERSION_3_1_1;
    MQTTAsync handle = nullptr;
    const int rc = MQTTAsync_createWithOptions(&handle, serverUri.constData(), clientId.constData(),
                                               MQTTCLIENT_PERSISTENCE_USER, &persistence, &options);
    if (rc != MQTTASYNC_SUCCESS) {
        emit connectFailed(MqttPublisher::StoreFailed,
                           QStringLiteral("Cannot start the MQTT client (store %1): %2")
                               .arg(settings.storeDir, QString::fromUtf8(MQTTAsync_strerror(rc))));
        return false;
    }
    client = handle;
    auto* context = contextOf(key);
    MQTTAsync_setCallbacks(client, context, connectionLostCallback, messageArrivedCallback,
                           deliveredCallback);

    // Readings kept from an earlier run are sent first; they share what they take in the store,
    // counted as the publisher counts new ones.
    MQTTAsync_token* tokens = nullptr;
    if (MQTTAsync_getPendingTokens(client, &tokens) == MQTTASYNC_SUCCESS && tokens) {
        int count = 0;
        // The library ends the token list with -1.
        while (tokens[count] != -1)
            ++count;
        // The kept bytes are spread evenly over the restored messages. For example, 30000 live
        // bytes and 100 tokens give each = 2 * 30000 / 100 = 600, so the backlog grows by 60000.
        // Each restored token then subtracts its 600 when it is acknowledged.
        const qint64 each = count > 0 ? MqttPublisher::StoreFactor * store.liveBytes() / count : 0;
        const QMutexLocker lock(&waitingMutex);
        for (int i = 0; i < count; ++i)
            waiting.insert(tokens[i], each);
        MQTTAsync_free(tokens);
        backlog->fetch_add(each * count);
    }
    syncTimer.start(SyncIntervalMs);
    return true;
}

void MqttSession::start()
{
    // The client is created only once. If creation fails, client stays null and a later start()
    // tries again.
    if (!client && !createClient())
        return;
    slotConnect();
}

void MqttSession::slotConnect()
{
    // This guard keeps a timer firing and a callback from starting a second attempt while one is
    // running, after stop(), or while connected.
    if (!client || isConnected || connecting || stopping)
        return;
    // These arrays are locals, so the pointers stored in the options below stay valid through the
    // MQTTAsync_connect call.
    const QByteArray username = settings.username.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(settings.caFile);
    const QByteArray certFile = QFile::encodeName(settings.certFile);
    const QByteArray keyFile = QFile::encodeName(settings.keyFile);

    MQTTAsync_willOptions will = MQTTAsync_willOptions_initializer;
    will.topicName = statusTopic.constData();
    will.message = "offline";
    will.retained = 1;
    will.qos = Qos;

    MQTTAsync_SSLOptions ssl = MQTTAsync_SSLOptions_initializer;
    // Empty paths are passed as null, not as empty strings.
    ssl.trustStore = caFile.isEmpty() ? nullptr : caFile.constData();
    ssl.keyStore = certFile.isEmpty() ? nullptr : certFile.constData();
    ssl.privateKey = keyFile.isEmpty() ? nullptr : keyFile.constData();
    // The insecure setting turns off both the certificate chain check and the host name check.
    ssl.enableServerCertAuth = settings.insecure ? 0 : 1;
    ssl.verify = settings.insecure ? 0 : 1; // the certificate must name the host
    ssl.ssl_error_cb = tlsErrorCallback;
    ssl.ssl_error_context = contextOf(key);

    MQTTAsync_connectOptions options = MQTTAsync_connectOptions_initializer;
    options.keepAliveInterval = KeepAliveSeconds;
    options.cleansession = 0; // the broker keeps our session across reconnects
    options.maxInflight = MaxInflight;
    options.will = &will;
    options.username = username.isEmpty() ? nullptr : username.constData();
    options.password = password.isEmpty() ? nullptr : password.constData();
    options.connectTimeout = ConnectTimeoutSeconds;
    options.ssl = settings.address.tls() ? &ssl : nullptr;
    options.onSuccess = connectSucceeded;
    options.onFailure = connectFailedCallback;
    options.context = contextOf(key);
    options.MQTTVersion = MQTTVERSION_3_1_1;
    options.automaticReconnect = 0; // reconnects are paced here, with the same reporting

    // Clearing here keeps an earlier attempt's TLS text out of this attempt's report.
    lastTlsError.clear();
    connecting = true;
    const int rc = MQTTAsync_connect(client, &options);
    // A connect that cannot even start is reported as Unreachable and paced like any other
    // failure.
    if (rc != MQTTASYNC_SUCCESS) {
        connecting = false;
        emit connectFailed(MqttPublisher::Unreachable, QString::fromUtf8(MQTTAsync_strerror(rc)));
        retryLater();
    }
}

void MqttSession::retryLater()
{
    if (stopping)
        return;
    retryDelayMs = retryDelayMs == 0 ? FirstRetryMs : qMin(retryDelayMs * 2, LongestRetryMs);
    retryTimer.start(retryDelayMs);
}

void MqttSession::onConnected()
{
    connecting = false;
    isConnected = true;
    // After a success, the next failure starts again at FirstRetryMs.
    retryDelayMs = 0;
    publishRetained(topics.status(), QByteArrayLiteral("online"));
    if (!deviceId.isEmpty())
        publishRetained(topics.id(), deviceId.toUtf8());
    emit connected();
}

void MqttSession::onConnectFailed(int code, const QString& message)
{
    connecting = false;
    isConnected = false;
    QString text = message;
    if (!lastTlsError.isEmpty())
        text = text.isEmpty() ? lastTlsError : text + QStringLiteral(": ") + lastTlsError;
    if (text.isEmpty())
        text = QString::fromUtf8(MQTTAsync_strerror(code));
    emit connectFailed(classify(code, text), text);
    retryLater();
}

int MqttSession::classify(int code, const QString& message) const
{
    // CONNACK return codes of MQTT 3.1.1.
    if (code == 4 || code == 5)
        return MqttPublisher::CredentialsRefused;
    if (code >= 1 && code <= 3)
        return MqttPublisher::Refused;
    // Once the CONNACK codes are ruled out, recorded TLS text or a message naming SSL or TLS but
    // not TCP counts as a certificate problem on a TLS address. Anything else is Unreachable.
    if (settings.address.tls() && !lastTlsError.isEmpty())
        return MqttPublisher::CertificateRejected;
    if (settings.address.tls() &&
        (message.contains(QLatin1String("SSL"), Qt::CaseInsensitive) ||
         message.contains(QLatin1String("TLS"), Qt::CaseInsensitive)) &&
        !message.contains(QLatin1String("TCP"), Qt::CaseInsensitive))
        return MqttPublisher::CertificateRejected;
    return MqttPublisher::Unreachable;
}

void MqttSession::onLost(const QString& cause)
{
    const bool wasConnected = isConnected;
    isConnected = false;
    connecting = false;
    // A loss is reported only if a connection had been made; a reconnect is scheduled either way.
    if (wasConnected)
        emit connectionLost(cause.isEmpty() ? QStringLiteral("connection lost") : cause);
    // Resetting the delay makes the first reconnect after a loss wait only FirstRetryMs.
    retryDelayMs = 0;
    retryLater();
}

void MqttSession::onDelivered(int token)
{
    const QMutexLocker lock(&waitingMutex);
    const auto it = waiting.find(token);
    // The library's thread can acknowledge a token before send() has stored it, so the token is
    // parked here and send() settles it.
    if (it == waiting.end()) {
        // Acknowledged before send() got to note it.
        deliveredEarly.insert(token);
        return;
    }
    backlog->fetch_sub(it.value());
    waiting.erase(it);
}

void MqttSession::onTlsError(const QString& text)
{
    if (lastTlsError.isEmpty())
        lastTlsError = text;
}

void MqttSession::send(const QByteArray& payload, qint64 bytes)
{
    // The caller has already added bytes to the backlog, so each path that does not queue the
    // message subtracts them again and reports one dropped reading.
    if (!client) {
        backlog->fetch_sub(bytes);
        emit dropped(1);
        return;
    }
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = const_cast<char*>(payload.constData());
    message.payloadlen = payload.size();
    message.qos = Qos;
    message.retained = 0;
    MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
    const int rc = MQTTAsync_sendMessage(client, readingTopic.constData(), &message, &response);
    if (rc != MQTTASYNC_SUCCESS) {
        backlog->fetch_sub(bytes);
        emit dropped(1);
        return;
    }
    const QMutexLocker lock(&waitingMutex);
    // If the acknowledgement has already arrived, the bytes are taken back at once instead of
    // waiting for a callback that has already passed.
    if (!deliveredEarly.remove(response.token))
        waiting.insert(response.token, bytes);
    else
        backlog->fetch_sub(bytes);
}

void MqttSession::publishRetained(const QString& topic, const QByteArray& payload)
{
    if (!client)
        return;
    const QByteArray name = topic.toUtf8();
    MQTTAsync_message message = MQTTAsync_message_initializer;
    message.payload = const_cast<char*>(payload.constData());
    message.payloadlen = payload.size();
    message.qos = Qos;
    message.retained = 1;
    MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
    if (MQTTAsync_sendMessage(client, name.constData(), &message, &response) != MQTTASYNC_SUCCESS)
        return;
    // Not in the backlog, but noted, so that its acknowledgement is not taken for an early one.
    const QMutexLocker lock(&waitingMutex);
    if (!deliveredEarly.remove(response.token))
        waiting.insert(response.token, 0);
}

void MqttSession::setDeviceId(const QString& id)
{
    // An unchanged ID is not sent again. When offline, the new ID is only stored, and
    // onConnected() publishes it.
    if (id == deviceId)
        return;
    deviceId = id;
    if (isConnected)
        publishRetained(topics.id(), deviceId.toUtf8());
}

void MqttSession::stop(int waitMs)
{
    // Setting stopping first keeps retryLater() and slotConnect() from starting anything new while
    // the session shuts down.
    stopping = true;
    retryTimer.stop();
    if (!client || !isConnected)
        return;
    const QByteArray name = statusTopic;
    MQTTAsync_message message = MQTTAsync_message_initializer;
    QByteArray offline("offline");
    message.payload = offline.data();
    message.payloadlen = offline.size();
    message.qos = Qos;
    message.retained = 1;
    MQTTAsync_responseOptions response = MQTTAsync_responseOptions_initializer;
    if (MQTTAsync_sendMessage(client, name.constData(), &message, &response) == MQTTASYNC_SUCCESS)
        MQTTAsync_waitForCompletion(client, response.token, (unsigned long)(waitMs));
    MQTTAsync_disconnectOptions disconnect = MQTTAsync_disconnectOptions_initializer;
    disconnect.timeout = waitMs;
    if (MQTTAsync_disconnect(client, &disconnect) != MQTTASYNC_SUCCESS)
        return;
    QElapsedTimer clock;
    clock.start();
    // The connection state is polled every 10 ms for up to waitMs + 500 ms; for example, waitMs of
    // 1000 allows up to 1.5 s.
    while (MQTTAsync_isConnected(client) && clock.elapsed() < waitMs + 500)
        QThread::msleep(10);
    isConnected = false;
}
