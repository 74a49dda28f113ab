// SPDX-License-Identifier: MIT
#pragma once

#include "chartframe.h"
#include "curverenderer.h"

#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QVector>
#include <optional>

class ChartLine;
class ChartPoint;
class QTimer;

// Trend chart of the recorded readings: one point per reading in recording order, the value
// axis always containing zero. A left drag right and down zooms to the points it spans; any
// other drag returns to the full view. Moving the mouse shows an indicator on the nearest point
// for 3 seconds.
//
// Painting is layered so that frequent events do little work:
// - the frame (background, axes, grid, labels) is painted into frameLayer by ChartFrame, again
//   only when its tick positions or texts change;
// - the curves are drawn over it, redrawn when the points, the size or the zoom change; a
//   redraw costs O(plot width * log N), see CurveRenderer, and writes only the pixels whose
//   colour changes, taking the old curve off with what ChartFrame knows of the frame;
// - a new point rebuilds the layers at most once a screen frame (past 10,000 points at most
//   every points/10,000 ms, 100 ms at most), at once when the last rebuild is that long ago,
//   and repaints only the pixels the curve renderer wrote, unless the frame itself changed;
// - the zoom rectangle and the indicator are small marks drawn over frameLayer on every paint,
//   never copies of it, and a mouse move repaints only the old and the new indicator.
// - limit lines and the curve beyond them are an overlay built with the curves (LimitOverlay).
class DMMChart : public QFrame
{
    Q_OBJECT
public:
    explicit DMMChart(QWidget* parent = nullptr);
    ~DMMChart() override;

    // Takes ownership of point. While zoomed or dragging the point is stored but not shown.
    void addPoint(ChartPoint* point, int line);
    void clearPoints();
    bool hasPoints() const;
    // Saves the image as last painted; the format follows the file name's suffix. The file
    // is replaced only once the whole image is written; on failure an older one stays.
    bool savePicture(const QString& fileName);
    // Limit lines, in the points' own value unit; points beyond them are drawn in the limit
    // colour. Either may be unset.
    void setLimits(std::optional<double> lower, std::optional<double> upper);
    // Index, counted from firstIndex(), of the visible point nearest to plot x offset x.
    int nearestPoint(int x) const;

    // New points are drawn at most once per this many ms (at least a screen frame): a window
    // that paces its repaints gives its pace, so that no redraw is made that is not shown.
    void setShortestRefresh(int ms) { shortestRefresh = ms; }
    // Points held back for that pace are drawn now; a dense curve keeps its own interval.
    void showPendingPoints();

    // The chart's data: its lines and their points, and the points the view shows now.
    int lineCount() const { return lines.size(); }
    const ChartLine* line(int i) const { return lines.at(i); }
    int firstIndex() const { return firstIndex_; }
    int lastIndex() const { return lastIndex_; }

public slots:
    void slotTmrIndicatorTimeout();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Layout and interaction state as of the last layout; tests read it through DMMChartProbe.
    friend class DMMChartProbe;
    QRect plotRect() const { return plotRect_; }
    double yMin() const { return yMin_; }
    double yMax() const { return yMax_; }
    double xScale() const { return xScale_; }
    double yScale() const { return yScale_; }
    double xGridPx() const { return xGridPx_; }
    double yGridPx() const { return yGridPx_; }
    int xDivisions() const { return xDivisions_; }
    int yDivisionsAbove() const { return yDivisionsAbove_; }
    int yDivisionsBelow() const { return yDivisionsBelow_; }
    int xStep() const { return xStep_; }
    double yStep() const { return yStep_; }
    int zeroLine() const;
    bool indicatorVisible() const { return indicatorVisible_; }
    int indicatorIndex() const { return indicatorIndex_; }
    bool indicatorTimerActive() const;
    int indicatorTimerInterval() const;
    bool isSelecting() const { return selecting_; }
    bool isZoomed() const { return zoomed_; }
    QPoint selStart() const { return selStart_; }
    QPoint selEnd() const { return selEnd_; }
    QColor backgroundColor() const { return backgroundColor_; }
    QColor indicatorColor() const { return indicatorColor_; }

