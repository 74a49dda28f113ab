// SPDX-License-Identifier: MIT
#include "chartpicker.h"
#include "chartscale.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTest>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(QVector<int>)

namespace {
// The step search exactly as the chart describes it, walking up in 50s from 50.
double naiveStep(const QVector<double>& candidates, double scale, double minimum)
{
    // Candidates are in ascending order, so the first whose on-screen size c * scale reaches the
    // minimum is the smallest such step. For scale 48 and minimum 30, 0.5 gives 24 px and 0.8
    // gives 38.4 px, so 0.8 is returned.
    for (double c : candidates) {
        if (c * scale >= minimum)
            return c;
    }
    // Past the last candidate the step grows in multiples of 50 until it spans the minimum. For
    // scale 0.32 and minimum 80, 40 gives only 12.8 px, then 50, 100, 150 and 200 fall short, and
    // 250 reaches 80. The walk ends only when n * scale grows, and every scale passed to it here
    // is positive.
    double n = 50;
    while (minimum > n * scale)
        n += 50;
    return n;
}

// Step choices for the value axis, ascending from 0.00001 to 40; stepSearchMatchesTheWalk pairs
// them with a 30 px minimum.
const QVector<double> yCandidates = {0.00001, 0.0001, 0.001, 0.01, 0.1, 0.2, 0.3, 0.5, 0.8,
                                     1,       2,      3,     5,    10,  20,  30,  40};
// Step choices for the index axis, paired with an 80 px minimum.
const QVector<double> xCandidates = {1, 2, 3, 5, 10, 20, 30, 40};

// Lays out the screen offsets of points 0 to count - 1 in a vector, so the reference scans below
// can walk stored values the way the rules state them.
QVector<int> offsetsFor(int count, double xScale)
{
    QVector<int> offsets(count);
    for (int k = 0; k < count; ++k)
        offsets[k] = ChartScale::screenOffset(k, xScale);
    return offsets;
}

// The nearest-point rule as stated, a scan over stored offsets.
int nearestLinear(const QVector<int>& offsets, int x, int plotWidth)
{
    const int n = offsets.size();
    // Positions outside the plot snap to the first or last point. With no points, x right of the
    // plot gives -1, and so does any x inside it, through the fall-through at the end.
    if (x < 0)
        return 0;
    if (x > plotWidth)
        return n - 1;
    // The first exact hit wins, so in a run of equal offsets the earliest index is taken: offsets
    // 0, 0, 1, 1 with x 1 give index 2.
    for (int idx = 0; idx < n; ++idx) {
        if (offsets[idx] == x)
            return idx;
        // At the first offset past x, the point before it competes, and the strict comparison
        // gives ties to the earlier one. Offsets 0 and 160 with x 80 give 0, while x 81 gives 1.
        // When idx is 0, below is also 0.
        if (offsets[idx] > x) {
            const int below = std::max(idx - 1, 0);
            return std::abs(offsets[below] - x) > std::abs(offsets[idx] - x) ? idx : below;
        }
    }
    // An x beyond every offset but inside the plot, such as 300 against offsets 0 and 160, takes
    // the last point.
    return n - 1;
}

// The zoom span rule as stated: one scan that stops when both ends are found.
void zoomSpanLinear(const QVector<int>& offsets, int startX, int endX, int& first, int& last)
{
    const int n = offsets.size();
    // -1 marks an end not yet found, and the loop runs only until both ends are set.
    first = -1;
    last = -1;
    for (int idx = 0; idx < n && (first == -1 || last == -1); ++idx) {
        // The span starts at the first point drawn at or right of startX.
        if (first == -1 && offsets[idx] >= startX)
            first = idx;
        // The span ends one point before the first offset at or past endX, but never below index
        // 1, so a drag ending at offset 0 still spans points 0 and 1. first can end up past last,
        // as in the row with startX 100 and endX 101 that expects 32 and 31.
        if (last == -1 && offsets[idx] >= endX)
            last = std::max(idx - 1, 1);
    }
    // When no offset reached startX, the span starts at point 0, as in the ten-point row with
    // startX 300.
    if (first < 0)
        first = 0;
    // An endX past every offset runs the span to the last point. The same clamp pulls the minimum
    // of 1 back to 0 when there is one point, and gives -1 when there are none.
    if (last == -1 || last > n - 1)
        last = n - 1;
}
} // namespace

