// SPDX-License-Identifier: MIT
// lx5310-console as a script runs it: options, output, exit codes and endings, against the
// virtual meter.
#include "csvformat.h"
#include "recordfixture.h"
#include "simprocess.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace recordfixture;

namespace {

constexpr int Done = 0, NoBridge = 1, BridgeLost = 2, WouldNotOpen = 3, OutputFailed = 4,
              OutputLocked = 5, BadUsage = 64;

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
// nothing else in the file. Overload and Err have no number; every other row has one.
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
        const bool noNumber = row.at(4).contains("OL") || row.at(4) == QLatin1String("Err");
        bool number = false;
        row.at(7).toDouble(&number);
        QVERIFY2(noNumber ? row.at(7).isEmpty() : number, qPrintable(row.join(',')));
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

    // Frames the sim has sent so far.
    quint64 txFrames()
    {
        const int from = sim->lines().size();
        if (!sim->command("stats"))
            return 0;
        const QStringList lines = sim->lines();
        const int at = sim->indexOf("stats ", from);
        return at < 0 ? 0 : lines.at(at).section(' ', 4, 4).toULongLong();
    }

    static int pipeBytes(int fd)
    {
        int bytes = 0;
        return ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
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
        QVERIFY2(err.contains("Usage:") && err.contains("--output"), err.constData());
        QVERIFY(out.isEmpty());
        QVERIFY(!QFile::exists(output));
    }

