// SPDX-License-Identifier: MIT
#include "chartline.h"

#include "dmmchart.h"

#include <memory>

ChartLine::ChartLine(DMMChart* chart, const QColor& color) : color_(color), chart_(chart) {}

ChartLine::~ChartLine() = default;

void ChartLine::append(ChartPoint* point)
{
    // Deletes the point when append returns, even if a store append throws; only its fields live
    // on.
    std::unique_ptr<ChartPoint> owned(point);
    values_.append(owned->value);
    store_.append(owned->time, owned->label, owned->tag);
}

void ChartLine::clear()
{
    values_.clear();
    store_.clear();
}

ChartPoint ChartLine::point(int i) const
{
    return ChartPoint(values_.value(i), store_.label(i), store_.time(i), store_.tag(i));
}

void ChartLine::updateExtremes()
{
    minValue_ = 0.0;
    maxValue_ = 0.0;
    // The chart's range is clamped to the stored points; an empty series or range leaves both
    // extremes at 0.
    const int first = qMax(chart_->firstIndex(), 0);
    const int last = qMin(chart_->lastIndex(), pointCount() - 1);
    if (first > last)
        return;
    // A range covering every point uses all() rather than a range query.
    const bool all = first == 0 && last == pointCount() - 1;
    const MinMaxIndex::Range r = all ? values_.all() : values_.range(first, last);
    if (!r.valid())
        return;
    // As a scan from 0 would find them: a larger maximum, a smaller or equal minimum.
    if (r.max > maxValue_)
        maxValue_ = r.max;
    // Values 3..7 give 0 and 7; values -2..-1 give -2 and 0.
    if (r.min <= minValue_)
        minValue_ = r.min;
}

void ChartLine::updateScreenPoints(double xScale, double yScale)
{
    xScale_ = xScale;
    yScale_ = yScale;
    // A last below first, as in an empty chart, gives 0 visible points.
    visibleCount_ = qMax(chart_->lastIndex() - chart_->firstIndex() + 1, 0);
}
