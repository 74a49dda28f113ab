// SPDX-License-Identifier: MIT
#pragma once

#include "limitcheck.h"

#include <QString>

class DMMChart;
class DmmData;

// What the trend chart is given of the recording: a point per recorded reading, and the limit
// lines. The chart plots values as the meter shows them, so the lines are drawn in the unit of
// the latest reading (1.5 V is drawn at 1500 while the meter reads mV).
//
//   ChartFeed feed(chart);
//   feed.setLimits(recorder->limits());
//   feed.add(*data);                      // for every recorded reading
class ChartFeed
{
public:
    explicit ChartFeed(DMMChart* chart); // not owned
    void add(const DmmData& data);
    void setLimits(const LimitCheck& limits);

private:
    void drawLimits();

    DMMChart* chart;
    LimitCheck limits; // in the function's base unit
    QString unit;      // of the latest point
};
