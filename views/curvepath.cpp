/*
 * Turns a series of values into pixel vertices and strokes them with a QPainter. Each vertex sits
 * at k * xScale + left across and zeroY - yScale * value down, pinned by ChartScale::pixel. When
 * worthReducing allows, consecutive vertices that fall in one pixel column are merged into at most
 * four points (first, the earlier extreme, the later extreme, last), so the column's full vertical
 * span and its joins to the neighbouring columns remain. The reduced path is either handed to
 * tracer, whose runs are filled in the pen colour, or drawn as a polyline when traceable refuses.
 * The vertices and runs buffers are members, reused by every draw.
 */
#include "curvepath.h"

#include "chartscale.h"

#include <QPainter>

#include <algorithm>

namespace {
// One pixel column's run of vertices, in the order they were met.
struct Column
{
    int x = 0;
    int firstY = 0;
    int lowY = 0;
    int highY = 0;
    int lastY = 0;
    // These are the indices of the first vertex reaching each extreme. The strict comparisons in
    // add keep the earliest, and emitTo uses them to visit the extremes in the order met.
    int lowAt = 0;
    int highAt = 0;

    void start(int columnX, int y, int at)
    {
        x = columnX;
        firstY = lowY = highY = lastY = y;
        lowAt = highAt = at;
    }
    void add(int y, int at)
    {
        if (y < lowY) {
            lowY = y;
            lowAt = at;
        }
        if (y > highY) {
            highY = y;
            highAt = at;
        }
        lastY = y;
    }
    void emitTo(QVector<QPoint>& out) const
    {
        int previous = firstY;
        out.append(QPoint(x, firstY));
        const auto push = [&](int y) {
            // Repeats are skipped: ys 5, 2, 8, 8 emit 5, 2, 8, as the last y equals the high.
            if (y != previous)
                out.append(QPoint(x, y));
            previous = y;
        };
        if (lowAt < highAt) {
            push(lowY);
            push(highY);
        } else {
            push(highY);
            push(lowY);
        }
        push(lastY);
    }
};
} // namespace

QPoint CurvePath::vertex(int k, double value, const Geometry& g)
{
    // Screen y grows downward, so larger values sit higher above zeroY.
    return QPoint(ChartScale::pixel(k * g.xScale + g.left),
                  ChartScale::pixel(g.zeroY - g.yScale * value));
}

void CurvePath::plain(const double* values, int count, const Geometry& g, QVector<QPoint>& out)
{
    out.resize(count);
    QPoint* p = out.data();
    for (int k = 0; k < count; ++k)
        p[k] = vertex(k, values[k], g);
}

void CurvePath::reduced(const double* values, int count, const Geometry& g, QVector<QPoint>& out)
{
    out.clear();
    if (count <= 0)
        return;
    Column column;
    QPoint v = vertex(0, values[0], g);
    column.start(v.x(), v.y(), 0);
    for (int k = 1; k < count; ++k) {
        v = vertex(k, values[k], g);
        // Only consecutive vertices merge; a vertex in another column closes the current one for
        // good.
        if (v.x() == column.x) {
            column.add(v.y(), k);
        } else {
            column.emitTo(out);
            column.start(v.x(), v.y(), k);
        }
    }
    // The last column has no successor to close it.
    column.emitTo(out);
}

void CurvePath::draw(QPainter& painter, const double* values, int count, const Geometry& g,
                     int plotWidth)
{
    if (worthReducing(count, plotWidth))
        drawReduced(painter, values, count, g);
    else
        drawPlain(painter, values, count, g);
}

void CurvePath::drawPlain(QPainter& painter, const double* values, int count, const Geometry& g)
{
    plain(values, count, g, vertices);
    painter.drawPolyline(vertices.constData(), vertices.size());
}

void CurvePath::drawReduced(QPainter& painter, const double* values, int count, const Geometry& g)
{
    reduced(values, count, g, vertices);
    if (!traceable(painter, vertices)) {
        painter.drawPolyline(vertices.constData(), vertices.size());
        return;
    }
    const QPen pen = painter.pen();
    // The cap flag is true for any cap style but flat.
    tracer.trace(vertices.constData(), vertices.size(), pen.capStyle() != Qt::FlatCap, runs);
    const QColor color = pen.color();
    for (const QRect& run : qAsConst(runs))
        painter.fillRect(run, color);
}

bool CurvePath::traceable(const QPainter& painter, const QVector<QPoint>& path)
{
    const QPen& pen = painter.pen();
    // Only an opaque, solid, aliased one-pixel stroke on device pixels paints plain runs.
    if (pen.widthF() > 1 || pen.style() != Qt::SolidLine ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255 ||
        painter.testRenderHint(QPainter::Antialiasing) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.transform().type() != QTransform::TxNone || !painter.device())
        return false;
    // A closed path is stroked without caps, and vertices off the device are clipped first.
    if (path.size() < 2 || path.first() == path.last())
        return false;
    const QRect device(0, 0, painter.device()->width(), painter.device()->height());
    return std::all_of(path.cbegin(), path.cend(),
                       [&device](const QPoint& p) { return device.contains(p); });
}
