// SPDX-License-Identifier: MIT
#include "curverenderer.h"

#include "chartscale.h"
#include "minmaxindex.h"
#include "rowcomposer.h"

#include <QPainter>
#include <QRect>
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
    const QRect clip = clipIn(image.rect());
    if (count > 0 && !clip.isEmpty()) {
        // A one-pixel stroke stays within a pixel of its vertices' bounds.
        const QRect bounds = QPolygon(vertices).boundingRect().adjusted(-1, -1, 1, 1) & clip;
        if (damageTop.size() != image.width())
            forget(image.width());
        if (!bounds.isEmpty())
            damage(bounds.left(), bounds.right(), bounds.top(), bounds.bottom());
        written |= bounds;
    }
    ++drawsSinceReset;
    if (clip.isEmpty())
        return;
    QPainter painter(&image);
    painter.setClipRect(clip);
    painter.setPen(QPen(color, 1));
    painter.drawPolyline(vertices.constData(), vertices.size());
}

void CurveRenderer::drawDense(QImage& image, const MinMaxIndex& values, int first, int count,
                              const Geometry& g, const QColor& color)
{
    spans(values, first, count, g, image.width());
    clipSpans(image.width(), image.height());
    fill(image, color);
    damageSpans(image.width(), color);
    for (int x = 0; x < spanTop.size(); ++x)
        if (spanTop.at(x) <= spanBottom.at(x))
            written |= QRect(x, spanTop.at(x), 1, spanBottom.at(x) - spanTop.at(x) + 1);
}

void CurveRenderer::damageSpans(int width, const QColor& color)
{
    if (damageTop.size() != width)
        forget(width);
    onlyDense = drawsSinceReset == 0;
    ++drawsSinceReset;
    onlyDenseColor = color;
    for (int x = 0; x < width; ++x)
        damage(x, x, spanTop.at(x), spanBottom.at(x));
}

// Each row of the area at once: background, or the curve where a column's span holds the row.
// No pixel is read and every one written once, in memory order, and the loop vectorises.
void CurveRenderer::compose(QImage& image, const ChartFrame::Backdrop& backdrop,
                            const MinMaxIndex& values, int first, int count, const Geometry& g,
                            const QColor& color, int plotWidth)
{
    const QRect area = backdrop.area & image.rect();
    clip_ = area;
    written |= area;
    forget(image.width());
    const bool direct = color.alpha() == 255 && image.format() == QImage::Format_RGB32;
    if (count <= 0 || !direct || !isDense(count, plotWidth, g)) {
        spanTop.fill(INT_MAX, image.width());
        spanBottom.fill(INT_MIN, image.width());
        composeRows(image, area, backdrop.background, 0);
        showInk(image, backdrop);
        if (count > 0)
            draw(image, values, first, count, g, color, plotWidth);
        return;
    }
    spans(values, first, count, g, image.width());
    clipSpans(image.width(), image.height());
    composeRows(image, area, backdrop.background, color.rgba());
    showInk(image, backdrop);
    damageSpans(image.width(), color);
}

void CurveRenderer::composeRows(QImage& image, const QRect& area, QRgb background, QRgb rgb) const
{
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int* top = spanTop.constData() + area.left();
    const int* bottom = spanBottom.constData() + area.left();
    const int n = area.width();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride) + area.left();
        RowComposer::compose(row, top, bottom, n, y, background, rgb);
    }
}