// Checks the step, scale and layout helpers of ChartScale and ChartPicker against rows of worked
// values and against the plain scans above.
class TstChartScale : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other slots, so the testsupport setup applies to every case.
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // The rows fit an 80 px minimum. At 80 px per point step 1 suffices, and 79.9 needs 2. Scale
    // 1.9 gives 40 * 1.9 = 76, short of 80, so it falls through to 50 at 95 px. Zero, negative and
    // NaN scales all come back as 50.
    void xStep_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("step");
        QTest::newRow("one point in 320 px") << 320.0 << 1;
        QTest::newRow("80 px exactly") << 80.0 << 1;
        QTest::newRow("just below 80 px") << 79.9 << 2;
        QTest::newRow("1000 points in 320 px") << 0.32 << 250;
        QTest::newRow("40 * scale short of 80") << 1.9 << 50;
        QTest::newRow("zero scale") << 0.0 << 50;
        QTest::newRow("negative scale") << -2.5 << 50;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 50;
    }
    void xStep()
    {
        QFETCH(double, scale);
        QFETCH(int, step);
        QCOMPARE(ChartScale::xStep(scale), step);
    }

    // The rows fit a 30 px minimum. Scale 0.4 passes 40 (16 px) and 50 (20 px) and lands on 100
    // (40 px). Scale 120 rejects 0.2 (24 px) and takes 0.3 (36 px). Huge and infinite scales take
    // the smallest choice, while zero and negative ones get 50.
    void yStep_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("step");
        QTest::newRow("value 5 in 240 px") << 48.0 << 0.8;
        QTest::newRow("values to 600 in 240 px") << 0.4 << 100.0;
        QTest::newRow("huge scale") << 1e9 << 0.00001;
        QTest::newRow("-1..1 in 240 px") << 120.0 << 0.3;
        QTest::newRow("zero scale") << 0.0 << 50.0;
        QTest::newRow("negative scale") << -0.25 << 50.0;
        QTest::newRow("infinite scale") << std::numeric_limits<double>::infinity() << 0.00001;
    }
    void yStep()
    {
        QFETCH(double, scale);
        QFETCH(double, step);
        QCOMPARE(ChartScale::yStep(scale), step);
    }

    // The shortcut for tiny scales must land on the walk's answer, boundaries included.
    void stepSearchMatchesTheWalk()
    {
        // A fixed seed keeps the random scales the same on every run.
        QRandomGenerator random(7);
        QVector<double> scales = {1.0 / 3, 0.6, 0.006, 30.0 / 7000, 0.0123, 1e-3, 80.0 / 3000};
        for (int i = 0; i < 400; ++i)
            scales << std::pow(10.0, -5 * random.generateDouble()) << 80.0 / (50 * (i + 1));
        for (double scale : scales) {
            // stepSearch takes the candidate array and its length; both axes' lists are checked at
            // each scale with their own minimum.
            QCOMPARE(ChartScale::stepSearch(xCandidates.constData(), xCandidates.size(), scale, 80),
                     naiveStep(xCandidates, scale, 80));
            QCOMPARE(ChartScale::stepSearch(yCandidates.constData(), yCandidates.size(), scale, 30),
                     naiveStep(yCandidates, scale, 30));
        }
    }

    // Each row gives the count plus the zoom state and range before the call, then what
    // visibleRange must leave in them. An unzoomed view resets to 0..count - 1, and a zoom
    // survives while its last index is still a point. A zoom is dropped when the points are
    // cleared, when it lies past the new points, or when it is inverted.
    void visibleRange_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("zoomedAfter");
        QTest::addColumn<int>("firstAfter");
        QTest::addColumn<int>("lastAfter");
        QTest::newRow("empty") << 0 << false << 0 << 0 << false << 0 << -1;
        QTest::newRow("full view") << 10 << false << 3 << 5 << false << 0 << 9;
        QTest::newRow("zoom kept") << 100 << true << 10 << 49 << true << 10 << 49;
        QTest::newRow("zoom kept, points added") << 120 << true << 0 << 49 << true << 0 << 49;
        QTest::newRow("zoom after clear") << 0 << true << 10 << 49 << false << 0 << -1;
        QTest::newRow("zoom past new points") << 20 << true << 10 << 49 << false << 0 << 19;
        QTest::newRow("zoom ends on last") << 50 << true << 10 << 49 << true << 10 << 49;
        QTest::newRow("inverted zoom") << 50 << true << 30 << 20 << false << 0 << 49;
    }
    void visibleRange()
    {
        QFETCH(int, count);
        QFETCH(bool, zoomed);
        QFETCH(int, first);
        QFETCH(int, last);
        // visibleRange rewrites its last three arguments in place, and QTEST compares each against
        // its After column.
        ChartScale::visibleRange(count, zoomed, first, last);
        QTEST(zoomed, "zoomedAfter");
        QTEST(first, "firstAfter");
        QTEST(last, "lastAfter");
    }

    void scales()
    {
        double yMin = 0;
        double yMax = 0;
        // An all-zero range is widened to -1..1, so 240 px over a span of 2 gives 120 px per unit.
        QCOMPARE(ChartScale::yScale(240, yMin, yMax), 120.0);
        QCOMPARE(yMin, -1.0);
        QCOMPARE(yMax, 1.0);
        yMin = -2;
        yMax = 3;
        // A range that already spans zero is kept: 240 / 5 = 48.
        QCOMPARE(ChartScale::yScale(240, yMin, yMax), 48.0);
        // The index scale divides the width by the point count last - first + 1. No points gives
        // 0, 1000 points give 0.32 and 10 points give 32.
        QCOMPARE(ChartScale::xScale(320, 0, -1), 0.0);
        QCOMPARE(ChartScale::xScale(320, 0, 999), 0.32);
        QCOMPARE(ChartScale::xScale(320, 10, 19), 32.0);
    }

    void zeroLine_data()
    {
        QTest::addColumn<double>("yMin");
        QTest::addColumn<double>("yMax");
        QTest::addColumn<int>("y");
        // plot (60, 40) 320 x 240: top 40, bottom 279
        QTest::newRow("only positive") << 0.0 << 5.0 << 279;
        QTest::newRow("only negative") << -4.0 << 0.0 << 40;
        // With -2..3 the scale is 48 px per unit and zero lies 3 * 48 = 144 px below the top; with
        // -1..1 it lies 1 * 120 below.
        QTest::newRow("-2 to 3") << -2.0 << 3.0 << 40 + 144;
        QTest::newRow("-1 to 1") << -1.0 << 1.0 << 40 + 120;
    }
    void zeroLine()
    {
        QFETCH(double, yMin);
        QFETCH(double, yMax);
        QFETCH(int, y);
        const QRect plot(60, 40, 320, 240);
        // The scale passed is 240 / (yMax - yMin), the same one yScale gives for these ranges.
        QCOMPARE(ChartScale::zeroLine(plot, yMin, yMax, 240 / (yMax - yMin)), y);
    }

    void divisionsStayFinite_data()
    {
        QTest::addColumn<double>("extent");
        QTest::addColumn<double>("gridPx");
        QTest::addColumn<int>("divisions");
        // 320 / 80 gives 4, and 240 / 38.4 = 6.25 is cut to 6. The zero, negative, infinite and
        // NaN rows give 0.
        QTest::newRow("plain") << 320.0 << 80.0 << 4;
        QTest::newRow("fraction") << 240.0 << 38.4 << 6;
        QTest::newRow("zero grid") << 0.0 << 0.0 << 0;
        QTest::newRow("negative both") << -30.0 << -0.75 << 0;
        QTest::newRow("negative extent") << -30.0 << 2.0 << 0;
        QTest::newRow("infinite grid") << 240.0 << std::numeric_limits<double>::infinity() << 0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 30.0 << 0;
    }
    void divisionsStayFinite()
    {
        QFETCH(double, extent);
        QFETCH(double, gridPx);
        QTEST(ChartScale::divisions(extent, gridPx), "divisions");
    }

    void pixelTruncates()
    {
        // pixel truncates toward zero in both directions, so 12.99 and -12.99 give 12 and -12.
        // Infinities come out as large pixels of their own sign, and NaN comes out as 0.
        QCOMPARE(ChartScale::pixel(12.99), 12);
        QCOMPARE(ChartScale::pixel(-12.99), -12);
        QVERIFY(ChartScale::pixel(std::numeric_limits<double>::infinity()) > 100000);
        QVERIFY(ChartScale::pixel(-std::numeric_limits<double>::infinity()) < -100000);
        QCOMPARE(ChartScale::pixel(std::numeric_limits<double>::quiet_NaN()), 0);
    }

    void nearestTies_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("xScale");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("index");
        // offsets 0 and 160
        QTest::newRow("halfway goes to the earlier") << 2 << 160.0 << 80 << 0;
        QTest::newRow("one past halfway") << 2 << 160.0 << 81 << 1;
        QTest::newRow("exact hit") << 2 << 160.0 << 160 << 1;
        QTest::newRow("left of the plot") << 2 << 160.0 << -5 << 0;
        QTest::newRow("right of the plot") << 2 << 160.0 << 400 << 1;
        QTest::newRow("past the last offset") << 2 << 160.0 << 300 << 1;
        // offsets 0, 0, 1, 1, 2, 2
        QTest::newRow("first of equal offsets") << 6 << 0.4 << 1 << 2;
        QTest::newRow("first of the last run") << 6 << 0.4 << 2 << 4;
        // With no points, the answer is -1 both inside the plot and to its right.
        QTest::newRow("no points") << 0 << 0.0 << 100 << -1;
        QTest::newRow("no points, right of plot") << 0 << 0.0 << 400 << -1;
    }
    void nearestTies()
    {
        QFETCH(int, count);
        QFETCH(double, xScale);
        QFETCH(int, x);
        QFETCH(int, index);
        // Both the scan over stored offsets and ChartPicker::nearest over the computed
        // ScreenOffsets must give the row's index.
        const QVector<int> offsets = offsetsFor(count, xScale);
        QCOMPARE(nearestLinear(offsets, x, 320), index);
        QCOMPARE(ChartPicker::nearest(ScreenOffsets(count, xScale), x, 320), index);
    }

    // The binary search over the mapping against the rule's scan over stored offsets, for
    // every x of real layouts, sparse and dense, and around the plot.
    void nearestMatchesTheScan()
    {
        // A fixed seed makes any failure reproduce.
        QRandomGenerator random(11);
        for (int round = 0; round < 300; ++round) {
            const int width = 1 + int(random.bounded(700));
            // Rounds 0 to 99 use up to 40 points, several pixels apart. Rounds up to 249 use up to
            // 3000 points, and the last 50 rounds use up to 200000, many points per pixel.
            const int limit = round < 100 ? 40 : (round < 250 ? 3000 : 200000);
            const int count = 1 + int(random.bounded(limit));
            // This scale makes count points fill the width exactly.
            const double xScale = double(width) / count;
            const QVector<int> offsets = offsetsFor(count, xScale);
            // x runs two pixels past each side, so both out-of-plot branches are compared too.
            for (int x = -2; x <= width + 2; ++x) {
                const int linear = nearestLinear(offsets, x, width);
                const int binary = ChartPicker::nearest(ScreenOffsets(count, xScale), x, width);
                // The message names width, count and x, so the failing layout can be rebuilt.
                if (linear != binary)
                    QFAIL(qPrintable(QString("width %1 count %2 x %3: %4 vs %5")
                                         .arg(width)
                                         .arg(count)
                                         .arg(x)
                                         .arg(linear)
                                         .arg(binary)));
            }
        }
    }

    void zoomSpan_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("startX");
        QTest::addColumn<int>("endX");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // With 100 points over 320 px, the first offset at or past 160 belongs to point 50, so the
        // span ends at 49. Ending at x 0 or 3 still yields points 0 and 1 through the minimum of
        // 1.
        QTest::newRow("100 points, 0 to 160") << 100 << 320 << 0 << 160 << 0 << 49;
        QTest::newRow("ends at point 0") << 100 << 320 << 0 << 0 << 0 << 1;
        QTest::newRow("ends at point 1") << 100 << 320 << 0 << 3 << 0 << 1;
        QTest::newRow("to the right edge") << 100 << 320 << 64 << 320 << 20 << 99;
        QTest::newRow("less than two points") << 100 << 320 << 100 << 101 << 32 << 31;
        QTest::newRow("one point") << 1 << 320 << 0 << 100 << 0 << 0;
        QTest::newRow("start past the last offset") << 10 << 320 << 300 << 310 << 0 << 9;
        QTest::newRow("no points") << 0 << 320 << 0 << 100 << 0 << -1;
        QTest::newRow("a million points") << 1000000 << 920 << 460 << 461 << 499457 << 500543;
    }
    void zoomSpan()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(int, startX);
        QFETCH(int, endX);
        // With no points the scale stays 0 instead of dividing by zero.
        const double xScale = count > 0 ? double(width) / count : 0.0;
        // -2 is neither a result nor the -1 marker, so a call that leaves an output unwritten
        // cannot pass.
        int first = -2;
        int last = -2;
        ChartPicker::zoomSpan(ScreenOffsets(count, xScale), startX, endX, first, last);
        QTEST(first, "first");
        QTEST(last, "last");
        int linearFirst = -2;
        int linearLast = -2;
        // The rule's scan over stored offsets must agree both with the row and with the search.
        zoomSpanLinear(offsetsFor(count, xScale), startX, endX, linearFirst, linearLast);
        QCOMPARE(first, linearFirst);
        QCOMPARE(last, linearLast);
    }

    // Offsets are computed, not stored; a negative scale (a plot smaller than its margins)
    // gives falling offsets, which the search must still answer by the rule.
    void negativeScaleFollowsTheScan()
    {
        // At -3 px per point, the seven offsets fall as the index rises.
        const QVector<int> offsets = offsetsFor(7, -3.0);
        for (int x = -25; x <= 3; ++x)
            QCOMPARE(
                ChartPicker::lowerBound(ScreenOffsets(7, -3.0), x),
                int(std::find_if(offsets.begin(), offsets.end(), [x](int o) { return o >= x; }) -
                    offsets.begin()));
    }
};

// Expands to a main that creates the application object and runs every private slot; the moc
// include supplies the Q_OBJECT code for the class declared in this file.
QTEST_MAIN(TstChartScale)
#include "tst_chartscale.moc"
