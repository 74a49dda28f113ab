#include "chartline.h"

#include "chartscale.h"
#include "dmmchart.h"

#include <memory>

ChartLine::ChartLine(DMMChart* chart, const QColor& color) : color_(color), chart_(chart) {}

ChartLine::~ChartLine() = default;

void ChartLine::append(ChartPoint* point)
{
    std::unique_ptr<ChartPoint> owned(point);
    // Consecutive readings often repeat their text and always their function: share the
    // strings instead of keeping one copy per point.
    if (!points_.empty()) {
        const ChartPoint& previous = points_.back();
        if (owned->label == previous.label)
            owned->label = previous.label;
        if (owned->tag == previous.tag)
            owned->tag = previous.tag;
    }
    values_.append(owned->value);
    points_.push_back(std::move(*owned));
}

void ChartLine::clear()
{
    std::deque<ChartPoint>().swap(points_);
    values_ = QVector<double>();
}

void ChartLine::updateExtremes()
{
    minValue_ = 0.0;
    maxValue_ = 0.0;
    const int first = chart_->firstIndex();
    const int last = qMin(chart_->lastIndex(), pointCount() - 1);
    const double* v = values_.constData();
    for (int i = qMax(first, 0); i <= last; ++i) {
        if (v[i] > maxValue_)
            maxValue_ = v[i];
        if (v[i] <= minValue_)
            minValue_ = v[i];
    }
}

void ChartLine::updateScreenPoints(double xScale, double yScale)
{
    xScale_ = xScale;
    yScale_ = yScale;
    const int count = qMax(chart_->lastIndex() - chart_->firstIndex() + 1, 0);
    screenPoints_.resize(count);
    int* out = screenPoints_.data();
    for (int k = 0; k < count; ++k)
        out[k] = ChartScale::screenOffset(k, xScale);
}
