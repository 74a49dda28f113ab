#include "dmmchart.h"

#include "chartline.h"
#include "chartpicker.h"
#include "chartscale.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {
const int indicatorTimeoutMs = 3000;
const int tickLength = 5;
const int labelGap = 2; // between a tick's outer end and its label
const char* const timeFormat = "hh:mm:ss";

// Draws text centred in a rectangle of exactly its measured size.
void drawLabel(QPainter& painter, int x, int y, int w, int h, const QString& text)
{
    painter.drawText(QRect(x, y, w, h), Qt::AlignCenter, text);
}

void drawDotted(QPainter& painter, const QVector<QLine>& lines)
{
    painter.save();
    QPen pen = painter.pen();
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.drawLines(lines);
    painter.restore();
}
} // namespace

DMMChart::DMMChart(QWidget* parent) : QFrame(parent), indicatorTimer(new QTimer(this))
{
    indicatorTimer->setSingleShot(true);
    connect(indicatorTimer, SIGNAL(timeout()), this, SLOT(slotTmrIndicatorTimeout()));
    setAttribute(Qt::WA_MouseTracking);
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
    update();
}

void DMMChart::clearPoints()
{
    {
        QMutexLocker lock(&chartMutex);
        for (ChartLine* line : qAsConst(lines))
            line->clear();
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
    return indicatorLayer.save(fileName);
}

int DMMChart::nearestPoint(int x) const
{
    if (lines.isEmpty())
        return -1;
    const QVector<int>& offsets = lines.at(0)->screenPoints();
    // Offsets only rise with a non-negative scale; otherwise keep to the plain scan.
    if (lines.at(0)->xScale() >= 0)
        return ChartPicker::nearest(offsets.constData(), offsets.size(), x, plotRect_.width());
    return ChartPicker::nearestLinear(offsets.constData(), offsets.size(), x, plotRect_.width());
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
    update();
}

// ---- layout -------------------------------------------------------------------------------

void DMMChart::updateVisibleRange()
{
    const int count = lines.isEmpty() ? 0 : lines.at(0)->pointCount();
    ChartScale::visibleRange(count, zoomed_, firstIndex_, lastIndex_);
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

// One pass down the four cached layers, each redrawn when it or a layer under it changed; split
// up, the one rule would be spread over four functions.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void DMMChart::paintEvent(QPaintEvent* event)
{
    if (width() > 0 && height() > 0) {
        QPainter painter(this);
        {
            QMutexLocker lock(&chartMutex);
            bool redrawn = false;
            if (frameDirty) {
                frameDirty = false;
                updateVisibleRange();
                updateLayout();
                updateGrid();
                if (frameLayer.size() != size())
                    frameLayer = QPixmap(size());
                QPainter layer(&frameLayer);
                layer.fillRect(0, 0, width(), height(), backgroundColor_);
                layer.save();
                drawFrame(layer);
                layer.restore();
                redrawn = true;
            }
            if (curvesDirty || redrawn) {
                curvesDirty = false;
                curveLayer = frameLayer;
                if (hasPoints()) {
                    QPainter layer(&curveLayer);
                    for (const ChartLine* line : qAsConst(lines))
                        drawCurve(layer, *line);
                    redrawn = true;
                }
            }
            if (selectionDirty || redrawn) {
                selectionDirty = false;
                selectionLayer = curveLayer;
                if (selecting_) {
                    QPainter layer(&selectionLayer);
                    drawSelection(layer);
                }
                redrawn = true;
            }
            if (indicatorDirty || redrawn) {
                if (!indicatorTimer->isActive())
                    indicatorDirty = false;
                indicatorLayer = selectionLayer;
                if (hasPoints() && indicatorVisible_) {
                    QPainter layer(&indicatorLayer);
                    drawIndicator(layer);
                }
            }
        }
        painter.drawPixmap(0, 0, width(), height(), indicatorLayer);
    }
    // The frame border goes on top; it opens its own painter, so ours must be gone by now.
    QFrame::paintEvent(event);
}

void DMMChart::resizeEvent(QResizeEvent* event)
{
    const QSize size = event->size();
    plotRect_ = QRect(marginLeft_, marginTop_, size.width() - marginRight_ - marginLeft_,
                      size.height() - marginTop_ - marginRight_);
    frameLayer = QPixmap(size);
    frameDirty = true;
    QFrame::resizeEvent(event);
}

void DMMChart::drawFrame(QPainter& painter)
{
    const QRect& r = plotRect_;
    painter.drawLine(r.left() - 1, r.bottom() + 1, r.right() + 1, r.bottom() + 1);
    drawTimeAxis(painter);
    painter.drawLine(r.left() - 1, r.top() - 1, r.left() - 1, r.bottom() + 1);
    const int zeroY = zeroLine();
    drawValueAxis(painter, zeroY, yDivisionsAbove_, -1);
    drawValueAxis(painter, zeroY, yDivisionsBelow_, 1);
}

void DMMChart::drawTimeAxis(QPainter& painter)
{
    const QRect& r = plotRect_;
    QVector<QLine> ticks;
    QVector<QLine> grid;
    QVector<int> xs;
    for (int i = 0; i < xDivisions_; ++i) {
        const int x = ChartScale::pixel(i * xGridPx_ + r.left() + 0.5);
        xs.append(x);
        ticks.append(QLine(x, r.bottom(), x, r.bottom() + tickLength));
        grid.append(QLine(x, r.top(), x, r.bottom()));
    }
    painter.drawLines(ticks);
    drawDotted(painter, grid);

    const ChartLine* line = lines.at(0);
    const QFontMetrics metrics = painter.fontMetrics();
    const int h = metrics.height();
    for (int i = 0; i < xs.size(); ++i) {
        const qint64 index = firstIndex_ + qint64(i) * xStep_;
        if (index > lastIndex_ || index >= line->pointCount())
            break;
        const QString text = line->point(int(index)).time.toString(timeFormat);
        const int w = metrics.horizontalAdvance(text);
        drawLabel(painter, xs.at(i) - w / 2, r.bottom() + tickLength + labelGap, w, h, text);
    }
}

// direction -1 walks up from the zero line with positive labels, +1 down with negative ones.
void DMMChart::drawValueAxis(QPainter& painter, int zeroY, int divisions, int direction)
{
    const QRect& r = plotRect_;
    QVector<QLine> ticks;
    QVector<QLine> grid;
    QVector<int> ys;
    for (int k = 0; k <= divisions; ++k) {
        const int y = ChartScale::pixel(zeroY + direction * k * yGridPx_);
        ys.append(y);
        ticks.append(QLine(r.left(), y, r.left() - tickLength, y));
        grid.append(QLine(r.left(), y, r.left() + r.width(), y));
    }
    painter.drawLines(ticks);
    drawDotted(painter, grid);

    const QFontMetrics metrics = painter.fontMetrics();
    const int h = metrics.height();
    for (int k = 0; k < ys.size(); ++k) {
        // An int factor keeps the zero label "0.00" below the line as well (never "-0.00").
        const QString text = QString::number(-direction * k * yStep_, 'f', 2);
        const int w = metrics.horizontalAdvance(text);
        drawLabel(painter, r.left() - tickLength - labelGap - w, ys.at(k) - h / 2, w, h, text);
    }
}

void DMMChart::drawCurve(QPainter& painter, const ChartLine& line)
{
    const int last = qMin(lastIndex_, line.pointCount() - 1);
    const int count = last - firstIndex_ + 1;
    if (firstIndex_ < 0 || count <= 0)
        return;
    painter.setPen(QPen(line.color(), 1));
    CurvePath::Geometry geometry;
    geometry.left = plotRect_.left();
    geometry.zeroY = zeroLine();
    geometry.xScale = xScale_;
    geometry.yScale = yScale_;
    const double* values = line.values().constData() + firstIndex_;
    curvePath.draw(painter, values, count, geometry, plotRect_.width());
}

void DMMChart::drawSelection(QPainter& painter)
{
    QPen pen = painter.pen();
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    const int left = plotRect_.left();
    const int top = plotRect_.top();
    const QPoint corners[4] = {
        QPoint(left + selStart_.x(), top + selStart_.y()),
        QPoint(left + selEnd_.x(), top + selStart_.y()),
        QPoint(left + selEnd_.x(), top + selEnd_.y()),
        QPoint(left + selStart_.x(), top + selEnd_.y()),
    };
    painter.drawPolygon(corners, 4, Qt::OddEvenFill);
}

void DMMChart::drawIndicator(QPainter& painter)
{
    if (indicatorIndex_ == -1)
        return;
    const QVector<int>& offsets = lines.at(0)->screenPoints();
    if (indicatorIndex_ >= offsets.size())
        indicatorIndex_ = offsets.size() - 1;
    if (indicatorIndex_ < 0)
        return;
    const QRect& r = plotRect_;
    painter.setPen(QPen(indicatorColor_, 1));
    int x = r.left() + offsets.at(indicatorIndex_);
    painter.drawLine(x, r.top(), x, r.bottom());

    const QFontMetrics metrics = painter.fontMetrics();
    const int h = metrics.height();
    int ty = r.top();
    const int index = firstIndex_ + indicatorIndex_;
    for (const ChartLine* line : qAsConst(lines)) {
        if (index >= line->pointCount())
            continue;
        const ChartPoint& p = line->point(index);
        const QString text = QStringLiteral("%1: %2 %3\r\n")
                                 .arg(p.time.toString(timeFormat))
                                 .arg(p.tag.toString())
                                 .arg(p.label);
        const int w = metrics.horizontalAdvance(text);
        if (x + w + 2 < r.right())
            x = x + 2;
        else
            x = x - w - 2;
        drawLabel(painter, x, ty, w, h, text);
        ty = ty + 1;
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
            update();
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
            const QVector<int>& offsets = lines.at(0)->screenPoints();
            int first = 0;
            int last = 0;
            ChartPicker::zoomSpan(offsets.constData(), offsets.size(), selStart_.x(), selEnd_.x(),
                                  first, last);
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
