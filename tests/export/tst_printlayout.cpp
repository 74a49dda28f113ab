// SPDX-License-Identifier: MIT
#include "printlayout.h"
#include "testsupport.h"

#include <QTest>
#include <climits>

class TstPrintLayout : public QObject
{
    Q_OBJECT
private slots:
    // initTestCase runs once before any test function, so this setting covers every data row
    // below.
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // Each row gives the page size, line height, row total and column weights, then the margin,
    // row pitch, rows per page, page count and column widths the layout must report.
    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("lineHeight");
        QTest::addColumn<qint64>("rows");
        QTest::addColumn<QVector<int>>("weights");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("pitch");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QVector<int>>("widths");
        // The weights sum to 12, and width 800 with a 40 px margin leaves 720 px between the
        // margins, so each weight unit is 60 px: 60, 120, 180, 120, 120, 120.
        const QVector<int> table = {1, 2, 3, 2, 2, 2};
        // 1000 px high, pitch 30: (1000 - 150) / 30 = 28 rows per page.
        QTest::newRow("T = R") << 800 << 1000 << 20 << qint64(28) << table << 40 << 30 << 28 << 1
                               << QVector<int>{60, 120, 180, 120, 120, 120};
        QTest::newRow("T = R + 1") << 800 << 1000 << 20 << qint64(29) << table << 40 << 30 << 28
                                   << 2 << QVector<int>{60, 120, 180, 120, 120, 120};
        // 56 rows fill exactly two pages, so no empty third page follows.
        QTest::newRow("T = 2R") << 800 << 1000 << 20 << qint64(56) << table << 40 << 30 << 28 << 2
                                << QVector<int>{60, 120, 180, 120, 120, 120};
        QTest::newRow("no rows") << 800 << 1000 << 20 << qint64(0) << table << 40 << 30 << 28 << 0
                                 << QVector<int>{60, 120, 180, 120, 120, 120};
        // 799 / 20 truncates to a 39 px margin, the pitch is 19 + 19 / 2 = 28, (1000 - 140) / 28
        // gives 30 rows, and 721 / 3 = 240 leaves one pixel unused.
        QTest::newRow("odd pitch, widths truncate")
            << 799 << 1000 << 19 << qint64(1) << QVector<int>{1, 1, 1} << 39 << 28 << 30 << 1
            << QVector<int>{240, 240, 240};
        QTest::newRow("room for one row") << 800 << 180 << 20 << qint64(3) << table << 40 << 30 << 1
                                          << 3 << QVector<int>{60, 120, 180, 120, 120, 120};
        // (170 - 150) / 30 is 0, yet one row per page is still expected, as it is for the zero
        // height below.
        QTest::newRow("too small for a row: one row per page")
            << 800 << 170 << 20 << qint64(3) << table << 40 << 30 << 1 << 3
            << QVector<int>{60, 120, 180, 120, 120, 120};
        QTest::newRow("no height at all") << 10 << 0 << 20 << qint64(2) << QVector<int>{1} << 0
                                          << 30 << 1 << 2 << QVector<int>{10};
        // A zero pitch still expects one row per page, and all 720 px go to the one column.
        QTest::newRow("zero line height") << 800 << 1000 << 0 << qint64(2) << QVector<int>{1} << 40
                                          << 0 << 1 << 2 << QVector<int>{720};
        QTest::newRow("all weights zero: equal shares")
            << 800 << 1000 << 20 << qint64(1) << QVector<int>{0, 0, 0, 0} << 40 << 30 << 28 << 1
            << QVector<int>{180, 180, 180, 180};
        // -5 counts as 0, so the 720 px split over a weight sum of 2.
        QTest::newRow("negative weight counts as zero")
            << 800 << 1000 << 20 << qint64(1) << QVector<int>{-5, 1, 1} << 40 << 30 << 28 << 1
            << QVector<int>{0, 360, 360};
        QTest::newRow("no columns") << 800 << 1000 << 20 << qint64(1) << QVector<int>{} << 40 << 30
                                    << 28 << 1 << QVector<int>{};
        // 2^40 rows at 28 per page is far above INT_MAX, so the page count is expected to stop
        // there.
        QTest::newRow("more pages than int")
            << 800 << 1000 << 20 << (qint64(1) << 40) << table << 40 << 30 << 28 << INT_MAX
            << QVector<int>{60, 120, 180, 120, 120, 120};
    }
    void layout()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, lineHeight);
        QFETCH(qint64, rows);
        QFETCH(QVector<int>, weights);
        const PrintLayout layout(width, height, lineHeight, rows, weights);
        QTEST(layout.margin(), "margin");
        QTEST(layout.pitch(), "pitch");
        QTEST(layout.rowsPerPage(), "perPage");
        QTEST(layout.pageCount(), "pages");
        QTEST(layout.columnWidths(), "widths");
    }
};

QTEST_GUILESS_MAIN(TstPrintLayout)
#include "tst_printlayout.moc"
