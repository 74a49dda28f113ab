// SPDX-License-Identifier: MIT
#include "dmmdata.h"
#include "rangeitem.h"
#include "reading.h"
#include "readingstats.h"
#include "runningstats.h"
#include "testsupport.h"

#include <QTest>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {
// Status bits as the measurement tests pack them: error is bit 2 of byte 15 and overload bit 2 of
// byte 14, which gives bits 14 and 18.
constexpr uint32_t Err = 1u << 14;
constexpr uint32_t Ol = 1u << 18;

// The textbook two passes, in long double and around a chosen origin (x - origin is exact for
// values near it), as the reference the running figures must meet.
struct TwoPass
{
    long double mean = 0;
    long double stddev = 0;
    double min = 0;
    double max = 0;
};

// Sums differences from the origin, not raw values. Values near the origin give small differences
// that are formed exactly, so the mean and the squared deviations keep their digits. Empty input
// returns all zeros. The standard deviation divides by n - 1 and is 0 for a single value.
TwoPass twoPass(const QVector<double>& values, double origin = 0.0)
{
    TwoPass r;
    if (values.isEmpty())
        return r;
    long double sum = 0;
    for (double v : values)
        sum += (long double)(v - origin);
    const long double shifted = sum / values.size();
    long double squares = 0;
    for (double v : values) {
        const long double d = (long double)(v - origin) - shifted;
        squares += d * d;
    }
    r.mean = origin + shifted;
    r.stddev = values.size() > 1 ? std::sqrt(squares / (values.size() - 1)) : 0;
    r.min = *std::min_element(values.begin(), values.end());
    r.max = *std::max_element(values.begin(), values.end());
    return r;
}

// Absolute tolerance. Callers scale it themselves, by magnitude or by the expected value.
bool close(long double actual, long double expected, long double tolerance)
{
    return std::fabs(actual - expected) <= tolerance;
}

// Builds a record with an empty frame and sets status, row and text directly, bypassing frame
// decoding. The row is passed by address, so it must live while the record is in use.
std::unique_ptr<DmmData> reading(const RangeItem& item, const QString& text, uint32_t status = 0)
{
    auto data = std::make_unique<DmmData>(QByteArray{});
    data->setStatus(status);
    data->setItem(&item);
    data->setValueText(text);
    return data;
}
} // namespace

