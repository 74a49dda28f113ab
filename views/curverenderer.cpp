#include "curverenderer.h"

#include "chartscale.h"
#include "minmaxindex.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {
int columnOf(int k, const CurveRenderer::Geometry& g)
{
    return ChartScale::pixel(k * g.xScale + g.left);
}

int rowOf(double value, const CurveRenderer::Geometry& g)
{
    return ChartScale::pixel(g.zeroY - g.yScale * value);
}

// The first k in (from, count] whose column is at least x; count when there is none. The
// estimate from the scale is corrected against the exact mapping, so rounding cannot move a
// point into the wrong column.
int firstAtOrRightOf(int x, int from, int count, const CurveRenderer::Geometry& g)
{
    const double estimate = std::ceil((x - g.left) / g.xScale);
    int k = estimate < from + 1 ? from + 1 : (estimate > count ? count : int(estimate));
    while (k > from + 1 && columnOf(k - 1, g) >= x)
        --k;
    while (k < count && columnOf(k, g) < x)
        ++k;
    return k;
}
} // namespace

QPoint CurveRenderer::vertex(int k, double value, const Geometry& g)
{
    return QPoint(columnOf(k, g), rowOf(value, g));
}

void CurveRenderer::columns(const MinMaxIndex& values, int first, int count, const Geometry& g,
                            QVector<Column>& out)
{
    out.clear();
    int k = 0;
    while (k < count) {
        const int x = columnOf(k, g);
        const int end = firstAtOrRightOf(x + 1, k, count, g);
        Column c;
        c.x = x;
        c.firstY = rowOf(values.value(first + k), g);
        c.lastY = rowOf(values.value(first + end - 1), g);
        c.topY = std::min(c.firstY, c.lastY);
        c.bottomY = std::max(c.firstY, c.lastY);
        const MinMaxIndex::Range r = values.range(first + k, first + end - 1);
        if (r.valid()) {
            const int a = rowOf(r.max, g);
            const int b = rowOf(r.min, g);
            c.topY = std::min({c.topY, a, b});
            c.bottomY = std::max({c.bottomY, a, b});
        }
        out.append(c);
        k = end;
    }
}

void CurveRenderer::draw(QImage& image, const MinMaxIndex& values, int first, int count,
                         const Geometry& g, const QColor& color, int plotWidth)
{
    if (isDense(count, plotWidth, g))
        drawDense(image, values, first, count, g, color);
    else
        drawPolyline(image, values, first, count, g, color);
}

void CurveRenderer::drawPolyline(QImage& image, const MinMaxIndex& values, int first, int count,
                                 const Geometry& g, const QColor& color)
{
    vertices.resize(count);
    for (int k = 0; k < count; ++k)
        vertices[k] = vertex(k, values.value(first + k), g);
    QPainter painter(&image);
    painter.setPen(QPen(color, 1));
    painter.drawPolyline(vertices.constData(), vertices.size());
}

void CurveRenderer::drawDense(QImage& image, const MinMaxIndex& values, int first, int count,
                              const Geometry& g, const QColor& color)
{
    columns(values, first, count, g, envelope);
    spanTop.fill(INT_MAX, image.width());
    spanBottom.fill(INT_MIN, image.width());
    for (int i = 0; i < envelope.size(); ++i) {
        const Column& c = envelope.at(i);
        cover(c.x, c.topY, c.bottomY);
        if (i > 0)
            join(envelope.at(i - 1), c);
    }
    fill(image, color);
}

void CurveRenderer::cover(int x, int y0, int y1)
{
    if (x < 0 || x >= spanTop.size())
        return;
    spanTop[x] = std::min({spanTop.at(x), y0, y1});
    spanBottom[x] = std::max({spanBottom.at(x), y0, y1});
}

// The straight line between two columns' vertices. A pixel column x holds the points whose x
// lies in [x, x + 1), as the vertex mapping truncates: so each column from the line's start up
// to the one before its end takes the rows the line passes from x to x + 1, and the end column
// only its end vertex, which its own span holds already. The row at x + 1 is taken on both
// sides, which keeps a steep join unbroken.
void CurveRenderer::join(const Column& from, const Column& to)
{
    const int x0 = from.x;
    const int x1 = to.x;
    if (x1 <= x0)
        return;
    const int firstX = std::max(x0, 0);
    const int lastX = std::min(x1 - 1, spanTop.size() - 1);
    const double slope = double(to.firstY - from.lastY) / (x1 - x0);
    const auto rowAt = [&](int x) { return int(std::lround(from.lastY + slope * (x - x0))); };
    for (int x = firstX; x <= lastX; ++x) {
        cover(x, rowAt(x), rowAt(x + 1));
    }
}

void CurveRenderer::fill(QImage& image, const QColor& color) const
{
    const int width = image.width();
    const int height = image.height();
    const QImage::Format format = image.format();
    const bool direct = color.alpha() == 255 &&
                        (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                         format == QImage::Format_ARGB32_Premultiplied);
    if (!direct) {
        QPainter painter(&image);
        for (int x = 0; x < width; ++x) {
            const int top = std::max(spanTop.at(x), 0);
            const int bottom = std::min(spanBottom.at(x), height - 1);
            if (top <= bottom)
                painter.fillRect(x, top, 1, bottom - top + 1, color);
        }
        return;
    }
    const QRgb rgb = color.rgba();
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // Sixteen columns at a time, row by row: one cache line of each row per block.
    const int block = 16;
    for (int x0 = 0; x0 < width; x0 += block) {
        const int x1 = std::min(x0 + block, width);
        int top = INT_MAX;
        int bottom = INT_MIN;
        for (int x = x0; x < x1; ++x) {
            top = std::min(top, spanTop.at(x));
            bottom = std::max(bottom, spanBottom.at(x));
        }
        top = std::max(top, 0);
        bottom = std::min(bottom, height - 1);
        for (int y = top; y <= bottom; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
            for (int x = x0; x < x1; ++x) {
                if (spanTop[x] <= y && y <= spanBottom[x])
                    row[x] = rgb;
            }
        }
    }
}
