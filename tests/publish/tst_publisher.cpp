// SPDX-License-Identifier: MIT
// The publisher against a real mosquitto on 127.0.0.1: payloads, retained status and ID, the
// backlog while the broker is away (across a restart of the publisher too), its bound,
// refused credentials and TLS with the test's own CA.
#include "brokerprocess.h"
#include "mqttpublisher.h"
#include "reading.h"
#include "testca.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr int WaitMs = 15000;

Reading makeReading(qint64 row)
{
    Reading r;
    r.number = row;
    r.time =
        QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0, int(row % 1000)), Qt::OffsetFromUTC, 3600);
    r.hasItem = true;
    r.function = QStringLiteral("DC");
    r.range = 6;
    r.unit = QStringLiteral(" V");
    r.valueText = QStringLiteral("1.%1").arg(row % 1000, 3, 10, QLatin1Char('0'));
    r.value = 1.0 + double(row % 1000) / 1000.0;
    r.hasNumber = true;
    return r;
}

QList<qint64> rows(const QList<QByteArray>& payloads)
{
    QList<qint64> found;
    for (const QByteArray& payload : payloads)
        found << qint64(QJsonDocument::fromJson(payload).object().value("row").toDouble(-1));
    return found;
}

QList<qint64> range(qint64 first, qint64 last)
{
    QList<qint64> list;
    for (qint64 r = first; r <= last; ++r)
        list << r;
    return list;
}

} // namespace

class TstPublisher : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BrokerProcess> broker;
    std::unique_ptr<SubscriberProcess> subscriber;

    BrokerSettings settings(const QString& url = QString())
    {
        BrokerSettings s;
        QString error;
        s.address.parse(url.isEmpty() ? broker->url() : url, &error);
        s.storeDir = dir->filePath("client");
        return s;
    }

    // Broker up, a subscriber on lx5310/# (its session survives broker restarts).
    void startBrokerAndSubscriber(const QString& filter = QStringLiteral("lx5310/#"),
                                  const QStringList& tlsArgs = {})
    {
        QVERIFY(broker->start());
        subscriber = std::make_unique<SubscriberProcess>();
        QVERIFY(subscriber->start(broker->port(), filter, tlsArgs));
        QVERIFY(broker->saveStore()); // the subscription outlives a kill of the broker
    }

