// SPDX-License-Identifier: MIT
#include "chartscale.h"
#include "curverenderer.h"
#include "minmaxindex.h"
#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <cmath>

namespace {
// A 1000 x 600 chart's plot.
const QRect plot(60, 40, 920, 540);

// Builds a repeatable series of the given kind from seed 42; any other kind, such as "random",
// gives uniform values in -0.5..0.5.
QVector<double> generate(const QString& kind, int count)
{
    QRandomGenerator random(42);
    QVector<double> v(count);
    for (int i = 0; i < count; ++i) {
        const double r = random.generateDouble() - 0.5;
        // "steps" holds -1, 1.5 and 4 in turn for 5000 values each. "spikes" puts up to ±50 at
        // every 997th index on noise of ±0.005. "sawtooth" climbs from -18 to 18 over 37 values.
        // "smooth spikes" puts up to ±5 at every 1499th index on a slow sine.
        if (kind == "steps")
            v[i] = ((i / 5000) % 3) * 2.5 - 1;
        else if (kind == "noise")
            v[i] = 5 * std::sin(i * 0.0004) + 4 * r;
        else if (kind == "full-range noise")
            v[i] = 10 * r;
        else if (kind == "spikes")
            v[i] = (i % 997 == 0) ? 100 * r : 0.01 * r;
        else if (kind == "negative")
            v[i] = -3 - 2 * std::sin(i * 0.01) + 0.3 * r;
        else if (kind == "sawtooth")
            v[i] = (i % 37) - 18;
        else if (kind == "ramp")
            v[i] = i * 0.001 + 0.0001 * r;
        else if (kind == "smooth spikes")
            v[i] = (i % 1499 == 0) ? 10 * r : std::sin(i * 0.002) + 0.002 * r;
        else
            v[i] = r;
    }
    return v;
}

// The chart's geometry for values[first, first + count).
CurveRenderer::Geometry geometryFor(const QVector<double>& values, int first, int count)
{
    // Both bounds start at 0, so the range always includes zero.
    double yMin = 0;
    double yMax = 0;
    for (int i = first; i < first + count; ++i) {
        yMax = qMax(yMax, values[i]);
        yMin = qMin(yMin, values[i]);
    }
    CurveRenderer::Geometry g;
    g.yScale = ChartScale::yScale(plot.height(), yMin, yMax);
    // The index scale covers first..first + count - 1, so the drawn points fill the plot width.
    g.xScale = ChartScale::xScale(plot.width(), first, first + count - 1);
    g.zeroY = ChartScale::zeroLine(plot, yMin, yMax, g.yScale);
    g.left = plot.left();
    return g;
}

QImage blank(QImage::Format format = QImage::Format_RGB32)
{
    // Same size as the chart, filled white, so ink is any other colour.
    QImage image(1000, 600, format);
    image.fill(Qt::white);
    return image;
}

// A plain polyline through every vertex, as the chart would draw it without help.
QImage polyline(const QVector<double>& values, int first, int count,
                const CurveRenderer::Geometry& g)
{
    QImage image = blank();
    QVector<QPoint> vertices;
    for (int k = 0; k < count; ++k)
        vertices << QPoint(int(k * g.xScale + g.left), int(g.zeroY - g.yScale * values[first + k]));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 1));
    painter.drawPolyline(vertices.constData(), vertices.size());
    return image;
}

bool inked(const QImage& image, int x, int y)
{
    // Positions outside the image count as blank, so the neighbour checks at the border need no
    // bounds test of their own.
    return image.rect().contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255);
}

bool inkedNear(const QImage& image, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (inked(image, x + dx, y + dy))
                return true;
        }
    }
    return false;
}

// Rows of the first and last inked pixel of column x; top > bottom when there is none.
QPair<int, int> extent(const QImage& image, int x)
{
    // Starting top at the height and bottom at -1 makes a blank column return top > bottom.
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (inked(image, x, y)) {
            top = qMin(top, y);
            bottom = y;
        }
    }
    return {top, bottom};
}

MinMaxIndex indexOf(const QVector<double>& values)
{
    // Builds the min/max index the renderer reads, one append per value.
    MinMaxIndex index;
    for (double v : values)
        index.append(v);
    return index;
}
} // namespace

