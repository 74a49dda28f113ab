// SPDX-License-Identifier: MIT
#pragma once

#include "chartline.h"
#include "chartpoint.h"
#include "dmmchart.h"
#include "dmmchartprobe.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QVector>

// Small helpers shared by the widget suites: a chart of a given size, points with distinct
// times, mouse events in plot coordinates and pixel probes.
namespace chartfixture {

inline QDateTime timeOf(int i)
{
    return QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0)).addSecs(i);
}

inline ChartPoint* makePoint(double value, int i)
{
    return new ChartPoint(value, QString("%1 V").arg(value), timeOf(i), QVariant(QString("DCV")));
}

inline void addValues(DMMChart& chart, const QVector<double>& values)
{
    const int start = chart.line(0)->pointCount();
    for (int i = 0; i < values.size(); ++i)
        chart.addPoint(makePoint(values.at(i), start + i), 0);
}

inline QVector<double> ramp(int count, double step = 1.0)
{
    QVector<double> values(count);
    for (int i = 0; i < count; ++i)
        values[i] = (i + 1) * step;
    return values;
}

// Shows the chart at size and waits until it can receive input.
inline bool show(DMMChart& chart, const QSize& size)
{
    chart.resize(size);
    chart.show();
    return QTest::qWaitForWindowExposed(&chart);
}

// Paints now (running any pending layout) and returns what the widget shows.
inline QImage paint(DMMChart& chart)
{
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QPoint widgetPos(const DMMChart& chart, int plotX, int plotY)
{
    return DMMChartProbe(chart).plotRect().topLeft() + QPoint(plotX, plotY);
}

// Sent directly: a move with mouse tracking and no button must still arrive.
inline void move(DMMChart& chart, const QPoint& pos, Qt::MouseButtons buttons = Qt::NoButton)
{
    QMouseEvent event(QEvent::MouseMove, pos, chart.mapToGlobal(pos), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&chart, &event);
}

inline void drag(DMMChart& chart, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, from);
    move(chart, to, Qt::LeftButton);
    QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, to);
}

inline bool isDark(QRgb c)
{
    return qRed(c) < 128 && qGreen(c) < 128 && qBlue(c) < 128;
}
inline bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}
inline bool isGreen(QRgb c)
{
    return qGreen(c) > 200 && qRed(c) < 80 && qBlue(c) < 80;
}

template <typename Pred> int countIn(const QImage& image, const QRect& area, Pred pred)
{
    const QRect r = area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(image.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

} // namespace chartfixture
