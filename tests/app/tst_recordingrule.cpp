// SPDX-License-Identifier: MIT
// One table of cases drives the window and the headless logger with the same readings: a
// reading the window records is exactly a reading the logger writes. (The sample gate sits in
// the driver both programs share, before either sees a reading.)
#include "windowfixture.h"

#include "consolelogger.h"
#include "recorder.h"
#include "testsupport.h"

#include <QtTest>

namespace {

// Bit 16 of a reading's status word marks it as taken under HOLD. steps() sets it for each H
// token, and the table expects both programs to leave such readings out of their records.
constexpr uint32_t Hold = 1u << 16;

// One reading as both programs receive it: the function code and value text handed to
// RecordMaker::make, plus the status word that carries Hold.
struct Step
{
    uint8_t code;
    QString text;
    uint32_t status;
};

// "1:a H1:b 2:c": function code and value text, H for a HOLD reading.
QList<Step> steps(const QString& script)
{
    // Spaces separate readings and empty tokens are dropped. "H1:b" loses its H, splits into "1"
    // and "b", and becomes {1, "b", Hold}, while "2:c" becomes {2, "c", 0}.
    QList<Step> out;
    for (QString token : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool held = token.startsWith(QLatin1Char('H'));
        if (held)
            token.remove(0, 1);
        const QStringList parts = token.split(QLatin1Char(':'));
        out.append({uint8_t(parts.at(0).toInt()), parts.at(1), held ? Hold : 0u});
    }
    return out;
}

} // namespace

// Each table row runs the same readings through a fresh window and a fresh logger, then compares
// both records with the expected list.
class TestRecordingRule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void bothProgramsRecordTheSameReadings_data();
    void bothProgramsRecordTheSameReadings();

private:
    // Both helpers return one "function value" string per recorded reading, in recording order, so
    // the two results compare directly with the table's list.
    QStringList windowRecords(bool skip, int limit, const QList<Step>& script);
    QStringList loggerRecords(bool skip, int limit, const QList<Step>& script);
};

void TestRecordingRule::bothProgramsRecordTheSameReadings_data()
{
    QTest::addColumn<bool>("skip");
    QTest::addColumn<int>("limit"); // the window's sample points, the logger's --count
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("recorded");
    QTest::newRow("every reading")
        << false << 10 << "1:a 1:b 1:b" << QStringList{"DC a", "DC b", "DC b"};
    QTest::newRow("HOLD") << false << 10 << "1:a H1:b 1:c" << QStringList{"DC a", "DC c"};
    QTest::newRow("repeat skipped")
        << true << 10 << "1:a 1:a 1:b 1:a" << QStringList{"DC a", "DC b", "DC a"};
    // With skipping on, the held b is not recorded, so it does not become the last value either:
    // the next a still repeats the first a and is skipped.
    QTest::newRow("HOLD is no new value") << true << 10 << "1:a H1:b 1:a" << QStringList{"DC a"};
    QTest::newRow("count cap") << false << 2 << "1:a 1:b 1:c" << QStringList{"DC a", "DC b"};
    // The repeat check counts the function too: a under code 2 is new after a under code 1, and
    // shows as F2 a.
    QTest::newRow("function change is new")
        << true << 10 << "1:a 2:a 1:a" << QStringList{"DC a", "F2 a", "DC a"};
    // A limit of 0 gives the window no sample points, so it records nothing.
    QTest::newRow("nothing without a limit") << false << 0 << "1:a" << QStringList{};
}

void TestRecordingRule::bothProgramsRecordTheSameReadings()
{
    QFETCH(bool, skip);
    QFETCH(int, limit);
    QFETCH(QString, script);
    QFETCH(QStringList, recorded);
    const QList<Step> readings = steps(script);
    // The window is checked for every row, including the limit of 0 that the logger skips.
    QCOMPARE(windowRecords(skip, limit, readings), recorded);
    if (limit > 0) // the logger's --count 0 means no limit, not nothing
        QCOMPARE(loggerRecords(skip, limit, readings), recorded);
}

QStringList TestRecordingRule::windowRecords(bool skip, int limit, const QList<Step>& script)
{
    WindowFixture f;
    // SampleRate 0 matches the logger's rateMs 0 below, so both programs get the same pacing for
    // the same readings.
    f.writeOptions(f.programDir,
                   {{"SamplePoints", limit}, {"SampleRate", 0}, {"SkipRepeat", skip}});
    MainWindow* w = f.open();
    QStringList out;
    // The lambda is connected before any reading is fed, so the first record is caught. out lives
    // on the stack until the return, so the lambda can append to it by reference.
    connect(w->findChild<Recorder*>(), &Recorder::recorded, this,
            [&out](const Reading& r) { out << r.function + QLatin1Char(' ') + r.valueText; });
    RecordMaker make;
    // Readings go straight into the window's display slot, with no meter or link in between.
    for (const Step& s : script)
        w->slotDisplay(make.make(s.code, s.text, s.status));
    return out;
}

QStringList TestRecordingRule::loggerRecords(bool skip, int limit, const QList<Step>& script)
{
    // The temporary folder outlives the logger, so its file can still be read after the inner
    // block ends.
    QTemporaryDir dir;
    LoggerOptions options;
    options.output = dir.filePath(QStringLiteral("log.csv"));
    options.count = limit;
    options.rateMs = 0;
    options.skipRepeat = skip;
    {
        // The braces end the logger before its file is opened again below, so the read sees what
        // the logger wrote.
        ConsoleLogger logger(QStringLiteral(LX_BRIDGE_LIBRARY), options);
        // The error text becomes a one-element result that no expected list matches, so the
        // QCOMPARE fails and prints why.
        if (logger.openOutput() != ConsoleLogger::Running)
            return {QStringLiteral("output not opened")};
        RecordMaker make;
        for (const Step& s : script)
            logger.slotDisplay(make.make(s.code, s.text, s.status));
    }
    QFile file(options.output);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("no output")};
    QStringList out;
    // Rows end in CRLF, so the text after the last row splits into an empty string.
    // "hdr\r\nr1\r\n" gives ["hdr", "r1", ""], and mid(1) leaves out the header.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    for (const QString& line : lines.mid(1)) { // after the header
        const QStringList fields = line.split(QLatin1Char(','));
        // Only lines with at least five fields count, which drops the empty tail. Fields 2 and 4
        // are joined as "DC a", the same form the window gives.
        if (fields.size() >= 5)
            out << fields.at(2) + QLatin1Char(' ') + fields.at(4);
    }
    return out;
}

QTEST_MAIN(TestRecordingRule)
#include "tst_recordingrule.moc"
