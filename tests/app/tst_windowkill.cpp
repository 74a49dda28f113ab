// SPDX-License-Identifier: MIT
// The window program, killed with SIGKILL while it records: its journal keeps every reading
// recorded up to a second before the kill, complete and in order, and nothing else.
#include "simprocess.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestWindowKill : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void journalSurvivesSigkill();
};

void TestWindowKill::journalSurvivesSigkill()
{
    QTemporaryDir tmp;
    // A private copy of the program beside our bridge library: its options.ini is its own.
    const QString program = tmp.filePath("program");
    QVERIFY(QDir().mkpath(program));
    QVERIFY(QFile::copy(LX_PROGRAM, program + "/lx5310"));
    QVERIFY(QFile::copy(LX_BRIDGE_LIBRARY_FILE, program + "/libSLABHIDtoUART.so"));
    QFile options(program + "/options.ini");
    QVERIFY(options.open(QIODevice::WriteOnly));
    options.write("[Options]\nSamplePoints=1000000\nSampleRate=0\n");
    options.close();

    const QString virtualDir = tmp.filePath("virtual");
    QVERIFY(QDir().mkpath(virtualDir));
    QFile::setPermissions(virtualDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HIDUART_VIRTUAL_DIR", virtualDir);
    env.insert("XDG_DATA_HOME", tmp.filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(program + "/lx5310", {"--connect"});
    QVERIFY(window.waitForStarted());
    // The meter comes after the program: --connect waits for it.
    QTest::qWait(1500);
    SimProcess sim;
    QVERIFY(sim.start(virtualDir, {"--rate", "40"}));

    const QString journalDir = tmp.filePath("data/lx5310/recordings");
    auto rows = [&] {
        const QStringList files = QDir(journalDir).entryList({"*.csv"}, QDir::Files);
        if (files.size() != 1)
            return QByteArray();
        QFile f(journalDir + "/" + files.first());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(rows().count('\n') > 40, 30000);
    QTest::qWait(700); // recording at full pace, well inside a flush period
    const QDateTime killedAt = QDateTime::currentDateTime();
    window.kill();
    QVERIFY(window.waitForFinished());

    const QByteArray content = rows();
    QVERIFY(content.endsWith("\r\n")); // no half-written row
    const QList<QByteArray> lines = content.left(content.size() - 2).split('\n');
    QVERIFY(lines.first().startsWith("No.,Time,Function,Range,Value,Unit"));
    QDateTime last;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).trimmed().split(',');
        QCOMPARE(fields.size(), 8);
        QCOMPARE(fields.at(0).toInt(), i); // in order, none missing, none twice
        const QDateTime at =
            QDateTime::fromString(QString::fromLatin1(fields.at(6)), Qt::ISODateWithMs);
        QVERIFY2(at.isValid(), fields.at(6).constData());
        QVERIFY(!last.isValid() || at >= last);
        last = at;
    }
    // Readings come every 25 ms or so: the last one on disk is from the final second.
    QVERIFY2(last.msecsTo(killedAt) <= 1200,
             qPrintable(QString("last row %1 ms before the kill").arg(last.msecsTo(killedAt))));
}

QTEST_GUILESS_MAIN(TestWindowKill)
#include "tst_windowkill.moc"
