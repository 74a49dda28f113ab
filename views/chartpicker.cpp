// SPDX-License-Identifier: MIT
#include "chartpicker.h"

#include <algorithm>
#include <cstdlib>

int ChartPicker::lowerBound(const ScreenOffsets& offsets, int x)
{
    const int count = offsets.size();
    // With a negative scale the offsets fall as k grows, so bisection's ordering fails and a
    // linear scan finds the first offset reaching x.
    if (offsets.xScale() < 0) {
        for (int k = 0; k < count; ++k) {
            if (offsets.at(k) >= x)
                return k;
        }
        return count;
    }
    int lo = 0;
    int hi = count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (offsets.at(mid) < x)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int ChartPicker::closerOfPair(const ScreenOffsets& offsets, int above, int x)
{
    const int below = std::max(above - 1, 0);
    // The strict > sends a tie to below: offsets 10 and 20 with x 15 give below. An above of 0
    // compares point 0 with itself.
    if (std::abs(offsets.at(below) - x) > std::abs(offsets.at(above) - x))
        return above;
    return below;
}

int ChartPicker::nearest(const ScreenOffsets& offsets, int x, int plotWidth)
{
    const int count = offsets.size();
    if (x < 0)
        return 0;
    if (x > plotWidth)
        return count - 1;
    const int idx = lowerBound(offsets, x);
    // An x beyond every offset but within the plot picks the last point.
    if (idx == count)
        return count - 1;
    if (offsets.at(idx) == x)
        return idx;
    return closerOfPair(offsets, idx, x);
}

void ChartPicker::zoomSpan(const ScreenOffsets& offsets, int startX, int endX, int& first,
                           int& last)
{
    const int count = offsets.size();
    first = lowerBound(offsets, startX);
    if (first == count)
        first = 0;
    const int end = lowerBound(offsets, endX);
    // An end of 0 or 1 still gives last 1, capped at count - 1. An end equal to count means endX
    // lies beyond every offset.
    last = end == count ? count - 1 : std::min(std::max(end - 1, 1), count - 1);
}
