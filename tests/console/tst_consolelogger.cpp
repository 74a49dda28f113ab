// lx5310-console as a script runs it: options, output, exit codes and endings, against the
// virtual meter.
#include "csvformat.h"
#include "recordfixture.h"
#include "simprocess.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

using namespace recordfixture;

namespace {

constexpr int Done = 0, NoBridge = 1, BridgeLost = 2, WouldNotOpen = 3, OutputFailed = 4,
              BadUsage = 64;

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Complete lines in the file so far (the header included).
int lineCount(const QString& path)
{
    return contents(path).count("\r\n");
}

// The rows of a logger's CSV output, checked to be complete and numbered 1, 2, 3... with
// nothing else in the file.
void checkCompleteRows(const QString& path, int atLeast)
{
    const QByteArray bytes = contents(path);
    QVERIFY(bytes.endsWith("\r\n"));
    bool ok = false;
    const QList<QStringList> rows = readCsvWithPython(path, &ok);
    QVERIFY(ok);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.first(), CsvFormat::journalHeader());
    QVERIFY2(rows.size() - 1 >= atLeast, qPrintable(QString::number(rows.size() - 1)));
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList& row = rows.at(i);
        QCOMPARE(row.size(), 8);
        QCOMPARE(row.at(0), QString::number(i));
        QCOMPARE(row.at(2), QStringLiteral("DC"));
        QVERIFY(QDateTime::fromString(row.at(6), Qt::ISODateWithMs).isValid());
        bool number = false;
        row.at(7).toDouble(&number);
        QVERIFY(number);
    }
}

} // namespace

class TstConsoleLogger : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SimProcess> sim;
    QString output;

    void startLogger(QProcess& logger, const QStringList& args)
    {
        logger.start(QStringLiteral(LX5310_CONSOLE_PATH), args);
        QVERIFY(logger.waitForStarted(5000));
    }

    // Runs the logger to its end; its exit code (-1 when it crashed or hung).
    int runLogger(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr)
    {
        QProcess logger;
        logger.start(QStringLiteral(LX5310_CONSOLE_PATH), args);
        if (!logger.waitForFinished(30000)) {
            logger.kill();
            logger.waitForFinished();
            return -1;
        }
        if (out)
            *out = logger.readAllStandardOutput();
        if (err)
            *err = logger.readAllStandardError();
        return logger.exitStatus() == QProcess::NormalExit ? logger.exitCode() : -1;
    }

