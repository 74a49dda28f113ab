// SPDX-License-Identifier: MIT
#include "limitoverlay.h"

#include "chartscale.h"

#include <algorithm>

// Builds a transparent image the size of the plot that marks where curves cross the limits, and is
// drawn over the curves. For each limit that is set, build() finds the limit's row with rowOf()
// and makes it relative to the plot's top. It then has recolor() paint the curve pixels of the
// layer beyond that row in LimitColor, and dashedLine() draws across that row. rowOf() maps a
// value the same way the curve renderer does, so the line and the curve agree.
int LimitOverlay::rowOf(double value, int zeroY, double yScale)
{
    return ChartScale::pixel(zeroY - yScale * value);
}

QImage LimitOverlay::build(const QImage& layer, const QRect& plot, int zeroY, double yScale,
                           std::optional<double> lower, std::optional<double> upper,
                           const QColor& curveColor)
{
    if ((!lower && !upper) || plot.isEmpty() || layer.isNull())
        return QImage();
    QImage overlay(plot.size(), QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    const QRgb curve = curveColor.rgb();
    // Rows are counted from the plot's top; above the upper limit is a smaller row.
    if (upper) {
        const int row = rowOf(*upper, zeroY, yScale) - plot.top();
        // Rows before the upper limit's row: the limit row itself is left as it is. A row of -3
        // (limit above the plot) recolours nothing and draws no line.
        recolor(layer, overlay, plot, 0, std::min(row, plot.height()), curve);
        dashedLine(overlay, row);
    }
    if (lower) {
        const int row = rowOf(*lower, zeroY, yScale) - plot.top();
        // From the row under the lower limit to the plot's bottom; max() stops a row above the
        // plot from giving a negative start.
        recolor(layer, overlay, plot, std::max(row + 1, 0), plot.height(), curve);
        dashedLine(overlay, row);
    }
    return overlay;
}

// Curve pixels in rows [fromRow, toRow) of the plot take the limit colour.
void LimitOverlay::recolor(const QImage& layer, QImage& overlay, const QRect& plot, int fromRow,
                           int toRow, QRgb curve)
{
    const QRect area = plot.intersected(layer.rect());
    for (int row = std::max(fromRow, 0); row < toRow; ++row) {
        const int y = plot.top() + row;
        if (y < area.top() || y > area.bottom())
            continue;
        const auto* src = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(overlay.scanLine(row));
        // Alpha is forced on both sides, so only a pixel whose RGB matches the curve colour is
        // taken.
        for (int x = area.left(); x <= area.right(); ++x)
            if ((src[x] | 0xFF000000u) == (curve | 0xFF000000u))
                dst[x - plot.left()] = LimitColor;
    }
}

void LimitOverlay::dashedLine(QImage& overlay, int row)
{
    if (row < 0 || row >= overlay.height())
        return;
    auto* line = reinterpret_cast<QRgb*>(overlay.scanLine(row));
    // Dashes of 5 pixels with gaps of 3, repeating every 8 columns from the plot's left edge.
    for (int x = 0; x < overlay.width(); ++x)
        if (x % 8 < 5)
            line[x] = LimitColor;
}
