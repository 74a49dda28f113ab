// SPDX-License-Identifier: MIT
#pragma once

#include "chartpoint.h"
#include "minmaxindex.h"
#include "pointstore.h"
#include "screenoffsets.h"

#include <QColor>
#include <QObject>

class DMMChart;

// One series of the trend chart: its points, oldest first, and what the last layout made of
// the visible part of them.
//
// Points are not kept as one heap record each: the values sit in a MinMaxIndex, which gives
// the extremes of any range in O(log N) for the layout and for each pixel column of the curve,
// and the rest in a compact PointStore. point(i) puts a ChartPoint together again.
class ChartLine : public QObject
{
    Q_OBJECT
public:
    ChartLine(DMMChart* chart, const QColor& color);
    ~ChartLine() override;

    // Takes ownership of point; the caller must not use it afterwards.
    void append(ChartPoint* point);
    void clear();

    int pointCount() const { return values_.size(); }
    // i must lie within [0, pointCount()).
    ChartPoint point(int i) const;
    double value(int i) const { return values_.value(i); }
    QDateTime time(int i) const { return store_.time(i); }
    QString label(int i) const { return store_.label(i); }
    QVariant tag(int i) const { return store_.tag(i); }
    const MinMaxIndex& values() const { return values_; }
    // Heap held by the stored points.
    size_t bytes() const { return values_.bytes() + store_.bytes(); }

    // Extremes of the chart's visible range, both starting from 0. The range must lie within
    // the stored points.
    void updateExtremes();
    // Takes the chart's scales and the number of visible points.
    void updateScreenPoints(double xScale, double yScale);

    ScreenOffsets screenPoints() const { return ScreenOffsets(visibleCount_, xScale_); }
    QColor color() const { return color_; }
    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    double xScale() const { return xScale_; }
    double yScale() const { return yScale_; }

private:
    MinMaxIndex values_;
    PointStore store_;
    int visibleCount_ = 0;
    QColor color_;
    double minValue_ = 0.0;
    double maxValue_ = 0.0;
    double xScale_ = 0.0;
    double yScale_ = 0.0;
    DMMChart* chart_; // not owned
};