private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        QVERIFY(QDir(dir->path()).mkdir("bridges"));
        QFile::setPermissions(dir->filePath("bridges"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(dir->filePath("bridges")));
        sim.reset(new SimProcess);
        QVERIFY(sim->start(dir->filePath("bridges"), {"--rate", "50", "--id", "LX5310 a"}));
        output = dir->filePath("log.csv");
    }

    void cleanup()
    {
        if (sim)
            QVERIFY(sim->quit());
        sim.reset();
        dir.reset();
    }

    // Count and duration end normally: "Done.", never the lost-meter text.
    void normalEndSaysDone_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rows"); // -1: any number
        QTest::newRow("count") << QStringList{"--count", "5", "--rate", "0"} << 5;
        QTest::newRow("seconds") << QStringList{"--seconds", "1", "--rate", "100"} << -1;
        QTest::newRow("fraction of a second") << QStringList{"-s", "0.5", "-r", "0"} << -1;
    }
    void normalEndSaysDone()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rows);
        QByteArray err;
        QCOMPARE(runLogger(args + QStringList{"-o", output}, nullptr, &err), Done);
        QVERIFY2(err.contains("Done.\n"), err.constData());
        QVERIFY2(!err.contains("Disconnected"), err.constData());
        QVERIFY(err.contains("Device ID: LX5310 a"));
        checkCompleteRows(output, qMax(rows, 1));
        if (rows >= 0)
            QCOMPARE(lineCount(output), 1 + rows);
    }

    void standardOutputHoldsOnlyTheCsv()
    {
        QByteArray out, err;
        QCOMPARE(runLogger({"-n", "3", "-r", "0", "-o", "-"}, &out, &err), Done);
        QFile file(output);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(out) == out.size());
        file.close();
        checkCompleteRows(output, 3);
        QCOMPARE(out.count("\r\n"), 4);
        QVERIFY(err.contains("Connected"));
    }

    // SIGINT and SIGTERM: everything read so far is in the file, exit code 0.
    void signalsEndNormally_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void signalsEndNormally()
    {
        QFETCH(int, signo);
        QProcess logger;
        startLogger(logger, {"-r", "0", "-o", output});
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(output) >= 4, 10000);
        QCOMPARE(::kill(pid_t(logger.processId()), signo), 0);
        QVERIFY(logger.waitForFinished(10000));
        QCOMPARE(logger.exitStatus(), QProcess::NormalExit);
        QCOMPARE(logger.exitCode(), Done);
        QVERIFY(logger.readAllStandardError().contains("Stopped."));
        checkCompleteRows(output, 3);
    }

    // Killed outright: every reading seen in the file before the kill is still there, all
    // rows whole and in order, nothing else.
    void killedLeavesCompleteRows()
    {
        QProcess logger;
        startLogger(logger, {"-r", "0", "-o", output});
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(output) >= 21, 10000);
        const int seen = lineCount(output) - 1;
        logger.kill();
        QVERIFY(logger.waitForFinished(5000));
        checkCompleteRows(output, seen);
    }

    void badOptionsAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("rate abc") << QStringList{"--rate", "abc"};
        QTest::newRow("rate -100") << QStringList{"--rate", "-100"};
        QTest::newRow("rate too big") << QStringList{"--rate", "99999999999"};
        QTest::newRow("seconds abc") << QStringList{"--seconds", "abc"};
        QTest::newRow("seconds -1") << QStringList{"--seconds", "-1"};
        QTest::newRow("seconds inf") << QStringList{"--seconds", "inf"};
        QTest::newRow("seconds nan") << QStringList{"--seconds", "nan"};
        QTest::newRow("count 1.5") << QStringList{"--count", "1.5"};
        QTest::newRow("count -3") << QStringList{"--count", "-3"};
        QTest::newRow("empty output") << QStringList{"--output", ""};
        QTest::newRow("unknown option") << QStringList{"--colour"};
        QTest::newRow("stray argument") << QStringList{"log.csv"};
        QTest::newRow("missing value") << QStringList{"--rate"};
    }
    void badOptionsAreRefused()
    {
        QFETCH(QStringList, args);
        QByteArray out, err;
        QCOMPARE(runLogger(QStringList{"-o", output} + args, &out, &err), BadUsage);
        QVERIFY(err.startsWith("lx5310-console: "));
        QVERIFY(out.isEmpty());
        QVERIFY(!QFile::exists(output));
    }

    void helpListsTheExitCodes()
    {
        QByteArray out;
        QCOMPARE(runLogger({"--help"}, &out), Done);
        QVERIFY(out.contains("--output") && out.contains("--serial") && out.contains("Exit codes"));
    }

    void noBridge()
    {
        QVERIFY(sim->quit());
        sim.reset();
        QByteArray err;
        QCOMPARE(runLogger({"-o", output}, nullptr, &err), NoBridge);
        QVERIFY(err.contains("No CP2110 bridge found"));
    }

    void bridgeChosenBySerialNumber()
    {
        SimProcess second;
        QVERIFY(second.start(dir->filePath("bridges"), {"--name", "b", "--id", "LX5310 b"}));
        QByteArray out, err;
        QCOMPARE(runLogger({"--list"}, &out), Done);
        QVERIFY(out.contains("lx5310-sim\t") && out.contains("b\t"));

        QCOMPARE(runLogger({"--serial", "b", "-n", "1", "-r", "0", "-o", output}, nullptr, &err),
                 Done);
        QVERIFY2(err.contains("Device ID: LX5310 b"), err.constData());
        QCOMPARE(runLogger({"--serial", "c", "-o", output}, nullptr, &err), NoBridge);
        QVERIFY(err.contains("serial number c"));
        QVERIFY(second.quit());
    }

    void lostBridge()
    {
        QProcess logger;
        startLogger(logger, {"-r", "0", "-o", output});
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(output) >= 3, 10000);
        QVERIFY(sim->command("unplug"));
        QVERIFY(logger.waitForFinished(10000));
        QCOMPARE(logger.exitCode(), BridgeLost);
        QVERIFY(logger.readAllStandardError().contains("Disconnected."));
        checkCompleteRows(output, 2);
    }

    // The sim serves one host: a second logger finds it busy, which is no permission problem.
    void busyBridgeIsNotAPermissionProblem()
    {
        QProcess first;
        startLogger(first, {"-r", "0", "-o", output});
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(output) >= 2, 10000);
        QByteArray err;
        QCOMPARE(runLogger({"-o", dir->filePath("second.csv")}, nullptr, &err), WouldNotOpen);
        QVERIFY2(err.contains("did not answer") && err.contains("Another program"),
                 err.constData());
        QVERIFY(!err.contains("permission"));
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), Done);
    }

    void unwritableOutput()
    {
        QByteArray err;
        QCOMPARE(runLogger({"-o", dir->filePath("missing/log.csv")}, nullptr, &err), OutputFailed);
        QVERIFY(err.contains("Cannot write"));
    }

    // The disk fills up during the run: the logger says so, exits 4, and the file ends with its
    // last complete row. (The limit passes on to the logger process.)
    void fullDiskDuringTheRun()
    {
        QProcess logger;
        {
            FileSizeLimit limit(2000);
            startLogger(logger, {"-r", "0", "-o", output});
        }
        QVERIFY(logger.waitForFinished(20000));
        QCOMPARE(logger.exitCode(), OutputFailed);
        QVERIFY(logger.readAllStandardError().contains("Cannot write"));
        QVERIFY(contents(output).size() <= 2000);
        checkCompleteRows(output, 10);
    }
};

QTEST_GUILESS_MAIN(TstConsoleLogger)
#include "tst_consolelogger.moc"
