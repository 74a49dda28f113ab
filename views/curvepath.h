#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

#include "strokeruns.h"

class QPainter;

// Vertices of a chart curve: visible point k with value v stands at
// (int(k * xScale + left), int(zeroY - yScale * v)).
//
// With many points per pixel column a polyline through every vertex is slow to stroke, yet
// inside one column it only paints the span between the column's lowest and highest vertex.
// reduced() keeps, for each run of consecutive vertices on the same column, the first, lowest,
// highest and last of them (M4): the strokes between columns stay the same and each column
// still covers its full span, so the picture is the same.
//
// Stroking a noisy reduced path is still slow (the raster engine blends a tall stroke pixel by
// pixel), so drawReduced() fills the pixel runs StrokeRuns traces for it instead.
class CurvePath
{
public:
    struct Geometry
    {
        int left = 0;
        int zeroY = 0;
        double xScale = 0.0;
        double yScale = 0.0;
    };

    static QPoint vertex(int k, double value, const Geometry& g);
    static void plain(const double* values, int count, const Geometry& g, QVector<QPoint>& out);
    static void reduced(const double* values, int count, const Geometry& g, QVector<QPoint>& out);
    // Below about two points per column the reduction saves nothing worth its risk.
    static bool worthReducing(int count, int plotWidth) { return count >= 2 * plotWidth; }

    // Draws the curve of count values with the painter's current pen, reduced when worth it.
    void draw(QPainter& painter, const double* values, int count, const Geometry& g, int plotWidth);
    // One polyline through every vertex.
    void drawPlain(QPainter& painter, const double* values, int count, const Geometry& g);
    // The same picture from the column runs.
    void drawReduced(QPainter& painter, const double* values, int count, const Geometry& g);

private:
    // Whether the runs reproduce what this painter's pen would stroke along path.
    static bool traceable(const QPainter& painter, const QVector<QPoint>& path);

    // Reused between draws.
    QVector<QPoint> vertices;
    QVector<QRect> runs;
    StrokeRuns tracer;
};
