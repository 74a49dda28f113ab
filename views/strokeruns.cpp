/*
 * Converts a polyline into the one-pixel-wide column rects that the raster stroker would paint,
 * one segment at a time, in the stroker's fixed-point arithmetic. Each segment works along its
 * major axis and feeds pixels to verticalRun, which grows a single pending run and hands it to
 * flush, which appends it or merges it into the last rect. lastPixel, lastDir and lastAxisAligned
 * carry from one segment to the next to drop a shared pixel or bridge a gap. trace resets that
 * state and points out at the caller's vector only while it runs.
 */
#include "strokeruns.h"

#include <climits>
#include <utility>

namespace {
// The stroker works in 26.6 fixed point for positions and 16.16 for slopes.
constexpr int one = 64;
// Half a pixel in 26.6, used to round a position to the nearest pixel.
constexpr int half = 32;

int slope(int along, int across)
{
    // Ratio in 16.16; the 64-bit product keeps along * 65536 from overflowing. For example, along
    // 64 and across 128 give 32768, half a pixel per step. Callers only pass a nonzero across.
    return int(qint64(along) * 65536 / across);
}

int swapCaps(int caps)
{
    // Exchanges the begin and end bits when a segment is walked backwards: 1 becomes 2, 2 becomes
    // 1, and 3 stays 3.
    return ((caps & 0x1) << 1) | ((caps & 0x2) >> 1);
}
} // namespace

void StrokeRuns::trace(const QPoint* points, int count, bool squareCaps, QVector<QRect>& runs)
{
    runs.clear();
    out = &runs;
    // A negative x means there is no previous pixel, so the first segment skips the shared-pixel
    // and gap rules.
    lastPixel = QPoint(INT_MIN, INT_MIN);
    lastDir = Right;
    lastAxisAligned = false;
    runTop = 0;
    runBottom = -1;
    // Only the first segment can get the begin cap and only the last the end cap; with fewer than
    // two points nothing is traced.
    int caps = squareCaps ? CapBegin : NoCaps;
    for (int i = 1; i < count; ++i) {
        if (squareCaps && i == count - 1)
            caps |= CapEnd;
        segment(points[i - 1], points[i], caps);
        caps = NoCaps;
    }
    flush();
    out = nullptr;
}

