// SPDX-License-Identifier: MIT
#include "dmmdata.h"
#include "dmmmodel.h"
#include "eventcounter.h"
#include "rangeitem.h"
#include "reading.h"
#include "statspanel.h"
#include "testsupport.h"

#include <QEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// Status bits put on a test record: the tests pair Ol with the overload text and Err with the
// error text, and the panel tallies such readings apart from the figures.
constexpr uint32_t Err = 1u << 14;
constexpr uint32_t Ol = 1u << 18;

// millivolts and volts share their first field and the DC text and differ in unit, so the tests
// treat them as two ranges of one function; acVolts differs in both and counts as another
// function, which makes the figures start over.
const RangeItem millivolts{1, '0', QStringLiteral("DC"), QStringLiteral("mV"), 600};
const RangeItem volts{1, '1', QStringLiteral("DC"), QStringLiteral(" V"), 6};
const RangeItem acVolts{0, '1', QStringLiteral("AC"), QStringLiteral(" V"), 6};
// The unit text of quality is a single space, and the panel then shows its figures with no unit at
// all.
const RangeItem quality{12, '0', QStringLiteral("Inductor-Q"), QStringLiteral(" "), 600};

// Builds a record from no raw bytes, setting status, range and value text directly, so a test can
// hand the panel or the model any reading; the caller owns the returned object.
DmmData* makeReading(const RangeItem& item, const QString& text, uint32_t status = 0)
{
    auto* data = new DmmData(QByteArray{});
    data->setStatus(status);
    data->setItem(&item);
    data->setValueText(text);
    return data;
}

void add(StatsPanel& panel, const RangeItem& item, const char* text, uint32_t status = 0)
{
    std::unique_ptr<DmmData> reading(makeReading(item, QLatin1String(text), status));
    panel.addReading(Reading::fromRecord(*reading, 0));
}

// What the panel shows, field by field, as the user reads it.
QString shown(const StatsPanel& panel, const char* field)
{
    // Fields are found by object name; a missing one yields a visible text instead of a null
    // label, so the comparison fails with a readable value.
    const auto* label = panel.findChild<QLabel*>(QLatin1String(field));
    return label ? label->text() : QStringLiteral("(no such field)");
}

// The em dash is what a figure shows while it has no value: with no readings, or for the deviation
// with only one.
const QString Dash = QStringLiteral("\u2014");

// "1.234 V", "599.9 mV", "OL mV": a reading of the DC function as the meter shows it.
void addShown(StatsPanel& panel, const QString& shownReading)
{
    // The number is what comes before the first space and the unit picks the range: "599.9 mV"
    // gives "599.9" on millivolts, "1.234 V" gives "1.234" on volts.
    const QString text = shownReading.section(QLatin1Char(' '), 0, 0);
    const RangeItem& item = shownReading.endsWith(QLatin1String(" mV")) ? millivolts : volts;
    // "OL" becomes the padded " OL " text with the Ol bit, the same form add() is given for an
    // overload.
    const bool overload = text == QLatin1String("OL");
    std::unique_ptr<DmmData> reading(
        makeReading(item, overload ? QStringLiteral(" OL ") : text, overload ? Ol : 0));
    panel.addReading(Reading::fromRecord(*reading, 0));
}
} // namespace

class TstStatsPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void emptyPanel()
    {
        StatsPanel panel;
        // An empty panel shows a count of 0 and 0 for each tally, and a dash for every figure that
        // needs a reading.
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("0"));
        for (const char* field : {"minValue", "maxValue", "meanValue", "stddevValue", "spanValue"})
            QCOMPARE(shown(panel, field), Dash);
        for (const char* field : {"overloadValue", "errorValue", "outOfLimitsValue"})
            QCOMPARE(shown(panel, field), QStringLiteral("0"));
    }

    // Readings from two ranges of one function, shown in the unit of the latest reading.
    void figuresInTheCurrentUnit()
    {
        StatsPanel panel;
        add(panel, millivolts, "1500.0");
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("1"));
        QCOMPARE(shown(panel, "meanValue"), QStringLiteral("1500.00 mV"));
        QCOMPARE(shown(panel, "stddevValue"), Dash); // not from one reading
        QCOMPARE(shown(panel, "spanValue"), QStringLiteral("0.0 mV"));

        // From here the figures are in volts, so the 1500.0 mV reading shows as 1.500 V. The mean
        // of 1.5, 1.6 and 1.7 is 1.6; the squared deviations sum to 0.02, and 0.02 / (3 − 1) =
        // 0.01 gives 0.1000, so the deviation divides by n − 1.
        add(panel, volts, "1.600");
        add(panel, volts, "1.700");
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("3"));
        QCOMPARE(shown(panel, "minValue"), QStringLiteral("1.500 V"));
        QCOMPARE(shown(panel, "maxValue"), QStringLiteral("1.700 V"));
        QCOMPARE(shown(panel, "meanValue"), QStringLiteral("1.6000 V"));
        QCOMPARE(shown(panel, "stddevValue"), QStringLiteral("0.1000 V"));
        QCOMPARE(shown(panel, "spanValue"), QStringLiteral("0.200 V"));

        // A millivolt reading brings the unit back: max 1700.0 mV, and span 1700.0 − (−100.0) =
        // 1800.0 mV.
        add(panel, millivolts, "-100.0");
        QCOMPARE(shown(panel, "minValue"), QStringLiteral("-100.0 mV"));
        QCOMPARE(shown(panel, "maxValue"), QStringLiteral("1700.0 mV"));
        QCOMPARE(shown(panel, "spanValue"), QStringLiteral("1800.0 mV"));
    }

    // Min, max and span at the readings' resolution, mean and deviation with one digit more.
    void figuresAtTheReadingsResolution_data()
    {
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QStringList>("expected"); // min, max, mean, std dev, span
        // The mean (−1.5 + 1.4941 + 0 − 0.0029) / 4 = −0.0022 is shown with five decimals, one
        // more than the readings; the squared deviations sum to about 4.48232, and 4.48232 / 3 has
        // the root 1.22234; the span is 1.4941 + 1.5 = 2.9941.
        QTest::newRow("6 V range")
            << QStringList{"-1.5000 V", "1.4941 V", "0.0000 V", "-0.0029 V"}
            << QStringList{"-1.5000 V", "1.4941 V", "-0.00220 V", "1.22234 V", "2.9941 V"};
        // Two readings 612.2 mV apart: mean 293.80, deviation 612.2 / √2 = 432.89.
        QTest::newRow("600 mV range")
            << QStringList{"599.9 mV", "-12.3 mV"}
            << QStringList{"-12.3 mV", "599.9 mV", "293.80 mV", "432.89 mV", "612.2 mV"};
        // 599.8 mV becomes 0.5998 V, shown at the volt range's three decimals as 0.600; mean
        // (0.5998 + 1.234) / 2 = 0.9169, span 0.6342 shown as 0.634, deviation 0.6342 / √2 ≈
        // 0.4484.
        QTest::newRow("the latest range decides")
            << QStringList{"599.8 mV", "1.234 V"}
            << QStringList{"0.600 V", "1.234 V", "0.9169 V", "0.4484 V", "0.634 V"};
        // The overload enters no figure but still sets the unit: 1.234 V shows as 1234 mV with no
        // decimals, and with one counted reading the deviation is a dash and the span 0.
        QTest::newRow("overload in another unit")
            << QStringList{"1.234 V", "OL mV"}
            << QStringList{"1234 mV", "1234 mV", "1234.0 mV", Dash, "0 mV"};
        QStringList nearZero{"-0.001 V"};
        for (int i = 0; i < 20; ++i)
            nearZero << QStringLiteral("0.000 V");
        // The mean −0.001 / 21 ≈ −0.0000476 rounds at four decimals to 0.0000, shown with no minus
        // sign; the deviation is about 0.00022, shown as 0.0002.
        QTest::newRow("rounded to zero has no sign")
            << nearZero << QStringList{"-0.001 V", "0.000 V", "0.0000 V", "0.0002 V", "0.001 V"};
    }

    void figuresAtTheReadingsResolution()
    {
        QFETCH(QStringList, readings);
        QFETCH(QStringList, expected);
        StatsPanel panel;
        for (const QString& reading : readings)
            addShown(panel, reading);
        const char* fields[] = {"minValue", "maxValue", "meanValue", "stddevValue", "spanValue"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(shown(panel, fields[i]), expected.at(i));
    }

    // A reading repaints the figures it changed and nothing beneath them, and lays nothing out:
    // the window around the panel stays as it is.
    void aReadingRepaintsOnlyTheChangedFigures()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The panel has no parent until addWidget puts it into the window's layout, after which
        // the window owns and deletes it.
        auto* panel = new StatsPanel;
        layout->addWidget(panel);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        addShown(*panel, "1.2345 V");
        addShown(*panel, "1.2346 V");
        QCoreApplication::processEvents(); // the first layout and paint are done

        EventCounter counter;
        // Every child widget and the window itself are watched, so a paint or layout anywhere in
        // the window would show in the counts.
        for (QWidget* widget : window.findChildren<QWidget*>())
            counter.watch(widget);
        counter.watch(&window);
        auto* mean = panel->findChild<QLabel*>(QStringLiteral("meanValue"));
        auto* overloads = panel->findChild<QLabel*>(QStringLiteral("overloadValue"));
        addShown(*panel, "1.2350 V");
        addShown(*panel, "1.2347 V");
        // Waits for the first paint of the mean, then processes events once more so that a second,
        // separate paint would be counted before the checks below.
        QTRY_VERIFY(counter.paints.value(mean) > 0);
        QCoreApplication::processEvents();
        QCOMPARE(counter.paints.value(mean), 1); // once for the two readings
        // The overload tally did not change, so it gets no paint; the panel and the window get
        // neither a paint nor a layout.
        QCOMPARE(counter.paints.value(overloads), 0);
        QCOMPARE(counter.paints.value(panel), 0);
        QCOMPARE(counter.paints.value(&window), 0);
        QCOMPARE(counter.layouts.value(panel), 0);
        QCOMPARE(counter.layouts.value(&window), 0);
    }

    // The figures can be selected with the mouse while it is over the panel.
    void figuresAreSelectableUnderThePointer()
    {
        StatsPanel panel;
        addShown(panel, "1.234 V");
        auto* mean = panel.findChild<QLabel*>(QStringLiteral("meanValue"));
        QEvent enter(QEvent::Enter);
        // Enter and Leave are sent straight to the panel without moving a real pointer, and the
        // label's interaction flags follow them.
        QCoreApplication::sendEvent(&panel, &enter);
        QVERIFY(mean->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&panel, &leave);
        QCOMPARE(mean->textInteractionFlags(), Qt::NoTextInteraction);

        QCoreApplication::sendEvent(&panel, &enter);
        mean->setSelection(0, 3);
        QCoreApplication::sendEvent(&panel, &leave);
        QVERIFY(mean->hasSelectedText()); // a selection made is kept for copying
    }

    void dimensionlessFunctionShowsNoUnit()
    {
        StatsPanel panel;
        // The mean of 12.5 and 13.5 is 13, shown with two decimals, one more than the readings.
        add(panel, quality, "12.5");
        add(panel, quality, "13.5");
        QCOMPARE(shown(panel, "meanValue"), QStringLiteral("13.00"));
    }

    void overloadErrAndLimitsAreCountedApart()
    {
        StatsPanel panel;
        panel.setLimits(LimitCheck(std::nullopt, 5.0));
        add(panel, volts, "4.000");
        add(panel, volts, " OL ", Ol);
        add(panel, volts, "Err", Err);
        add(panel, volts, "5.000"); // at the limit
        add(panel, volts, "5.001");
        // The count takes only 4.000, 5.000 and 5.001; the overload and the error go to their own
        // tallies, each counted once.
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("3"));
        QCOMPARE(shown(panel, "maxValue"), QStringLiteral("5.001 V"));
        QCOMPARE(shown(panel, "overloadValue"), QStringLiteral("1"));
        QCOMPARE(shown(panel, "errorValue"), QStringLiteral("1"));
        QCOMPARE(shown(panel, "outOfLimitsValue"), QStringLiteral("2"));
    }

    void clearAndFunctionChangeStartOver()
    {
        StatsPanel panel;
        panel.setLimits(LimitCheck(0.0, std::nullopt));
        // With a lower bound of 0, −1.000 is out of limits; clear() then zeroes the tallies and
        // the figures while the limits stay set.
        add(panel, volts, "-1.000");
        add(panel, volts, " OL ", Ol);
        panel.clear();
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("0"));
        QCOMPARE(shown(panel, "meanValue"), Dash);
        QCOMPARE(shown(panel, "overloadValue"), QStringLiteral("0"));
        QCOMPARE(shown(panel, "outOfLimitsValue"), QStringLiteral("0"));

        add(panel, volts, "2.000");
        add(panel, acVolts, "-3.000"); // another function: the figures start over
        // The 2.000 V reading is dropped with the change of function: count 1, mean −3.0000 V, and
        // −3 is below the kept bound of 0.
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("1"));
        QCOMPARE(shown(panel, "meanValue"), QStringLiteral("-3.0000 V"));
        QCOMPARE(shown(panel, "outOfLimitsValue"), QStringLiteral("1")); // limits stay
    }

    // New limits rejudge the recorded readings: the panel agrees with the table's marks.
    void recountAgreesWithTheTable()
    {
        DMMModel model(0, 10000);
        StatsPanel panel;
        for (const char* text : {"0.900", "1.100", "1.500", "2.000"}) {
            model.appendRecord(makeReading(volts, QLatin1String(text)));
            // The panel reads each reading back from the model's last row, so both judge the same
            // records.
            panel.addReading(Reading::fromRecord(*model.record(model.rowCount() - 1), 0));
        }
        model.appendRecord(makeReading(millivolts, QStringLiteral("1200.0")));
        panel.addReading(Reading::fromRecord(*model.record(model.rowCount() - 1), 0));
        QCOMPARE(shown(panel, "outOfLimitsValue"), QStringLiteral("0"));

        const LimitCheck limits(1.0, 1.5);
        model.setLimits(limits);
        panel.setLimits(limits);
        // recount comes after both setLimits calls and judges every recorded reading against 1.0
        // to 1.5: 0.900 and 2.000 fall outside, while 1.100, 1.500 and 1200.0 mV (1.2 V) fall
        // inside.
        panel.recount(model);
        int marked = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            marked += model.data(model.index(row, 0), Qt::ForegroundRole).isValid() ? 1 : 0;
        QCOMPARE(marked, 2);
        QCOMPARE(shown(panel, "outOfLimitsValue"), QString::number(marked));
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("5"));
        // The max is 2.000 V, shown as 2000.0 mV since the latest reading is in millivolts.
        QCOMPARE(shown(panel, "maxValue"), QStringLiteral("2000.0 mV"));
    }
};

QTEST_MAIN(TstStatsPanel)
#include "tst_statspanel.moc"
