// SPDX-License-Identifier: MIT
// lx5310-console --mqtt against the virtual meter and a private mosquitto: every reading at a
// subscriber with its payload, a broker killed and restarted mid-run, the logger killed while
// the broker is away, and the exit codes of a broker that cannot be used at start.
#include "backlogstore.h"
#include "brokerprocess.h"
#include "simprocess.h"
#include "testca.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace {

constexpr int WaitMs = 20000;
constexpr int Done = 0, BadUsage = 64, Unreachable = 10, CredentialsRefused = 11,
              CertificateRejected = 12, BadSettings = 13;

// The logger's CSV rows (header left out), split into fields; its fields hold no commas.
QList<QStringList> csvRows(const QString& path)
{
    QFile file(path);
    QList<QStringList> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (!line.isEmpty())
            rows << QString::fromUtf8(line).remove(QLatin1Char('"')).split(QLatin1Char(','));
    }
    return rows;
}

// A reading identified as a consumer would drop duplicates: row number and time.
QString keyOf(const QJsonObject& o)
{
    return QStringLiteral("%1 %2")
        .arg(qint64(o.value("row").toDouble()))
        .arg(o.value("time").toString());
}

QSet<QString> keysOf(const QList<QByteArray>& payloads)
{
    QSet<QString> keys;
    for (const QByteArray& p : payloads)
        keys.insert(keyOf(QJsonDocument::fromJson(p).object()));
    return keys;
}

QSet<QString> keysOf(const QList<QStringList>& rows)
{
    QSet<QString> keys;
    for (const QStringList& row : rows)
        keys.insert(QStringLiteral("%1 %2").arg(row.value(0), row.value(6)));
    return keys;
}

