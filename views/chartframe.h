// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QStaticText>
#include <QStringList>
#include <QVector>
#include <vector>

class QFontMetrics;

// The chart's frame: background, axes, ticks, dotted grid and labels, painted straight into
// the chart's layer image, with the curves drawn over it afterwards.
//
// Dotted lines cost QPainter far more than the whole curve does, and during a recording the
// frame rarely changes: the grid positions are whole pixels and the labels texts, which a new
// point seldom moves. So the chart describes the frame as a Layout of pixels and texts, and
// paints it again only when that description changes. Between those paints the curve renderer
// takes its old curve off the layer by itself, from the Backdrop: where a curve can go (the
// plot and the axes around it) the frame is a plain background with a few known pixels of
// ink, so no copy of the whole frame needs to be kept or copied.
//
//   ChartFrame::Layout layout = ...;            // from the chart's scales
//   if (chartFrame.differs(layout))
//       chartFrame.paint(layer, layout);        // then draw the curves over it
//   renderer.restore(layer, chartFrame.backdrop());
class ChartFrame
{
public:
    struct Axis
    {
        QVector<int> at; // x of each time tick, or y of each value tick
        QStringList labels;
        bool operator==(const Axis& o) const { return at == o.at && labels == o.labels; }
    };
    struct Layout
    {
        QSize size;
        QRect plot;
        QFont font;
        QColor background;
        Axis time;
        Axis valuesAbove; // from the zero line up
        Axis valuesBelow; // from the zero line down
        bool operator==(const Layout& o) const;
    };
    // The frame where curves are drawn: the plot and the ring of pixels around it, which holds
    // the axes. Inside area every pixel is the background, apart from the ink.
    struct Backdrop
    {
        struct Ink
        {
            int x;
            int y;
            QRgb rgb;
        };
        QRect area;
        QRgb background = 0;
        std::vector<Ink> ink; // in painting order; a later pixel covers an earlier one
    };

    static const int tickLength = 5;
    static const int labelGap = 2; // between a tick's outer end and its label

    // Whether layout would paint other pixels than the frame painted last.
    bool differs(const Layout& layout) const { return !valid || !(layout == shown); }
    enum Coverage
    {
        Everywhere,
        // The curve area's pixels are left as they are, for a curve renderer that paints them
        // from the backdrop and its curve in one pass.
        AroundCurveArea,
    };
    // Paints image, which must be of layout's size and Format_RGB32.
    void paint(QImage& image, const Layout& layout, Coverage coverage = Everywhere);
    // The area and the ink of the frame painted last.
    const Backdrop& backdrop() const { return backdrop_; }
    // The area where curves go for a plot rectangle; none for a plot of no size, as in a
    // widget smaller than the chart's margins.
    static QRect curveArea(const QRect& plot)
    {
        return plot.isValid() ? plot.adjusted(-1, -1, 1, 1) : QRect();
    }

private:
    // The pixels QPainter paints for one line, relative to its first point.
    struct Stamp
    {
        std::vector<Backdrop::Ink> pixels;
        QRect box; // around them
    };
    const Stamp& stampOf(const QLine& line, Qt::PenStyle style);
    // A rectangle as its edges, tested inline for every pixel of ink.
    struct Bounds
    {
        explicit Bounds(const QRect& r)
            : left(r.left()), top(r.top()), right(r.right()), bottom(r.bottom())
        {
        }
        bool contains(int x, int y) const
        {
            return x >= left && x <= right && y >= top && y <= bottom;
        }
        bool contains(const QRect& r) const
        {
            return contains(r.left(), r.top()) && contains(r.right(), r.bottom());
        }
        int left;
        int top;
        int right;
        int bottom;
    };
    // The pixels being painted, and the curve area, left as it is when leaveArea.
    struct Canvas
    {
        QRgb* pixels;
        qsizetype stride; // in pixels
        Bounds bounds;
        Bounds area;
        bool leaveArea;
    };
    void fillBackground(QImage& image, Coverage coverage) const;
    void stamp(const Canvas& canvas, const QVector<QLine>& lines, Qt::PenStyle style);
    void fillInk(const Canvas& canvas, const QRect& rect, QRgb rgb);
    void putInk(const Canvas& canvas, int x, int y, QRgb rgb);
    void paintLabels(QImage& image, const Layout& layout);
    struct Label
    {
        QStaticText text;
        int width;      // the text's advance
        QPointF offset; // of the text in its box
    };
    const Label& label(const QString& text, const QFontMetrics& metrics);

    Layout shown;
    bool valid = false;
    Backdrop backdrop_;
    int inkReserve = 0; // the ink of the last paint, as a guess for the next
    // Stamps by line direction and length, and label layouts, while the font stays.
    QHash<quint64, Stamp> stamps;
    QHash<QString, Label> labels;
    QFont labelFont;
};
