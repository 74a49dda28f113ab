// SPDX-License-Identifier: MIT
#include "chartfixture.h"
#include "dmmchartprobe.h"
#include "testsupport.h"

#include <QTest>

using namespace chartfixture;

// Layout and grid as computed by a frame redraw, and how the visible range follows the points.
class TstChartLayout : public QObject
{
    Q_OBJECT
private slots:
    // Any Qt warning fails the test.
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // A new chart has one red line, mouse tracking switched on, no points, no indicator (index
    // -1), a white background and a green indicator.
    void initialState()
    {
        DMMChart chart;
        QCOMPARE(chart.lineCount(), 1);
        QCOMPARE(chart.line(0)->color(), QColor(Qt::red));
        QVERIFY(chart.testAttribute(Qt::WA_MouseTracking));
        QVERIFY(!chart.hasPoints());
        QCOMPARE(DMMChartProbe(chart).indicatorIndex(), -1);
        QCOMPARE(DMMChartProbe(chart).backgroundColor(), QColor(Qt::white));
        QCOMPARE(DMMChartProbe(chart).indicatorColor(), QColor(Qt::green));
        QCOMPARE(chart.metaObject()->className(), "DMMChart");
        QCOMPARE(chart.line(0)->metaObject()->className(), "ChartLine");
    }

    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<int>("last");
        QTest::addColumn<double>("yMin");
        QTest::addColumn<double>("yMax");
        QTest::addColumn<double>("xScale");
        QTest::addColumn<double>("yScale");
        QTest::addColumn<int>("xStep");
        QTest::addColumn<double>("xGridPx");
        QTest::addColumn<int>("xDivisions");
        QTest::addColumn<double>("yStep");
        QTest::addColumn<double>("yGridPx");
        QTest::addColumn<int>("above");
        QTest::addColumn<int>("below");
        QTest::addColumn<int>("zeroY");

