// SPDX-License-Identifier: MIT
#include "optionsstore.h"
#include "testsupport.h"

#include <QFile>
#include <QLabel>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest>

// QTEST_MAIN makes one instance for all test functions and data rows, so every test uses the same
// options.ini in the same folder, and each one overwrites it before use.
class TestOptionsStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void whatQtWritesReadsBack();
    void craftedValuesFallBack_data();
    void craftedValuesFallBack();
    void saveReplacesADamagedFile();

private:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("options.ini")); }
    // QVERIFY inside this helper only returns from the helper, so a failed open is recorded while
    // the caller goes on.
    void write(const QByteArray& content) const
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
};

// The checks must pass every state Qt itself writes, or the window forgets its layout.
void TestOptionsStore::whatQtWritesReadsBack()
{
    QWidget window;
    // A window that is never shown, with a known geometry to save.
    window.setGeometry(120, 80, 900, 500);
    QSplitter splitter(Qt::Vertical);
    for (int i = 0; i < 4; ++i)
        splitter.addWidget(new QLabel(QStringLiteral("pane")));
    // One pane set to size 0, so a collapsed pane is saved.
    splitter.setSizes({10, 200, 0, 37});
    Options saved;
    saved.geometry = window.saveGeometry();
    saved.mainState = splitter.saveState();
    QSplitter unshown; // never laid out: its panes' sizes are saved as -1
    unshown.addWidget(new QLabel(QStringLiteral("a")));
    unshown.addWidget(new QLabel(QStringLiteral("b")));
    saved.leftState = unshown.saveState();
    // The largest value an int can hold must come back unchanged.
    saved.samplePoints = 2147483647;
    saved.sampleRate = 500;
    saved.skipRepeat = true;
    saved.reconnect = false;
    saved.journal = false;
    // A small negative limit checks sign and exponent on the way back.
    saved.lowerLimit = -1.5e-3;
    saved.upperLimit = 0.1;
    saved.mqttUrl = QStringLiteral("mqtts://broker.lab:8883");
    saved.mqttPrefix = QStringLiteral("lab 3/meters");
    saved.mqttBacklogMB = 12.5;
    // The value contains a comma, so QSettings writes it in quotes.
    saved.mqttCaFile = QStringLiteral("/etc/lab/ca, 2026.pem"); // a comma: QSettings quotes it
    // The backslash checks escaping on the way out and back.
    saved.mqttUser = QStringLiteral("meter\\one");
    saved.mqttPasswordFile = QStringLiteral("/run/secrets/mqtt");
    saved.mqttInsecure = true;
    QVERIFY(OptionsStore::save(path(), saved));

    const OptionsStore::Loaded loaded = OptionsStore::load(path());
    // No notes: the loader rejected nothing that Qt itself wrote.
    QCOMPARE(loaded.notes, QStringList());
    const Options& o = loaded.options;
    QCOMPARE(o.geometry, saved.geometry);
    QCOMPARE(o.mainState, saved.mainState);
    QCOMPARE(o.leftState, saved.leftState);
    QCOMPARE(o.samplePoints, saved.samplePoints);
    QCOMPARE(o.sampleRate, saved.sampleRate);
    QCOMPARE(o.skipRepeat, true);
    QCOMPARE(o.reconnect, false);
    QCOMPARE(o.journal, false);
    QCOMPARE(o.lowerLimit, saved.lowerLimit);
    QCOMPARE(o.upperLimit, saved.upperLimit);
    QCOMPARE(o.mqttUrl, saved.mqttUrl);
    QCOMPARE(o.mqttPrefix, saved.mqttPrefix);
    QCOMPARE(o.mqttBacklogMB, saved.mqttBacklogMB);
    QCOMPARE(o.mqttCaFile, saved.mqttCaFile);
    // Never set, so it comes back empty.
    QCOMPARE(o.mqttCertFile, QString());
    QCOMPARE(o.mqttUser, saved.mqttUser);
    QCOMPARE(o.mqttPasswordFile, saved.mqttPasswordFile);
    QCOMPARE(o.mqttInsecure, true);
}

