#include "curverenderer.h"

#include "chartscale.h"
#include "minmaxindex.h"

#include <QPainter>
#include <QVarLengthArray>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
// Columns filled and restored together: 64 bytes, a cache line, of each row.
const int block = 16;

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
    if (count > 0) {
        // A one-pixel stroke stays within a pixel of its vertices' bounds.
        const QRect bounds = QPolygon(vertices).boundingRect().adjusted(-1, -1, 1, 1);
        if (damageTop.size() != image.width())
            forget(image.width());
        damage(bounds.left(), bounds.right(), bounds.top(), bounds.bottom());
    }
    ++drawsSinceReset;
    QPainter painter(&image);
    painter.setPen(QPen(color, 1));
    painter.drawPolyline(vertices.constData(), vertices.size());
}

void CurveRenderer::drawDense(QImage& image, const MinMaxIndex& values, int first, int count,
                              const Geometry& g, const QColor& color)
{
    spans(values, first, count, g, image.width());
    fill(image, color);
    if (damageTop.size() != image.width())
        forget(image.width());
    onlyDense = drawsSinceReset == 0;
    ++drawsSinceReset;
    onlyDenseColor = color;
    for (int x = 0; x < image.width(); ++x)
        damage(x, x, spanTop.at(x), spanBottom.at(x));
}

void CurveRenderer::spans(const MinMaxIndex& values, int first, int count, const Geometry& g,
                          int width)
{
    columns(values, first, count, g, envelope);
    spanTop.fill(INT_MAX, width);
    spanBottom.fill(INT_MIN, width);
    for (int i = 0; i < envelope.size(); ++i) {
        const Column& c = envelope.at(i);
        cover(c.x, c.topY, c.bottomY);
        if (i > 0)
            join(envelope.at(i - 1), c);
    }
}

void CurveRenderer::replace(QImage& image, const QImage& frame, const MinMaxIndex& values,
                            int first, int count, const Geometry& g, const QColor& color,
                            int plotWidth)
{
    const bool patchable = onlyDense && drawsSinceReset == 1 && onlyDenseColor == color &&
                           color.alpha() == 255 && damageTop.size() == image.width() &&
                           frame.size() == image.size() && frame.format() == image.format() &&
                           image.format() == QImage::Format_RGB32 && isDense(count, plotWidth, g);
    if (!patchable) {
        restore(image, frame);
        draw(image, values, first, count, g, color, plotWidth);
        return;
    }
    spans(values, first, count, g, image.width());
    patch(image, frame, color.rgba());
    damageTop.swap(spanTop);
    damageBottom.swap(spanBottom);
}

// Per column, the rows that the old span holds and the new one not go back to the frame, and
// the rows the new span holds and the old one not are painted: work in proportion to the
// change, which between two readings is small.
void CurveRenderer::patch(QImage& image, const QImage& frame, QRgb rgb) const
{
    const int height = image.height();
    uchar* to = image.bits();
    const uchar* from = frame.constBits();
    const qsizetype stride = image.bytesPerLine();
    const auto clamped = [height](int top, int bottom, int& t, int& b) {
        t = std::max(top, 0);
        b = std::min(bottom, height - 1);
        if (t > b) { // empty: a range that no row lies in, with room to step past it
            t = height + 2;
            b = -3;
        }
    };
    for (int x = 0; x < image.width(); ++x) {
        int ot = 0;
        int ob = 0;
        int nt = 0;
        int nb = 0;
        clamped(damageTop.at(x), damageBottom.at(x), ot, ob);
        clamped(spanTop.at(x), spanBottom.at(x), nt, nb);
        const qsizetype column = qsizetype(x) * 4;
        const auto restoreRows = [&](int a, int b) {
            for (int y = a; y <= b; ++y)
                *reinterpret_cast<QRgb*>(to + y * stride + column) =
                    *reinterpret_cast<const QRgb*>(from + y * stride + column);
        };
        const auto paintRows = [&](int a, int b) {
            for (int y = a; y <= b; ++y)
                *reinterpret_cast<QRgb*>(to + y * stride + column) = rgb;
        };
        restoreRows(ot, std::min(ob, nt - 1));
        restoreRows(std::max(ot, nb + 1), ob);
        paintRows(nt, std::min(nb, ot - 1));
        paintRows(std::max(nt, ob + 1), nb);
    }
}

