// SPDX-License-Identifier: MIT
#include "chartframe.h"
#include "testsupport.h"

#include <QFont>
#include <QTest>

namespace {
ChartFrame::Layout layoutOf(const QSize& size, int ticksAbove, int ticksBelow, int timeTicks)
{
    ChartFrame::Layout layout;
    layout.size = size;
    layout.plot = QRect(60, 40, size.width() - 80, size.height() - 60);
    layout.font.setPixelSize(10);
    layout.background = Qt::white;
    const int zeroY =
        layout.plot.top() + layout.plot.height() * ticksAbove / qMax(1, ticksAbove + ticksBelow);
    const int step = layout.plot.height() / qMax(1, ticksAbove + ticksBelow);
    for (int k = 0; k <= ticksAbove; ++k) {
        layout.valuesAbove.at << zeroY - k * step;
        layout.valuesAbove.labels << QString::number(k * 2.5, 'f', 2);
    }
    for (int k = 0; k <= ticksBelow; ++k) {
        layout.valuesBelow.at << zeroY + k * step;
        layout.valuesBelow.labels << QString::number(-k * 2.5, 'f', 2);
    }
    for (int i = 0; i < timeTicks; ++i) {
        layout.time.at << layout.plot.left() + i * 85;
        layout.time.labels << QString("10:00:%1").arg(i * 10, 2, 10, QChar('0'));
    }
    return layout;
}

QImage painted(const ChartFrame::Layout& layout, ChartFrame& frame, ChartFrame::Coverage coverage,
               QRgb start)
{
    QImage image(layout.size, QImage::Format_RGB32);
    image.fill(start);
    frame.paint(image, layout, coverage);
    return image;
}
} // namespace

// What the curve renderer relies on to take a curve off without a copy of the frame: inside
// the curve area the frame is its background but for the listed ink, and a paint that leaves
// the area to the renderer paints everything else the same.
class TstChartFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void backdropDescribesTheCurveArea_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("above");
        QTest::addColumn<int>("below");
        QTest::addColumn<int>("timeTicks");
        QTest::newRow("empty chart") << QSize(400, 300) << 0 << 0 << 0;
        QTest::newRow("positive") << QSize(400, 300) << 6 << 0 << 4;
        QTest::newRow("both sides") << QSize(1000, 600) << 5 << 4 << 11;
        QTest::newRow("negative, tall") << QSize(500, 700) << 0 << 9 << 5;
        QTest::newRow("smaller than its margins") << QSize(70, 50) << 1 << 1 << 1;
    }
    void backdropDescribesTheCurveArea()
    {
        QFETCH(QSize, size);
        QFETCH(int, above);
        QFETCH(int, below);
        QFETCH(int, timeTicks);
        const ChartFrame::Layout layout = layoutOf(size, above, below, timeTicks);
        ChartFrame frame;
        QVERIFY(frame.differs(layout));
        const QImage whole = painted(layout, frame, ChartFrame::Everywhere, qRgb(9, 9, 9));
        QVERIFY(!frame.differs(layout));

        const ChartFrame::Backdrop& backdrop = frame.backdrop();
        QCOMPARE(backdrop.area, ChartFrame::curveArea(layout.plot) & whole.rect());
        QCOMPARE(backdrop.background, qRgb(255, 255, 255));
        // The area as the backdrop tells it: background, then the ink in order.
        QImage told(whole.size(), QImage::Format_RGB32);
        told.fill(backdrop.background);
        for (const ChartFrame::Backdrop::Ink& p : backdrop.ink) {
            QVERIFY(backdrop.area.contains(p.x, p.y));
            told.setPixel(p.x, p.y, p.rgb);
        }
        if (!backdrop.area.isEmpty())
            QVERIFY(!backdrop.ink.empty()); // the axes at least
        for (int y = backdrop.area.top(); y <= backdrop.area.bottom(); ++y) {
            for (int x = backdrop.area.left(); x <= backdrop.area.right(); ++x) {
                const QRgb expected = told.pixel(x, y);
                if (whole.pixel(x, y) != expected)
                    QFAIL(qPrintable(QString("pixel (%1, %2)").arg(x).arg(y)));
            }
        }

        // Painted again around the area only: the area keeps what was there, the rest is
        // the same frame, and the backdrop too.
        ChartFrame again;
        const QRgb sentinel = qRgb(1, 2, 3);
        const QImage around = painted(layout, again, ChartFrame::AroundCurveArea, sentinel);
        QCOMPARE(again.backdrop().ink.size(), backdrop.ink.size());
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb expected = backdrop.area.contains(x, y) ? sentinel : whole.pixel(x, y);
                if (around.pixel(x, y) != expected)
                    QFAIL(qPrintable(QString("around, pixel (%1, %2)").arg(x).arg(y)));
            }
        }
    }

    // A new size, font or text is a new frame; the same layout is not.
    void differsOnlyWhenTheFrameWould()
    {
        const ChartFrame::Layout layout = layoutOf(QSize(400, 300), 3, 2, 3);
        ChartFrame frame;
        painted(layout, frame, ChartFrame::Everywhere, 0);
        QVERIFY(!frame.differs(layoutOf(QSize(400, 300), 3, 2, 3)));
        ChartFrame::Layout other = layout;
        other.time.labels[1] = "10:00:11";
        QVERIFY(frame.differs(other));
        other = layout;
        other.font.setPixelSize(9);
        QVERIFY(frame.differs(other));
        QVERIFY(frame.differs(layoutOf(QSize(401, 300), 3, 2, 3)));
    }
};

QTEST_MAIN(TstChartFrame)
#include "tst_chartframe.moc"
