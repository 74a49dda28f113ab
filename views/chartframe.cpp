#include "chartframe.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
// Draws text centred in a rectangle of exactly its measured size.
void drawLabel(QPainter& painter, const QRect& rect, const QString& text)
{
    painter.drawText(rect, Qt::AlignCenter, text);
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

// The grid lines of one axis all have the same length and direction, and QPainter strokes a
// dotted line pixel by pixel, slowly. So one of them is drawn into a small transparent image
// and that image is stamped where each line goes: the same pixels, at the cost of a blit.
void stampDotted(QPainter& painter, const QVector<QLine>& lines)
{
    if (lines.size() < 2 || painter.transform().type() != QTransform::TxNone) {
        drawDotted(painter, lines);
        return;
    }
    const QPoint span = lines.first().p2() - lines.first().p1();
    for (const QLine& line : lines) {
        if (line.p2() - line.p1() != span) {
            drawDotted(painter, lines);
            return;
        }
    }
    const int margin = 2; // room for the line's caps
    const QRect box = QRect(lines.first().p1(), lines.first().p2()).normalized();
    const QPoint origin = box.topLeft() - QPoint(margin, margin);
    QImage stamp(box.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::transparent);
    {
        QPainter p(&stamp);
        p.setPen(painter.pen());
        drawDotted(p, {lines.first().translated(-origin)});
    }
    for (const QLine& line : lines)
        painter.drawImage(line.p1() - lines.first().p1() + origin, stamp);
}
} // namespace

bool ChartFrame::Layout::operator==(const Layout& o) const
{
    return size == o.size && plot == o.plot && font == o.font && background == o.background &&
           time == o.time && valuesAbove == o.valuesAbove && valuesBelow == o.valuesBelow;
}

const QImage& ChartFrame::render(const Layout& layout)
{
    repainted_ = !valid || !(layout == shown);
    if (repainted_) {
        paintFrame(layout);
        shown = layout;
        valid = true;
    }
    return image;
}

void ChartFrame::paintFrame(const Layout& layout)
{
    if (image.size() != layout.size)
        image = QImage(layout.size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(layout.font);
    painter.fillRect(QRect(QPoint(0, 0), layout.size), layout.background);
    const QRect& r = layout.plot;
    // The axes are the pixels of one-pixel lines, filled: Qt strokes lines pixel by pixel.
    const QColor axis = painter.pen().color();
    painter.fillRect(
        QRect(QPoint(r.left() - 1, r.bottom() + 1), QPoint(r.right() + 1, r.bottom() + 1))
            .normalized(),
        axis);
    paintTimeAxis(painter, layout);
    painter.fillRect(
        QRect(QPoint(r.left() - 1, r.top() - 1), QPoint(r.left() - 1, r.bottom() + 1)).normalized(),
        axis);
    paintValueAxis(painter, layout, layout.valuesAbove);
    paintValueAxis(painter, layout, layout.valuesBelow);
}

void ChartFrame::paintTimeAxis(QPainter& painter, const Layout& layout)
{
    const QRect& r = layout.plot;
    QVector<QLine> ticks;
    QVector<QLine> grid;
    for (int x : layout.time.at) {
        ticks.append(QLine(x, r.bottom(), x, r.bottom() + tickLength));
        grid.append(QLine(x, r.top(), x, r.bottom()));
    }
    painter.drawLines(ticks);
    stampDotted(painter, grid);

    const QFontMetrics metrics = painter.fontMetrics();
    const int h = metrics.height();
    for (int i = 0; i < layout.time.labels.size(); ++i) {
        const QString& text = layout.time.labels.at(i);
        const int w = metrics.horizontalAdvance(text);
        const int x = layout.time.at.at(i);
        drawLabel(painter, QRect(x - w / 2, r.bottom() + tickLength + labelGap, w, h), text);
    }
}

void ChartFrame::paintValueAxis(QPainter& painter, const Layout& layout, const Axis& axis)
{
    const QRect& r = layout.plot;
    QVector<QLine> ticks;
    QVector<QLine> grid;
    for (int y : axis.at) {
        ticks.append(QLine(r.left(), y, r.left() - tickLength, y));
        grid.append(QLine(r.left(), y, r.left() + r.width(), y));
    }
    painter.drawLines(ticks);
    stampDotted(painter, grid);

    const QFontMetrics metrics = painter.fontMetrics();
    const int h = metrics.height();
    for (int k = 0; k < axis.labels.size(); ++k) {
        const QString& text = axis.labels.at(k);
        const int w = metrics.horizontalAdvance(text);
        drawLabel(painter, QRect(r.left() - tickLength - labelGap - w, axis.at.at(k) - h / 2, w, h),
                  text);
    }
}