// Readings waiting in the store: the library's queued publish commands, "c-" keys.
int storedMessages(const QString& dir)
{
    int count = 0;
    QDirIterator it(dir, {"*.backlog"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        for (const QByteArray& key : BacklogStore::keysIn(it.next()))
            count += key.startsWith("c-") ? 1 : 0;
    return count;
}

} // namespace

class TstLoggerBroker : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<BrokerProcess> broker;
    std::unique_ptr<SubscriberProcess> subscriber;
    QString output;
    QString store;
    const QString topic = QStringLiteral("lx5310/lx5310-sim/reading");

    QStringList brokerArgs(const QStringList& more = {})
    {
        return QStringList{"--mqtt", broker->url(), "--mqtt-store", store} + more;
    }

    void startLogger(QProcess& logger, const QStringList& args)
    {
        logger.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        logger.start(QStringLiteral(LX5310_CONSOLE_PATH), args);
        QVERIFY(logger.waitForStarted(5000));
    }

    int runLogger(const QStringList& args, QByteArray* err = nullptr,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QProcess logger;
        logger.setProcessEnvironment(env);
        logger.start(QStringLiteral(LX5310_CONSOLE_PATH), args);
        if (!logger.waitForFinished(30000)) {
            logger.kill();
            logger.waitForFinished();
            return -1;
        }
        if (err)
            *err = logger.readAllStandardError();
        return logger.exitStatus() == QProcess::NormalExit ? logger.exitCode() : -1;
    }

    void startBrokerAndSubscriber(const QStringList& subscriberArgs = {})
    {
        QVERIFY(broker->start());
        subscriber = std::make_unique<SubscriberProcess>();
        QVERIFY(subscriber->start(broker->port(), QStringLiteral("lx5310/#"), subscriberArgs));
        QVERIFY(broker->saveStore()); // the subscription outlives a kill of the broker
    }

private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        const QString bridges = dir->filePath("bridges");
        QVERIFY(QDir().mkpath(bridges));
        QFile::setPermissions(bridges, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(bridges));
        sim = std::make_unique<SimProcess>();
        QVERIFY(sim->start(bridges, {"--rate", "40", "--id", "LX5310 a"}));
        QVERIFY(QDir().mkpath(dir->filePath("broker")));
        broker = std::make_unique<BrokerProcess>(dir->filePath("broker"));
        output = dir->filePath("log.csv");
        store = dir->filePath("client");
    }

    void cleanup()
    {
        subscriber.reset();
        broker.reset();
        if (sim)
            QVERIFY(sim->quit());
        sim.reset();
        dir.reset();
    }

    void everyReadingArrivesWithItsPayload()
    {
        startBrokerAndSubscriber();
        QByteArray err;
        QCOMPARE(runLogger(brokerArgs({"--count", "30", "--rate", "0", "-o", output}), &err), Done);
        QVERIFY2(err.contains("Broker connected: " + broker->url().toUtf8()), err.constData());
        const QList<QStringList> rows = csvRows(output);
        QCOMPARE(rows.size(), 30);
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads(topic).size(), 30, WaitMs);
        const QList<QByteArray> payloads = subscriber->payloads(topic);
        for (int i = 0; i < 30; ++i) {
            const QJsonObject o = QJsonDocument::fromJson(payloads.at(i)).object();
            const QStringList& row = rows.at(i);
            QCOMPARE(o.value("row").toInt(), i + 1);
            QCOMPARE(QString::number(o.value("row").toInt()), row.at(0));
            QCOMPARE(o.value("function").toString(), row.at(2));
            QCOMPARE(o.value("text").toString(), row.at(4).trimmed());
            QCOMPARE(o.value("unit").toString(), row.at(5).trimmed());
            QCOMPARE(o.value("time").toString(), row.at(6));
            QCOMPARE(o.value("value").toDouble(), row.at(7).toDouble());
            QCOMPARE(o.value("flags").toObject().value("hold").toBool(true), false);
        }
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads("lx5310/lx5310-sim/id"),
                                  QList<QByteArray>{"LX5310 a"}, WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads("lx5310/lx5310-sim/status"),
                                  (QList<QByteArray>{"online", "offline"}), WaitMs);
    }

    // The broker dies without a word and comes back: the logger keeps logging, and every row
    // reaches the subscriber at least once.
    void brokerKilledMidRun()
    {
        startBrokerAndSubscriber();
        QProcess logger;
        startLogger(logger, brokerArgs({"--rate", "0", "-o", output}));
        QTRY_VERIFY_WITH_TIMEOUT(subscriber->payloads(topic).size() >= 20, WaitMs);
        broker->kill();
        const int atKill = csvRows(output).size();
        QTRY_VERIFY_WITH_TIMEOUT(csvRows(output).size() >= atKill + 30, WaitMs);
        QVERIFY(broker->start());
        // Back within a few seconds: rows written after the restart arrive.
        const int atRestart = csvRows(output).size();
        QTRY_VERIFY_WITH_TIMEOUT(subscriber->payloads(topic).size() >= atRestart + 10, WaitMs);
        QCOMPARE(::kill(pid_t(logger.processId()), SIGTERM), 0);
        QVERIFY(logger.waitForFinished(WaitMs));
        QCOMPARE(logger.exitCode(), Done);
        const QSet<QString> written = keysOf(csvRows(output));
        QVERIFY(written.size() >= atRestart + 10);
        QTRY_VERIFY_WITH_TIMEOUT(keysOf(subscriber->payloads(topic)).contains(written), WaitMs);
        QCOMPARE(keysOf(subscriber->payloads(topic)), written); // nothing else arrived
    }

    // Killed while the broker is away, the logger leaves its backlog on disk; the next run
    // delivers it, and then its own readings.
    void loggerKilledWhileBrokerIsDown()
    {
        startBrokerAndSubscriber();
        broker->kill(); // the subscriber's session stays in the broker's store
        QProcess logger;
        startLogger(logger, brokerArgs({"--mqtt-wait", "0", "--rate", "0", "-o", output}));
        QTRY_VERIFY_WITH_TIMEOUT(csvRows(output).size() >= 25, WaitMs);
        QVERIFY(sim->command("rate 0"));
        const QList<QStringList> firstRun = csvRows(output);
        // Handed to the client thread and on disk; a kill -9 leaves them there.
        QTRY_COMPARE_WITH_TIMEOUT(storedMessages(store), csvRows(output).size(), WaitMs);
        logger.kill();
        QVERIFY(logger.waitForFinished(5000));
        const QSet<QString> kept = keysOf(csvRows(output));
        QVERIFY(kept.size() >= firstRun.size());

        QVERIFY(broker->start());
        QVERIFY(sim->command("rate 40"));
        const QString second = dir->filePath("second.csv");
        QByteArray err;
        QCOMPARE(runLogger(brokerArgs({"--count", "5", "--rate", "0", "-o", second}), &err), Done);
        const QSet<QString> all = kept + keysOf(csvRows(second));
        QCOMPARE(all.size(), kept.size() + 5);
        QTRY_VERIFY_WITH_TIMEOUT(keysOf(subscriber->payloads(topic)).contains(all), WaitMs);
        // The backlog first, in its order, then the new run.
        const QList<QByteArray> payloads = subscriber->payloads(topic);
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(QJsonDocument::fromJson(payloads.at(i)).object().value("row").toInt(), i + 1);
        QCOMPARE(storedMessages(store), 0);
    }

    void startFailures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password"); // in LX5310_MQTT_PASSWORD
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("right password from the environment")
            << QStringList{"--mqtt-user", "meter"} << "s3cret" << Done << "Broker connected";
        QTest::newRow("right password from a file")
            << QStringList{"--mqtt-user", "meter", "--mqtt-password-file", "PWFILE"} << "" << Done
            << "Broker connected";
        QTest::newRow("wrong password") << QStringList{"--mqtt-user", "meter"} << "guess"
                                        << CredentialsRefused << "user name or password";
        QTest::newRow("no credentials")
            << QStringList{} << "" << CredentialsRefused << "user name or password";
        QTest::newRow("password file missing")
            << QStringList{"--mqtt-user", "meter", "--mqtt-password-file", "/nonexistent/pw"} << ""
            << BadSettings << "/nonexistent/pw";
        QTest::newRow("password on the command line")
            << QStringList{"--mqtt-user", "meter", "--mqtt-password", "s3cret"} << "" << BadUsage
            << "mqtt-password";
        QTest::newRow("bad backlog")
            << QStringList{"--mqtt-backlog-mb", "0"} << "" << BadSettings << "--mqtt-backlog-mb";
    }
    void startFailures()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, message);
        QVERIFY(broker->addUser("meter", "s3cret"));
        QVERIFY(broker->start());
        const QString passwordFile = dir->filePath("pw");
        QFile file(passwordFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("s3cret\n") == 7);
        file.close();
        args.replaceInStrings("PWFILE", passwordFile);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("LX5310_MQTT_PASSWORD");
        if (!password.isEmpty())
            env.insert("LX5310_MQTT_PASSWORD", password);
        QByteArray err;
        QCOMPARE(runLogger(brokerArgs(args + QStringList{"-n", "2", "-r", "0", "-o", output}), &err,
                           env),
                 code);
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
        QVERIFY(!err.contains("s3cret"));
    }

    void badUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("other scheme") << "http://127.0.0.1:1883";
        QTest::newRow("credentials in the URL") << "mqtt://meter:s3cret@127.0.0.1:1883";
        QTest::newRow("no host") << "mqtt://";
        QTest::newRow("garbage") << "not a url";
    }
    void badUrls()
    {
        QFETCH(QString, url);
        QByteArray err;
        QCOMPARE(runLogger({"--mqtt", url, "-n", "1", "-o", output}, &err), BadSettings);
        QVERIFY(!err.isEmpty());
        QVERIFY(!err.contains("s3cret"));
        QVERIFY(!QFile::exists(store));
    }

    void unreachableBroker()
    {
        QByteArray err;
        const QString url = QStringLiteral("mqtt://127.0.0.1:%1").arg(BrokerProcess::freePort());
        QCOMPARE(runLogger({"--mqtt", url, "--mqtt-wait", "1", "--mqtt-store", store, "-n", "1",
                            "-o", output},
                           &err),
                 Unreachable);
        QVERIFY2(err.contains("could not be reached"), err.constData());
    }

    void tls_data()
    {
        QTest::addColumn<QStringList>("args"); // CA and OTHER stand for the test's files
        QTest::addColumn<int>("code");
        QTest::newRow("test CA") << QStringList{"--mqtt-ca", "CA"} << Done;
        QTest::newRow("client certificate")
            << QStringList{"--mqtt-ca", "CA", "--mqtt-cert", "CERT", "--mqtt-key", "KEY"} << Done;
        QTest::newRow("another CA") << QStringList{"--mqtt-ca", "OTHER"} << CertificateRejected;
        QTest::newRow("system CAs") << QStringList{} << CertificateRejected;
        QTest::newRow("another CA, accepted unverified")
            << QStringList{"--mqtt-ca", "OTHER", "--mqtt-insecure"} << Done;
    }
    void tls()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        TestCa certs;
        QString error;
        QVERIFY2(certs.make(dir->path(), &error), qPrintable(error));
        broker->useTls(certs.ca, certs.serverCert, certs.serverKey);
        startBrokerAndSubscriber({"--cafile", certs.ca});
        args.replaceInStrings("OTHER", certs.otherCa);
        args.replaceInStrings("CA", certs.ca);
        args.replaceInStrings("CERT", certs.clientCert);
        args.replaceInStrings("KEY", certs.clientKey);
        QByteArray err;
        QCOMPARE(
            runLogger(brokerArgs(args + QStringList{"-n", "3", "-r", "0", "-o", output}), &err),
            code);
        if (code == CertificateRejected) {
            QVERIFY2(err.contains("certificate did not verify"), err.constData());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(subscriber->payloads(topic).size(), 3, WaitMs);
    }
};

QTEST_GUILESS_MAIN(TstLoggerBroker)
#include "tst_loggerbroker.moc"
