#include "dmmdata.h"
#include "dmmmodel.h"
#include "rangeitem.h"
#include "statspanel.h"
#include "testsupport.h"

#include <QLabel>
#include <QTest>
#include <memory>

namespace {
constexpr uint32_t Err = 1u << 14;
constexpr uint32_t Ol = 1u << 18;

const RangeItem millivolts{1, '0', QStringLiteral("DC"), QStringLiteral("mV"), 600};
const RangeItem volts{1, '1', QStringLiteral("DC"), QStringLiteral(" V"), 6};
const RangeItem acVolts{0, '1', QStringLiteral("AC"), QStringLiteral(" V"), 6};
const RangeItem quality{12, '0', QStringLiteral("Inductor-Q"), QStringLiteral(" "), 600};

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
    panel.addReading(*reading);
}

// What the panel shows, field by field, as the user reads it.
QString shown(const StatsPanel& panel, const char* field)
{
    const auto* label = panel.findChild<QLabel*>(QLatin1String(field));
    return label ? label->text() : QStringLiteral("(no such field)");
}

const QString Dash = QStringLiteral("\u2014");
} // namespace

class TstStatsPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void emptyPanel()
    {
        StatsPanel panel;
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
        QCOMPARE(shown(panel, "meanValue"), QStringLiteral("1500 mV"));
        QCOMPARE(shown(panel, "stddevValue"), Dash); // not from one reading
        QCOMPARE(shown(panel, "spanValue"), QStringLiteral("0 mV"));

        add(panel, volts, "1.600");
        add(panel, volts, "1.700");
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("3"));
        QCOMPARE(shown(panel, "minValue"), QStringLiteral("1.5 V"));
        QCOMPARE(shown(panel, "maxValue"), QStringLiteral("1.7 V"));
        QCOMPARE(shown(panel, "meanValue"), QStringLiteral("1.6 V"));
        QCOMPARE(shown(panel, "stddevValue"), QStringLiteral("0.1 V"));
        QCOMPARE(shown(panel, "spanValue"), QStringLiteral("0.2 V"));

        add(panel, millivolts, "-100.0");
        QCOMPARE(shown(panel, "minValue"), QStringLiteral("-100 mV"));
        QCOMPARE(shown(panel, "maxValue"), QStringLiteral("1700 mV"));
        QCOMPARE(shown(panel, "spanValue"), QStringLiteral("1800 mV"));
    }

    void dimensionlessFunctionShowsNoUnit()
    {
        StatsPanel panel;
        add(panel, quality, "12.5");
        add(panel, quality, "13.5");
        QCOMPARE(shown(panel, "meanValue"), QStringLiteral("13"));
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
        add(panel, volts, "-1.000");
        add(panel, volts, " OL ", Ol);
        panel.clear();
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("0"));
        QCOMPARE(shown(panel, "meanValue"), Dash);
        QCOMPARE(shown(panel, "overloadValue"), QStringLiteral("0"));
        QCOMPARE(shown(panel, "outOfLimitsValue"), QStringLiteral("0"));

        add(panel, volts, "2.000");
        add(panel, acVolts, "-3.000"); // another function: the figures start over
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("1"));
        QCOMPARE(shown(panel, "meanValue"), QStringLiteral("-3 V"));
        QCOMPARE(shown(panel, "outOfLimitsValue"), QStringLiteral("1")); // limits stay
    }

    // New limits rejudge the recorded readings: the panel agrees with the table's marks.
    void recountAgreesWithTheTable()
    {
        DMMModel model(0, 10000);
        StatsPanel panel;
        for (const char* text : {"0.900", "1.100", "1.500", "2.000"}) {
            model.appendRecord(makeReading(volts, QLatin1String(text)));
            panel.addReading(*model.record(model.rowCount() - 1));
        }
        model.appendRecord(makeReading(millivolts, QStringLiteral("1200.0")));
        panel.addReading(*model.record(model.rowCount() - 1));
        QCOMPARE(shown(panel, "outOfLimitsValue"), QStringLiteral("0"));

        const LimitCheck limits(1.0, 1.5);
        model.setLimits(limits);
        panel.setLimits(limits);
        panel.recount(model);
        int marked = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            marked += model.data(model.index(row, 0), Qt::ForegroundRole).isValid() ? 1 : 0;
        QCOMPARE(marked, 2);
        QCOMPARE(shown(panel, "outOfLimitsValue"), QString::number(marked));
        QCOMPARE(shown(panel, "countValue"), QStringLiteral("5"));
        QCOMPARE(shown(panel, "maxValue"), QStringLiteral("2000 mV"));
    }
};

QTEST_MAIN(TstStatsPanel)
#include "tst_statspanel.moc"
