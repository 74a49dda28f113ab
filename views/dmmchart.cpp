// SPDX-License-Identifier: MIT
#include "dmmchart.h"

#include "limitoverlay.h"

#include "chartframe.h"
#include "chartline.h"
#include "chartpicker.h"
#include "chartscale.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {
const int indicatorTimeoutMs = 3000;
const int tickLength = ChartFrame::tickLength;
const int labelGap = ChartFrame::labelGap;
const char* const timeFormat = "hh:mm:ss";

// Draws text centred in a rectangle of exactly its measured size.
void drawLabel(QPainter& painter, int x, int y, int w, int h, const QString& text)
{
    painter.drawText(QRect(x, y, w, h), Qt::AlignCenter, text);
}

// The widest value label for readings up to 10^4 in magnitude, in this font's widest digit.
QString widestValueLabel(const QFontMetrics& metrics)
{
    QChar widest = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    }
    return QStringLiteral("-%1.%2").arg(QString(5, widest), QString(2, widest));
}

// The desktop's font family at the largest pixel size, 11 at most, whose labels fit the
// margins: the time labels below the plot and the value labels left of it. The layout's
// margins assume a small font; a desktop's default would be cut off.
QFont fittedFont(QFont font, int labelHeight, int labelWidth)
{
    for (int px = 11; px > 6; --px) {
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        if (metrics.height() <= labelHeight &&
            metrics.horizontalAdvance(widestValueLabel(metrics)) <= labelWidth)
            break;
    }
    return font;
}

} // namespace

DMMChart::DMMChart(QWidget* parent) : QFrame(parent), indicatorTimer(new QTimer(this))
{
    indicatorTimer->setSingleShot(true);
    connect(indicatorTimer, SIGNAL(timeout()), this, SLOT(slotTmrIndicatorTimeout()));
    setAttribute(Qt::WA_MouseTracking);
    // Every paint covers what it repaints with the chart's image: no background fill first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Room between the tick's end and the widget's edge, less the frame's one-pixel border.
    const int labelRoom = tickLength + labelGap + 1;
    setFont(fittedFont(font(), marginRight_ - labelRoom + 1, marginLeft_ - labelRoom));
    lines.append(new ChartLine(this, Qt::red));
}

DMMChart::~DMMChart()
{
    qDeleteAll(lines);
}

void DMMChart::addPoint(ChartPoint* point, int line)
{
    if (!point)
        return;
    if (line < 0 || line >= lines.size()) {
        delete point; // ours from now on, even when there is no such line
        return;
    }
    lines[line]->append(point);
    if (selecting_ || zoomed_)
        return;
    frameDirty = true;
    refreshSoon();
}

void DMMChart::clearPoints()
{
    {
        QMutexLocker lock(&chartMutex);
        for (ChartLine* line : qAsConst(lines))
            line->clear();
        timeLabels.clear();
    }
    frameDirty = true;
    update();
}

bool DMMChart::hasPoints() const
{
    return std::any_of(lines.cbegin(), lines.cend(),
                       [](const ChartLine* line) { return line->pointCount() > 0; });
}

