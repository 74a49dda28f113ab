// SPDX-License-Identifier: MIT
// Limit lines and the curve beyond them: the overlay alone, and as the chart paints it.
#include "chartfixture.h"
#include "dmmchartprobe.h"
#include "limitoverlay.h"
#include "testsupport.h"

#include <QtTest>

using namespace chartfixture;

namespace {

bool isLimit(QRgb c)
{
    return (c | 0xFF000000u) == LimitOverlay::LimitColor;
}

} // namespace

class TestLimitOverlay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void overlayRecoloursOnlyTheCurveBeyondTheLimits();
    void noLimitsNoOverlay();
    void chartShowsLimitsAndSavesThem();
};

void TestLimitOverlay::overlayRecoloursOnlyTheCurveBeyondTheLimits()
{
    // A white layer with a red column of curve pixels through the whole plot, and grey grid.
    QImage layer(60, 50, QImage::Format_RGB32);
    layer.fill(Qt::white);
    const QRect plot(10, 5, 40, 40);
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        layer.setPixel(20, y, qRgb(255, 0, 0));
        layer.setPixel(30, y, qRgb(128, 128, 128));
    }
    // zeroY 44 and 1 px per unit: value v sits on row 44 - v.
    const QImage overlay = LimitOverlay::build(layer, plot, 44, 1.0, 4.0, 30.0, Qt::red);
    QCOMPARE(overlay.size(), plot.size());
    const int upperRow = 44 - 30 - plot.top(); // 9
    const int lowerRow = 44 - 4 - plot.top();  // 35
    for (int row = 0; row < plot.height(); ++row) {
        const bool beyond = row < upperRow || row > lowerRow;
        QCOMPARE(isLimit(overlay.pixel(20 - plot.left(), row)),
                 beyond || row == upperRow || row == lowerRow);
        // Grid pixels never change, except where a limit line crosses them.
        if (row != upperRow && row != lowerRow)
            QCOMPARE(qAlpha(overlay.pixel(30 - plot.left(), row)), 0);
    }
    // Dashed lines across the plot at the limits.
    int dashes = 0;
    for (int x = 0; x < plot.width(); ++x)
        dashes += isLimit(overlay.pixel(x, upperRow)) ? 1 : 0;
    QVERIFY(dashes > plot.width() / 2 && dashes < plot.width());
}

void TestLimitOverlay::noLimitsNoOverlay()
{
    QImage layer(20, 20, QImage::Format_RGB32);
    layer.fill(Qt::white);
    QVERIFY(LimitOverlay::build(layer, QRect(2, 2, 10, 10), 10, 1.0, {}, {}, Qt::red).isNull());
    // A limit beyond the plot draws no line but still colours what lies past it.
    const QImage above =
        LimitOverlay::build(layer, QRect(2, 2, 10, 10), 10, 1.0, {}, 1000.0, Qt::red);
    QVERIFY(!above.isNull());
    for (int y = 0; y < above.height(); ++y)
        for (int x = 0; x < above.width(); ++x)
            QCOMPARE(qAlpha(above.pixel(x, y)), 0);
}

void TestLimitOverlay::chartShowsLimitsAndSavesThem()
{
    DMMChart chart;
    QVERIFY(show(chart, QSize(400, 300)));
    QVector<double> values;
    for (int i = 0; i < 200; ++i)
        values << 10.0 * std::sin(i / 10.0);
    addValues(chart, values);
    chart.setLimits(-5.0, 5.0);
    const QImage image = paint(chart);
    const QRect plot = DMMChartProbe(chart).plotRect();
    const int upper =
        LimitOverlay::rowOf(5.0, DMMChartProbe(chart).zeroLine(), DMMChartProbe(chart).yScale());
    const int lower =
        LimitOverlay::rowOf(-5.0, DMMChartProbe(chart).zeroLine(), DMMChartProbe(chart).yScale());
    int limitPixels = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
        for (int x = plot.left(); x <= plot.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (y < upper || y > lower)
                QVERIFY2(!isRed(c),
                         qPrintable(QString("red beyond the limits at %1,%2").arg(x).arg(y)));
            limitPixels += isLimit(c) ? 1 : 0;
        }
    }
    QVERIFY(limitPixels > 2 * plot.width() / 2); // two dashed lines and the curve beyond them

    const QString file = QDir::temp().filePath("lx5310-limit-chart.png");
    QVERIFY(chart.savePicture(file));
    QCOMPARE(QImage(file).convertToFormat(QImage::Format_RGB32),
             image.convertToFormat(QImage::Format_RGB32).copy(chart.rect()));
    QFile::remove(file);

    chart.setLimits({}, {});
    const QImage plain = paint(chart);
    int left = 0;
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x)
            left += isLimit(plain.pixel(x, y)) ? 1 : 0;
    QCOMPARE(left, 0);
}

QTEST_MAIN(TestLimitOverlay)
#include "tst_limitoverlay.moc"
