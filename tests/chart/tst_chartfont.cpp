// SPDX-License-Identifier: MIT
#include "chartfixture.h"
#include "dmmchartprobe.h"
#include "testsupport.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTest>

using namespace chartfixture;

namespace {
// One label as the test expects the chart to draw it: its rectangle in widget coordinates and its
// text.
struct Label
{
    QRect rect; // where the chart draws it
    QString text;
};

// Every label the chart draws, by the layout's rules and the chart's own font.
QVector<Label> labelsOf(const DMMChart& c)
{
    // Measured with the chart's own font, not the application's, since the chart draws its labels
    // in that font.
    const QFontMetrics m(c.font());
    const QRect r = DMMChartProbe(c).plotRect();
    QVector<Label> labels;
    // Time labels are centred under each x gridline, 7 px below the plot; the gridline x is
    // rounded half up, and the text is the time of the point xStep points further along per
    // division, counted from firstIndex.
    for (int i = 0; i < DMMChartProbe(c).xDivisions(); ++i) {
        const int x = int(i * DMMChartProbe(c).xGridPx() + r.left() + 0.5);
        const QString text =
            c.line(0)->time(c.firstIndex() + i * DMMChartProbe(c).xStep()).toString("hh:mm:ss");
        const int w = m.horizontalAdvance(text);
        labels.append({QRect(x - w / 2, r.bottom() + 7, w, m.height()), text});
    }
    // Value labels, first above the zero line and then below it; k = 0 labels the zero line in
    // both passes, so it is listed twice.
    for (int sign : {1, -1}) {
        const int divisions =
            sign > 0 ? DMMChartProbe(c).yDivisionsAbove() : DMMChartProbe(c).yDivisionsBelow();
        for (int k = 0; k <= divisions; ++k) {
            const int y = int(DMMChartProbe(c).zeroLine() - sign * k * DMMChartProbe(c).yGridPx());
            // With a yStep of 0.5, k = 3 below zero gives "-1.50".
            const QString text = QString::number(sign * k * DMMChartProbe(c).yStep(), 'f', 2);
            const int w = m.horizontalAdvance(text);
            // Each label is right-aligned to end 7 px left of the plot and centred vertically on
            // its gridline.
            labels.append({QRect(r.left() - 7 - w, y - m.height() / 2, w, m.height()), text});
        }
    }
    return labels;
}
} // namespace

// The chart's labels fit its margins whatever the desktop's font.
class TstChartFont : public QObject
{
    Q_OBJECT
private slots:
    // Any Qt warning fails the test.
    void initTestCase()
    {
        testsupport::failOnQtWarnings();
        // A large desktop font, as a user with poor eyesight or a high-density screen has.
        QApplication::setFont(QFont("DejaVu Sans", 20));
    }

    // The rows cover 7 magnitudes, 2 widths and 3 ranges, which makes 42 rows: from 0 up to m,
    // from -m up to 0, and from -m to m.
    void labelsAreNotClipped_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        for (double m : {0.01, 0.1, 1.0, 12.5, 120.0, 999.0, 1e4}) {
            for (QSize size : {QSize(400, 300), QSize(1000, 600)}) {
                const int w = size.width();
                QTest::addRow("0 to %g, %d wide", m, w) << size << 0.0 << m;
                QTest::addRow("-%g to 0, %d wide", m, w) << size << -m << 0.0;
                QTest::addRow("-%g to %g, %d wide", m, m, w) << size << -m << m;
            }
        }
    }
    void labelsAreNotClipped()
    {
        QFETCH(QSize, size);
        QFETCH(double, low);
        QFETCH(double, high);
        DMMChart chart;
        // The frame gives a non-zero frameWidth, so the labels must also stay clear of the frame's
        // border.
        chart.setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
        QVERIFY(show(chart, size));
        // The chart sets its own pixel size whatever the 20-point desktop font is.
        QVERIFY(chart.font().pixelSize() <= 11);
        QVector<double> values;
        // i / 39 runs from 0 to 1, so the 40 values start at low and end exactly at high.
        for (int i = 0; i < 40; ++i)
            values << low + (high - low) * i / 39;
        addValues(chart, values);
        const QImage image = paint(chart);
        const QRect inside = chart.rect().adjusted(chart.frameWidth(), chart.frameWidth(),
                                                   -chart.frameWidth(), -chart.frameWidth());
        const QFontMetrics m(chart.font());
        const QVector<Label> labels = labelsOf(chart);
        QVERIFY(labels.size() > 3);
        for (const Label& label : labels) {
            QVERIFY2(inside.contains(label.rect),
                     qPrintable(QString("\"%1\" at %2,%3 %4x%5 leaves the widget")
                                    .arg(label.text)
                                    .arg(label.rect.x())
                                    .arg(label.rect.y())
                                    .arg(label.rect.width())
                                    .arg(label.rect.height())));
            // The ink itself, as the text's baseline sits in its rectangle.
            const QRect ink =
                m.boundingRect(label.text).translated(label.rect.x(), label.rect.y() + m.ascent());
            QVERIFY2(inside.contains(ink), qPrintable(label.text));
        }
        // The chart draws them in that font: the first time label, pixel for pixel.
        const Label& first = labels.first();
        // A reference drawn centred on white in the chart's font; a pixel-exact match shows that
        // the chart uses that font and the same placement.
        QImage expected(first.rect.size(), QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter p(&expected);
            p.setFont(chart.font());
            p.drawText(QRect(QPoint(0, 0), first.rect.size()), Qt::AlignCenter, first.text);
        }
        QCOMPARE(image.copy(first.rect), expected);
    }

    // The desktop's font family stays; only its size is the chart's.
    void keepsTheDesktopFamily()
    {
        DMMChart chart;
        QCOMPARE(chart.font().family(), QApplication::font().family());
        QVERIFY(chart.font().pixelSize() >= 8);
    }
};

QTEST_MAIN(TstChartFont)
#include "tst_chartfont.moc"