bool DMMChart::savePicture(const QString& fileName)
{
    if (frameLayer.isNull())
        return false;
    QImage picture = frameLayer.copy();
    {
        QPainter painter(&picture);
        drawMarks(painter, picture.rect());
    }
    // Encoded in memory first, then written beside the target and renamed over it only when
    // every byte is on disk: a full disk or an unknown format keeps an older file intact.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray format = QFileInfo(fileName).suffix().toLatin1();
    if (format.isEmpty() || !picture.save(&buffer, format.constData()))
        return false;
    // Unbuffered, so that a short write shows in write()'s count instead of vanishing in a
    // flush that reports success.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (file.write(encoded) != encoded.size() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int DMMChart::nearestPoint(int x) const
{
    if (lines.isEmpty())
        return -1;
    return ChartPicker::nearest(lines.at(0)->screenPoints(), x, plotRect_.width());
}

void DMMChart::setLimits(std::optional<double> lower, std::optional<double> upper)
{
    if (lower == lowerLimit_ && upper == upperLimit_)
        return;
    lowerLimit_ = lower;
    upperLimit_ = upper;
    frameDirty = true;
    update();
}

QColor DMMChart::curveColor() const
{
    return lines.isEmpty() ? QColor(Qt::red) : lines.at(0)->color();
}

int DMMChart::zeroLine() const
{
    return ChartScale::zeroLine(plotRect_, yMin_, yMax_, yScale_);
}

bool DMMChart::indicatorTimerActive() const
{
    return indicatorTimer->isActive();
}

int DMMChart::indicatorTimerInterval() const
{
    return indicatorTimer->interval();
}

void DMMChart::slotTmrIndicatorTimeout()
{
    indicatorVisible_ = false;
    update(indicatorLayer.area(plotRect_));
}

// ---- layout -------------------------------------------------------------------------------

int DMMChart::pointCount() const
{
    return lines.isEmpty() ? 0 : lines.at(0)->pointCount();
}

void DMMChart::updateVisibleRange()
{
    ChartScale::visibleRange(pointCount(), zoomed_, firstIndex_, lastIndex_);
}

void DMMChart::updateLayout()
{
    yMin_ = 0.0;
    yMax_ = 0.0;
    for (ChartLine* line : qAsConst(lines)) {
        line->updateExtremes();
        yMax_ = qMax(yMax_, line->maxValue());
        yMin_ = qMin(yMin_, line->minValue());
    }
    yScale_ = ChartScale::yScale(plotRect_.height(), yMin_, yMax_);
    xScale_ = ChartScale::xScale(plotRect_.width(), firstIndex_, lastIndex_);
    for (ChartLine* line : qAsConst(lines))
        line->updateScreenPoints(xScale_, yScale_);
}

void DMMChart::updateGrid()
{
    xDivisions_ = 0;
    yDivisionsAbove_ = 0;
    yDivisionsBelow_ = 0;
    if (!hasPoints())
        return;
    xStep_ = ChartScale::xStep(xScale_);
    xGridPx_ = xStep_ * xScale_;
    xDivisions_ = ChartScale::divisions(plotRect_.width(), xGridPx_);
    yStep_ = ChartScale::yStep(yScale_);
    yGridPx_ = yScale_ * yStep_;
    yDivisionsAbove_ = ChartScale::divisions(yMax_ * yScale_, yGridPx_);
    yDivisionsBelow_ = ChartScale::divisions(yScale_ * std::fabs(yMin_), yGridPx_);
}

// ---- painting -----------------------------------------------------------------------------

// A point after a quiet spell is drawn at once, so that it reaches the screen with whatever
// else the same reading repainted, in one pass; one that follows within the interval waits a
// whole interval, with those that come meanwhile (a dense curve is costly to redraw).
void DMMChart::refreshSoon()
{
    if (refreshTimer.isActive())
        return;
    const qreal rate = screen() ? screen()->refreshRate() : 60.0;
    const int frame = rate >= 1.0 ? int(1000.0 / rate) : 16;
    const int points = pointCount();
    const int interval = std::max({frame, shortestRefresh, refreshInterval(points)});
    const qint64 since = lastRefresh.isValid() ? lastRefresh.elapsed() : interval;
    if (since >= interval)
        refresh();
    else
        refreshTimer.start(interval, this);
}

// A dense curve costs O(plot width * log N) to redraw, and one more point among hundreds of
// thousands moves it by a pixel here and there: past 10,000 points it is redrawn less often
// than every screen frame, at least 10 times a second.
int DMMChart::refreshInterval(int points)
{
    return std::min(points / 10000, 100);
}

void DMMChart::showPendingPoints()
{
    const int points = pointCount();
    if (refreshTimer.isActive() && lastRefresh.isValid() &&
        lastRefresh.elapsed() >= refreshInterval(points))
        refresh();
}

void DMMChart::refresh()
{
    refreshTimer.stop();
    lastRefresh.start();
    if (!isVisible() || width() <= 0 || height() <= 0) {
        update();
        return;
    }
    const QRegion changed = rebuildLayers();
    if (!changed.isEmpty())
        update(changed);
}

void DMMChart::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == refreshTimer.timerId())
        refresh();
    else
        QFrame::timerEvent(event);
}

