#pragma once

// Finds visible points from plot x offsets: the nearest point for the indicator and the span of
// a zoom drag. Offsets are those of a layout, one per visible point, counted from the first.
class ChartPicker
{
public:
    // The rule as stated: below 0 the first point, beyond the plot width the last, otherwise
    // the point at x or the nearer neighbour around it, a tie going to the earlier point.
    // -1 when there are no offsets and x lies beyond the plot.
    static int nearestLinear(const int* offsets, int count, int x, int plotWidth);
    // Same result by binary search; needs non-decreasing offsets, which every layout with a
    // non-negative scale produces.
    static int nearest(const int* offsets, int count, int x, int plotWidth);

    // Points [first, last] inside a right-and-down drag from startX to endX; last - first < 1
    // means the drag covers fewer than two points. Needs count > 0 for a usable span.
    static void zoomSpan(const int* offsets, int count, int startX, int endX, int& first,
                         int& last);

private:
    static int closerOfPair(const int* offsets, int above, int x);
};
