#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

// The pixels QPainter's raster engine paints for an aliased, solid, one-pixel cosmetic
// polyline through integer vertices, as vertical runs (one pixel wide rects).
//
// Filling the runs is much faster than stroking a tall, dense polyline, and tracing them
// follows the stroker's own per-segment rules (Qt 5's QCosmeticStroker): a segment leaves out
// its far end pixel along its major axis, a pixel shared with the previous segment is dropped,
// a gap after a change of direction is filled, and a segment that turns back along its major
// axis keeps its starting pixel. Those last rules are what paint the extra pixels at turning
// points, so the runs match the stroke pixel for pixel, except that the stroker sometimes
// leaves out the end cap's pixel of a rising last segment (one pixel, next to the curve).
//
// Every vertex must lie inside the device; the stroker clips differently outside it.
class StrokeRuns
{
public:
    // squareCaps: the pen's cap style is not Qt::FlatCap (the polyline's ends get caps).
    void trace(const QPoint* points, int count, bool squareCaps, QVector<QRect>& runs);

private:
    enum Direction
    {
        Down = 0x1,
        Up = 0x2,
        Right = 0x4,
        Left = 0x8
    };
    enum Caps
    {
        NoCaps = 0,
        CapBegin = 0x1,
        CapEnd = 0x2
    };

    void segment(QPoint from, QPoint to, int caps);
    void verticalRun(int x, int xinc, int y, int rows);
    void pixel(int x, int y);
    void flush();

    QVector<QRect>* out = nullptr;
    QPoint lastPixel;
    bool haveLast = false;
    int lastDir = Right;
    bool lastAxisAligned = false;
    // The run being grown: column x, rows top..bottom.
    int runX = 0;
    int runTop = 0;
    int runBottom = -1;
};