        const QSize size(400, 300); // plot 320 x 240 at (60, 40): top 40, bottom 279
        // An empty chart keeps the grid steps it had (none yet).
        QTest::newRow("empty") << size << QVector<double>() << -1 << -1.0 << 1.0 << 0.0 << 120.0
                               << 0 << 0.0 << 0 << 0.0 << 0.0 << 0 << 0 << 160;
        // A single point fills the 320 px width (xScale 320 / 1) and 0..5 fills 240 px (yScale
        // 48); 6 steps of 0.8 are 4.8, which stays within 5, so there are 6 divisions above a zero
        // line on the plot's bottom row, 279.
        QTest::newRow("one point of 5") << size << QVector<double>{5} << 0 << 0.0 << 5.0 << 320.0
                                        << 48.0 << 1 << 320.0 << 1 << 0.8 << 38.4 << 6 << 0 << 279;
        QVector<double> thousand(1000);
        for (int i = 0; i < thousand.size(); ++i)
            thousand[i] = i % 5;
        // xScale = 320 / 1000 = 0.32; a step of 250 points spans 80 px, so 4 divisions fit; yScale
        // = 240 / 4 = 60, and steps of 0.5 are 30 px, which gives 8 divisions.
        QTest::newRow("1000 points in 320 px")
            << size << thousand << 999 << 0.0 << 4.0 << 0.32 << 60.0 << 250 << 80.0 << 4 << 0.5
            << 30.0 << 8 << 0 << 279;
        // The range is 5, so yScale is 48 and zero lies 3 × 48 px below the top; 3 steps of 0.8
        // fit in 3 and 2 fit in 2; 5 points give xScale 64, and 2-point steps span 128 px.
        QTest::newRow("-2 to 3") << size << QVector<double>{-2, -1, 0, 1, 3} << 4 << -2.0 << 3.0
                                 << 64.0 << 48.0 << 2 << 128.0 << 2 << 0.8 << 38.4 << 3 << 2
                                 << 40 + 144;
        // With only negatives the top is 0, so the zero line is the plot's top row, 40, and all 8
        // half-unit divisions lie below it.
        QTest::newRow("only negative")
            << size << QVector<double>{-1, -4} << 1 << -4.0 << 0.0 << 160.0 << 60.0 << 1 << 160.0
            << 2 << 0.5 << 30.0 << 0 << 8 << 40;
        QTest::newRow("only positive")
            << size << QVector<double>{1, 2, 4, 3} << 3 << 0.0 << 4.0 << 80.0 << 60.0 << 1 << 80.0
            << 4 << 0.5 << 30.0 << 8 << 0 << 279;
        // All zeros widen the range to -1..1, so yScale is 120 and zero sits midway at 160, with 3
        // steps of 0.3 (36 px) on each side.
        QTest::newRow("all zero") << size << QVector<double>{0, 0, 0, 0} << 3 << -1.0 << 1.0 << 80.0
                                  << 120.0 << 1 << 80.0 << 4 << 0.3 << 36.0 << 3 << 3 << 160;
        // yScale = 240 / 600 = 0.4; steps of 100 are 40 px, and 6 of them reach 600.
        QTest::newRow("up to 600 in 240 px")
            << size << QVector<double>{100, 600, 300, 0} << 3 << 0.0 << 600.0 << 80.0 << 0.4 << 1
            << 80.0 << 4 << 100.0 << 40.0 << 6 << 0 << 279;
        // A widget smaller than its margins: plot -30 x -20. Nothing may loop or divide by zero.
        QTest::newRow("smaller than the margins")
            << QSize(50, 40) << QVector<double>{1, 2} << 1 << 0.0 << 2.0 << -15.0 << -10.0 << 50
            << -750.0 << 0 << 50.0 << -500.0 << 0 << 0 << 40 + (40 - 60 - 1);
    }
    // Each value is read after a paint, since the frame redraw is what computes the layout and
    // grid.
    void layout()
    {
        QFETCH(QSize, size);
        QFETCH(QVector<double>, values);
        DMMChart chart;
        QVERIFY(show(chart, size));
        addValues(chart, values);
        paint(chart);
        QCOMPARE(chart.firstIndex(), 0);
        QTEST(chart.lastIndex(), "last");
        QTEST(DMMChartProbe(chart).yMin(), "yMin");
        QTEST(DMMChartProbe(chart).yMax(), "yMax");
        QTEST(DMMChartProbe(chart).xScale(), "xScale");
        QTEST(DMMChartProbe(chart).yScale(), "yScale");
        QTEST(DMMChartProbe(chart).xStep(), "xStep");
        QTEST(DMMChartProbe(chart).xGridPx(), "xGridPx");
        QTEST(DMMChartProbe(chart).xDivisions(), "xDivisions");
        QTEST(DMMChartProbe(chart).yStep(), "yStep");
        QTEST(DMMChartProbe(chart).yGridPx(), "yGridPx");
        QTEST(DMMChartProbe(chart).yDivisionsAbove(), "above");
        QTEST(DMMChartProbe(chart).yDivisionsBelow(), "below");
        QTEST(DMMChartProbe(chart).zeroLine(), "zeroY");
        // There is one screen offset per visible point, and the line's scales match the chart's.
        QCOMPARE(chart.line(0)->screenPoints().size(), values.size());
        QCOMPARE(chart.line(0)->xScale(), DMMChartProbe(chart).xScale());
        QCOMPARE(chart.line(0)->yScale(), DMMChartProbe(chart).yScale());
    }

    // The plot keeps margins of 60 px on the left, 20 on the right, 40 at the top and 20 at the
    // bottom.
    void plotRectFollowsResize()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        QCOMPARE(DMMChartProbe(chart).plotRect(), QRect(60, 40, 320, 240));
        addValues(chart, ramp(4));
        paint(chart);
        QCOMPARE(DMMChartProbe(chart).xScale(), 80.0);
        chart.resize(500, 360);
        // plotRect follows the new size at once, but xScale changes only after the next paint.
        QCOMPARE(DMMChartProbe(chart).plotRect(), QRect(60, 40, 420, 300));
        paint(chart);
        // Four points across 420 px gives 105 px each, so the offsets are i × 105.
        QCOMPARE(DMMChartProbe(chart).xScale(), 105.0);
        const ScreenOffsets offsets = chart.line(0)->screenPoints();
        QCOMPARE(offsets.size(), 4);
        QCOMPARE((QVector<int>{offsets.at(0), offsets.at(1), offsets.at(2), offsets.at(3)}),
                 (QVector<int>{0, 105, 210, 315}));
    }

    // 100 points across 320 px are 3.2 px apart, and each offset i × 3.2 is rounded half up.
    void screenPointsRoundHalfUp()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(100));
        paint(chart);
        const ScreenOffsets offsets = chart.line(0)->screenPoints();
        QCOMPARE(offsets.size(), 100);
        QCOMPARE(offsets.at(1), 3);  // 3.2
        QCOMPARE(offsets.at(3), 10); // 9.6
        QCOMPARE(offsets.at(50), 160);
        QCOMPARE(offsets.at(99), 317); // 316.8
    }

    // The line's extremes always include zero: 3, 7, 5 gives a minimum of 0, and -3, -7 gives a
    // maximum of 0.
    void extremesStartFromZero()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, {3, 7, 5});
        paint(chart);
        QCOMPARE(chart.line(0)->minValue(), 0.0);
        QCOMPARE(chart.line(0)->maxValue(), 7.0);
        chart.clearPoints();
        addValues(chart, {-3, -7});
        paint(chart);
        QCOMPARE(chart.line(0)->minValue(), -7.0);
        QCOMPARE(chart.line(0)->maxValue(), 0.0);
    }

    // Dragging from plot x 0 to 160 over points 3.2 px apart zooms onto indices 0..49.
    void pointAddedWhileZoomedIsStoredNotShown()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(100));
        paint(chart);
        drag(chart, widgetPos(chart, 0, 10), widgetPos(chart, 160, 100));
        const QImage zoomed = paint(chart);
        QCOMPARE(chart.lastIndex(), 49);
        // The new point is stored, yet the zoomed view, its range and its yMax (the value 50 at
        // index 49) stay as they were.
        addValues(chart, {1000});
        QCOMPARE(chart.line(0)->pointCount(), 101);
        QCOMPARE(paint(chart), zoomed);
        QCOMPARE(chart.firstIndex(), 0);
        QCOMPARE(chart.lastIndex(), 49);
        QCOMPARE(DMMChartProbe(chart).yMax(), 50.0);
    }

    // After a clear the old zoom names points that are gone: the chart shows what it holds.
    void clearWhileZoomedThenNewPoints_data()
    {
        QTest::addColumn<int>("newPoints");
        QTest::addColumn<bool>("zoomedAfter");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("none") << 0 << false << 0 << -1;
        QTest::newRow("fewer than the zoom named") << 10 << false << 0 << 9;
        QTest::newRow("one short of the zoom's end") << 49 << false << 0 << 48;
        QTest::newRow("enough to hold the zoom") << 60 << true << 20 << 49;
    }
    // The drag from x 64 to x 160 at 3.2 px per point selects points 20..49; the new values are
    // negative, and the zoom survives only if it still ends inside the points.
    void clearWhileZoomedThenNewPoints()
    {
        QFETCH(int, newPoints);
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(100));
        paint(chart);
        drag(chart, widgetPos(chart, 64, 10), widgetPos(chart, 160, 100));
        paint(chart);
        QVERIFY(DMMChartProbe(chart).isZoomed());
        QCOMPARE(chart.firstIndex(), 20);
        // Zoom 20..49 puts 30 points across 320 px, so x 300 falls on the last one.
        move(chart, widgetPos(chart, 300, 50)); // indicator on the zoom's last point

        chart.clearPoints();
        addValues(chart, ramp(newPoints, -1.0));
        const QImage image = paint(chart);
        QTEST(DMMChartProbe(chart).isZoomed(), "zoomedAfter");
        QTEST(chart.firstIndex(), "first");
        QTEST(chart.lastIndex(), "last");
        QCOMPARE(chart.line(0)->screenPoints().size(), chart.lastIndex() - chart.firstIndex() + 1);
        QVERIFY(chart.lastIndex() < chart.line(0)->pointCount());
        // Missing vertices would show as a stroke to the widget's origin.
        QCOMPARE(countIn(image, QRect(0, 0, 60, 40), isRed), 0);
        // The indicator and a zoom drag work on what remains.
        move(chart, widgetPos(chart, 320, 50));
        paint(chart);
        if (chart.hasPoints())
            QVERIFY(DMMChartProbe(chart).indicatorIndex() < chart.line(0)->screenPoints().size());
        drag(chart, widgetPos(chart, 0, 10), widgetPos(chart, 320, 100));
        paint(chart);
        QVERIFY(chart.lastIndex() < chart.line(0)->pointCount());
    }

    // Mouse work between a clear and the next paint sees the old layout; nothing may read
    // the points that are gone.
    void mouseBetweenClearAndPaint()
    {
        // The clear leaves the last paint's offsets in place, so the mouse maps against 100 points
        // until the next paint.
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(100));
        paint(chart);
        chart.clearPoints();
        addValues(chart, ramp(3));
        // x 300 / 3.2 = 93.75, and the nearest old offset is index 94.
        move(chart, widgetPos(chart, 300, 50));
        QCOMPARE(DMMChartProbe(chart).indicatorIndex(), 94); // from the old offsets
        drag(chart, widgetPos(chart, 200, 10), widgetPos(chart, 310, 100));
        // 200 / 3.2 = 62.5 and 310 / 3.2 ≈ 96.9, so the zoom names points that no longer exist;
        // the next paint drops it and shows indices 0..2.
        QVERIFY(DMMChartProbe(chart).isZoomed()); // range 62..96 of 3 points
        paint(chart);
        QVERIFY(!DMMChartProbe(chart).isZoomed());
        QCOMPARE(chart.lastIndex(), 2);
        move(chart, widgetPos(chart, 320, 50));
        paint(chart);
        QCOMPARE(DMMChartProbe(chart).indicatorIndex(), 2);
    }

    // A line index past the last line, a negative line index and a null point are each dropped.
    void addPointToMissingLineIsDropped()
    {
        DMMChart chart;
        chart.addPoint(makePoint(1, 0), 1);
        chart.addPoint(makePoint(1, 0), -1);
        chart.addPoint(nullptr, 0);
        QVERIFY(!chart.hasPoints()); // and no leak under the sanitizer
    }

    // Points read back as they were added, the extremes of a zoomed range included.
    void pointsReadBackAndZoomedExtremes()
    {
        // The values cycle from -3 to 3; index 1234 (1234 % 7 = 2, which gives -1) becomes 99, and
        // index 4000 (4000 % 7 = 3, which gives 0) becomes -50.
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        QVector<double> values(5000);
        for (int i = 0; i < values.size(); ++i)
            values[i] = (i % 7) - 3 + (i == 1234 ? 100 : 0) + (i == 4000 ? -50 : 0);
        addValues(chart, values);
        paint(chart);
        QCOMPARE(DMMChartProbe(chart).yMax(), 99.0);
        QCOMPARE(DMMChartProbe(chart).yMin(), -50.0);
        const ChartPoint p = chart.line(0)->point(1234);
        QCOMPARE(p.value, 99.0);
        QCOMPARE(p.label, QString("99 V"));
        QCOMPARE(p.time, timeOf(1234));
        QCOMPARE(p.tag.toString(), QString("DCV"));
        // Zoom onto points left of the spike at 4000 (offsets 0.064 px apart).
        drag(chart, widgetPos(chart, 0, 10), widgetPos(chart, 200, 100));
        paint(chart);
        QCOMPARE(chart.lastIndex(), 3117);
        QCOMPARE(DMMChartProbe(chart).yMax(), 99.0);
        QCOMPARE(DMMChartProbe(chart).yMin(), -3.0);
        // In the zoomed view about 3118 points share 320 px, so x 130 lands past index 1234 and
        // both spikes drop out of the range.
        drag(chart, widgetPos(chart, 130, 10), widgetPos(chart, 200, 100));
        paint(chart);
        QVERIFY(chart.firstIndex() > 1234);
        QCOMPARE(DMMChartProbe(chart).yMax(), 3.0);
        QCOMPARE(DMMChartProbe(chart).yMin(), -3.0);
    }
};

// Creates the QApplication the widgets need and runs the slots.
QTEST_MAIN(TstChartLayout)
#include "tst_chartlayout.moc"
