// SPDX-License-Identifier: MIT
#include "chartline.h"
#include "chartpoint.h"
#include "dmmchart.h"
#include "minmaxindex.h"
#include "pointstore.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTimeZone>
#include <limits>

namespace {
// NaN and infinity, used for the series and as the scan's start values.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Extremes by a plain scan, NaN left out as the index leaves it out.
MinMaxIndex::Range scan(const QVector<double>& v, int first, int last)
{
    // Starting at inf..-inf lets the first comparable value replace both ends. Comparisons with
    // NaN are false, so NaN never moves them, and an all-NaN range stays at inf..-inf.
    MinMaxIndex::Range r{inf, -inf};
    for (int i = first; i <= last; ++i) {
        if (v[i] < r.min)
            r.min = v[i];
        if (v[i] > r.max)
            r.max = v[i];
    }
    return r;
}

// Builds a repeatable series of the given kind; any other kind, such as "noise", gives uniform
// values in -0.5..0.5.
QVector<double> series(const QString& kind, int count)
{
    QRandomGenerator random(7);
    QVector<double> v(count);
    for (int i = 0; i < count; ++i) {
        // r is drawn at every index, so the random value at an index is the same whatever the
        // kind.
        const double r = random.generateDouble() - 0.5;
        // "with NaN" puts NaN at every fifth index from 0. "infinities" puts +inf at indices 3,
        // 100, 197, and so on, and -inf at 5, 94, 183, and so on.
        if (kind == "rising")
            v[i] = i;
        else if (kind == "falling")
            v[i] = -i;
        else if (kind == "with NaN")
            v[i] = i % 5 == 0 ? nan : r;
        else if (kind == "all NaN")
            v[i] = nan;
        else if (kind == "infinities")
            v[i] = i % 97 == 3 ? inf : (i % 89 == 5 ? -inf : r);
        else
            v[i] = r;
    }
    return v;
}
} // namespace

