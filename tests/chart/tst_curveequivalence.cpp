#include "chartscale.h"
#include "curvepath.h"
#include "strokeruns.h"
#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <functional>

namespace {
// A 1000 x 600 chart's plot.
const QRect plot(60, 40, 920, 540);

QVector<double> generate(const QString& kind, int count)
{
    QRandomGenerator random(42);
    QVector<double> v(count);
    for (int i = 0; i < count; ++i) {
        const double r = random.generateDouble() - 0.5;
        if (kind == "steps")
            v[i] = ((i / 5000) % 3) * 2.5 - 1;
        else if (kind == "noise")
            v[i] = 5 * std::sin(i * 0.0004) + 4 * r;
        else if (kind == "spikes")
            v[i] = (i % 997 == 0) ? 100 * r : 0.01 * r;
        else if (kind == "negative")
            v[i] = -3 - 2 * std::sin(i * 0.01) + 0.3 * r;
        else if (kind == "sawtooth")
            v[i] = (i % 37) - 18;
        else if (kind == "ramp")
            v[i] = i * 0.001 + 0.0001 * r;
        // Smooth stretches (stroked pixels matter) between tall spikes (filled runs matter).
        else if (kind == "smooth spikes")
            v[i] = (i % 1499 == 0) ? 10 * r : std::sin(i * 0.002) + 0.002 * r;
        else
            v[i] = r;
    }
    return v;
}

struct Drawn
{
    QImage plain;
    QImage reduced;
};

// Both drawings of values[first, first + count) with the chart's scales for that range.
Drawn drawBoth(const QVector<double>& values, int first, int count)
{
    double yMin = 0;
    double yMax = 0;
    for (int i = first; i < first + count; ++i) {
        yMax = qMax(yMax, values[i]);
        yMin = qMin(yMin, values[i]);
    }
    CurvePath::Geometry g;
    g.yScale = ChartScale::yScale(plot.height(), yMin, yMax);
    g.xScale = ChartScale::xScale(plot.width(), first, first + count - 1);
    g.zeroY = ChartScale::zeroLine(plot, yMin, yMax, g.yScale);
    g.left = plot.left();

    Drawn drawn;
    CurvePath path;
    const auto render = [&](QImage& image, bool reduced) {
        image = QImage(1000, 600, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::red, 1));
        if (reduced)
            path.draw(painter, values.constData() + first, count, g, plot.width());
        else
            path.drawPlain(painter, values.constData() + first, count, g);
    };
    render(drawn.plain, false);
    render(drawn.reduced, true);
    return drawn;
}

QPolygon randomWalk(quint32 seed, int steps, int maxRise)
{
    QRandomGenerator random(seed);
    QPolygon points;
    QPoint p(5, 60);
    points.append(p);
    for (int i = 0; i < steps; ++i) {
        p += QPoint(random.bounded(3), random.bounded(-maxRise, maxRise + 1));
        p.setY(qBound(0, p.y(), 119));
        points.append(p);
    }
    return points;
}

bool inked(const QImage& image, int x, int y)
{
    return image.rect().contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255);
}
} // namespace

