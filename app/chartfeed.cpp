// SPDX-License-Identifier: MIT
#include "chartfeed.h"

#include "chartpoint.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "rangeitem.h"

ChartFeed::ChartFeed(DMMChart* chart) : chart(chart) {}

void ChartFeed::add(const DmmData& data)
{
    // A reading without a range item gets an empty unit and function; the point's label is the
    // value text followed by the unit.
    const RangeItem* item = data.item();
    const QString pointUnit = item ? item->unit : QString();
    const QString function = item ? item->function : QString();
    auto* point =
        new ChartPoint(data.value(), QStringLiteral("%1 %2").arg(data.valueText(), pointUnit),
                       data.time(), QVariant(function));
    chart->addPoint(point, 0);
    // Limit lines are redrawn only when the unit changes: a change from V to mV redraws a 1.5 V
    // limit at 1500.
    if (pointUnit != unit) {
        unit = pointUnit;
        drawLimits();
    }
}

void ChartFeed::setLimits(const LimitCheck& newLimits)
{
    limits = newLimits;
    drawLimits();
}

void ChartFeed::drawLimits()
{
    // Limits stay in the base unit and are converted on each draw.
    const LimitCheck drawn = limits.inUnit(unit);
    chart->setLimits(drawn.lower(), drawn.upper());
}
