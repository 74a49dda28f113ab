#pragma once

#include "chartpoint.h"

#include <QColor>
#include <QObject>
#include <QVector>
#include <deque>

class DMMChart;

// One series of the trend chart: its points, oldest first, and what the last layout made of
// the visible part of them.
//
// Points are kept by value in a chunked container rather than as one heap record each: a
// logging run can hold millions of them, and a separate value array keeps the per-layout
// scans over the visible range contiguous.
class ChartLine : public QObject
{
    Q_OBJECT
public:
    ChartLine(DMMChart* chart, const QColor& color);
    ~ChartLine() override;

    // Takes ownership of point; the caller must not use it afterwards.
    void append(ChartPoint* point);
    void clear();

    int pointCount() const { return int(values_.size()); }
    // i must lie within [0, pointCount()).
    const ChartPoint& point(int i) const { return points_[size_t(i)]; }
    const QVector<double>& values() const { return values_; }

    // Extremes of the chart's visible range, both starting from 0. The range must lie within
    // the stored points.
    void updateExtremes();
    // Takes the chart's scales and rebuilds the x offsets of the visible points.
    void updateScreenPoints(double xScale, double yScale);

    const QVector<int>& screenPoints() const { return screenPoints_; }
    QColor color() const { return color_; }
    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    double xScale() const { return xScale_; }
    double yScale() const { return yScale_; }
    DMMChart* chart() const { return chart_; }

private:
    std::deque<ChartPoint> points_;
    QVector<double> values_; // points_[i].value, contiguous for the layout and the curve
    QVector<int> screenPoints_;
    QColor color_;
    double minValue_ = 0.0;
    double maxValue_ = 0.0;
    double xScale_ = 0.0;
    double yScale_ = 0.0;
    DMMChart* chart_; // not owned
};
