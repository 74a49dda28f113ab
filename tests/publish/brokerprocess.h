// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A private mosquitto for one test: listens on 127.0.0.1 only, on a port free when the test
// began and kept across restarts, with its configuration, store and log in the test's folder.
// Optional: a password file (no anonymous clients then) and a TLS listener with the test's
// own certificates.
class BrokerProcess
{
public:
    explicit BrokerProcess(const QString& dir);
    ~BrokerProcess();
    BrokerProcess(const BrokerProcess&) = delete;
    BrokerProcess& operator=(const BrokerProcess&) = delete;

    // Only this user is let in afterwards.
    bool addUser(const QString& user, const QString& password);
    void useTls(const QString& caFile, const QString& certFile, const QString& keyFile);

    // Starts mosquitto and waits (5 s at most) until it listens.
    bool start();
    // Writes the broker's sessions and queued messages to its store now (SIGUSR1), so that a
    // subscription made a moment ago survives a kill.
    bool saveStore();
    // SIGKILL: nothing is saved beyond what the store already holds.
    void kill();
    bool stop();
    bool isRunning() const { return process.state() != QProcess::NotRunning; }

    int port() const { return portNumber; }
    QString url() const;
    QString log() const;

    // A TCP port on 127.0.0.1 that nobody listens on now.
    static int freePort();

private:
    QString dir;
    int portNumber;
    QString passwordFile;
    QString ca, cert, key;
    QProcess process;
};

// mosquitto_sub on a topic filter at QoS 1, with a persistent session, so that it gets what
// was published while it or the broker was away. Collects "topic payload" lines.
class SubscriberProcess
{
public:
    SubscriberProcess() = default;
    ~SubscriberProcess();
    SubscriberProcess(const SubscriberProcess&) = delete;
    SubscriberProcess& operator=(const SubscriberProcess&) = delete;

    // Subscribes and waits (5 s at most) until the broker has the subscription.
    bool start(int port, const QString& filter, const QStringList& extra = {});
    void stop();
    // The lines so far (reading more from the process first).
    QStringList lines();
    // Payloads of the lines on one topic.
    QList<QByteArray> payloads(const QString& topic);

private:
    QProcess process;
    QByteArray partial;
    QStringList collected;
};