void CurveRenderer::showInk(QImage& image, const ChartFrame::Backdrop& backdrop) const
{
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (const ChartFrame::Backdrop::Ink& ink : backdrop.ink) {
        if (ink.y < spanTop.at(ink.x) || ink.y > spanBottom.at(ink.x))
            reinterpret_cast<QRgb*>(bits + ink.y * stride)[ink.x] = ink.rgb;
    }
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

// Spans outside the clip are emptied, and cut to its rows inside.
QRect CurveRenderer::clipIn(const QRect& bounds) const
{
    if (!clip_)
        return bounds;
    // An empty clip (a plot smaller than its margins) stays empty: nothing is drawn.
    return clip_->isEmpty() ? QRect() : *clip_ & bounds;
}

void CurveRenderer::clipSpans(int width, int height)
{
    const QRect clip = clipIn(QRect(0, 0, width, height));
    for (int x = 0; x < spanTop.size(); ++x) {
        if (x < clip.left() || x > clip.right()) {
            spanTop[x] = INT_MAX;
            spanBottom[x] = INT_MIN;
        } else {
            spanTop[x] = std::max(spanTop.at(x), clip.top());
            spanBottom[x] = std::min(spanBottom.at(x), clip.bottom());
        }
    }
}

void CurveRenderer::replace(QImage& image, const ChartFrame::Backdrop& backdrop,
                            const MinMaxIndex& values, int first, int count, const Geometry& g,
                            const QColor& color, int plotWidth)
{
    const bool patchable = onlyDense && drawsSinceReset == 1 && onlyDenseColor == color &&
                           color.alpha() == 255 && damageTop.size() == image.width() &&
                           image.format() == QImage::Format_RGB32 && isDense(count, plotWidth, g);
    if (!patchable) {
        restore(image, backdrop);
        draw(image, values, first, count, g, color, plotWidth);
        return;
    }
    spans(values, first, count, g, image.width());
    clipSpans(image.width(), image.height());
    patch(image, backdrop, color.rgba());
    damageTop.swap(spanTop);
    damageBottom.swap(spanBottom);
}

// Per column, the rows that the old span holds and the new one not go back to the frame, and
// the rows the new span holds and the old one not are painted: work in proportion to the
// change, which between two readings is small. The frame there is the background, and then
// its ink wherever the new curve leaves it visible.
void CurveRenderer::patch(QImage& image, const ChartFrame::Backdrop& backdrop, QRgb rgb) const
{
    const int height = image.height();
    uchar* to = image.bits();
    const QRgb background = backdrop.background;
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
                *reinterpret_cast<QRgb*>(to + y * stride + column) = background;
        };
        const auto paintRows = [&](int a, int b) {
            for (int y = a; y <= b; ++y)
                *reinterpret_cast<QRgb*>(to + y * stride + column) = rgb;
        };
        restoreRows(ot, std::min(ob, nt - 1));
        restoreRows(std::max(ot, nb + 1), ob);
        paintRows(nt, std::min(nb, ot - 1));
        paintRows(std::max(nt, ob + 1), nb);
        // An empty span lies below the rows at the top and above them at the bottom.
        if ((ot != nt || ob != nb) && std::min(ot, nt) <= std::max(ob, nb))
            written |= QRect(x, std::min(ot, nt), 1, std::max(ob, nb) - std::min(ot, nt) + 1);
    }
    showInk(image, backdrop);
}

QRect CurveRenderer::takeWritten()
{
    const QRect r = written;
    written = QRect();
    return r;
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

// Row by row over the damaged blocks of columns, the background; then the ink, all of it, as
// no curve is left to cover any.
void CurveRenderer::restore(QImage& image, const ChartFrame::Backdrop& backdrop)
{
    const QRect area = backdrop.area & image.rect();
    const int width = std::min(damageTop.size(), image.width());
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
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
    for (int x = 0; x < width; ++x)
        if (damageTop.at(x) <= damageBottom.at(x))
            written |=
                QRect(x, damageTop.at(x), 1, damageBottom.at(x) - damageTop.at(x) + 1) & area;
    for (int y = std::max(area.top(), 0); y <= area.bottom(); ++y) {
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
        const int x0 = std::max(first * block, area.left());
        const int x1 = std::min((last + 1) * block, area.right() + 1);
        if (x0 < x1)
            std::fill_n(reinterpret_cast<QRgb*>(bits + y * stride) + x0, x1 - x0,
                        backdrop.background);
    }
    for (const ChartFrame::Backdrop::Ink& ink : backdrop.ink)
        reinterpret_cast<QRgb*>(bits + ink.y * stride)[ink.x] = ink.rgb;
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
    // A block of 16 columns is one cache line of each row, so the block's lines stay in cache
    // while its columns are written one after the other. The rows that every column of the
    // block paints are written whole, which vectorises; the rest column by column, only where
    // the column's span reaches.
    for (int x0 = 0; x0 < width; x0 += block) {
        const int n = std::min(block, width - x0);
        int commonFrom = 0;
        int commonTo = height - 1;
        for (int i = 0; i < n; ++i) {
            commonFrom = std::max(commonFrom, spanTop.at(x0 + i));
            commonTo = std::min(commonTo, spanBottom.at(x0 + i));
        }
        for (int y = commonFrom; y <= commonTo; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(bits + y * stride) + x0, n, rgb);
        for (int i = 0; i < n; ++i) {
            const int top = std::max(spanTop.at(x0 + i), 0);
            const int bottom = std::min(spanBottom.at(x0 + i), height - 1);
            uchar* column = bits + qsizetype(x0 + i) * 4;
            for (int y = top; y <= bottom; ++y) {
                if (y == commonFrom && commonFrom <= commonTo) {
                    y = commonTo; // written already
                    continue;
                }
                *reinterpret_cast<QRgb*>(column + y * stride) = rgb;
            }
        }
    }
}
