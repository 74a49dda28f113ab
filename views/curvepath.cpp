#include "curvepath.h"

#include "chartscale.h"

#include <QPainter>

namespace {
// One pixel column's run of vertices, in the order they were met.
struct Column
{
    int x = 0;
    int firstY = 0;
    int lowY = 0;
    int highY = 0;
    int lastY = 0;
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
        if (v.x() == column.x) {
            column.add(v.y(), k);
        } else {
            column.emitTo(out);
            column.start(v.x(), v.y(), k);
        }
    }
    column.emitTo(out);
}

void CurvePath::columnSpans(const QVector<QPoint>& path, QVector<QRect>& spans,
                            QVector<QLine>& strokes)
{
    spans.clear();
    strokes.clear();
    const int n = path.size();
    int i = 0;
    while (i < n) {
        const int x = path.at(i).x();
        int low = path.at(i).y();
        int high = low;
        int j = i + 1;
        for (; j < n && path.at(j).x() == x; ++j) {
            low = qMin(low, path.at(j).y());
            high = qMax(high, path.at(j).y());
        }
        if (j < n) {
            const QPoint& from = path.at(j - 1);
            const QPoint& to = path.at(j);
            if (to.x() == x + 1) {
                // The next column gets only the stroke's end point, which is its first vertex.
                if (to.y() > from.y())
                    high = qMax(high, to.y() - 1);
                else if (to.y() < from.y())
                    low = qMin(low, to.y() + 1);
            } else {
                strokes.append(QLine(from, to));
            }
        }
        spans.append(QRect(x, low, 1, high - low + 1));
        i = j;
    }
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
    columnSpans(vertices, spans, strokes);
    const QColor color = painter.pen().color();
    for (const QRect& span : qAsConst(spans))
        painter.fillRect(span, color);
    painter.drawLines(strokes);
}