// The curve renderer against a plain polyline through every point: within one pixel both
// ways, and each column's vertical extent within one pixel.
class TstCurveEquivalence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void withinOnePixel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // These are full runs of each kind, with tens of thousands of points across the 920 px
        // plot.
        QTest::newRow("steps") << "steps" << 100000 << 0 << 100000;
        QTest::newRow("noise") << "noise" << 100000 << 0 << 100000;
        QTest::newRow("full-range noise") << "full-range noise" << 100000 << 0 << 100000;
        QTest::newRow("spikes") << "spikes" << 60000 << 0 << 60000;
        QTest::newRow("negative") << "negative" << 30000 << 0 << 30000;
        QTest::newRow("sawtooth") << "sawtooth" << 20000 << 0 << 20000;
        // Zoomed rows draw only values[first, first + count) out of a longer series.
        QTest::newRow("zoomed noise") << "noise" << 200000 << 31234 << 57000;
        QTest::newRow("zoomed steps") << "steps" << 200000 << 12000 << 9000;
        // 1840 is two points per column of the 920 px plot, while 1839, 1000 and 300 give just
        // under two, just over one and under one point per column.
        QTest::newRow("two points per column") << "noise" << 1840 << 0 << 1840;
        QTest::newRow("just under two per column") << "random" << 1839 << 0 << 1839;
        QTest::newRow("just over one per column") << "random" << 1000 << 0 << 1000;
        QTest::newRow("fewer points than pixels") << "random" << 300 << 0 << 300;
        QTest::newRow("few, negative") << "negative" << 50 << 0 << 50;
        QTest::newRow("one point") << "noise" << 1 << 0 << 1;
        QTest::newRow("zoomed smooth spikes") << "smooth spikes" << 400000 << 123457 << 50000;
        // Each density from 2 to 1000 points per column is tried with smooth, sawtooth, ramp and
        // spiky series.
        for (int perColumn : {2, 3, 4, 8, 10, 32, 100, 1000}) {
            const int n = perColumn * plot.width();
            QTest::addRow("smooth, %d per column", perColumn) << "negative" << n << 0 << n;
            QTest::addRow("sawtooth, %d per column", perColumn) << "sawtooth" << n << 0 << n;
            QTest::addRow("ramp, %d per column", perColumn) << "ramp" << n << 0 << n;
            QTest::addRow("smooth spikes, %d per column", perColumn)
                << "smooth spikes" << n << 0 << n;
            // A count that is no multiple of the width: columns of uneven size.
            QTest::addRow("noise, %d per column and a bit", perColumn)
                << "noise" << n + 457 << 0 << n + 457;
        }
    }
    void withinOnePixel()
    {
        QFETCH(QString, kind);
        QFETCH(int, total);
        QFETCH(int, first);
        QFETCH(int, count);
        const QVector<double> values = generate(kind, total);
        const CurveRenderer::Geometry g = geometryFor(values, first, count);
        const QImage plain = polyline(values, first, count, g);
        QImage ours = blank();
        CurveRenderer renderer;
        // The renderer gets the index of the whole series, the range to draw, and the plot width
        // in columns.
        renderer.draw(ours, indexOf(values), first, count, g, Qt::red, plot.width());

        // Every pixel is checked both ways. Renderer ink must lie within one pixel of polyline
        // ink, and polyline ink within one pixel of renderer ink.
        int plainInk = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                plainInk += inked(plain, x, y) ? 1 : 0;
                if (inked(ours, x, y) && !inkedNear(plain, x, y))
                    QFAIL(qPrintable(
                        QString("(%1, %2) painted far from the polyline").arg(x).arg(y)));
                if (inked(plain, x, y) && !inkedNear(ours, x, y))
                    QFAIL(qPrintable(QString("(%1, %2) of the polyline missed").arg(x).arg(y)));
            }
        }
        // With two or more points the polyline must draw something, so the checks above cannot
        // pass on two blank images.
        if (count > 1)
            QVERIFY(plainInk > 0);
        // Each column's first and last inked rows must then be within one row of the polyline's.
        for (int x = 0; x < plain.width(); ++x) {
            const QPair<int, int> want = extent(plain, x);
            const QPair<int, int> got = extent(ours, x);
            if (want.first > want.second)
                continue; // neighbours of inked columns are covered by the checks above
            if (std::abs(got.first - want.first) > 1 || std::abs(got.second - want.second) > 1)
                QFAIL(qPrintable(QString("column %1: rows %2..%3, polyline %4..%5")
                                     .arg(x)
                                     .arg(got.first)
                                     .arg(got.second)
                                     .arg(want.first)
                                     .arg(want.second)));
        }
    }

    // Each column's envelope: its first and last vertex and the exact extremes between.
    void columnEnvelopes()
    {
        // With left 10 and four points per column, the expected columns sit at x 10, 11 and 12,
        // and each value v maps to row 100 - v.
        CurveRenderer::Geometry g;
        g.left = 10;
        g.zeroY = 100;
        g.xScale = 0.25; // four points per column
        g.yScale = 1;
        // The values 5, 50, -20 and 7 give rows 95, 50, 120 and 93: first 95, last 93, top 50 from
        // the largest value and bottom 120 from the smallest. The flat 3s give 97 throughout, and
        // the lone -1 gives 101.
        const QVector<double> values = {5, 50, -20, 7, /* next */ 3, 3, 3, 3, /* last */ -1};
        QVector<CurveRenderer::Column> columns;
        CurveRenderer::columns(indexOf(values), 0, values.size(), g, columns);
        QCOMPARE(columns.size(), 3);
        const int expected[3][5] = {
            {10, 95, 93, 50, 120}, {11, 97, 97, 97, 97}, {12, 101, 101, 101, 101}};
        for (int i = 0; i < 3; ++i) {
            const CurveRenderer::Column& c = columns.at(i);
            QCOMPARE(c.x, expected[i][0]);
            QCOMPARE(c.firstY, expected[i][1]);
            QCOMPARE(c.lastY, expected[i][2]);
            QCOMPARE(c.topY, expected[i][3]);
            QCOMPARE(c.bottomY, expected[i][4]);
        }
        // From an offset into the values, as a zoom draws them.
        CurveRenderer::columns(indexOf(values), 4, 5, g, columns);
        QCOMPARE(columns.size(), 2);
        QCOMPARE(columns.at(0).topY, 97);
        QCOMPARE(columns.at(1).x, 11);
        QCOMPARE(columns.at(1).firstY, 101);
    }

    // An image the renderer cannot write directly gets the same pixels through QPainter.
    void otherImageFormats()
    {
        const QVector<double> values = generate("noise", 20000);
        const CurveRenderer::Geometry g = geometryFor(values, 0, values.size());
        const MinMaxIndex index = indexOf(values);
        CurveRenderer renderer;
        QImage direct = blank();
        renderer.draw(direct, index, 0, values.size(), g, Qt::red, plot.width());
        // RGB888 takes the QPainter path, while RGB32 is written directly.
        QImage painted = blank(QImage::Format_RGB888);
        renderer.draw(painted, index, 0, values.size(), g, Qt::red, plot.width());
        // Converted back to RGB32, the painted image must match the direct one pixel for pixel.
        QCOMPARE(painted.convertToFormat(QImage::Format_RGB32), direct);
    }

    // Values that map far outside the image are clipped, not written out of bounds.
    void clipsToTheImage()
    {
        QVector<double> values = generate("noise", 5000);
        // A huge value, -inf and NaN are injected. The huge one lies within the first 1000 values,
        // so it sets yMax and squeezes the scale.
        values[100] = 1e300;
        values[2000] = -std::numeric_limits<double>::infinity();
        values[3000] = std::numeric_limits<double>::quiet_NaN();
        // The geometry is fitted to the first 1000 values, while all 5000 are drawn.
        CurveRenderer::Geometry g = geometryFor(values, 0, 1000);
        // A left of -300 shifts the start of the curve off the left edge.
        g.left = -300; // part of the curve left of the image
        QImage image = blank();
        CurveRenderer renderer;
        renderer.draw(image, indexOf(values), 0, values.size(), g, Qt::red, 920);
        int ink = 0;
        for (int x = 0; x < image.width(); ++x)
            ink += extent(image, x).second >= 0 ? 1 : 0;
        // More than 500 of the 1000 columns must still carry ink.
        QVERIFY(ink > 500);
    }
};

QTEST_MAIN(TstCurveEquivalence)
#include "tst_curveequivalence.moc"