// The reduced curve must paint what a polyline through every vertex paints.
class TstCurveEquivalence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void samePicture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::newRow("steps") << "steps" << 100000 << 0 << 100000;
        QTest::newRow("noise") << "noise" << 100000 << 0 << 100000;
        QTest::newRow("spikes") << "spikes" << 60000 << 0 << 60000;
        QTest::newRow("negative") << "negative" << 30000 << 0 << 30000;
        QTest::newRow("sawtooth") << "sawtooth" << 20000 << 0 << 20000;
        QTest::newRow("zoomed noise") << "noise" << 200000 << 31234 << 57000;
        QTest::newRow("zoomed steps") << "steps" << 200000 << 12000 << 9000;
        QTest::newRow("two points per column") << "noise" << 1840 << 0 << 1840;
        QTest::newRow("just over one per column") << "random" << 1000 << 0 << 1000;
        QTest::newRow("fewer points than pixels") << "random" << 300 << 0 << 300;
        QTest::newRow("few, negative") << "negative" << 50 << 0 << 50;
        QTest::newRow("one point") << "noise" << 1 << 0 << 1;
        QTest::newRow("zoomed smooth spikes") << "smooth spikes" << 400000 << 123457 << 50000;
        for (int perColumn : {2, 3, 4, 8, 10, 32, 100, 1000}) {
            const int n = perColumn * plot.width();
            QTest::addRow("smooth, %d per column", perColumn) << "negative" << n << 0 << n;
            QTest::addRow("sawtooth, %d per column", perColumn) << "sawtooth" << n << 0 << n;
            QTest::addRow("ramp, %d per column", perColumn) << "ramp" << n << 0 << n;
            QTest::addRow("smooth spikes, %d per column", perColumn)
                << "smooth spikes" << n << 0 << n;
        }
    }
    void samePicture()
    {
        QFETCH(QString, kind);
        QFETCH(int, total);
        QFETCH(int, first);
        QFETCH(int, count);
        const QVector<double> values = generate(kind, total);
        const Drawn drawn = drawBoth(values, first, count);

        int plainInk = 0;
        int differing = 0;
        int farOff = 0;
        for (int y = 0; y < drawn.plain.height(); ++y) {
            for (int x = 0; x < drawn.plain.width(); ++x) {
                plainInk += inked(drawn.plain, x, y) ? 1 : 0;
                if (drawn.plain.pixel(x, y) == drawn.reduced.pixel(x, y))
                    continue;
                ++differing;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy) {
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = inked(drawn.plain, x + dx, y + dy);
                }
                farOff += near ? 0 : 1;
            }
        }
        if (count > 1)
            QVERIFY(plainInk > 0);
        const int allowed = plot.width() * plot.height() / 10000; // 0.01 % of the plot
        QVERIFY2(differing <= allowed,
                 qPrintable(QString("%1 pixels differ, %2 allowed").arg(differing).arg(allowed)));
        QCOMPARE(farOff, 0);
    }

    // Filling the traced runs paints what stroking the same polyline paints.
    void runsMatchStroke_data()
    {
        QTest::addColumn<QPolygon>("points");
        QTest::addColumn<bool>("flatCaps");
        const QPolygon turnBottom({{5, 5}, {5, 12}, {6, 12}, {6, 4}, {7, 10}, {9, 10}});
        const QPolygon turnTop({{5, 20}, {5, 12}, {6, 12}, {6, 30}, {7, 25}, {9, 26}});
        const QPolygon steep({{5, 5}, {6, 90}, {7, 2}, {8, 88}, {9, 40}, {11, 41}});
        const QPolygon shallow({{5, 10}, {19, 11}, {19, 3}, {34, 4}, {34, 20}, {40, 19}});
        const QPolygon corner({{7, 8}, {8, 9}, {9, 9}, {9, 8}, {10, 8}, {12, 9}});
        const QPolygon spike({{5, 50}, {6, 50}, {7, 51}, {7, 2}, {7, 110}, {8, 50}, {12, 50}});
        for (bool flat : {false, true}) {
            const char* caps = flat ? "flat" : "square";
            QTest::addRow("turn at bottom, %s caps", caps) << turnBottom << flat;
            QTest::addRow("turn at top, %s caps", caps) << turnTop << flat;
            QTest::addRow("steep zigzag, %s caps", caps) << steep << flat;
            QTest::addRow("shallow and vertical, %s caps", caps) << shallow << flat;
            QTest::addRow("corner gap, %s caps", caps) << corner << flat;
            QTest::addRow("spike, %s caps", caps) << spike << flat;
            for (int rise : {1, 3, 40}) {
                for (quint32 seed : {1u, 2u, 3u})
                    QTest::addRow("walk rising %d, seed %u, %s caps", rise, seed, caps)
                        << randomWalk(seed, 300, rise) << flat;
            }
        }
    }
    void runsMatchStroke()
    {
        QFETCH(QPolygon, points);
        QFETCH(bool, flatCaps);
        QImage stroked(480, 120, QImage::Format_RGB32);
        stroked.fill(Qt::white);
        QImage filled = stroked;
        {
            QPainter painter(&stroked);
            QPen pen(Qt::red, 1);
            pen.setCapStyle(flatCaps ? Qt::FlatCap : Qt::SquareCap);
            painter.setPen(pen);
            painter.drawPolyline(points);
        }
        QVector<QRect> runs;
        StrokeRuns().trace(points.constData(), points.size(), !flatCaps, runs);
        {
            QPainter painter(&filled);
            for (const QRect& run : qAsConst(runs))
                painter.fillRect(run, Qt::red);
        }
        // The stroker sometimes leaves out the end cap's pixel of a rising last segment.
        int atEnd = 0;
        for (int y = 0; y < stroked.height(); ++y) {
            for (int x = 0; x < stroked.width(); ++x) {
                if (stroked.pixel(x, y) == filled.pixel(x, y))
                    continue;
                QVERIFY2(x == points.last().x(),
                         qPrintable(QString("pixel %1,%2 differs").arg(x).arg(y)));
                ++atEnd;
            }
        }
        QVERIFY(atEnd <= 2);
        QVERIFY(!runs.isEmpty());
    }
};

QTEST_MAIN(TstCurveEquivalence)
#include "tst_curveequivalence.moc"
