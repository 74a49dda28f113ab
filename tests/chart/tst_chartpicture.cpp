// SPDX-License-Identifier: MIT
#include "chartfixture.h"
#include "dmmchartprobe.h"
#include "testsupport.h"

#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <cmath>

using namespace chartfixture;

namespace {
enum Mouse
{
    NoMouse,
    Indicate, // a move onto the point nearest to mouseX
    Dragging, // a left press at (10, 10) and a move to (mouseX, 120), not released
    Zoom,     // a finished drag from (64, 10) to (mouseX, 100)
};

// The whole picture drawn again, call by call, from the rules for frame, curve, zoom rectangle
// and indicator, with the scales and offsets the chart computed (checked in tst_chartlayout).
class Reference
{
public:
    explicit Reference(const DMMChart& chart) : c(chart), r(DMMChartProbe(chart).plotRect()) {}

    QImage draw() const
    {
        QPixmap pixmap(c.size());
        QPainter p(&pixmap);
        p.setFont(c.font()); // the chart's labels have a font of their own
        p.fillRect(0, 0, c.width(), c.height(), Qt::white);
        p.save();
        frame(p);
        p.restore();
        if (c.hasPoints())
            curve(p);
        if (DMMChartProbe(c).isSelecting())
            selection(p);
        if (c.hasPoints() && DMMChartProbe(c).indicatorVisible())
            indicator(p);
        p.end();
        return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    }

private:
    static void dotted(QPainter& p, const QVector<QLine>& lines)
    {
        p.save();
        QPen pen = p.pen();
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawLines(lines);
        p.restore();
    }

    static void label(QPainter& p, int x, int y, const QString& text, bool centreX)
    {
        const QFontMetrics m = p.fontMetrics();
        const int w = m.horizontalAdvance(text);
        const int h = m.height();
        const QRect rect = centreX ? QRect(x - w / 2, y, w, h) : QRect(x - 7 - w, y - h / 2, w, h);
        p.drawText(rect, Qt::AlignCenter, text);
    }

    void frame(QPainter& p) const
    {
        p.drawLine(r.left() - 1, r.bottom() + 1, r.right() + 1, r.bottom() + 1);
        QVector<QLine> ticks;
        QVector<QLine> grid;
        for (int i = 0; i < DMMChartProbe(c).xDivisions(); ++i) {
            const int x = int(i * DMMChartProbe(c).xGridPx() + r.left() + 0.5);
            ticks << QLine(x, r.bottom(), x, r.bottom() + 5);
            grid << QLine(x, r.top(), x, r.bottom());
        }
        p.drawLines(ticks);
        dotted(p, grid);
        for (int i = 0; i < DMMChartProbe(c).xDivisions(); ++i) {
            const int x = int(i * DMMChartProbe(c).xGridPx() + r.left() + 0.5);
            const ChartPoint& point =
                c.line(0)->point(c.firstIndex() + i * DMMChartProbe(c).xStep());
            label(p, x, r.bottom() + 7, point.time.toString("hh:mm:ss"), true);
        }
        p.drawLine(r.left() - 1, r.top() - 1, r.left() - 1, r.bottom() + 1);
        valueAxis(p, DMMChartProbe(c).yDivisionsAbove(), -1);
        valueAxis(p, DMMChartProbe(c).yDivisionsBelow(), 1);
    }

    void valueAxis(QPainter& p, int divisions, int sign) const
    {
        const int y0 = DMMChartProbe(c).zeroLine();
        QVector<QLine> ticks;
        QVector<QLine> grid;
        QVector<int> ys;
        for (int k = 0; k <= divisions; ++k) {
            const int y = sign < 0 ? int(y0 - k * DMMChartProbe(c).yGridPx())
                                   : int(y0 + k * DMMChartProbe(c).yGridPx());
            ys << y;
            ticks << QLine(r.left(), y, r.left() - 5, y);
            grid << QLine(r.left(), y, r.left() + r.width(), y);
        }
        p.drawLines(ticks);
        dotted(p, grid);
        for (int k = 0; k < ys.size(); ++k) {
            const double v =
                sign < 0 ? k * DMMChartProbe(c).yStep() : -k * DMMChartProbe(c).yStep();
            label(p, r.left(), ys.at(k), QString::number(v, 'f', 2), false);
        }
    }

    void curve(QPainter& p) const
    {
        p.setPen(QPen(Qt::red, 1));
        QVector<QPoint> vertices;
        for (int i = c.firstIndex(); i <= c.lastIndex(); ++i) {
            const int k = i - c.firstIndex();
            const double v = c.line(0)->point(i).value;
            vertices << QPoint(int(k * DMMChartProbe(c).xScale() + r.left()),
                               int(DMMChartProbe(c).zeroLine() - DMMChartProbe(c).yScale() * v));
        }
        p.drawPolyline(vertices.constData(), vertices.size());
    }

    void selection(QPainter& p) const
    {
        QPen pen; // its own layer: the painter's default pen, not the curve's

        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        const QPoint s = DMMChartProbe(c).selStart();
        const QPoint e = DMMChartProbe(c).selEnd();
        const QPoint corners[4] = {r.topLeft() + s, QPoint(r.left() + e.x(), r.top() + s.y()),
                                   r.topLeft() + e, QPoint(r.left() + s.x(), r.top() + e.y())};
        p.drawPolygon(corners, 4, Qt::OddEvenFill);
    }

