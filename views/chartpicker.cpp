#include "chartpicker.h"

#include <algorithm>
#include <cstdlib>

int ChartPicker::closerOfPair(const int* offsets, int above, int x)
{
    const int below = std::max(above - 1, 0);
    if (std::abs(offsets[below] - x) > std::abs(offsets[above] - x))
        return above;
    return below;
}

int ChartPicker::nearestLinear(const int* offsets, int count, int x, int plotWidth)
{
    if (x < 0)
        return 0;
    if (x > plotWidth)
        return count - 1;
    for (int idx = 0; idx < count; ++idx) {
        if (offsets[idx] == x)
            return idx;
        if (offsets[idx] > x)
            return closerOfPair(offsets, idx, x);
    }
    return count - 1;
}

int ChartPicker::nearest(const int* offsets, int count, int x, int plotWidth)
{
    if (x < 0)
        return 0;
    if (x > plotWidth)
        return count - 1;
    // The linear scan stops at the first offset not below x: that is the lower bound.
    const int idx = int(std::lower_bound(offsets, offsets + count, x) - offsets);
    if (idx == count)
        return count - 1;
    if (offsets[idx] == x)
        return idx;
    return closerOfPair(offsets, idx, x);
}

void ChartPicker::zoomSpan(const int* offsets, int count, int startX, int endX, int& first,
                           int& last)
{
    first = -1;
    last = -1;
    for (int idx = 0; idx < count && (first == -1 || last == -1); ++idx) {
        if (first == -1 && offsets[idx] >= startX)
            first = idx;
        if (last == -1 && offsets[idx] >= endX)
            last = std::max(idx - 1, 1);
    }
    if (first < 0)
        first = 0;
    if (last == -1 || last > count - 1)
        last = count - 1;
}