void TestOptionsStore::craftedValuesFallBack_data()
{
    // Each row is one line for the options file; "key" is the name the single note must contain.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    const QByteArray huge = "\\0\\0\\0\\xff\\0\\0\\0\\x1\\x7f\\xff\\xff\\xff";
    // The payload is kept in one variable so that the unquoted and quoted rows test the same
    // bytes.
    QTest::newRow("splitter claiming 2^31 panes") << "MainState=@ByteArray(" + huge + ")"
                                                  << "MainState";
    QTest::newRow("splitter, quoted") << "LeftState=\"@ByteArray(" + huge + ")\""
                                      << "LeftState";
    QTest::newRow("splitter, wrong magic")
        << QByteArray("LeftState=@ByteArray(\\0\\0\\0\\x1)") << "LeftState";
    const QByteArray zero = "\\0\\0\\0\\0";
    const QByteArray max = "\\x7f\\xff\\xff\\xff";
    const QByteArray hundred = "\\0\\0\\0\\x64";
    const QByteArray rect = zero + zero + hundred + hundred;
    QTest::newRow("geometry, huge window")
        << "Geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\0\\0" + zero + zero + max + max + rect +
               zero + "\\0\\0" + zero + rect + ")"
        << "Geometry";
    QTest::newRow("geometry, short")
        << QByteArray("Geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb)") << "Geometry";
    QTest::newRow("string list variant") << QByteArray("SamplePoints=@Variant(\\0\\0\\0\\v\\x7f"
                                                       "\\xff\\xff\\xff)")
                                         << "SamplePoints";
    QTest::newRow("variant hidden in an escape")
        << QByteArray("SampleRate=\\x40Variant(\\0)") << "SampleRate";
    // An unquoted comma makes QSettings read a list, where one number is expected.
    QTest::newRow("a list") << QByteArray("SampleRate=1, @Variant(\\0)") << "SampleRate";
    QTest::newRow("negative") << QByteArray("SamplePoints=-1") << "SamplePoints";
    // 4294967296 is 2^32, just past the range of a 32-bit unsigned number.
    QTest::newRow("too large") << QByteArray("SampleRate=4294967296") << "SampleRate";
    QTest::newRow("not a bool") << QByteArray("Journal=perhaps") << "Journal";
    QTest::newRow("infinite limit") << QByteArray("LowerLimit=inf") << "LowerLimit";
    // The quotes keep "1,5" one string rather than a list, and the value must still be refused.
    QTest::newRow("limit with a comma") << QByteArray("UpperLimit=\"1,5\"") << "UpperLimit";
    QTest::newRow("broker as a variant")
        << QByteArray("MqttUrl=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)") << "MqttUrl";
    QTest::newRow("broker as a list") << QByteArray("MqttCaFile=a, @Variant(\\0)") << "MqttCaFile";
    // A zero backlog is refused too.
    QTest::newRow("no backlog") << QByteArray("MqttBacklogMB=0") << "MqttBacklogMB";
}

void TestOptionsStore::craftedValuesFallBack()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    // The bad line sits between two good keys, so the test shows it is skipped without taking its
    // neighbours with it.
    write("[Options]\nSkipRepeat=true\n" + line + "\nReconnect=false\n");
    const OptionsStore::Loaded loaded = OptionsStore::load(path());
    // Exactly one note, naming the bad key.
    QCOMPARE(loaded.notes.size(), 1);
    QVERIFY2(loaded.notes.first().contains(key), qPrintable(loaded.notes.first()));
    // The file sets only SkipRepeat, Reconnect and the bad key, so every field checked against
    // this default can only have changed through the bad line.
    const Options defaults;
    const Options& o = loaded.options;
    QCOMPARE(o.geometry, defaults.geometry);
    QCOMPARE(o.mainState, defaults.mainState);
    QCOMPARE(o.leftState, defaults.leftState);
    QCOMPARE(o.samplePoints, defaults.samplePoints);
    QCOMPARE(o.sampleRate, defaults.sampleRate);
    QCOMPARE(o.journal, defaults.journal);
    QCOMPARE(o.lowerLimit, defaults.lowerLimit);
    QCOMPARE(o.upperLimit, defaults.upperLimit);
    QCOMPARE(o.mqttUrl, defaults.mqttUrl);
    QCOMPARE(o.mqttCaFile, defaults.mqttCaFile);
    QCOMPARE(o.mqttBacklogMB, defaults.mqttBacklogMB);
    // The values around the bad one still count.
    QCOMPARE(o.skipRepeat, true);
    QCOMPARE(o.reconnect, false);
}

void TestOptionsStore::saveReplacesADamagedFile()
{
    // A damaged MainState next to a key, Other, that the store does not know.
    write("[Options]\nMainState=@ByteArray(\\0\\0\\0\\xff\\0\\0\\0\\x1\\x7f\\xff\\xff\\xff)\n"
          "Other=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n");
    Options options;
    options.samplePoints = 12;
    QVERIFY(OptionsStore::save(path(), options));
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Neither the variant marker nor the old escaped bytes survive, so save did not carry old
    // entries over.
    QVERIFY2(!written.contains("@Variant") && !written.contains("\\x7f"), written.constData());
    const OptionsStore::Loaded loaded = OptionsStore::load(path());
    // The saved file loads with no notes and keeps the new value.
    QCOMPARE(loaded.notes, QStringList());
    QCOMPARE(loaded.options.samplePoints, 12);
    // Hidden files are listed too, so any other file left next to options.ini after the save would
    // show here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"options.ini"});
}

// A full QApplication, since whatWritesReadsBack creates widgets.
QTEST_MAIN(TestOptionsStore)
#include "tst_optionsstore.moc"
