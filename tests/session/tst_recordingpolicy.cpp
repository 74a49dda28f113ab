// SPDX-License-Identifier: MIT
#include "recordingpolicy.h"

#include "dmmdata.h"
#include "rangeitem.h"

#include <QtTest>
#include <map>
#include <memory>

// Runs a script of readings through the policy as the window does: a clear empties the count,
// "clear" stands for the user's Clear. Each step leaves "C" for a clear, then "R" for a
// recorded reading or "-" for a dropped one.
class PolicyRun
{
public:
    // Both settings stay fixed for the run unless a test changes the public fields; count starts
    // at 0, as it does after a clear.
    PolicyRun(bool skip, int points) : skip(skip), points(points) {}

    // Splits on single spaces, dropping empty pieces so that doubled spaces add no step, and joins
    // the steps' results with one space: with points 1, "1:a 1:b" gives "CR -".
    QString run(const QString& script)
    {
        QStringList out;
        for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            out.append(apply(step));
        return out.join(QLatin1Char(' '));
    }

    // A step is either the word clear, which empties the count and yields "|", or "code:text", a
    // function code and a value text fed to the policy as one reading.
    QString apply(const QString& step)
    {
        if (step == QLatin1String("clear")) {
            count = 0;
            return QStringLiteral("|");
        }
        const QStringList parts = step.split(QLatin1Char(':'));
        // The reading carries no raw bytes; only its item and value text are set.
        DmmData data{QByteArray()};
        data.setItem(item(uint8_t(parts.at(0).toInt())));
        data.setValueText(parts.at(1));
        // The policy keeps what it has seen between calls, so a whole script must run through one
        // PolicyRun.
        const RecordingPolicy::Verdict verdict = policy.consider(data, skip);
        QString result;
        // The count is emptied before admits() is asked, so the reading that starts a new page is
        // measured against an empty page: in "one point per page", 2:c after a full page still
        // gives "CR".
        if (verdict.clearFirst) {
            count = 0;
            result += QLatin1Char('C');
        }
        const bool recorded = RecordingPolicy::admits(verdict, skip, count, points);
        // Only admitted readings count towards the points limit.
        count += recorded ? 1 : 0;
        return result + (recorded ? QLatin1Char('R') : QLatin1Char('-'));
    }

    // Makes one RangeItem per code on first use, with function name "F" plus the code, unit " V"
    // and range 6, so a repeated code gets the same object.
    const RangeItem* item(uint8_t code)
    {
        auto& slot = items[code];
        if (!slot)
            slot = std::make_unique<RangeItem>(
                RangeItem{code, '0', QStringLiteral("F%1").arg(code), QStringLiteral(" V"), 6});
        return slot.get();
    }

    RecordingPolicy policy;
    bool skip;
    int points;
    qint64 count = 0;

private:
    // Each item sits behind its own unique_ptr, so pointers already given to readings stay valid
    // as the map grows.
    std::map<uint8_t, std::unique_ptr<RangeItem>> items;
};

class TestRecordingPolicy : public QObject
{
    Q_OBJECT
private slots:
    void script_data();
    void script();
    void skippingOffLeavesTheRememberedValues();
    void firstReadingClearsEvenWithoutRecording();
};

void TestRecordingPolicy::script_data()
{
    QTest::addColumn<bool>("skip");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no points: nothing recorded") << false << 0 << "1:a 1:b 2:c"
                                                 << "C- - C-";
    QTest::newRow("negative points") << false << -3 << "1:a 1:b"
                                     << "C- -";
    QTest::newRow("one point per page") << false << 1 << "1:a 1:b 2:c 2:d"
                                        << "CR - CR -";
    // With 2 points, 1:a starts the page and is recorded (count 1), 1:b fills it (count 2), 1:c is
    // dropped, clear empties the count and 1:d is recorded.
    QTest::newRow("limit, then user clear") << false << 2 << "1:a 1:b 1:c clear 1:d"
                                            << "CR R - | R";
    QTest::newRow("repeats recorded without skipping") << false << 5 << "1:a 1:a 1:a"
                                                       << "CR R R";
    QTest::newRow("skip constant value") << true << 10 << "1:a 1:a 1:b 1:b 1:a"
                                         << "CR - R - R";
    QTest::newRow("same text, other function") << true << 10 << "1:a 2:a"
                                               << "CR CR";
    // With 1 point, 1:b is dropped because the page is full, yet it becomes the remembered value,
    // so after the clear 1:b is a repeat and only 1:c is recorded.
    QTest::newRow("new value at the limit is remembered") << true << 1 << "1:a 1:b clear 1:b 1:c"
                                                          << "CR - | - R";
    QTest::newRow("function back and forth clears each time") << false << 10 << "1:a 2:a 1:a"
                                                              << "CR CR CR";
}

void TestRecordingPolicy::script()
{
    QFETCH(bool, skip);
    QFETCH(int, points);
    QFETCH(QString, script);
    QFETCH(QString, expected);
    // A fresh run per row, so no remembered value or count leaks between rows.
    PolicyRun run(skip, points);
    QCOMPARE(run.run(script), expected);
}

void TestRecordingPolicy::skippingOffLeavesTheRememberedValues()
{
    PolicyRun run(true, 100);
    QCOMPARE(run.run("1:a"), QString("CR"));
    // skip is read at every step, so changing it between runs of the same PolicyRun takes effect
    // at the next reading.
    run.skip = false;
    QCOMPARE(run.run("1:b 1:c"), QString("R R"));
    run.skip = true;
    // Compared against the value remembered before skipping was switched off, which the
    // next new value then replaces.
    QCOMPARE(run.run("1:a 1:c 1:c"), QString("- R -"));
}

void TestRecordingPolicy::firstReadingClearsEvenWithoutRecording()
{
    // Function 0 is a real function: the first reading of it still starts a page.
    PolicyRun run(false, 0);
    // With 0 points nothing is recorded, yet the first reading still asks for a clear; the repeat
    // does not.
    QCOMPARE(run.run("0:a 0:a"), QString("C- -"));
}

QTEST_GUILESS_MAIN(TestRecordingPolicy)
#include "tst_recordingpolicy.moc"
