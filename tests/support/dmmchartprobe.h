// SPDX-License-Identifier: MIT
#pragma once

#include "dmmchart.h"

// The chart's layout and interaction state, which only tests look at: a friend of DMMChart,
// so that none of it is public API.
//
//   QCOMPARE(DMMChartProbe(chart).plotRect(), QRect(60, 40, 920, 540));
class DMMChartProbe
{
public:
    // Keeps only a reference to the chart and has no state of its own, so the probe must not
    // outlive the chart it was built from.
    explicit DMMChartProbe(const DMMChart& chart) : chart(chart) {}

    // Each accessor forwards to the DMMChart member of the same name, which the probe can reach
    // only because it is a friend of the chart.
    QRect plotRect() const { return chart.plotRect(); }
    double yMin() const { return chart.yMin(); }
    double yMax() const { return chart.yMax(); }
    double xScale() const { return chart.xScale(); }
    double yScale() const { return chart.yScale(); }
    double xGridPx() const { return chart.xGridPx(); }
    double yGridPx() const { return chart.yGridPx(); }
    int xDivisions() const { return chart.xDivisions(); }
    int yDivisionsAbove() const { return chart.yDivisionsAbove(); }
    int yDivisionsBelow() const { return chart.yDivisionsBelow(); }
    int xStep() const { return chart.xStep(); }
    double yStep() const { return chart.yStep(); }
    int zeroLine() const { return chart.zeroLine(); }
    bool indicatorVisible() const { return chart.indicatorVisible(); }
    int indicatorIndex() const { return chart.indicatorIndex(); }
    bool indicatorTimerActive() const { return chart.indicatorTimerActive(); }
    int indicatorTimerInterval() const { return chart.indicatorTimerInterval(); }
    bool isSelecting() const { return chart.isSelecting(); }
    bool isZoomed() const { return chart.isZoomed(); }
    QPoint selStart() const { return chart.selStart(); }
    QPoint selEnd() const { return chart.selEnd(); }
    QColor backgroundColor() const { return chart.backgroundColor(); }
    QColor indicatorColor() const { return chart.indicatorColor(); }

private:
    // A reference member, so a probe cannot be pointed at another chart after construction and
    // cannot be assigned.
    const DMMChart& chart;
};