    void indicator(QPainter& p) const
    {
        p.setPen(QPen(Qt::green, 1));
        int x = r.left() + c.line(0)->screenPoints().at(DMMChartProbe(c).indicatorIndex());
        p.drawLine(x, r.top(), x, r.bottom());
        const ChartPoint& point =
            c.line(0)->point(c.firstIndex() + DMMChartProbe(c).indicatorIndex());
        const QString text = QString("%1: %2 %3\r\n")
                                 .arg(point.time.toString("hh:mm:ss"))
                                 .arg(point.tag.toString())
                                 .arg(point.label);
        const int w = p.fontMetrics().horizontalAdvance(text);
        x = x + w + 2 < r.right() ? x + 2 : x - w - 2;
        p.drawText(QRect(x, r.top(), w, p.fontMetrics().height()), Qt::AlignCenter, text);
    }

    const DMMChart& c;
    const QRect r;
};
} // namespace

Q_DECLARE_METATYPE(Mouse)

// Every pixel of the shown image against the drawing rules, for the layers the mouse adds too.
class TstChartPicture : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void pictureFollowsTheRules_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<Mouse>("mouse");
        QTest::addColumn<int>("mouseX");
        QTest::addColumn<int>("labelsAbove"); // value labels drawn above the zero line

        const QSize size(400, 300);
        QTest::newRow("empty") << size << QVector<double>() << NoMouse << 0 << 1;
        QTest::newRow("one point of 5") << size << QVector<double>{5} << NoMouse << 0 << 7;
        QTest::newRow("-2 to 3") << size << QVector<double>{-2, 3, 1, -1, 2} << NoMouse << 0 << 4;
        QTest::newRow("only negative") << size << QVector<double>{-1, -4, -2} << NoMouse << 0 << 1;
        QTest::newRow("100 points") << size << ramp(100, 0.37) << NoMouse << 0 << 8;
        QTest::newRow("wide and tall") << QSize(700, 520) << ramp(30, -25) << NoMouse << 0 << 1;
        QTest::newRow("indicator, text right") << size << ramp(10) << Indicate << 64 << 6;
        QTest::newRow("indicator, text left") << size << ramp(100) << Indicate << 310 << 6;
        QTest::newRow("indicator on the first point") << size << ramp(3) << Indicate << 0 << 7;
        QTest::newRow("zoom rectangle") << size << ramp(40) << Dragging << 150 << 9;
        QTest::newRow("zoomed") << size << ramp(100) << Zoom << 160 << 6;
    }
    void pictureFollowsTheRules()
    {
        QFETCH(QSize, size);
        QFETCH(QVector<double>, values);
        QFETCH(Mouse, mouse);
        QFETCH(int, mouseX);
        DMMChart chart;
        QVERIFY(show(chart, size));
        addValues(chart, values);
        paint(chart);
        if (mouse == Indicate) {
            move(chart, widgetPos(chart, mouseX, 50));
            QVERIFY(DMMChartProbe(chart).indicatorVisible());
        } else if (mouse == Dragging) {
            QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, widgetPos(chart, 10, 10));
            move(chart, widgetPos(chart, mouseX, 120), Qt::LeftButton);
        } else if (mouse == Zoom) {
            drag(chart, widgetPos(chart, 64, 10), widgetPos(chart, mouseX, 100));
        }
        const QImage image = paint(chart);
        if (mouse == Zoom)
            QVERIFY(DMMChartProbe(chart).isZoomed() && chart.firstIndex() > 0);
        QTEST(DMMChartProbe(chart).yDivisionsAbove() + 1, "labelsAbove");
        const QImage expected = Reference(chart).draw();
        QCOMPARE(image.size(), expected.size());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != expected.pixel(x, y))
                    QFAIL(qPrintable(QString("first difference at (%1, %2)").arg(x).arg(y)));
            }
        }
    }

    // The info text goes right only when it ends strictly before the plot's right edge.
    void infoTextSideAtTheRightEdge_data()
    {
        QTest::addColumn<int>("extra"); // plot width beyond the text's width
        QTest::addColumn<bool>("right");
        QTest::newRow("ends on the edge") << 3 << false;
        QTest::newRow("one pixel to spare") << 4 << true;
    }
    void infoTextSideAtTheRightEdge()
    {
        QFETCH(int, extra);
        const ChartPoint point(5, "5 V", timeOf(0), QString("DCV"));
        const QString text = QString("%1: %2 %3\r\n")
                                 .arg(point.time.toString("hh:mm:ss"))
                                 .arg(point.tag.toString())
                                 .arg(point.label);
        const int w = QFontMetrics(DMMChart().font()).horizontalAdvance(text);
        DMMChart chart; // one point at the plot's left edge: x + w + 2 against right
        QVERIFY(show(chart, QSize(60 + 20 + w + extra, 300)));
        chart.addPoint(new ChartPoint(point), 0);
        paint(chart);
        move(chart, widgetPos(chart, 0, 50));
        const QImage image = paint(chart);
        const int h = chart.fontMetrics().height();
        const int leftOfLine = countIn(image, QRect(0, 40, 59, h), isGreen);
        const int rightOfLine = countIn(image, QRect(61, 40, w + extra, h), isGreen);
        QFETCH(bool, right);
        QVERIFY2(right ? (rightOfLine > 0 && leftOfLine == 0)
                       : (leftOfLine > 0 && rightOfLine == 0),
                 qPrintable(QString("left %1, right %2").arg(leftOfLine).arg(rightOfLine)));
        QCOMPARE(image, Reference(chart).draw());
    }

    // A chart that grows point by point shows what the rules draw after every point, the frame
    // kept or painted again as its scales move.
    void growingChartFollowsTheRules()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        const QVector<double> values = {1, 2, 2, 5, 5, 4, -1, -1, 3, 3, 3, 12, 0, 0, 7};
        for (int i = 0; i < values.size(); ++i) {
            chart.addPoint(makePoint(values.at(i), i), 0);
            const QImage image = paint(chart);
            QVERIFY2(image == Reference(chart).draw(),
                     qPrintable(QString("after point %1").arg(i)));
        }
    }

    // Whatever was drawn before, sparse or dense, zoomed or not, the picture is that of a
    // chart that was given the same points at once: nothing of an older curve stays behind.
    void noOldCurveStaysBehind()
    {
        DMMChart live;
        QVERIFY(show(live, QSize(400, 300)));
        QVector<double> values;
        for (int step = 0; step < 40; ++step) {
            const int add = step < 20 ? 7 : 150; // sparse at first, then dense
            for (int i = 0; i < add; ++i)
                values << std::sin(values.size() * 0.05) * (1 + step % 3) + (i % 5) * 0.1;
            addValues(live, values.mid(values.size() - add));
            if (step == 30)
                drag(live, widgetPos(live, 40, 10), widgetPos(live, 200, 100));
            if (step == 33)
                drag(live, widgetPos(live, 200, 100), widgetPos(live, 40, 10));
            const QImage shown = paint(live);
            if (DMMChartProbe(live).isZoomed())
                continue;
            DMMChart fresh;
            if (!show(fresh, QSize(400, 300)))
                QFAIL("not exposed");
            addValues(fresh, values);
            QVERIFY2(shown == paint(fresh), qPrintable(QString("after step %1").arg(step)));
        }
    }

    // A dense curve that changes a little while the frame stays: the live chart updates only
    // the changed pixels, and must still show what a chart drawn from scratch shows.
    void smallChangesMatchAFreshChart()
    {
        DMMChart live;
        QVERIFY(show(live, QSize(400, 300)));
        QVector<double> values;
        for (int i = 0; i < 3000; ++i)
            values << std::sin(i * 0.01) * 3 + ((i * 7919) % 13) * 0.05;
        addValues(live, values);
        paint(live);
        for (int step = 0; step < 40; ++step) {
            values << (step % 2 ? 3.5 : -2.5) * (step % 5) / 4; // swings that move the spans
            addValues(live, values.mid(values.size() - 1));
            const QImage shown = paint(live);
            DMMChart fresh;
            if (!show(fresh, QSize(400, 300)))
                QFAIL("not exposed");
            addValues(fresh, values);
            QVERIFY2(shown == paint(fresh), qPrintable(QString("after step %1").arg(step)));
        }
        live.clearPoints(); // and a cleared chart keeps no curve at all
        QCOMPARE(countIn(paint(live), live.rect(), isRed), 0);
    }

    // A widget smaller than the chart's margins has no plot: no curve is drawn, and grown back
    // it shows what the rules draw, with nothing left from the small state.
    void smallerThanItsMarginsDrawsNoCurve()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        const QVector<double> sparse = ramp(50, -0.5);
        const QVector<double> dense = ramp(3000, 0.01);
        addValues(chart, sparse);
        paint(chart);
        chart.resize(70, 50);
        QCOMPARE(countIn(paint(chart), chart.rect(), isRed), 0);
        addValues(chart, dense); // while there is no plot
        QCOMPARE(countIn(paint(chart), chart.rect(), isRed), 0);
        chart.resize(400, 300);
        DMMChart fresh;
        QVERIFY(show(fresh, QSize(400, 300)));
        addValues(fresh, sparse + dense);
        QCOMPARE(paint(chart), paint(fresh));
    }

    // A resize redraws the frame for the new plot: axes and labels move with it.
    void resizeRedrawsTheFrame()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(20));
        const QImage before = paint(chart);
        chart.resize(520, 380);
        const QImage after = paint(chart);
        QCOMPARE(after.size(), QSize(520, 380));
        QCOMPARE(countIn(after, QRect(60, 360, 440, 1), isDark), 440); // x axis at bottom + 1
        QCOMPARE(after, Reference(chart).draw());
        QVERIFY(before.copy(0, 0, 400, 300) != after.copy(0, 0, 400, 300));
    }
};

QTEST_MAIN(TstChartPicture)
#include "tst_chartpicture.moc"