// One pass down the four cached layers, each redrawn when it or a layer under it changed; split
// up, the one rule would be spread over four functions.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
QRegion DMMChart::rebuildLayers()
{
    QRegion changed; // what differs on screen from the last paint
    QMutexLocker lock(&chartMutex);
    bool redrawn = false;
    if (frameDirty || curvesDirty) {
        frameDirty = false;
        curvesDirty = false;
        updateVisibleRange();
        updateLayout();
        updateGrid();
        const bool framePainted = redrawFrameLayer();
        limitLayer = LimitOverlay::build(frameLayer, plotRect_, zeroLine(), yScale_, lowerLimit_,
                                         upperLimit_, curveColor());
        redrawn = true;
        // Limit lines move with the scale even where the frame's pixels do not.
        const QRect written = curveRenderer.takeWritten();
        changed = framePainted || !limitLayer.isNull() ? rect() : written;
    }
    if (selectionDirty || redrawn) {
        selectionDirty = false;
        changed += selectionLayer.area();
        selectionLayer = selectionMarkNow();
        changed += selectionLayer.area();
        redrawn = true;
    }
    if (indicatorDirty || redrawn) {
        if (!indicatorTimer->isActive())
            indicatorDirty = false;
        changed += indicatorLayer.area(plotRect_);
        // The move that made the layer dirty built the same mark already, unless the layout
        // changed since.
        if (!redrawn && predictedIndex == indicatorIndex_ && indicatorVisible_)
            indicatorLayer = predicted;
        else
            indicatorLayer = indicatorMarkNow(indicatorIndex_);
        predictedIndex = -2;
        changed += indicatorLayer.area(plotRect_);
    }
    return changed;
}

void DMMChart::paintEvent(QPaintEvent* event)
{
    if (width() > 0 && height() > 0) {
        const QRegion changed = rebuildLayers();
        // One rectangle of the region at a time, with a plain rectangular clip: drawing under
        // the clip of a whole region of several rectangles costs Qt more than all the marks.
        QPainter painter(this);
        for (const QRect& r : event->region()) {
            painter.setClipRect(r);
            painter.drawImage(r.topLeft(), frameLayer, r);
            drawMarks(painter, r);
        }
        // A paint of part of the widget may have rebuilt layers beyond that part (a mark that
        // vanished, say): those pixels follow in the next paint.
        const QRegion missing = changed.subtracted(event->region());
        if (!missing.isEmpty())
            update(missing);
    }
    // The frame border goes on top; it opens its own painter, so ours must be gone by now.
    QFrame::paintEvent(event);
}

bool DMMChart::redrawFrameLayer()
{
    const ChartFrame::Layout layout = frameLayout();
    const ChartFrame::Backdrop& backdrop = chartFrame.backdrop();
    if (frameLayer.size() != size() || chartFrame.differs(layout)) {
        if (frameLayer.size() != size())
            frameLayer = QImage(size(), QImage::Format_RGB32);
        // The frame around the plot; the first curve paints the plot with the frame under it.
        chartFrame.paint(frameLayer, layout, ChartFrame::AroundCurveArea);
        drawCurve(*lines.at(0), Compose);
        for (int i = 1; i < lines.size(); ++i)
            drawCurve(*lines.at(i), Over);
        return true;
    }
    // The same frame: the renderer takes back only what the old curves covered, or with the
    // one line of this program just the change.
    if (lines.size() == 1) {
        drawCurve(*lines.at(0), Replace);
        return false;
    }
    curveRenderer.restore(frameLayer, backdrop);
    for (const ChartLine* line : qAsConst(lines))
        drawCurve(*line, Over);
    return false;
}

void DMMChart::resizeEvent(QResizeEvent* event)
{
    const QSize size = event->size();
    plotRect_ = QRect(marginLeft_, marginTop_, size.width() - marginRight_ - marginLeft_,
                      size.height() - marginTop_ - marginRight_);
    frameDirty = true;
    QFrame::resizeEvent(event);
}