    int pointCount() const; // of the first line, the one the window feeds
    void updateVisibleRange();
    void updateLayout();
    void updateGrid();
    ChartFrame::Layout frameLayout() const;
    QString timeLabel(int index) const;
    void valueAxis(ChartFrame::Axis& axis, int zeroY, int divisions, int direction) const;
    enum CurveMode
    {
        Compose, // paints the plot anew: the frame there, then the curve
        Replace, // in place of the curves drawn before
        Over,    // over what the plot shows
    };
    void drawCurve(const ChartLine& line, CurveMode mode);
    // True when the frame was painted anew, false when only curve pixels changed.
    bool redrawFrameLayer();
    // Brings the dirty layers up to date; returns what differs on screen from the last paint.
    QRegion rebuildLayers();
    // A new point: the layers are rebuilt and what changed repainted, once a screen frame.
    void refreshSoon();
    // The longest wait, in ms, before new points are drawn, beyond one screen frame.
    static int refreshInterval(int points);
    void refresh();
    QColor curveColor() const;

    // What the top layers show, rebuilt when they are dirty and drawn over frameLayer.
    struct SelectionMark
    {
        bool shown = false;
        QPoint corners[4];
        QRect area() const;
    };
    struct IndicatorMark
    {
        bool shown = false;
        int x = 0; // of the vertical line
        QRect textRect;
        QString text;
        QRegion area(const QRect& plot) const; // the line and the text, not what lies between
    };
    SelectionMark selectionMarkNow() const;
    // Clamps indicatorIndex to the visible points, as the indicator layer's rebuild does.
    IndicatorMark indicatorMarkNow(int& index) const;
    // The marks that reach into within, which the painter is clipped to.
    void drawMarks(QPainter& painter, const QRect& within) const;
    QPoint plotPos(const QPoint& pos) const;

    int marginLeft_ = 60;
    int marginRight_ = 20; // also the bottom margin
    int marginTop_ = 40;
    QRect plotRect_;
    QList<ChartLine*> lines; // owned
    QImage frameLayer;       // the frame, with the curves drawn straight onto it
    SelectionMark selectionLayer;
    IndicatorMark indicatorLayer;
    IndicatorMark predicted; // built by the last mouse move for the next paint
    int predictedIndex = -2; // the indicatorIndex it was built for; -2 for none
    QTimer* indicatorTimer;  // owned
    QBasicTimer refreshTimer;
    QElapsedTimer lastRefresh; // since new points were last drawn
    int shortestRefresh = 0;
    std::optional<double> lowerLimit_;
    std::optional<double> upperLimit_;
    QImage limitLayer; // over the plot; null without limits
    bool frameDirty = true;
    bool curvesDirty = true;
    bool indicatorDirty = false;
    bool selectionDirty = false;
    QColor backgroundColor_ = Qt::white;
    double yMin_ = 0.0;
    double yMax_ = 0.0;
    double xScale_ = 0.0;
    double yScale_ = 0.0;
    double xGridPx_ = 0.0;
    double yGridPx_ = 0.0;
    int xDivisions_ = 0;
    int yDivisionsAbove_ = 0;
    int yDivisionsBelow_ = 0;
    int xStep_ = 0;
    double yStep_ = 0.0;
    bool indicatorVisible_ = false;
    int indicatorIndex_ = -1;
    bool selecting_ = false;
    bool zoomed_ = false;
    int firstIndex_ = 0;
    int lastIndex_ = 0;
    QPoint selStart_;
    QPoint selEnd_;
    QMutex chartMutex;
    QColor indicatorColor_ = Qt::green;

    mutable QHash<int, QString> timeLabels; // line 0's time labels by point index
    ChartFrame chartFrame;       // paints the frame, and knows what lies under the curves
    CurveRenderer curveRenderer; // keeps its buffers between redraws
};
