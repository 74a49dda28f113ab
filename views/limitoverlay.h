// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <optional>

// What the chart draws over its curves when limits are set: a dashed line at each limit inside
// the plot, and the curve's pixels beyond a limit in the limit colour.
//
//   const QImage overlay = LimitOverlay::build(layer, plot, zeroY, yScale, lower, upper, red);
//   painter.drawImage(plot.topLeft(), overlay); // transparent where nothing changes
//
// Built from the finished curve layer, so it follows whatever the curve renderer painted and
// costs one pass over the plot area beyond the limits, only when the curves are redrawn.
class LimitOverlay
{
public:
    // Blue against the red curve: beyond a limit must stand out at a glance.
    static constexpr QRgb LimitColor = 0xFF1E50FF;

    // layer: the frame with the curves; curveColor: the curves' colour in it. The overlay
    // covers plot; null when no limit is set.
    static QImage build(const QImage& layer, const QRect& plot, int zeroY, double yScale,
                        std::optional<double> lower, std::optional<double> upper,
                        const QColor& curveColor);
    // The pixel row of a value, as the curve renderer maps it.
    static int rowOf(double value, int zeroY, double yScale);

private:
    static void recolor(const QImage& layer, QImage& overlay, const QRect& plot, int fromRow,
                        int toRow, QRgb curve);
    static void dashedLine(QImage& overlay, int row);
};