private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        broker = std::make_unique<BrokerProcess>(dir->path());
    }
    void cleanup()
    {
        subscriber.reset();
        broker.reset();
        dir.reset();
    }

    void readingsArriveWithTheirPayload_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("base");
        QTest::newRow("default") << "lx5310"
                                 << "0001A2B3"
                                 << "lx5310/0001A2B3";
        QTest::newRow("own prefix") << "/lab3/bench/"
                                    << "A1"
                                    << "lab3/bench/A1";
        QTest::newRow("serial with topic characters") << "lx5310"
                                                      << "a/b+c#d"
                                                      << "lx5310/a_b_c_d";
    }
    void readingsArriveWithTheirPayload()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, serial);
        QFETCH(QString, base);
        startBrokerAndSubscriber(QStringLiteral("#"));
        BrokerSettings s = settings();
        s.prefix = prefix;
        auto publisher = std::make_unique<MqttPublisher>(s, serial);
        QCOMPARE(publisher->topic(), base + "/reading");
        QSignalSpy connected(publisher.get(), &MqttPublisher::connected);
        publisher->start();
        QVERIFY(connected.wait(WaitMs));
        publisher->setDeviceId(QStringLiteral("LX5310 \"bench\" 1"));
        for (int row = 1; row <= 20; ++row) {
            Reading r = makeReading(row);
            if (row == 7) {
                r.overload = true;
                r.hasNumber = false;
                r.valueText = QStringLiteral("OL");
            }
            publisher->publish(r);
        }
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads(base + "/reading").size(), 20, WaitMs);
        const QList<QByteArray> payloads = subscriber->payloads(base + "/reading");
        QCOMPARE(rows(payloads), range(1, 20));
        const QJsonObject first = QJsonDocument::fromJson(payloads.first()).object();
        QCOMPARE(first.value("time").toString(), QString("2026-03-01T12:00:00.001+01:00"));
        QCOMPARE(first.value("function").toString(), QString("DC"));
        QCOMPARE(first.value("range").toInt(), 6);
        QCOMPARE(first.value("value").toDouble(), 1.001);
        QCOMPARE(first.value("unit").toString(), QString("V"));
        QCOMPARE(first.value("text").toString(), QString("1.001"));
        QCOMPARE(first.value("flags").toObject().value("overload").toBool(true), false);
        const QJsonObject overload = QJsonDocument::fromJson(payloads.at(6)).object();
        QVERIFY(overload.value("value").isNull());
        QCOMPARE(overload.value("text").toString(), QString("OL"));
        QCOMPARE(overload.value("flags").toObject().value("overload").toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads(base + "/id"),
                                  QList<QByteArray>{"LX5310 \"bench\" 1"}, WaitMs);
        QCOMPARE(subscriber->payloads(base + "/status"), QList<QByteArray>{"online"});
        QTRY_COMPARE_WITH_TIMEOUT(publisher->backlogBytes(), qint64(0), WaitMs);

        publisher.reset(); // a clean end says offline
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads(base + "/status"),
                                  (QList<QByteArray>{"online", "offline"}), WaitMs);
        // Retained: a late subscriber learns the state and the ID at once.
        SubscriberProcess late;
        QVERIFY(late.start(broker->port(), base + "/+"));
        QTRY_COMPARE_WITH_TIMEOUT(late.payloads(base + "/status"), QList<QByteArray>{"offline"},
                                  WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(late.payloads(base + "/id"),
                                  QList<QByteArray>{"LX5310 \"bench\" 1"}, WaitMs);
        QVERIFY(late.payloads(base + "/reading").isEmpty());
    }

    // While the broker is away, readings wait on disk, also through a restart of the publisher,
    // and arrive in order when it is back.
    void readingsWaitForTheBroker()
    {
        startBrokerAndSubscriber();
        broker->kill(); // the subscriber's session is in the broker's store
        auto publisher = std::make_unique<MqttPublisher>(settings(), QStringLiteral("S1"));
        QSignalSpy failed(publisher.get(), &MqttPublisher::connectFailed);
        publisher->start();
        for (int row = 1; row <= 10; ++row)
            publisher->publish(makeReading(row));
        QVERIFY(failed.wait(WaitMs));
        QCOMPARE(failed.first().at(0).toInt(), int(MqttPublisher::Unreachable));
        QVERIFY(publisher->backlogBytes() >= 10);
        publisher.reset(); // the program ends with the broker still away

        publisher = std::make_unique<MqttPublisher>(settings(), QStringLiteral("S1"));
        QSignalSpy connected(publisher.get(), &MqttPublisher::connected);
        publisher->start();
        QTRY_VERIFY_WITH_TIMEOUT(publisher->backlogBytes() >= 10, WaitMs); // the last run's
        for (int row = 11; row <= 15; ++row)
            publisher->publish(makeReading(row));
        QVERIFY(broker->start());
        QVERIFY(connected.wait(WaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads("lx5310/S1/reading").size(), 15, WaitMs);
        QCOMPARE(rows(subscriber->payloads("lx5310/S1/reading")), range(1, 15));
        QTRY_COMPARE_WITH_TIMEOUT(publisher->backlogBytes(), qint64(0), WaitMs);
    }

    // The bound is never a reason to wait: readings beyond it are dropped and that is said
    // once; when the backlog has drained below the bound, publishing goes on.
    void backlogIsBounded()
    {
        BrokerSettings s = settings();
        auto probe = std::make_unique<MqttPublisher>(s, QStringLiteral("B"));
        probe->publish(makeReading(1));
        const qint64 block = probe->backlogBytes();
        QVERIFY(block >= 512);
        probe.reset();
        QDir(s.storeDir).removeRecursively();

        s.backlogBytes = 3 * block;
        auto publisher = std::make_unique<MqttPublisher>(s, QStringLiteral("B"));
        QSignalSpy fullChanged(publisher.get(), &MqttPublisher::backlogFullChanged);
        QSignalSpy connected(publisher.get(), &MqttPublisher::connected);
        publisher->start();
        for (int row = 1; row <= 5; ++row)
            publisher->publish(makeReading(row));
        QCOMPARE(fullChanged.size(), 1);
        QCOMPARE(fullChanged.first().at(0).toBool(), true);
        QVERIFY(publisher->isBacklogFull());
        QCOMPARE(publisher->dropped(), qint64(2));
        QCOMPARE(publisher->backlogBytes(), 3 * block);

        startBrokerAndSubscriber();
        QVERIFY(connected.wait(WaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(publisher->backlogBytes(), qint64(0), WaitMs);
        publisher->publish(makeReading(6));
        QCOMPARE(fullChanged.size(), 2);
        QCOMPARE(fullChanged.last().at(0).toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads("lx5310/B/reading").size(), 4, WaitMs);
        QCOMPARE(rows(subscriber->payloads("lx5310/B/reading")), (QList<qint64>{1, 2, 3, 6}));
    }

    void credentials_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("failure"); // 0: connects
        QTest::newRow("right") << "meter"
                               << "s3cret pass" << 0;
        QTest::newRow("wrong password") << "meter"
                                        << "guess" << int(MqttPublisher::CredentialsRefused);
        QTest::newRow("unknown user") << "other"
                                      << "s3cret pass" << int(MqttPublisher::CredentialsRefused);
        QTest::newRow("anonymous") << ""
                                   << "" << int(MqttPublisher::CredentialsRefused);
    }
    void credentials()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, failure);
        QVERIFY(broker->addUser("meter", "s3cret pass"));
        QVERIFY(broker->start());
        BrokerSettings s = settings();
        s.username = user;
        s.password = password;
        MqttPublisher publisher(s, QStringLiteral("C"));
        QSignalSpy connected(&publisher, &MqttPublisher::connected);
        QSignalSpy failed(&publisher, &MqttPublisher::connectFailed);
        publisher.start();
        QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty() || !failed.isEmpty(), WaitMs);
        if (failure == 0) {
            QVERIFY(failed.isEmpty());
        } else {
            QVERIFY(connected.isEmpty());
            QCOMPARE(failed.first().at(0).toInt(), failure);
        }
    }

    void tls_data()
    {
        QTest::addColumn<QString>("ca");
        QTest::addColumn<bool>("insecure");
        QTest::addColumn<bool>("clientCert");
        QTest::addColumn<int>("failure"); // 0: connects
        QTest::newRow("our CA") << "ca" << false << false << 0;
        QTest::newRow("our CA, client certificate") << "ca" << false << true << 0;
        QTest::newRow("another CA")
            << "other" << false << false << int(MqttPublisher::CertificateRejected);
        QTest::newRow("system CAs")
            << "" << false << false << int(MqttPublisher::CertificateRejected);
        QTest::newRow("another CA, accepted unverified") << "other" << true << false << 0;
    }
    void tls()
    {
        QFETCH(QString, ca);
        QFETCH(bool, insecure);
        QFETCH(bool, clientCert);
        QFETCH(int, failure);
        TestCa certs;
        QString error;
        QVERIFY2(certs.make(dir->path(), &error), qPrintable(error));
        broker->useTls(certs.ca, certs.serverCert, certs.serverKey);
        startBrokerAndSubscriber(QStringLiteral("lx5310/#"), {"--cafile", certs.ca});
        BrokerSettings s = settings();
        QVERIFY(s.address.tls());
        s.caFile = ca == "ca" ? certs.ca : ca == "other" ? certs.otherCa : QString();
        s.insecure = insecure;
        if (clientCert) {
            s.certFile = certs.clientCert;
            s.keyFile = certs.clientKey;
        }
        QVERIFY2(s.check(&error), qPrintable(error));
        MqttPublisher publisher(s, QStringLiteral("T"));
        QSignalSpy connected(&publisher, &MqttPublisher::connected);
        QSignalSpy failed(&publisher, &MqttPublisher::connectFailed);
        publisher.start();
        QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty() || !failed.isEmpty(), WaitMs);
        if (failure != 0) {
            QVERIFY(connected.isEmpty());
            QCOMPARE(failed.first().at(0).toInt(), failure);
            return;
        }
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(1).toString()));
        publisher.publish(makeReading(1));
        QTRY_COMPARE_WITH_TIMEOUT(rows(subscriber->payloads("lx5310/T/reading")), QList<qint64>{1},
                                  WaitMs);
    }
};

QTEST_GUILESS_MAIN(TstPublisher)
#include "tst_publisher.moc"
