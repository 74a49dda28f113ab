// SPDX-License-Identifier: MIT
// Broker URLs, settings checks, topics and the JSON of a reading, without a broker.
#include "brokeraddress.h"
#include "brokersettings.h"
#include "brokertopics.h"
#include "reading.h"
#include "readingpayload.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class TstBrokerSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("library"); // empty: refused
        QTest::addColumn<QString>("errorPart");
        QTest::newRow("plain") << "mqtt://broker.lab:1884"
                               << "tcp://broker.lab:1884"
                               << "";
        QTest::newRow("default port") << "mqtt://127.0.0.1"
                                      << "tcp://127.0.0.1:1883"
                                      << "";
        QTest::newRow("tls default port") << "mqtts://broker.lab"
                                          << "ssl://broker.lab:8883"
                                          << "";
        QTest::newRow("upper-case scheme") << "MQTTS://h:9000/"
                                           << "ssl://h:9000"
                                           << "";
        QTest::newRow("ipv6") << "mqtt://[::1]:1883"
                              << "tcp://[::1]:1883"
                              << "";
        QTest::newRow("spaces around") << "  mqtt://h:1  "
                                       << "tcp://h:1"
                                       << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "empty";
        QTest::newRow("other scheme") << "http://h:1883"
                                      << ""
                                      << "Not a broker URL";
        QTest::newRow("library form") << "tcp://h:1883"
                                      << ""
                                      << "Not a broker URL";
        QTest::newRow("no scheme") << "broker.lab:1883"
                                   << ""
                                   << "Not a broker URL";
        QTest::newRow("password in URL") << "mqtt://u:secret@h:1883"
                                         << ""
                                         << "user name or password";
        QTest::newRow("user in URL") << "mqtt://u@h"
                                     << ""
                                     << "user name or password";
        QTest::newRow("no host") << "mqtt://:1883"
                                 << ""
                                 << "host";
        QTest::newRow("path") << "mqtt://h:1883/topic"
                              << ""
                              << "path";
        QTest::newRow("query") << "mqtt://h:1883?x=1"
                               << ""
                               << "query";
        QTest::newRow("port too big") << "mqtt://h:70000"
                                      << ""
                                      << "";
        QTest::newRow("port not a number") << "mqtt://h:abc"
                                           << ""
                                           << "";
    }
    void urls()
    {
        QFETCH(QString, url);
        QFETCH(QString, library);
        QFETCH(QString, errorPart);
        BrokerAddress address;
        QString error;
        const bool ok = address.parse(url, &error);
        QCOMPARE(ok, !library.isEmpty());
        QCOMPARE(address.isValid(), ok);
        if (ok) {
            QCOMPARE(address.libraryUri(), library);
            QVERIFY(error.isEmpty());
        } else {
            QVERIFY(!error.isEmpty());
            QVERIFY2(error.contains(errorPart), qPrintable(error));
            QVERIFY(!error.contains("secret"));
        }
    }

    void checks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("ca"); // "ok": a readable file, else a missing one
        QTest::addColumn<bool>("insecure");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("errorPart"); // empty: accepted
        QTest::newRow("plain") << "mqtt://h"
                               << "lx5310"
                               << "" << false << ""
                               << ""
                               << "";
        QTest::newRow("tls with CA") << "mqtts://h"
                                     << "lab/a"
                                     << "ok" << false << "u"
                                     << "p"
                                     << "";
        QTest::newRow("missing CA") << "mqtts://h"
                                    << "lx5310"
                                    << "missing" << false << ""
                                    << ""
                                    << "CA file";
        QTest::newRow("CA without TLS") << "mqtt://h"
                                        << "lx5310"
                                        << "ok" << false << ""
                                        << ""
                                        << "mqtts://";
        QTest::newRow("insecure without TLS") << "mqtt://h"
                                              << "lx5310"
                                              << "" << true << ""
                                              << ""
                                              << "mqtts://";
        QTest::newRow("wildcard prefix") << "mqtt://h"
                                         << "lab/+"
                                         << "" << false << ""
                                         << ""
                                         << "prefix";
        QTest::newRow("hash prefix") << "mqtt://h"
                                     << "#"
                                     << "" << false << ""
                                     << ""
                                     << "prefix";
        QTest::newRow("empty level") << "mqtt://h"
                                     << "a//b"
                                     << "" << false << ""
                                     << ""
                                     << "prefix";
        QTest::newRow("empty prefix") << "mqtt://h"
                                      << "/"
                                      << "" << false << ""
                                      << ""
                                      << "prefix";
        QTest::newRow("password without user") << "mqtt://h"
                                               << "lx5310"
                                               << "" << false << ""
                                               << "p"
                                               << "user name";
    }
    void checks()
    {
        QFETCH(QString, url);
        QFETCH(QString, prefix);
        QFETCH(QString, ca);
        QFETCH(bool, insecure);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, errorPart);
        QTemporaryDir dir;
        QFile file(dir.filePath("ca.pem"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        BrokerSettings s;
        QString error;
        QVERIFY(s.address.parse(url, &error));
        s.prefix = prefix;
        s.caFile = ca == "ok" ? file.fileName() : ca.isEmpty() ? QString() : dir.filePath("no.pem");
        s.insecure = insecure;
        s.username = user;
        s.password = password;
        QCOMPARE(s.check(&error), errorPart.isEmpty());
        if (!errorPart.isEmpty())
            QVERIFY2(error.contains(errorPart), qPrintable(error));
    }

    void passwordFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("pw"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("p\xc3\xa4ss word\r\nsecond line\n");
        file.close();
        QString password, error;
        QVERIFY(BrokerSettings::readPasswordFile(file.fileName(), &password, &error));
        QCOMPARE(password, QString::fromUtf8("p\xc3\xa4ss word"));
        QVERIFY(!BrokerSettings::readPasswordFile(dir.filePath("none"), &password, &error));
        QVERIFY(error.contains(dir.filePath("none")));
    }

    void topics_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("reading");
        QTest::newRow("plain") << "lx5310"
                               << "0001A2B3"
                               << "lx5310/0001A2B3/reading";
        QTest::newRow("levels") << "site/lab3/"
                                << "X"
                                << "site/lab3/X/reading";
        QTest::newRow("slash in serial") << "lx5310"
                                         << "a/b"
                                         << "lx5310/a_b/reading";
        QTest::newRow("wildcards in serial") << "lx5310"
                                             << "+#"
                                             << "lx5310/__/reading";
        QTest::newRow("control and space") << "lx5310"
                                           << "a\tb c"
                                           << "lx5310/a_b_c/reading";
        QTest::newRow("empty serial") << "lx5310"
                                      << ""
                                      << "lx5310/unknown/reading";
        QTest::newRow("unusable prefix") << "+"
                                         << "S"
                                         << "lx5310/S/reading";
    }
    void topics()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, serial);
        QFETCH(QString, reading);
        const BrokerTopics topics(prefix, serial);
        QCOMPARE(topics.reading(), reading);
        QString base = reading;
        base.chop(int(qstrlen("/reading")));
        QCOMPARE(topics.status(), base + "/status");
        QCOMPARE(topics.id(), base + "/id");
    }

    void payload_data()
    {
        QTest::addColumn<bool>("hasNumber");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("offsetSeconds");
        QTest::addColumn<QString>("time");
        QTest::addColumn<bool>("isNull");
        QTest::newRow("number, east")
            << true << -0.0123 << 5 * 3600 + 1800 << "2026-07-04T09:08:07.006+05:30" << false;
        QTest::newRow("number, west")
            << true << 1e-9 << -4 * 3600 << "2026-07-04T09:08:07.006-04:00" << false;
        QTest::newRow("overload") << false << 6.0 << 0 << "2026-07-04T09:08:07.006+00:00" << true;
        QTest::newRow("not finite")
            << true << qInf() << 0 << "2026-07-04T09:08:07.006+00:00" << true;
    }
    void payload()
    {
        QFETCH(bool, hasNumber);
        QFETCH(double, value);
        QFETCH(int, offsetSeconds);
        QFETCH(QString, time);
        QFETCH(bool, isNull);
        Reading r;
        r.number = 123456789012;
        r.time = QDateTime(QDate(2026, 7, 4), QTime(9, 8, 7, 6), Qt::OffsetFromUTC, offsetSeconds);
        r.hasItem = true;
        r.function = QStringLiteral("Cap \"D\"");
        r.range = 600;
        r.unit = QStringLiteral(" \u00b5F");
        r.valueText = QStringLiteral(" -0.0123");
        r.value = value;
        r.hasNumber = hasNumber;
        r.status = 0x3abc;
        r.relative = true;
        r.manualRange = true;
        const QByteArray json = ReadingPayload::json(r);
        QVERIFY(!json.contains('\n'));
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o.value("row").toDouble(), 123456789012.0);
        QCOMPARE(o.value("time").toString(), time);
        QCOMPARE(o.value("function").toString(), QString("Cap \"D\""));
        QCOMPARE(o.value("range").toInt(), 600);
        QCOMPARE(o.value("unit").toString(), QString::fromUtf8("\xc2\xb5"
                                                               "F"));
        QCOMPARE(o.value("text").toString(), QString("-0.0123"));
        QCOMPARE(o.value("status").toInt(), 0x3abc);
        QCOMPARE(o.value("value").isNull(), isNull);
        if (!isNull)
            QCOMPARE(o.value("value").toDouble(), value);
        const QJsonObject flags = o.value("flags").toObject();
        QCOMPARE(flags.size(), 8);
        QCOMPARE(flags.value("rel").toBool(), true);
        QCOMPARE(flags.value("manual").toBool(), true);
        QCOMPARE(flags.value("overload").toBool(true), false);
        QCOMPARE(flags.value("hv").toBool(true), false);
    }
};

QTEST_GUILESS_MAIN(TstBrokerSettings)
#include "tst_brokersettings.moc"
