// SPDX-License-Identifier: MIT
#include "chartfixture.h"
#include "dmmchartprobe.h"
#include "testsupport.h"

#include <QBackingStore>
#include <QTest>
#include <memory>

using namespace chartfixture;

// Press, move and release rules of the chart: indicator state, drag corners and zoom spans.
// 100 points in a 320-pixel plot: offsets int(k * 3.2 + 0.5), i.e. 0, 3, 6, 10, 13, 16, 19, 22...
class TstChartMouse : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void init()
    {
        chart.reset(new DMMChart);
        QVERIFY(show(*chart, QSize(400, 300)));
        addValues(*chart, ramp(100));
        paint(*chart);
    }
    void cleanup() { chart.reset(); }

    // Staying on the indicated point hides the indicator at the next repaint.
    void samePointHidesIndicator()
    {
        move(*chart, widgetPos(*chart, 64, 50));
        QCOMPARE(DMMChartProbe(*chart).indicatorIndex(), 20);
        QVERIFY(countIn(paint(*chart), DMMChartProbe(*chart).plotRect(), isGreen) > 0);
        move(*chart, widgetPos(*chart, 65, 50));
        QVERIFY(!DMMChartProbe(*chart).indicatorVisible());
        QCOMPARE(DMMChartProbe(*chart).indicatorIndex(), 20);
        QCOMPARE(countIn(paint(*chart), DMMChartProbe(*chart).plotRect(), isGreen), 0);
    }

    // A paint of a small part of the widget that rebuilds the indicator layer must not leave
    // the old indicator on screen elsewhere: what the window holds is checked, not a grab.
    void partialPaintLeavesNoStaleIndicator()
    {
        move(*chart, widgetPos(*chart, 64, 50));
        QCoreApplication::processEvents();
        QImage* screen = dynamic_cast<QImage*>(chart->backingStore()->paintDevice());
        if (!screen)
            QSKIP("the platform's backing store is not an image");
        QVERIFY(countIn(*screen, DMMChartProbe(*chart).plotRect(), isGreen) > 0);
        move(*chart, widgetPos(*chart, 65, 50)); // same point: hidden at the next repaint
        chart->update(QRect(0, 0, 4, 4));
        QTRY_COMPARE(countIn(*screen, DMMChartProbe(*chart).plotRect(), isGreen), 0);
    }

    void anotherPointShowsItAgain()
    {
        move(*chart, widgetPos(*chart, 64, 50));
        move(*chart, widgetPos(*chart, 65, 50));
        QVERIFY(!DMMChartProbe(*chart).indicatorVisible());
        move(*chart, widgetPos(*chart, 160, 50));
        QVERIFY(DMMChartProbe(*chart).indicatorVisible());
        QCOMPARE(DMMChartProbe(*chart).indicatorIndex(), 50);
        QVERIFY(DMMChartProbe(*chart).indicatorTimerActive());
        QCOMPARE(DMMChartProbe(*chart).indicatorTimerInterval(), 3000);
        const QImage image = paint(*chart);
        QCOMPARE(countIn(image, QRect(60 + 160, 40, 1, 240), isGreen), 240);
        // The old line is gone; its column only crosses the info text, which fits only left.
        const int below = 40 + chart->fontMetrics().height();
        QCOMPARE(countIn(image, QRect(60 + 64, below, 1, 280 - below), isGreen), 0);
    }

    // Positions outside the plot are clamped to its edges.
    void movesAreClamped_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("index");
        QTest::newRow("left of the plot") << QPoint(5, 100) << 0;
        QTest::newRow("right of the plot") << QPoint(395, 100) << 99;
        QTest::newRow("above, inside x") << QPoint(60 + 160, 2) << 50;
    }
    void movesAreClamped()
    {
        QFETCH(QPoint, pos);
        move(*chart, pos);
        QTEST(DMMChartProbe(*chart).indicatorIndex(), "index");
    }

    void timeoutHidesIndicator()
    {
        move(*chart, widgetPos(*chart, 64, 50));
        QVERIFY(countIn(paint(*chart), DMMChartProbe(*chart).plotRect(), isGreen) > 0);
        chart->slotTmrIndicatorTimeout();
        QVERIFY(!DMMChartProbe(*chart).indicatorVisible());
        QCOMPARE(DMMChartProbe(*chart).indicatorIndex(), 20);
        QCOMPARE(countIn(paint(*chart), DMMChartProbe(*chart).plotRect(), isGreen), 0);
    }

    void leftPressHidesIndicatorAndStartsDrag()
    {
        move(*chart, widgetPos(*chart, 64, 50));
        paint(*chart);
        QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, widgetPos(*chart, 30, 20));
        QCOMPARE(DMMChartProbe(*chart).indicatorIndex(), -1);
        QVERIFY(!DMMChartProbe(*chart).indicatorVisible());
        QVERIFY(DMMChartProbe(*chart).isSelecting());
        QCOMPARE(DMMChartProbe(*chart).selStart(), QPoint(30, 20));
        QCOMPARE(DMMChartProbe(*chart).selEnd(),
                 QPoint(0, 0)); // a press leaves the end corner alone
        QCOMPARE(countIn(paint(*chart), DMMChartProbe(*chart).plotRect(), isGreen), 0);
        QTest::mouseRelease(chart.get(), Qt::LeftButton, Qt::NoModifier, widgetPos(*chart, 30, 20));
    }

    void otherButtonsStartNoDrag_data()
    {
        QTest::addColumn<int>("button");
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }
    void otherButtonsStartNoDrag()
    {
        QFETCH(int, button);
        move(*chart, widgetPos(*chart, 64, 50));
        QTest::mousePress(chart.get(), Qt::MouseButton(button), Qt::NoModifier,
                          widgetPos(*chart, 10, 10));
        QVERIFY(!DMMChartProbe(*chart).isSelecting());
        QCOMPARE(DMMChartProbe(*chart).indicatorIndex(), 20);
        QVERIFY(DMMChartProbe(*chart).indicatorVisible());
    }

    // The drag keeps its first corner; the press corner is clamped into the plot.
    void secondPressKeepsTheStart()
    {
        QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 3));
        QCOMPARE(DMMChartProbe(*chart).selStart(), QPoint(0, 0));
        QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, widgetPos(*chart, 90, 90));
        QCOMPARE(DMMChartProbe(*chart).selStart(), QPoint(0, 0));
        move(*chart, QPoint(399, 299), Qt::LeftButton);
        QCOMPARE(DMMChartProbe(*chart).selEnd(), QPoint(320, 240));
        QTest::mouseRelease(chart.get(), Qt::LeftButton, Qt::NoModifier, QPoint(399, 299));
        paint(*chart);
        QVERIFY(DMMChartProbe(*chart).isZoomed()); // the whole plot: a zoom to all 100 points
        QCOMPARE(chart->firstIndex(), 0);
        QCOMPARE(chart->lastIndex(), 99);
    }

    void releaseOfAnyButtonEndsTheDrag()
    {
        QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, widgetPos(*chart, 0, 10));
        move(*chart, widgetPos(*chart, 160, 100), Qt::LeftButton);
        QTest::mouseRelease(chart.get(), Qt::RightButton, Qt::NoModifier,
                            widgetPos(*chart, 160, 100));
        QVERIFY(!DMMChartProbe(*chart).isSelecting());
        QVERIFY(DMMChartProbe(*chart).isZoomed());
        paint(*chart);
        QCOMPARE(chart->lastIndex(), 49);
    }

    // A release without a move compares against the end corner of the previous drag.
    void releaseWithoutMoveUsesTheLastEnd()
    {
        QTest::mouseClick(chart.get(), Qt::LeftButton, Qt::NoModifier, widgetPos(*chart, 50, 50));
        paint(*chart);
        QVERIFY(!DMMChartProbe(*chart).isZoomed()); // (0, 0) is not right of and below (50, 50)
        drag(*chart, widgetPos(*chart, 300, 200), widgetPos(*chart, 20, 10));
        paint(*chart);
        QVERIFY(!DMMChartProbe(*chart).isZoomed());
        QTest::mouseClick(chart.get(), Qt::LeftButton, Qt::NoModifier, widgetPos(*chart, 5, 5));
        paint(*chart);
        QVERIFY(DMMChartProbe(*chart).isZoomed()); // from offset 5 to the old end 20: points 2 to 6
        QCOMPARE(chart->firstIndex(), 2);
        QCOMPARE(chart->lastIndex(), 6);
    }

    void zoomSpans_data()
    {
        QTest::addColumn<int>("fromX");
        QTest::addColumn<int>("toX");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("ends at point 1") << 0 << 3 << true << 0 << 1;
        QTest::newRow("ends before point 1") << 0 << 2 << true << 0 << 1;
        QTest::newRow("half") << 0 << 160 << true << 0 << 49;
        QTest::newRow("to the right edge") << 64 << 320 << true << 20 << 99;
        QTest::newRow("less than two points") << 100 << 101 << false << 0 << 99;
        QTest::newRow("between two points") << 101 << 102 << false << 0 << 99;
    }
    void zoomSpans()
    {
        QFETCH(int, fromX);
        QFETCH(int, toX);
        drag(*chart, widgetPos(*chart, fromX, 10), widgetPos(*chart, toX, 100));
        paint(*chart);
        QTEST(DMMChartProbe(*chart).isZoomed(), "zoomed");
        QTEST(chart->firstIndex(), "first");
        QTEST(chart->lastIndex(), "last");
    }

    // A span of fewer than two points inside a zoom leaves the zoom as it is.
    void narrowDragKeepsTheZoom()
    {
        drag(*chart, widgetPos(*chart, 0, 10), widgetPos(*chart, 160, 100)); // 0..49, 6.4 apart
        paint(*chart);
        drag(*chart, widgetPos(*chart, 100, 10), widgetPos(*chart, 101, 100));
        paint(*chart);
        QVERIFY(DMMChartProbe(*chart).isZoomed());
        QCOMPARE(chart->firstIndex(), 0);
        QCOMPARE(chart->lastIndex(), 49);
        drag(*chart, widgetPos(*chart, 64, 10), widgetPos(*chart, 128, 100)); // 10..19 of 0..49
        paint(*chart);
        QCOMPARE(chart->firstIndex(), 10);
        QCOMPARE(chart->lastIndex(), 19);
    }

    // Points added during a drag are stored; the frame is laid out again only on release.
    void pointsAddedWhileDragging()
    {
        QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, widgetPos(*chart, 200, 10));
        move(*chart, widgetPos(*chart, 100, 100), Qt::LeftButton);
        addValues(*chart, {500});
        paint(*chart);
        QCOMPARE(chart->line(0)->pointCount(), 101);
        QCOMPARE(chart->lastIndex(), 99);
        QCOMPARE(DMMChartProbe(*chart).yMax(), 100.0);
        QTest::mouseRelease(chart.get(), Qt::LeftButton, Qt::NoModifier,
                            widgetPos(*chart, 100, 100));
        paint(*chart);
        QCOMPARE(chart->lastIndex(), 100);
        QCOMPARE(DMMChartProbe(*chart).yMax(), 500.0);
    }

private:
    std::unique_ptr<DMMChart> chart;
};

QTEST_MAIN(TstChartMouse)
#include "tst_chartmouse.moc"