    // Help and version need no meter, nor its library.
    void helpAndVersionNeedNoMeter_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("help") << "--help" << QByteArray("Exit codes");
        QTest::newRow("-h") << "-h" << QByteArray("--output");
        QTest::newRow("version") << "--version" << QByteArray("lx5310-console " LX_VERSION "\n");
        QTest::newRow("-v") << "-v" << QByteArray("lx5310-console " LX_VERSION "\n");
    }
    void helpAndVersionNeedNoMeter()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, expected);
        QVERIFY(sim->quit());
        sim.reset();
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(dir->filePath("none")));
        QByteArray out, err;
        QCOMPARE(runLogger({option}, &out, &err), Done);
        QVERIFY2(out.contains(expected), out.constData());
        QVERIFY2(err.isEmpty(), err.constData());
        if (option.startsWith("--h") || option == "-h")
            QVERIFY(out.contains("--serial") && out.contains("--force") && out.contains("5 "));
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

    // Overload and Err have no number in the CSV; "Value" says what the meter showed.
    void overloadAndErrHaveNoNumber()
    {
        QProcess logger;
        startLogger(logger, {"-r", "0", "-n", "40", "-o", output});
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(output) >= 3, 10000);
        QVERIFY(sim->command("fault overload 4"));
        QVERIFY(sim->command("fault error 4"));
        QVERIFY(logger.waitForFinished(20000));
        QCOMPARE(logger.exitCode(), Done);
        checkCompleteRows(output, 40);
        bool ok = false;
        const QList<QStringList> rows = readCsvWithPython(output, &ok);
        int overloads = 0, errors = 0;
        for (const QStringList& row : rows) {
            overloads += row.at(4).contains("OL") ? 1 : 0;
            errors += row.at(4) == QLatin1String("Err") ? 1 : 0;
        }
        QVERIFY(overloads > 0 && errors > 0);
    }

    // A second logger on the same file is refused and destroys nothing: the first one's rows
    // stay whole and numbered, and it goes on writing.
    void secondWriterIsRefused()
    {
        QProcess first;
        startLogger(first, {"-r", "0", "-o", output});
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(output) >= 4, 10000);
        QByteArray err;
        QCOMPARE(runLogger({"-r", "0", "-o", output}, nullptr, &err), OutputLocked);
        QVERIFY2(err.contains("Cannot write") && err.contains("locked"), err.constData());
        const int seen = lineCount(output);
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(output) > seen + 2, 10000);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), Done);
        checkCompleteRows(output, seen + 2);
    }

    // A symbolic link as the output is not followed into truncation unless --force says so.
    void symbolicLinkIsReplacedOnlyWhenForced_data()
    {
        QTest::addColumn<bool>("force");
        QTest::newRow("refused") << false;
        QTest::newRow("forced") << true;
    }
    void symbolicLinkIsReplacedOnlyWhenForced()
    {
        QFETCH(bool, force);
        const QString target = dir->filePath("precious.txt");
        const QByteArray precious = "keep me\n";
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(precious) == precious.size());
        file.close();
        QVERIFY(QFile::link(target, output));
        QByteArray err;
        const QStringList args{"-n", "2", "-r", "0", "-o", output};
        const int code = runLogger(force ? args + QStringList{"--force"} : args, nullptr, &err);
        QVERIFY(QFileInfo(output).isSymLink());
        if (force) {
            QCOMPARE(code, Done);
            checkCompleteRows(target, 2);
        } else {
            QCOMPARE(code, OutputFailed);
            QVERIFY2(err.contains("symbolic link") && err.contains("--force"), err.constData());
            QCOMPARE(contents(target), precious);
        }
    }

    // A device ID with terminal escapes, line breaks and a right-to-left override reaches the
    // terminal inert: no control character, and no line of the meter's own.
    void deviceIdIsEscaped()
    {
        QVERIFY(sim->quit());
        sim.reset();
        sim.reset(new SimProcess);
        const QString id = QString::fromUtf8("LX\x1B]0;pwn\x07\r\nFAKE: 9.999 V\xC2\x9B"
                                             "\xE2\x80\xAE\\x1B\x7F\xE2\x81\xA7.");
        QVERIFY(sim->start(dir->filePath("bridges"), {"--rate", "50", "--id", id}));
        QByteArray err;
        QCOMPARE(runLogger({"-n", "1", "-r", "0", "-o", output}, nullptr, &err), Done);
        QVERIFY2(err.contains("Device ID: LX\\x1B]0;pwn\\x07\\x0D\\x0AFAKE: 9.999 V\\u009B"
                              "\\u202E\\\\x1B\\x7F\\u2067.\n"),
                 err.constData());
        for (const char c : err)
            QVERIFY2(uchar(c) >= 0x20 || c == '\n', err.toHex().constData());
        QVERIFY(!err.contains("\xC2\x9B") && !err.contains("\xE2\x80\xAE") &&
                !err.contains("\xE2\x81\xA7") && !err.contains('\x7F'));
        QVERIFY(!err.contains("\nFAKE"));
    }

    // Value characters a display cannot show (a clear-screen escape, a line break) are written
    // escaped when the CSV goes to a terminal; a file keeps them as the meter sent them.
    void meterTextOnATerminalIsEscaped_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("terminal") << true;
        QTest::newRow("file") << false;
    }
    void meterTextOnATerminalIsEscaped()
    {
        QFETCH(bool, terminal);
        QVERIFY(sim->command("fault control 3"));
        const QStringList args{"-n", "6", "-r", "0", "-o", terminal ? "-" : output};
        QByteArray out;
        if (terminal) {
            // script(1) gives the logger a terminal; its output is what the terminal got.
            QString command = QStringLiteral(LX5310_CONSOLE_PATH);
            for (const QString& arg : args)
                command += ' ' + arg;
            QProcess script;
            script.setStandardInputFile(QProcess::nullDevice());
            script.start("script", {"-qfec", command, "/dev/null"});
            QVERIFY(script.waitForFinished(30000));
            QCOMPARE(script.exitCode(), Done);
            out = script.readAllStandardOutput();
        } else {
            QCOMPARE(runLogger(args), Done);
            out = contents(output);
        }
        const QByteArray raw("\x1B[2J\r\n");
        const QByteArray escaped("\\x1B[2J\\x0D\\x0A");
        QVERIFY2(out.contains(terminal ? escaped : raw), out.constData());
        QVERIFY2(!out.contains(terminal ? raw : escaped), out.constData());
        QVERIFY(terminal == !out.contains('\x1B'));
    }

    // A reader that takes nothing (a FIFO nobody reads, a stalled pipe) does not keep the
    // logger from ending on a signal or at its deadline: it ends at once, says how many rows
    // were not taken, exits 4, and what the reader got is whole rows.
    void blockedOutputDoesNotHoldTheEnd_data()
    {
        QTest::addColumn<bool>("viaStdout");
        QTest::addColumn<int>("signo"); // 0: the --seconds deadline
        QTest::newRow("FIFO, SIGTERM") << false << int(SIGTERM);
        QTest::newRow("FIFO, SIGINT") << false << int(SIGINT);
        QTest::newRow("FIFO, deadline") << false << 0;
        QTest::newRow("stdout, SIGTERM") << true << int(SIGTERM);
        QTest::newRow("stdout, deadline") << true << 0;
    }
    void blockedOutputDoesNotHoldTheEnd()
    {
        QFETCH(bool, viaStdout);
        QFETCH(int, signo);
        const QString fifo = dir->filePath("fifo");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Held open here so the logger can open it, but never read while the logger runs; two
        // pages of pipe fill within a few seconds of readings.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QVERIFY(::fcntl(reader, F_SETPIPE_SZ, 8192) >= 8192);

        QProcess logger;
        QStringList args{"-r", "0"};
        if (signo == 0)
            args << "--seconds"
                 << "8";
        if (viaStdout)
            logger.setStandardOutputFile(fifo);
        else
            args << "-o" << fifo;
        QElapsedTimer sinceStart;
        sinceStart.start();
        startLogger(logger, args);
        QTRY_VERIFY_WITH_TIMEOUT(pipeBytes(reader) > 4096, 7000); // the pipe is full
        // Long enough for a logger that blocks in its write to fill the pipe to the last byte.
        const quint64 sent = txFrames();
        QTRY_VERIFY_WITH_TIMEOUT(txFrames() >= sent + 150, 8000);
        if (signo != 0)
            QCOMPARE(::kill(pid_t(logger.processId()), signo), 0);
        QVERIFY2(logger.waitForFinished(signo != 0 ? 3000 : 14000),
                 "the logger hangs on its blocked output");
        if (signo == 0)
            QVERIFY2(sinceStart.elapsed() < 10000 + 3000,
                     qPrintable(QString::number(sinceStart.elapsed())));
        QCOMPARE(logger.exitStatus(), QProcess::NormalExit);
        QCOMPARE(logger.exitCode(), OutputFailed);
        const QByteArray err = logger.readAllStandardError();
        QVERIFY2(err.contains("rows were not taken by the reader"), err.constData());

        QByteArray got;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
            got.append(buffer, int(n));
        ::close(reader);
        QFile copy(dir->filePath("got.csv"));
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(got) == got.size());
        copy.close();
        checkCompleteRows(copy.fileName(), 20);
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