ChartFrame::Layout DMMChart::frameLayout() const
{
    ChartFrame::Layout layout;
    layout.size = size();
    layout.plot = plotRect_;
    layout.font = font();
    layout.background = backgroundColor_;
    const QRect& r = plotRect_;
    const ChartLine* line = lines.at(0);
    bool labelled = true;
    for (int i = 0; i < xDivisions_; ++i) {
        layout.time.at.append(ChartScale::pixel(i * xGridPx_ + r.left() + 0.5));
        const qint64 index = firstIndex_ + qint64(i) * xStep_;
        labelled = labelled && index <= lastIndex_ && index < line->pointCount();
        if (labelled)
            layout.time.labels.append(timeLabel(int(index)));
    }
    const int zeroY = zeroLine();
    valueAxis(layout.valuesAbove, zeroY, yDivisionsAbove_, -1);
    valueAxis(layout.valuesBelow, zeroY, yDivisionsBelow_, 1);
    return layout;
}

// Formatting a local time asks the C library for the time zone, which reads the zone file's
// status every time; the labels of the last layouts are kept instead.
QString DMMChart::timeLabel(int index) const
{
    auto it = timeLabels.constFind(index);
    if (it != timeLabels.constEnd())
        return it.value();
    if (timeLabels.size() > 256)
        timeLabels.clear();
    QString text = lines.at(0)->time(index).toString(timeFormat);
    timeLabels.insert(index, text);
    return text;
}

// direction -1 walks up from the zero line with positive labels, +1 down with negative ones.
void DMMChart::valueAxis(ChartFrame::Axis& axis, int zeroY, int divisions, int direction) const
{
    for (int k = 0; k <= divisions; ++k) {
        axis.at.append(ChartScale::pixel(zeroY + direction * k * yGridPx_));
        // An int factor keeps the zero label "0.00" below the line as well (never "-0.00").
        axis.labels.append(QString::number(-direction * k * yStep_, 'f', 2));
    }
}

void DMMChart::drawCurve(const ChartLine& line, CurveMode mode)
{
    const ChartFrame::Backdrop& backdrop = chartFrame.backdrop();
    const int last = qMin(lastIndex_, line.pointCount() - 1);
    const int count = firstIndex_ < 0 ? 0 : qMax(last - firstIndex_ + 1, 0);
    CurveRenderer::Geometry geometry;
    geometry.left = plotRect_.left();
    geometry.zeroY = zeroLine();
    geometry.xScale = xScale_;
    geometry.yScale = yScale_;
    const int width = plotRect_.width();
    switch (mode) {
    case Compose:
        curveRenderer.compose(frameLayer, backdrop, line.values(), firstIndex_, count, geometry,
                              line.color(), width);
        break;
    case Replace:
        if (count == 0)
            curveRenderer.restore(frameLayer, backdrop);
        else
            curveRenderer.replace(frameLayer, backdrop, line.values(), firstIndex_, count, geometry,
                                  line.color(), width);
        break;
    case Over:
        if (count > 0)
            curveRenderer.draw(frameLayer, line.values(), firstIndex_, count, geometry,
                               line.color(), width);
        break;
    }
}

DMMChart::SelectionMark DMMChart::selectionMarkNow() const
{
    SelectionMark mark;
    mark.shown = selecting_;
    const int left = plotRect_.left();
    const int top = plotRect_.top();
    mark.corners[0] = QPoint(left + selStart_.x(), top + selStart_.y());
    mark.corners[1] = QPoint(left + selEnd_.x(), top + selStart_.y());
    mark.corners[2] = QPoint(left + selEnd_.x(), top + selEnd_.y());
    mark.corners[3] = QPoint(left + selStart_.x(), top + selEnd_.y());
    return mark;
}

DMMChart::IndicatorMark DMMChart::indicatorMarkNow(int& index) const
{
    IndicatorMark mark;
    if (!hasPoints() || !indicatorVisible_ || index == -1)
        return mark;
    const ScreenOffsets offsets = lines.at(0)->screenPoints();
    if (index >= offsets.size())
        index = offsets.size() - 1;
    if (index < 0)
        return mark;
    const QRect& r = plotRect_;
    mark.shown = true;
    mark.x = r.left() + offsets.at(index);
    // One line of this program: its info text at the top, beside the indicator line.
    const int point = firstIndex_ + index;
    const ChartLine* line = lines.at(0);
    if (point >= line->pointCount())
        return mark;
    mark.text = QStringLiteral("%1: %2 %3\r\n")
                    .arg(timeLabel(point))
                    .arg(line->tag(point).toString())
                    .arg(line->label(point));
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(mark.text);
    const int x = mark.x + w + 2 < r.right() ? mark.x + 2 : mark.x - w - 2;
    mark.textRect = QRect(x, r.top(), w, metrics.height());
    return mark;
}

