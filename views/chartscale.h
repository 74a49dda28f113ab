// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <cmath>

// The trend chart's arithmetic on plain numbers: visible range, scales, grid steps, the zero
// line and pixel conversions. Kept apart from the widget so each rule can be checked alone.
class ChartScale
{
public:
    // First candidate c with c * scale >= minimum; failing that, the first multiple of 50 that
    // reaches it. Finite for every scale: a scale that is not positive can never reach the
    // minimum (a plot smaller than its margins), so it settles on 50 at once.
    static double stepSearch(const double* candidates, int count, double scale, double minimum);
    static int xStep(double xScale);    // points per x grid division, minimum 80 pixels
    static double yStep(double yScale); // value units per y grid division, minimum 30 pixels

    // Brings a visible range back within count stored points. Without a zoom the range is all
    // points (-1 as last for none). A zoom naming points that are not stored (they were
    // cleared) is dropped, so the chart returns to the full view instead of reading past the
    // end or showing an empty range.
    static void visibleRange(int count, bool& zoomed, int& first, int& last);
    // Pixels per point: every visible point owns a slot this wide; 0 for an empty range.
    static double xScale(int plotWidth, int first, int last);
    // Pixels per value unit; an empty value span (all zero) is widened to -1..1 first.
    static double yScale(int plotHeight, double& yMin, double& yMax);

    // Pixel offset of visible point k from the plot's left edge.
    // k and the scale are never negative, and the chart's pixel tests pin this exact rounding.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    static int screenOffset(int k, double xScale) { return int(k * xScale + 0.5); }
    // y pixel of the value 0.
    static int zeroLine(const QRect& plot, double yMin, double yMax, double yScale);
    // int(extent / gridPx), or 0 when the grid has no positive size.
    static int divisions(double extent, double gridPx);
    // Truncates a device coordinate. Non-finite or absurd values (an infinite reading, a
    // collapsed scale) are pinned to a far but harmless coordinate instead of undefined casts.
    // Inline: the curve renderer converts several coordinates for every pixel column.
    static int pixel(double coordinate)
    {
        if (std::isnan(coordinate))
            return 0;
        if (coordinate > pixelLimit)
            return int(pixelLimit);
        if (coordinate < -pixelLimit)
            return -int(pixelLimit);
        return int(coordinate);
    }
    // Where pixel() pins what lies beyond.
    static constexpr double pixelLimit = 1 << 24;
};