void CurveRenderer::forget()
{
    damageTop.clear();
    damageBottom.clear();
    drawsSinceReset = 0;
}

void CurveRenderer::forget(int width)
{
    damageTop.fill(INT_MAX, width);
    damageBottom.fill(INT_MIN, width);
    drawsSinceReset = 0;
}

void CurveRenderer::damage(int x0, int x1, int top, int bottom)
{
    for (int x = std::max(x0, 0); x <= std::min(x1, damageTop.size() - 1); ++x) {
        damageTop[x] = std::min(damageTop.at(x), top);
        damageBottom[x] = std::max(damageBottom.at(x), bottom);
    }
}

void CurveRenderer::restore(QImage& image, const QImage& frame)
{
    const int width = std::min(damageTop.size(), image.width());
    const int height = std::min(image.height(), frame.height());
    const qsizetype bytesPerPixel = image.depth() / 8;
    uchar* to = image.bits();
    const uchar* from = frame.constBits();
    const qsizetype toStride = image.bytesPerLine();
    const qsizetype fromStride = frame.bytesPerLine();
    // Rows damaged in each block of columns; then one copy per row, from its first damaged
    // block to its last.
    const int blocks = (width + block - 1) / block;
    QVarLengthArray<int, 128> blockTop(blocks);
    QVarLengthArray<int, 128> blockBottom(blocks);
    for (int j = 0; j < blocks; ++j) {
        blockTop[j] = INT_MAX;
        blockBottom[j] = INT_MIN;
        for (int x = j * block; x < std::min((j + 1) * block, width); ++x) {
            blockTop[j] = std::min(blockTop[j], damageTop.at(x));
            blockBottom[j] = std::max(blockBottom[j], damageBottom.at(x));
        }
    }
    for (int y = 0; y < height; ++y) {
        int first = -1;
        int last = -1;
        for (int j = 0; j < blocks; ++j) {
            if (blockTop[j] <= y && y <= blockBottom[j]) {
                if (first < 0)
                    first = j;
                last = j;
            }
        }
        if (first < 0)
            continue;
        const int x0 = first * block;
        const int x1 = std::min((last + 1) * block, width);
        std::memcpy(to + y * toStride + x0 * bytesPerPixel,
                    from + y * fromStride + x0 * bytesPerPixel, size_t((x1 - x0) * bytesPerPixel));
    }
    forget(image.width());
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

// One pass that writes each column's spans and joins; split up, the per-column state would have
// to travel between the pieces.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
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
    // A block of columns at a time, row by row over the rows any of them paints. Local copies
    // of the spans let the inner loop vectorise: it writes every pixel of the block's row,
    // the old value where the column's span does not reach.
    for (int x0 = 0; x0 < width; x0 += block) {
        const int n = std::min(block, width - x0);
        int top[block];
        int bottom[block];
        int from = INT_MAX;
        int to = INT_MIN;
        for (int i = 0; i < block; ++i) {
            top[i] = i < n ? spanTop.at(x0 + i) : INT_MAX;
            bottom[i] = i < n ? spanBottom.at(x0 + i) : INT_MIN;
            from = std::min(from, top[i]);
            to = std::max(to, bottom[i]);
        }
        from = std::max(from, 0);
        to = std::min(to, height - 1);
        for (int y = from; y <= to; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride) + x0;
            if (n == block) {
                for (int i = 0; i < block; ++i)
                    row[i] = (top[i] <= y && y <= bottom[i]) ? rgb : row[i];
            } else {
                for (int i = 0; i < n; ++i)
                    row[i] = (top[i] <= y && y <= bottom[i]) ? rgb : row[i];
            }
        }
    }
}
