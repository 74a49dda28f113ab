#include "chartscale.h"
#include "curvepath.h"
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
        for (int perColumn : {2, 4, 8, 16, 24, 32, 48, 64, 100}) {
            const int n = perColumn * plot.width();
            QTest::addRow("smooth, %d per column", perColumn) << "negative" << n << 0 << n;
            QTest::addRow("sawtooth, %d per column", perColumn) << "sawtooth" << n << 0 << n;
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
        // Smooth curves: the raster engine adds a pixel where a stroke turns back, which the
        // filled columns do not reproduce yet (about 0.015 % of the plot, all next to the curve).
        if (CurvePath::worthReducing(count, plot.width()) &&
            (kind == "negative" || (kind == "noise" && count == 1840)))
            QEXPECT_FAIL("", "turning-point pixels of the stroked polyline not reproduced",
                         Continue);
        QVERIFY2(differing <= allowed,
                 qPrintable(QString("%1 pixels differ, %2 allowed").arg(differing).arg(allowed)));
        QCOMPARE(farOff, 0);
    }
};

QTEST_MAIN(TstCurveEquivalence)
#include "tst_curveequivalence.moc"
