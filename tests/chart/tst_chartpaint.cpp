// SPDX-License-Identifier: MIT
#include "chartfixture.h"
#include "dmmchartprobe.h"
#include "eventcounter.h"
#include "testsupport.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace chartfixture;

namespace {
QVector<double> wave(int count)
{
    QVector<double> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = 3.0 * std::sin(i / 40.0) + (i % 7) * 0.05;
    return values;
}

// What the window shows of the chart; null when its backing store is not an image.
QImage onScreen(DMMChart& chart)
{
    const QImage* screen = dynamic_cast<QImage*>(chart.backingStore()->paintDevice());
    return screen ? screen->copy(chart.rect()).convertToFormat(QImage::Format_RGB32) : QImage();
}
} // namespace

// Pixels of the painted layers and the mouse handling that drives indicator and zoom.
class TstChartPaint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void emptyChart()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        const QImage image = paint(chart);
        QCOMPARE(image.pixel(5, 5), qRgb(255, 255, 255));
        QCOMPARE(countIn(image, QRect(60, 280, 320, 1), isDark), 320); // x axis
        QCOMPARE(countIn(image, QRect(59, 40, 1, 240), isDark), 240);  // y axis
        const int dots = countIn(image, QRect(60, 160, 320, 1), isDark);
        QVERIFY(dots > 60 && dots < 300);                             // dotted zero line
        QCOMPARE(countIn(image, QRect(55, 160, 5, 1), isDark), 5);    // its tick
        QVERIFY(countIn(image, QRect(0, 150, 53, 20), isDark) > 0);   // label 0.00
        QCOMPARE(countIn(image, QRect(60, 282, 320, 18), isDark), 0); // no x ticks or labels
        QCOMPARE(countIn(image, image.rect(), isRed), 0);
        // no drag and no indicator without points
        QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, widgetPos(chart, 10, 10));
        QVERIFY(!DMMChartProbe(chart).isSelecting());
        move(chart, widgetPos(chart, 100, 10));
        QVERIFY(!DMMChartProbe(chart).indicatorVisible());
        QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, widgetPos(chart, 100, 10));
    }

    void curveAndLabels()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, {-2, 3, 1, -1, 2});
        const QImage image = paint(chart);
        QVERIFY(countIn(image, DMMChartProbe(chart).plotRect(), isRed) > 100);
        const int zeroY = DMMChartProbe(chart).zeroLine();
        QVERIFY(countIn(image, QRect(0, 40, 53, zeroY - 50), isDark) > 0);  // labels above zero
        QVERIFY(countIn(image, QRect(0, zeroY + 10, 53, 100), isDark) > 0); // and below
        QVERIFY(countIn(image, QRect(40, 287, 60, 13), isDark) > 0);        // first time label
    }

    void indicatorFollowsNearestPoint_data()
    {
        QTest::addColumn<int>("plotX");
        QTest::addColumn<int>("index");
        QTest::newRow("exact") << 64 << 2;
        QTest::newRow("halfway goes to the earlier") << 48 << 1;
        QTest::newRow("past halfway") << 49 << 2;
        QTest::newRow("right edge") << 320 << 9;
    }
    void indicatorFollowsNearestPoint()
    {
        QFETCH(int, plotX);
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300))); // 10 points: offsets 0, 32, ..., 288
        addValues(chart, ramp(10));
        paint(chart);
        move(chart, widgetPos(chart, plotX, 50));
        QTEST(DMMChartProbe(chart).indicatorIndex(), "index");
        QVERIFY(DMMChartProbe(chart).indicatorVisible());
        QVERIFY(DMMChartProbe(chart).indicatorTimerActive());
        QCOMPARE(DMMChartProbe(chart).indicatorTimerInterval(), 3000);
        const QImage image = paint(chart);
        const int x = 60 + chart.line(0)->screenPoints().at(DMMChartProbe(chart).indicatorIndex());
        QCOMPARE(countIn(image, QRect(x, 40, 1, 240), isGreen), 240);
        // The info text stands right of the line, or left of it near the right edge.
        const bool leftSide = DMMChartProbe(chart).indicatorIndex() == 9;
        const int h = chart.fontMetrics().height();
        const QRect plot = DMMChartProbe(chart).plotRect().adjusted(1, 0, 0, 0);
        const int left = countIn(image, QRect(x - 150, 40, 148, h).intersected(plot), isDark);
        const int right = countIn(image, QRect(x + 2, 40, 150, h).intersected(plot), isDark);
        QVERIFY2(leftSide ? (left > 0 && right == 0) : (right > 0 && left == 0),
                 qPrintable(QString("left %1, right %2").arg(left).arg(right)));
    }

    void indicatorHidesAfterTimeout()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(10));
        paint(chart);
        move(chart, widgetPos(chart, 100, 50));
        QVERIFY(countIn(paint(chart), DMMChartProbe(chart).plotRect(), isGreen) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!DMMChartProbe(chart).indicatorTimerActive(), 5000);
        QVERIFY(!DMMChartProbe(chart).indicatorVisible());
        QCOMPARE(countIn(paint(chart), DMMChartProbe(chart).plotRect(), isGreen), 0);
    }

    void zoomNarrowsAndRestores()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(100));
        paint(chart);
        QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, widgetPos(chart, 0, 10));
        move(chart, widgetPos(chart, 160, 100), Qt::LeftButton);
        QVERIFY(DMMChartProbe(chart).isSelecting());
        const QImage dragging = paint(chart);
        const int dots = countIn(dragging, QRect(61, 50, 158, 1), isDark); // rectangle's top
        QVERIFY(dots > 20 && dots < 158);
        QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, widgetPos(chart, 160, 100));
        paint(chart);
        QVERIFY(DMMChartProbe(chart).isZoomed());
        QCOMPARE(chart.firstIndex(), 0);
        QCOMPARE(chart.lastIndex(), 49);
        drag(chart, widgetPos(chart, 64, 10), widgetPos(chart, 128, 100));
        paint(chart);
        QCOMPARE(chart.firstIndex(), 10);
        QCOMPARE(chart.lastIndex(), 19);
        drag(chart, widgetPos(chart, 200, 100), widgetPos(chart, 20, 10));
        paint(chart);
        QVERIFY(!DMMChartProbe(chart).isZoomed());
        QCOMPARE(chart.lastIndex(), 99);
    }

    void savePictureWritesWhatIsShown()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(10));
        paint(chart);
        move(chart, widgetPos(chart, 96, 50));
        paint(chart);
        QTemporaryDir dir;
        const QString file = dir.filePath("chart.png");
        QVERIFY(chart.savePicture(file));
        QImageReader reader(file);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage saved = reader.read().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.size(), QSize(400, 300));
        QCOMPARE(countIn(saved, QRect(156, 40, 1, 240), isGreen), 240);
        QVERIFY(!chart.savePicture(dir.filePath("missing/chart.png")));
    }

    // Points added to a shown chart reach the screen as the pixels they changed, at most once
    // a screen frame; after many such repaints the window holds what a chart drawn anew from
    // the same points shows.
    void addedPointsOnScreenMatchAFreshChart_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("oneByOne"); // the last points, each painted before the next
        QTest::addColumn<bool>("limits");
        QTest::newRow("sparse") << 120 << 120 << false;
        QTest::newRow("dense") << 5030 << 30 << false;
        QTest::newRow("dense with limits") << 5030 << 30 << true;
    }

    void addedPointsOnScreenMatchAFreshChart()
    {
        QFETCH(int, count);
        QFETCH(int, oneByOne);
        QFETCH(bool, limits);
        const QVector<double> values = wave(count);
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        if (limits)
            chart.setLimits(-2.5, 2.0);
        EventCounter counter;
        counter.watch(&chart);
        const auto paints = [&counter, &chart] { return counter.paints.value(&chart); };
        for (int i = 0; i < count;) {
            const int n = i == 0 ? std::max(count - oneByOne, 1) : 1;
            const int before = paints();
            addValues(chart, values.mid(i, n));
            QTRY_VERIFY(paints() > before);
            i += n;
        }
        const QImage shown = onScreen(chart);
        if (shown.isNull())
            QSKIP("the platform's backing store is not an image");

        DMMChart fresh;
        QVERIFY(show(fresh, QSize(400, 300)));
        if (limits)
            fresh.setLimits(-2.5, 2.0);
        addValues(fresh, values);
        QCOMPARE(shown, paint(fresh));
    }

    // A point after a quiet spell longer than the refresh interval is laid out and drawn at
    // once, in the same pass as whatever else the reading repaints; one that follows within the
    // interval waits for it. Either way the window ends up as a chart drawn anew shows it.
    void pointAfterQuietSpellIsDrawnAtOnce_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("sparse") << 40;
        QTest::newRow("dense") << 3000;
    }

    void pointAfterQuietSpellIsDrawnAtOnce()
    {
        QFETCH(int, count);
        const QVector<double> values = wave(count + 4);
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, values.mid(0, count));
        QTRY_COMPARE(chart.lastIndex(), count - 1);
        QElapsedTimer quiet;
        for (int i = count; i < values.size(); i += 2) {
            quiet.start();
            QTRY_VERIFY(quiet.elapsed() > 100); // longer than a screen frame
            addValues(chart, values.mid(i, 1));
            QCOMPARE(chart.lastIndex(), i); // drawn before the event loop ran
            addValues(chart, values.mid(i + 1, 1));
            QCOMPARE(chart.lastIndex(), i); // within the interval: later
            QTRY_COMPARE(chart.lastIndex(), i + 1);
        }
        QApplication::processEvents(); // the repaint the last point asked for
        const QImage shown = onScreen(chart);
        if (shown.isNull())
            QSKIP("the platform's backing store is not an image");
        DMMChart fresh;
        QVERIFY(show(fresh, QSize(400, 300)));
        addValues(fresh, values);
        QCOMPARE(shown, paint(fresh));
    }
};

QTEST_MAIN(TstChartPaint)
#include "tst_chartpaint.moc"
