// SPDX-License-Identifier: MIT
#pragma once

#include "screenoffsets.h"

// Finds visible points from plot x offsets: the nearest point for the indicator and the span of
// a zoom drag. Offsets are those of a layout, one per visible point, counted from the first.
//
// The searches are binary over the x mapping, so they cost O(log N) and need no stored
// offsets; with a negative scale (a plot smaller than its margins) they scan instead.
class ChartPicker
{
public:
    // Below 0 the first point, beyond the plot width the last, otherwise the point at x or the
    // nearer neighbour around it, a tie going to the earlier point. -1 when there are no
    // offsets and x lies beyond the plot.
    static int nearest(const ScreenOffsets& offsets, int x, int plotWidth);

    // Points [first, last] inside a right-and-down drag from startX to endX: first is the
    // first point at or right of startX, last the one before the first point at or right of
    // endX but at least 1. last - first < 1 means the drag covers fewer than two points.
    static void zoomSpan(const ScreenOffsets& offsets, int startX, int endX, int& first, int& last);

    // Index of the first offset not below x, or the count when there is none.
    static int lowerBound(const ScreenOffsets& offsets, int x);

private:
    static int closerOfPair(const ScreenOffsets& offsets, int above, int x);
};
