// SPDX-License-Identifier: MIT
#include "chartscale.h"

#include <cmath>

namespace {
const double xCandidates[] = {1, 2, 3, 5, 10, 20, 30, 40};
const double yCandidates[] = {0.00001, 0.0001, 0.001, 0.01, 0.1, 0.2, 0.3, 0.5, 0.8,
                              1,       2,      3,     5,    10,  20,  30,  40};
const double fallbackStep = 50;
const double xMinimumPx = 80;
const double yMinimumPx = 30;
// Largest x step the int field can carry; only reached with far more points than pixels.
const double xStepLimit = 1000000000;
} // namespace

double ChartScale::stepSearch(const double* candidates, int count, double scale, double minimum)
{
    for (int i = 0; i < count; ++i) {
        if (candidates[i] * scale >= minimum)
            return candidates[i];
    }
    double n = fallbackStep;
    if (!(scale > 0) || !std::isfinite(scale))
        return n;
    // Start just below the answer instead of walking up from 50: with millions of points per
    // pixel the walk would take millions of turns. The walk below still decides the result.
    const double below = std::floor(minimum / scale / fallbackStep) - 1;
    if (below > 1)
        n = fallbackStep * below;
    while (minimum > n * scale)
        n += fallbackStep;
    return n;
}

int ChartScale::xStep(double xScale)
{
    const int count = int(sizeof(xCandidates) / sizeof(xCandidates[0]));
    const double step = stepSearch(xCandidates, count, xScale, xMinimumPx);
    return int(step < xStepLimit ? step : xStepLimit);
}

double ChartScale::yStep(double yScale)
{
    const int count = int(sizeof(yCandidates) / sizeof(yCandidates[0]));
    return stepSearch(yCandidates, count, yScale, yMinimumPx);
}

void ChartScale::visibleRange(int count, bool& zoomed, int& first, int& last)
{
    if (zoomed && (first < 0 || last >= count || first > last))
        zoomed = false;
    if (!zoomed) {
        first = 0;
        last = count - 1;
    }
}

double ChartScale::xScale(int plotWidth, int first, int last)
{
    if (last < first)
        return 0.0;
    return double(plotWidth) / (double(last) - double(first) + 1);
}

double ChartScale::yScale(int plotHeight, double& yMin, double& yMax)
{
    if (yMin == yMax) {
        yMin = -1;
        yMax = 1;
    }
    return plotHeight / (yMax - yMin);
}

int ChartScale::zeroLine(const QRect& plot, double yMin, double yMax, double yScale)
{
    if (yMin >= 0 && yMax >= 0)
        return plot.bottom();
    if (yMin <= 0 && 0 <= yMax)
        return plot.top() + pixel(yScale * yMax);
    return plot.top();
}

int ChartScale::divisions(double extent, double gridPx)
{
    if (!(gridPx > 0))
        return 0;
    const double n = extent / gridPx;
    if (!(n >= 0) || !(n < ChartScale::pixelLimit))
        return 0;
    return int(n);
}
