// SPDX-License-Identifier: MIT
#pragma once

#include "chartframe.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QVector>
#include <optional>

class MinMaxIndex;

// Draws a chart curve: visible point k with value v is the vertex
// (int(k * xScale + left), int(zeroY - yScale * v)), and the curve joins the vertices in order.
//
// With fewer than about two points per pixel column the vertices go to QPainter as one
// polyline. With more, a polyline through every vertex would cost O(N) and paint each column
// many times over, yet inside one column it only covers the span from the column's highest to
// its lowest vertex. So each column's envelope (first, last, lowest and highest vertex) is
// taken from the MinMaxIndex in O(log N), and the curve is written straight into the image's
// pixels: the column's span, and the line from the previous column's last vertex to this
// column's first, split between the two columns at its middle. The mapping from value to pixel
// is monotonic, so the extremes of the values give the extremes of the pixels exactly.
//
//   CurveRenderer renderer;
//   renderer.draw(image, line.values(), firstIndex, count, geometry, Qt::red, plotWidth);
class CurveRenderer
{
public:
    struct Geometry
    {
        int left = 0;
        int zeroY = 0;
        double xScale = 0.0;
        double yScale = 0.0;
    };

    // One pixel column of a dense curve, in image pixels.
    struct Column
    {
        int x;
        int firstY;  // of the column's first vertex
        int lastY;   // of its last vertex
        int topY;    // the smallest y of its vertices
        int bottomY; // the largest
    };

    static QPoint vertex(int k, double value, const Geometry& g);
    static bool isDense(int count, int plotWidth, const Geometry& g)
    {
        return plotWidth > 0 && g.xScale > 0 && count >= 2 * plotWidth;
    }
    // Envelopes of the columns that values[first, first + count) fall into, left to right.
    static void columns(const MinMaxIndex& values, int first, int count, const Geometry& g,
                        QVector<Column>& out);

    // Nothing is drawn outside clip, and nothing at all with an empty one. Without a clip the
    // whole image may be drawn on.

    // Draws values[first, first + count) in color, a solid one-pixel line. What it paints is
    // remembered until the next restore() or forget().
    void draw(QImage& image, const MinMaxIndex& values, int first, int count, const Geometry& g,
              const QColor& color, int plotWidth);
    // One QPainter polyline through every vertex.
    void drawPolyline(QImage& image, const MinMaxIndex& values, int first, int count,
                      const Geometry& g, const QColor& color);
    // The column envelopes and their joins as pixel spans.
    void drawDense(QImage& image, const MinMaxIndex& values, int first, int count,
                   const Geometry& g, const QColor& color);

    // Paints backdrop's area of image anew, its frame and the curve over it, in one pass over
    // the rows for a dense curve. Everything drawn before is forgotten; the clip becomes the
    // area.
    void compose(QImage& image, const ChartFrame::Backdrop& backdrop, const MinMaxIndex& values,
                 int first, int count, const Geometry& g, const QColor& color, int plotWidth);
    // Draws the curve in place of everything drawn since the last restore or forget; image
    // shows the frame of backdrop apart from that, and the curves were drawn within its area.
    // When that was this same dense curve, only the pixels of columns whose span changed are
    // written.
    void replace(QImage& image, const ChartFrame::Backdrop& backdrop, const MinMaxIndex& values,
                 int first, int count, const Geometry& g, const QColor& color, int plotWidth);
    // Puts the frame of backdrop back on every pixel drawn since the last restore or forget:
    // the curves go, and only where they were, not the whole image.
    void restore(QImage& image, const ChartFrame::Backdrop& backdrop);
    // The image was replaced as a whole; nothing drawn so far needs restoring.
    void forget();
    // The bounds of the pixels written since the last call, so that only they go to screen.
    QRect takeWritten();

private:
    void forget(int width);
    // Adds rows top..bottom of columns x0..x1 to what restore() copies back.
    void damage(int x0, int x1, int top, int bottom);
    // Column spans of the curve into spanTop and spanBottom.
    void spans(const MinMaxIndex& values, int first, int count, const Geometry& g, int width);
    // The clip within bounds.
    QRect clipIn(const QRect& bounds) const;
    void clipSpans(int width, int height);
    void composeRows(QImage& image, const QRect& area, QRgb background, QRgb rgb) const;
    // The backdrop's ink wherever the spans leave it visible.
    void showInk(QImage& image, const ChartFrame::Backdrop& backdrop) const;
    // Remembers the spans as what this one dense curve in color painted.
    void damageSpans(int width, const QColor& color);
    void patch(QImage& image, const ChartFrame::Backdrop& backdrop, QRgb rgb) const;
    // Widens column x's span to hold rows y0..y1.
    void cover(int x, int y0, int y1);
    void join(const Column& from, const Column& to);
    void fill(QImage& image, const QColor& color) const;

    // Reused between draws.
    QVector<QPoint> vertices;
    QVector<Column> envelope;
    // Per image column: the rows to paint, empty where top > bottom.
    QVector<int> spanTop;
    QVector<int> spanBottom;
    // Per image column: the rows drawn since the last restore or forget.
    QVector<int> damageTop;
    QVector<int> damageBottom;
    int drawsSinceReset = 0;
    bool onlyDense = false; // the one draw since the reset was dense: damage is its spans
    QColor onlyDenseColor;
    std::optional<QRect> clip_;
    mutable QRect written; // patch() is const towards the buffers, not this
};