QRect DMMChart::SelectionMark::area() const
{
    if (!shown)
        return QRect();
    QRect bounds(corners[0], corners[0]);
    for (const QPoint& p : corners)
        bounds |= QRect(p, p);
    return bounds.adjusted(-1, -1, 1, 1);
}

QRegion DMMChart::IndicatorMark::area(const QRect& plot) const
{
    if (!shown)
        return QRegion();
    return QRegion(x, plot.top(), 1, plot.height()) + textRect;
}

void DMMChart::drawMarks(QPainter& painter, const QRect& within) const
{
    if (!limitLayer.isNull() && within.intersects(plotRect_))
        painter.drawImage(plotRect_.topLeft(), limitLayer);
    if (selectionLayer.shown && within.intersects(selectionLayer.area())) {
        painter.save();
        QPen pen;
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.drawPolygon(selectionLayer.corners, 4, Qt::OddEvenFill);
        painter.restore();
    }
    if (indicatorLayer.shown && indicatorLayer.area(plotRect_).intersects(within)) {
        painter.save();
        painter.setFont(font());
        painter.setPen(QPen(indicatorColor_, 1));
        const QRect& r = plotRect_;
        // The pixels of a one-pixel vertical line, filled: Qt strokes lines pixel by pixel.
        painter.fillRect(QRect(indicatorLayer.x, r.top(), 1, r.height()), indicatorColor_);
        if (!indicatorLayer.text.isEmpty() && within.intersects(indicatorLayer.textRect))
            drawLabel(painter, indicatorLayer.textRect.x(), indicatorLayer.textRect.y(),
                      indicatorLayer.textRect.width(), indicatorLayer.textRect.height(),
                      indicatorLayer.text);
        painter.restore();
    }
}

// ---- mouse --------------------------------------------------------------------------------

QPoint DMMChart::plotPos(const QPoint& pos) const
{
    const int x = pos.x() - plotRect_.left();
    const int y = pos.y() - plotRect_.top();
    return QPoint(qMax(0, qMin(plotRect_.width(), x)), qMax(0, qMin(plotRect_.height(), y)));
}

void DMMChart::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = plotPos(event->pos());
    if (selecting_) {
        selEnd_ = pos;
        selectionDirty = true;
        update();
    } else {
        const int idx = nearestPoint(pos.x());
        indicatorVisible_ = idx != indicatorIndex_ && idx != -1;
        if (indicatorVisible_) {
            indicatorIndex_ = idx;
            if (indicatorTimer->isActive())
                indicatorTimer->stop();
            indicatorTimer->start(indicatorTimeoutMs);
            indicatorDirty = true;
            // Only the old and the new indicator change on screen.
            predictedIndex = indicatorIndex_;
            predicted = indicatorMarkNow(predictedIndex);
            update(indicatorLayer.area(plotRect_) | predicted.area(plotRect_));
        }
    }
    QFrame::mouseMoveEvent(event);
}

void DMMChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hasPoints()) {
        indicatorIndex_ = -1;
        indicatorVisible_ = false;
        update();
        if (!selecting_) {
            selecting_ = true;
            selStart_ = plotPos(event->pos());
        }
    }
    QFrame::mousePressEvent(event);
}

void DMMChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (selecting_) {
        if (selEnd_.x() > selStart_.x() && selEnd_.y() > selStart_.y()) {
            int first = 0;
            int last = 0;
            ChartPicker::zoomSpan(lines.at(0)->screenPoints(), selStart_.x(), selEnd_.x(), first,
                                  last);
            if (last - first > 0) {
                zoomed_ = true;
                lastIndex_ = firstIndex_ + last;
                firstIndex_ = firstIndex_ + first;
            }
        } else {
            zoomed_ = false;
        }
        selecting_ = false;
        frameDirty = true;
        update();
    }
    QFrame::mouseReleaseEvent(event);
}