// One stroke along the major axis; the rules and the integer arithmetic (including its
// rounding) follow the stroker, since a different rounding moves pixels.
// NOLINTNEXTLINE(readability-function-cognitive-complexity): kept whole to follow the stroker
void StrokeRuns::segment(QPoint from, QPoint to, int caps)
{
    int x1 = from.x() * one;
    int y1 = from.y() * one;
    int x2 = to.x() * one;
    int y2 = to.y() * one;
    const int dx = qAbs(x2 - x1);
    const int dy = qAbs(y2 - y1);
    QPoint last = lastPixel;

    if (dx < dy) {
        int dir = Down;
        const bool swapped = y1 > y2;
        if (swapped) {
            std::swap(y1, y2);
            std::swap(x1, x2);
            caps = swapCaps(caps);
            dir = Up;
        }
        const int xinc = slope(x2 - x1, y2 - y1);
        // 26.6 times 1024 is 16.16.
        int x = x1 * 1024;
        // Turning back vertically: the segment keeps the turning point's pixel.
        if ((lastDir ^ (Down | Up)) == dir)
            caps |= swapped ? CapEnd : CapBegin;
        if (caps & CapBegin) {
            y1 -= half;
            x -= xinc >> 1;
        }
        if (caps & CapEnd)
            y2 += half;
        // Rows y up to, but not including, ys: y1 = 0 and y2 = 192 give rows 0 to 2, leaving out
        // the far end pixel.
        int y = (y1 + half) >> 6;
        int ys = (y2 + half) >> 6;
        if (y == ys)
            return;
        x += ((y * one + (xinc > 0 ? half : 0) - y1) * xinc) >> 6;
        QPoint first(x >> 16, y);
        last = QPoint((x + (ys - y - 1) * xinc) >> 16, ys - 1);
        if (swapped)
            std::swap(first, last);
        // Less than a quarter pixel of drift per row (1 << 14 of 65536) counts as axis aligned for
        // the diagonal-gap rule.
        const bool axisAligned = qAbs(xinc) < (1 << 14);
        if (lastPixel.x() >= 0) {
            // The shared pixel is dropped at whichever end touches the previous segment: the far
            // end if reversed, otherwise the start.
            if (first == lastPixel) {
                if (swapped) {
                    --ys;
                } else {
                    ++y;
                    x += xinc;
                }
            } else if (lastDir != dir &&
                       ((axisAligned && lastAxisAligned && lastPixel.x() != first.x() &&
                         lastPixel.y() != first.y()) ||
                        qAbs(lastPixel.x() - first.x()) > 1 ||
                        qAbs(lastPixel.y() - first.y()) > 1)) {
                // After a change of direction, a diagonal step between two nearly straight
                // segments or a jump of more than a pixel is bridged by lengthening the segment
                // one pixel toward the previous one.
                if (swapped) {
                    ++ys;
                } else {
                    --y;
                    x -= xinc;
                }
            }
        }
        lastDir = dir;
        lastAxisAligned = axisAligned;
        verticalRun(x, xinc, y, qMax(1, ys - y));
    } else {
        // A zero-length segment draws nothing and leaves lastPixel unchanged.
        if (dx == 0)
            return;
        int dir = Right;
        const bool swapped = x1 > x2;
        if (swapped) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            caps = swapCaps(caps);
            dir = Left;
        }
        // This branch is the same as the one above with the axes swapped; its pixels go one by
        // one, each in its own column.
        const int yinc = slope(y2 - y1, x2 - x1);
        int y = y1 * 1024;
        if ((lastDir ^ (Right | Left)) == dir)
            caps |= swapped ? CapEnd : CapBegin;
        if (caps & CapBegin) {
            x1 -= half;
            y -= yinc >> 1;
        }
        if (caps & CapEnd)
            x2 += half;
        int x = (x1 + half) >> 6;
        int xs = (x2 + half) >> 6;
        if (x == xs)
            return;
        y += ((x * one + (yinc > 0 ? half : 0) - x1) * yinc) >> 6;
        QPoint first(x, y >> 16);
        last = QPoint(xs - 1, (y + (xs - x - 1) * yinc) >> 16);
        if (swapped)
            std::swap(first, last);
        const bool axisAligned = qAbs(yinc) < (1 << 14);
        if (lastPixel.x() >= 0) {
            if (first == lastPixel) {
                if (swapped) {
                    --xs;
                } else {
                    ++x;
                    y += yinc;
                }
            } else if (lastDir != dir &&
                       ((axisAligned && lastAxisAligned && lastPixel.x() != first.x() &&
                         lastPixel.y() != first.y()) ||
                        qAbs(lastPixel.x() - first.x()) > 1 ||
                        qAbs(lastPixel.y() - first.y()) > 1)) {
                if (swapped) {
                    ++xs;
                } else {
                    --x;
                    y -= yinc;
                }
            }
        }
        lastDir = dir;
        lastAxisAligned = axisAligned;
        // At least one pixel, even when dropping the shared one emptied the segment.
        const int end = x + qMax(1, xs - x);
        for (; x < end; ++x, y += yinc)
            pixel(x, y >> 16);
    }
    lastPixel = last;
}

// rows pixels from row y down, the column following x (16.16) as it moves by xinc per row.
// Whole column pieces at once: tall strokes are what made stroking slow.
void StrokeRuns::verticalRun(int x, int xinc, int y, int rows)
{
    const int end = y + rows;
    while (y < end) {
        const int column = x >> 16;
        qint64 n = end - y;
        // Rows left before x enters the next column, rounded up: x at the column start with xinc
        // 32768 gives (65536 + 32767) / 32768 = 2.
        if (xinc > 0)
            n = qMin(n, (qint64(column + 1) * 65536 - x + xinc - 1) / xinc);
        else if (xinc < 0)
            n = qMin(n, (x - qint64(column) * 65536) / -xinc + 1);
        const int top = y;
        y += int(n);
        x += int(n) * xinc;
        // Same column and touching or overlapping rows extend the pending run; anything else ends
        // it.
        if (column == runX && top <= runBottom + 1 && y - 1 >= runTop - 1) {
            runTop = qMin(runTop, top);
            runBottom = qMax(runBottom, y - 1);
        } else {
            flush();
            runX = column;
            runTop = top;
            runBottom = y - 1;
        }
    }
}

void StrokeRuns::pixel(int x, int y)
{
    verticalRun(x * 65536, 0, y, 1);
}

void StrokeRuns::flush()
{
    if (runBottom < runTop)
        return;
    // Only the last rect is checked, catching a stroke that comes back into the column it just
    // left.
    if (!out->isEmpty()) {
        QRect& previous = out->last();
        if (previous.x() == runX && runTop <= previous.bottom() + 1 &&
            runBottom >= previous.top() - 1) {
            previous.setTop(qMin(previous.top(), runTop));
            previous.setBottom(qMax(previous.bottom(), runBottom));
            // Bottom above top marks the pending run empty.
            runBottom = runTop - 1;
            return;
        }
    }
    out->append(QRect(runX, runTop, 1, runBottom - runTop + 1));
    runBottom = runTop - 1;
}
