#pragma once

#include <QPoint>
#include <QVector>

// Vertices of a chart curve: visible point k with value v stands at
// (int(k * xScale + left), int(zeroY - yScale * v)).
//
// With many points per pixel column a polyline through every vertex is slow to stroke, yet
// inside one column it only paints the span between the column's lowest and highest vertex.
// reduced() keeps, for each run of consecutive vertices on the same column, the first, lowest,
// highest and last of them (M4): the strokes between columns stay the same and each column
// still covers its full span, so the picture is the same.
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
};
