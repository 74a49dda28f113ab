#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QVector>

// The chart's frame: background, axes, ticks, dotted grid and labels, painted into an image
// that is kept as long as the frame would look the same.
//
// Dotted lines cost QPainter far more than the whole curve does, and during a recording the
// frame rarely changes: the grid positions are whole pixels and the labels texts, which a new
// point seldom moves. So the chart describes the frame as a Layout of pixels and texts, and
// the image is painted again only when that description changes.
//
//   ChartFrame::Layout layout = ...;            // from the chart's scales
//   const QImage& frame = chartFrame.render(layout);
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
        // Horizontal reference lines (limits) belong here too, so that they take part in the
        // comparison, and are painted by paintFrame over the grid.
        bool operator==(const Layout& o) const;
    };

    static const int tickLength = 5;
    static const int labelGap = 2; // between a tick's outer end and its label

    // The frame for layout; painted only when it differs from the last one.
    const QImage& render(const Layout& layout);
    // Whether the last render() painted.
    bool repainted() const { return repainted_; }

private:
    void paintFrame(const Layout& layout);
    static void paintTimeAxis(QPainter& painter, const Layout& layout);
    static void paintValueAxis(QPainter& painter, const Layout& layout, const Axis& axis);

    QImage image;
    Layout shown;
    bool valid = false;
    bool repainted_ = false;
};