class TstRunningStats : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void againstTwoPass_data()
    {
        QTest::addColumn<QVector<double>>("values");
        QTest::newRow("one") << QVector<double>{4.2};
        QTest::newRow("two") << QVector<double>{1.0, 3.0};
        QTest::newRow("constant") << QVector<double>(50, 0.1);
        QTest::newRow("negative") << QVector<double>{-5.5, -1.25, -3.0, -0.001};
        QTest::newRow("mixed magnitudes") << QVector<double>{1e-9, 6e6, -2.5, 0.0, 3.3e3};
        QTest::newRow("meter readings") << QVector<double>{1.234, 1.235, 1.233, 1.236, 1.234};
        QTest::newRow("offset 1e9")
            << QVector<double>{1e9 + 0.001, 1e9 - 0.002, 1e9 + 0.0005, 1e9, 1e9 + 0.003};
        QTest::newRow("first value far off") << QVector<double>{1e12, 1.0, 2.0, 3.0};
    }

    void againstTwoPass()
    {
        QFETCH(QVector<double>, values);
        RunningStats stats;
        for (double v : values)
            stats.add(v);
        // The first value serves as origin, which keeps the reference exact for sets clustered
        // near it, such as the 1e9 offset row.
        const TwoPass expected = twoPass(values, values.first());
        // 1e-15 of the largest magnitude is a few double steps, so the mean may differ from the
        // reference only by rounding.
        const long double scale = std::max(std::fabs(expected.max), std::fabs(expected.min));
        QCOMPARE(stats.count(), qint64(values.size()));
        QCOMPARE(stats.min(), expected.min);
        QCOMPARE(stats.max(), expected.max);
        QCOMPARE(stats.span(), expected.max - expected.min);
        QVERIFY2(close(stats.mean(), expected.mean, scale * 1e-15L),
                 qPrintable(QString::number(stats.mean() - double(expected.mean))));
        // A relative 1e-9 plus the same absolute term, so the constant row, whose exact deviation
        // is zero, still has room for rounding.
        QVERIFY2(close(stats.stddev(), expected.stddev, expected.stddev * 1e-9L + scale * 1e-15L),
                 qPrintable(QString::number(stats.stddev() - double(expected.stddev))));
    }

    // A million readings of 1e9 plus noise of about 0.3: the sum of squares is near 1e24,
    // where a double's step is about 1e8, so sum-of-squares formulas lose every digit.
    void millionReadingsWithLargeOffset()
    {
        constexpr double offset = 1e9;
        // A fixed seed keeps the million values, and so the outcome, the same on every run.
        std::mt19937_64 random(20240309);
        std::uniform_real_distribution<double> noise(-0.5, 0.5);
        QVector<double> values(1000000);
        for (double& v : values)
            v = offset + noise(random);

        RunningStats stats;
        long double naiveSum = 0;
        long double naiveSquares = 0;
        for (double v : values) {
            stats.add(v);
            naiveSum += v;
            // Long double sums of values and of squares feed the one-pass formula checked at the
            // end.
            naiveSquares += (long double)v * v;
        }
        // With the origin at the offset, each difference in the reference is exact.
        const TwoPass expected = twoPass(values, offset);
        QCOMPARE(stats.count(), qint64(values.size()));
        QCOMPARE(stats.min(), expected.min);
        QCOMPARE(stats.max(), expected.max);
        // About 1/sqrt(12) for uniform noise of width 1; the exact figure is the two-pass one.
        QVERIFY(close(expected.stddev, 1.0L / std::sqrt(12.0L), 1e-3L));
        QVERIFY2(close(stats.mean(), expected.mean, 1e-6L),
                 qPrintable(QString::number(double(stats.mean() - expected.mean))));
        QVERIFY2(close(stats.stddev(), expected.stddev, expected.stddev * 1e-6L),
                 qPrintable(QString::number(double(stats.stddev() - expected.stddev))));

        // The data really is hard: even in long double the one-pass formula misses by far.
        const long double n = values.size();
        const long double naiveVariance = (naiveSquares - naiveSum * naiveSum / n) / (n - 1);
        // The true variance is about 1/12, near 0.083. The one-pass result must miss it by more
        // than 0.01, which shows that the data defeats that formula.
        QVERIFY(!close(naiveVariance, expected.stddev * expected.stddev, 1e-2L));
    }

    void resetStartsOver()
    {
        RunningStats stats;
        for (double v : {1e9, 5.0, -3.0})
            stats.add(v);
        stats.reset();
        QCOMPARE(stats.count(), qint64(0));
        QCOMPARE(stats.mean(), 0.0);
        QCOMPARE(stats.stddev(), 0.0);
        QCOMPARE(stats.span(), 0.0);
        for (double v : {2.0, 4.0, 9.0})
            stats.add(v);
        QCOMPARE(stats.count(), qint64(3));
        QCOMPARE(stats.min(), 2.0);
        QCOMPARE(stats.max(), 9.0);
        QCOMPARE(stats.mean(), 5.0);
        // 2, 4 and 9 have mean 5 and deviations -3, -1 and 4. Their squares sum to 26, and 26 / (3
        // - 1) = 13, so nothing added before the reset remains.
        QCOMPARE(stats.variance(), 13.0);
    }

    void numbersThatAreNotFiniteAreRefused()
    {
        RunningStats stats;
        stats.add(std::numeric_limits<double>::quiet_NaN());
        stats.add(2.0);
        stats.add(std::numeric_limits<double>::infinity());
        stats.add(4.0);
        stats.add(-std::numeric_limits<double>::infinity());
        // NaN and both infinities are skipped, leaving only 2 and 4, mean 3.
        QCOMPARE(stats.count(), qint64(2));
        QCOMPARE(stats.min(), 2.0);
        QCOMPARE(stats.max(), 4.0);
        QCOMPARE(stats.mean(), 3.0);
    }

    // Readings of one function from two ranges add up in the base unit and show in the unit of
    // the latest; overloads and "Err" are counted apart and take no part in the figures.
    void readingsOfOneFunction()
    {
        // Fields in order: function code, range code, function, unit, full scale.
        const RangeItem millivolts{1, '0', QStringLiteral("DC"), QStringLiteral("mV"), 600};
        const RangeItem volts{1, '1', QStringLiteral("DC"), QStringLiteral(" V"), 6};
        ReadingStats stats;
        // No lower limit, and an upper limit of 1.5 in the base unit, here volts.
        stats.setLimits(LimitCheck(std::nullopt, 1.5));
        QVERIFY(stats.currentUnit().isEmpty());

        stats.add(Reading::fromRecord(*reading(millivolts, QStringLiteral("1500.0")),
                                      0)); // at the limit: inside
        stats.add(Reading::fromRecord(*reading(millivolts, QStringLiteral(" OL "), Ol),
                                      0)); // 0.6 V: not surely outside
        stats.add(Reading::fromRecord(*reading(volts, QStringLiteral("1.600")), 0)); // above
        stats.add(
            Reading::fromRecord(*reading(volts, QStringLiteral(" OL "), Ol), 0)); // past 6 V: above
        stats.add(Reading::fromRecord(*reading(volts, QStringLiteral("Err"), Err), 0));
        stats.add(Reading::fromRecord(*reading(volts, QStringLiteral("1.700")), 0)); // above

        const RunningStats& values = stats.values();
        // Only the plain readings count: 1.5, 1.6 and 1.7 V, with mean 1.6 and sample deviation
        // 0.1. Out of limits are 1.6, the overload on the 6 V range and 1.7.
        QCOMPARE(values.count(), qint64(3));
        QCOMPARE(values.min(), 1.5);
        QCOMPARE(values.max(), 1.7);
        QVERIFY(qFuzzyCompare(values.mean(), 1.6));
        QVERIFY(qFuzzyCompare(values.stddev(), 0.1));
        QCOMPARE(stats.overloadCount(), qint64(2));
        QCOMPARE(stats.errorCount(), qint64(1));
        QCOMPARE(stats.outOfLimitsCount(), qint64(3));
        // The unit comes back trimmed: the row's " V" becomes "V".
        QCOMPARE(stats.currentUnit(), QStringLiteral("V"));
        QCOMPARE(stats.toCurrentUnit(values.max()), 1.7);

        // A millivolt reading makes mV current. The stored figures stay in volts and are only
        // converted on output, so 1.7 V shows as 1700 and the new minimum of 0.1 V shows as 100.
        stats.add(Reading::fromRecord(*reading(millivolts, QStringLiteral("100.0")), 0));
        QCOMPARE(stats.currentUnit(), QStringLiteral("mV"));
        QCOMPARE(stats.toCurrentUnit(values.max()), 1700.0);
        QCOMPARE(stats.toCurrentUnit(values.min()), 100.0);
    }

    void functionChangeAndResetStartOver()
    {
        const RangeItem dc{1, '1', QStringLiteral("DC"), QStringLiteral(" V"), 6};
        const RangeItem ac{0, '1', QStringLiteral("AC"), QStringLiteral(" V"), 6};
        ReadingStats stats;
        const LimitCheck limits(0.0, 1.0);
        stats.setLimits(limits);
        // 5 V lies above the 0 to 1 limits, and the overload is counted. Both are discarded once
        // the AC reading arrives, because a change of function starts the figures over.
        stats.add(Reading::fromRecord(*reading(dc, QStringLiteral("5.000")), 0));
        stats.add(Reading::fromRecord(*reading(dc, QStringLiteral(" OL "), Ol), 0));
        stats.add(Reading::fromRecord(*reading(ac, QStringLiteral("0.500")), 0));
        QCOMPARE(stats.values().count(), qint64(1));
        QCOMPARE(stats.values().mean(), 0.5);
        QCOMPARE(stats.overloadCount(), qint64(0));
        QCOMPARE(stats.outOfLimitsCount(), qint64(0));

        stats.add(Reading::fromRecord(*reading(ac, QStringLiteral("2.000")), 0));
        QCOMPARE(stats.outOfLimitsCount(), qint64(1));
        // reset clears values, counts and unit but keeps the limits.
        stats.reset();
        QCOMPARE(stats.values().count(), qint64(0));
        QCOMPARE(stats.outOfLimitsCount(), qint64(0));
        QVERIFY(stats.currentUnit().isEmpty());
        QVERIFY(stats.limits() == limits);
        // -1 is below the lower limit of 0, so it counts as out of limits.
        stats.add(Reading::fromRecord(*reading(ac, QStringLiteral("-1.000")), 0));
        QCOMPARE(stats.outOfLimitsCount(), qint64(1));
    }

    void readingWithoutRowIsIgnored()
    {
        ReadingStats stats;
        DmmData orphan(QByteArray{});
        orphan.setValueText(QStringLiteral("1.0"));
        // With no row set, the reading counts neither as a value nor as an error.
        stats.add(Reading::fromRecord(orphan, 1));
        QCOMPARE(stats.values().count(), qint64(0));
        QCOMPARE(stats.errorCount(), qint64(0));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstRunningStats)
#include "tst_runningstats.moc"