// The stores behind a chart line: range extremes in O(log N) and compact point records that
// read back exactly what was given.
class TstChartStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void rangeExtremes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("count");
        // Sizes around the 16-value groups and across several levels.
        for (int count : {1, 2, 15, 16, 17, 255, 256, 257, 4097, 70000}) {
            QTest::addRow("noise, %d", count) << "noise" << count;
            QTest::addRow("rising, %d", count) << "rising" << count;
        }
        // The remaining kinds cover falling values, NaN gaps, a series of only NaN, and scattered
        // infinities of both signs.
        QTest::newRow("falling") << "falling" << 5000;
        QTest::newRow("with NaN") << "with NaN" << 5000;
        QTest::newRow("all NaN") << "all NaN" << 300;
        QTest::newRow("infinities") << "infinities" << 5000;
    }
    void rangeExtremes()
    {
        QFETCH(QString, kind);
        QFETCH(int, count);
        const QVector<double> v = series(kind, count);
        MinMaxIndex index;
        QRandomGenerator random(3);
        // Values go in one at a time and are queried at intermediate sizes, not only once the
        // series is full.
        for (int n = 1; n <= count; ++n) {
            index.append(v[n - 1]);
            // Query while growing: the partial groups at the end must be current.
            const int checks = n == count ? 2000 : (n % 97 == 0 || n < 40 ? 20 : 0);
            for (int c = 0; c < checks; ++c) {
                // Two random indices in 0..n-1; the first check of each size always covers the
                // whole range 0..n-1.
                int a = int(random.bounded(n));
                int b = int(random.bounded(n));
                if (c == 0) {
                    a = 0;
                    b = n - 1;
                }
                // The indices are ordered so that a <= b.
                if (a > b)
                    std::swap(a, b);
                const MinMaxIndex::Range got = index.range(a, b);
                const MinMaxIndex::Range want = scan(v, a, b);
                // Validity must agree. The bounds are compared only for a valid range, so an
                // all-NaN range is never judged on its placeholder values.
                if (got.valid() != want.valid() ||
                    (want.valid() && (got.min != want.min || got.max != want.max)))
                    QFAIL(qPrintable(QString("n %1, range %2..%3: %4..%5, want %6..%7")
                                         .arg(n)
                                         .arg(a)
                                         .arg(b)
                                         .arg(got.min)
                                         .arg(got.max)
                                         .arg(want.min)
                                         .arg(want.max)));
            }
        }
        // all() must match a scan of the full series.
        const MinMaxIndex::Range all = scan(v, 0, count - 1);
        QCOMPARE(index.all().valid(), all.valid());
        if (all.valid()) {
            QCOMPARE(index.all().min, all.min);
            QCOMPARE(index.all().max, all.max);
        }
        // After clear the index is empty, and a new append is found at index 0 again.
        index.clear();
        QCOMPARE(index.size(), 0);
        QVERIFY(!index.all().valid());
        index.append(-2);
        QCOMPARE(index.range(0, 0).min, -2.0);
    }

    void pointsReadBack_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QVariant>("tag");
        // A local time with 250 ms, so the millisecond part must survive the store.
        const QDateTime local(QDate(2024, 3, 1), QTime(10, 0, 0, 250));
        QTest::newRow("reading") << local << "1.2345 V" << QVariant(QString("DCV"));
        QTest::newRow("no unit") << local << "OL" << QVariant(QString("RES"));
        // The rows cover an empty label with an invalid tag, non-ASCII units, spaces and long
        // text. Tags come as int, double and string, and times as local, UTC, fixed offset, named
        // zone and null.
        QTest::newRow("empty label") << local << "" << QVariant();
        QTest::newRow("trailing space") << local << "5.00 " << QVariant(QString("DCV"));
        QTest::newRow("Latin-1 unit") << local << "12.5 \u00b5A" << QVariant(QString("DCA"));
        QTest::newRow("Greek unit") << local << "1.000 k\u03a9" << QVariant(QString("RES"));
        QTest::newRow("Greek value text") << local << "\u03a9\u03a9 V" << QVariant(1);
        QTest::newRow("long value text")
            << local << "-123456789.123456789 mV" << QVariant(QString("DCV"));
        QTest::newRow("several spaces") << local << "a b c" << QVariant(2.5);
        QTest::newRow("UTC") << QDateTime(QDate(2024, 7, 1), QTime(23, 59, 59), Qt::UTC) << "1 V"
                             << QVariant(QString("ACV"));
        QTest::newRow("offset") << QDateTime(QDate(2024, 7, 1), QTime(1, 2, 3), Qt::OffsetFromUTC,
                                             -5 * 3600)
                                << "1 V" << QVariant(QString("ACV"));
        QTest::newRow("time zone")
            << QDateTime(QDate(2024, 7, 1), QTime(1, 2, 3), QTimeZone("Asia/Tokyo")) << "1 V"
            << QVariant(QString("ACV"));
        QTest::newRow("null time") << QDateTime() << "1 V" << QVariant(QString("ACV"));
        QTest::newRow("int tag that reads like a string") << local << "1 V" << QVariant(1);
    }
    // Each case between other points, so that shared tables and neighbours cannot mask it.
    void pointsReadBack()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, label);
        QFETCH(QVariant, tag);
        PointStore store;
        const QDateTime other(QDate(2023, 1, 1), QTime(0, 0, 1));
        // Neighbours with different labels and tags sit before and after the point under test.
        store.append(other, "7.000 V", QVariant(QString("1")));
        store.append(time, label, tag);
        store.append(other.addSecs(1), "8.000 mV", QVariant(QString("DCV")));
        QCOMPARE(store.size(), 3);
        QCOMPARE(store.label(1), label);
        QCOMPARE(store.tag(1), tag);
        // QVariant equality can hold across types, as for 1 and "1", so the type is compared on
        // its own.
        QCOMPARE(store.tag(1).userType(), tag.userType());
        QCOMPARE(store.time(1), time);
        // A null time must read back as null, not as some valid time.
        QCOMPARE(store.time(1).isValid(), time.isValid());
        // The milliseconds are compared as text as well.
        QCOMPARE(store.time(1).toString("hh:mm:ss.zzz"), time.toString("hh:mm:ss.zzz"));
        // The neighbours must read back unchanged.
        QCOMPARE(store.label(0), QString("7.000 V"));
        QCOMPARE(store.tag(0), QVariant(QString("1")));
        QCOMPARE(store.label(2), QString("8.000 mV"));
        QCOMPARE(store.time(2), other.addSecs(1));
    }

    // The line reassembles what it was given, and a point costs at most 48 bytes.
    void lineKeepsPointsCompactly()
    {
        DMMChart chart;
        ChartLine line(&chart, Qt::red);
        const QDateTime start(QDate(2024, 3, 1), QTime(10, 0, 0));
        QRandomGenerator random(5);
        const int count = 200000;
        QVector<double> values(count);
        // There are 200000 values in -1000..1000, each with a three-decimal label in mV and a time
        // 500 ms after the one before. The tag is "ACV" at every third index and "DCV" otherwise.
        for (int i = 0; i < count; ++i) {
            values[i] = (random.generateDouble() - 0.5) * 2000;
            const QString text = QString::number(values[i], 'f', 3);
            line.append(new ChartPoint(values[i], text + " mV", start.addMSecs(i * 500),
                                       QString(i % 3 ? "DCV" : "ACV")));
        }
        QCOMPARE(line.pointCount(), count);
        // Sampled indices cover both ends, either side of 4096, and one point deep in the middle.
        for (int i : {0, 1, 4095, 4096, 123457, count - 1}) {
            const ChartPoint p = line.point(i);
            QCOMPARE(p.value, values[i]);
            QCOMPARE(p.label, QString::number(values[i], 'f', 3) + " mV");
            QCOMPARE(p.time, start.addMSecs(i * 500));
            QCOMPARE(p.tag.toString(), QString(i % 3 ? "DCV" : "ACV"));
        }
        // The average is bytes() over all 200000 points.
        const double perPoint = double(line.bytes()) / count;
        QVERIFY2(perPoint <= 48, qPrintable(QString("%1 bytes per point").arg(perPoint)));
        // clear must leave bytes() at 0, not just the point count.
        line.clear();
        QCOMPARE(line.pointCount(), 0);
        QCOMPARE(line.bytes(), size_t(0));
    }
};

QTEST_MAIN(TstChartStore)
#include "tst_chartstore.moc"
