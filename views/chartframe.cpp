// SPDX-License-Identifier: MIT
#include "chartframe.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace {
// Plenty for the labels of a few layouts; a font change empties it anyway.
const int labelCacheLimit = 512;

quint64 stampKey(const QPoint& span, Qt::PenStyle style)
{
    return (quint64(quint32(style)) << 48) ^ (quint64(quint16(span.x())) << 16) ^
           quint64(quint16(span.y()));
}
} // namespace

bool ChartFrame::Layout::operator==(const Layout& o) const
{
    return size == o.size && plot == o.plot && font == o.font && background == o.background &&
           time == o.time && valuesAbove == o.valuesAbove && valuesBelow == o.valuesBelow;
}

void ChartFrame::paint(QImage& image, const Layout& layout, Coverage coverage)
{
    backdrop_.area = curveArea(layout.plot) & image.rect();
    backdrop_.background = layout.background.rgb();
    backdrop_.ink.clear();
    if (!valid || layout.size != shown.size)
        stamps.clear(); // the lines of another size would never come back
    fillBackground(image, coverage);
    backdrop_.ink.reserve(size_t(inkReserve));
    const Canvas canvas{reinterpret_cast<QRgb*>(image.bits()), image.bytesPerLine() / 4,
                        Bounds(image.rect()), Bounds(backdrop_.area), coverage == AroundCurveArea};
    const QRgb inkRgb = QPen().color().rgb(); // what a fresh painter draws lines in
    const QRect& r = layout.plot;

    // The axes are the pixels of one-pixel lines, filled: Qt strokes lines pixel by pixel.
    fillInk(canvas,
            QRect(QPoint(r.left() - 1, r.bottom() + 1), QPoint(r.right() + 1, r.bottom() + 1)),
            inkRgb);
    fillInk(canvas, QRect(QPoint(r.left() - 1, r.top() - 1), QPoint(r.left() - 1, r.bottom() + 1)),
            inkRgb);

    QVector<QLine> ticks;
    QVector<QLine> grid;
    for (int x : layout.time.at) {
        ticks.append(QLine(x, r.bottom(), x, r.bottom() + tickLength));
        grid.append(QLine(x, r.top(), x, r.bottom()));
    }
    for (const Axis* axis : {&layout.valuesAbove, &layout.valuesBelow}) {
        for (int y : axis->at) {
            ticks.append(QLine(r.left(), y, r.left() - tickLength, y));
            grid.append(QLine(r.left(), y, r.left() + r.width(), y));
        }
    }
    stamp(canvas, ticks, Qt::SolidLine);
    stamp(canvas, grid, Qt::DotLine);
    inkReserve = int(backdrop_.ink.size());
    paintLabels(image, layout);
    shown = layout;
    valid = true;
}

void ChartFrame::fillBackground(QImage& image, Coverage coverage) const
{
    const QRgb background = backdrop_.background;
    const QRect& area = backdrop_.area;
    if (coverage == Everywhere || area.isEmpty()) {
        image.fill(background);
        return;
    }
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (y < area.top() || y > area.bottom()) {
            std::fill_n(row, image.width(), background);
        } else {
            std::fill_n(row, area.left(), background);
            std::fill(row + area.right() + 1, row + image.width(), background);
        }
    }
}

void ChartFrame::putInk(const Canvas& canvas, int x, int y, QRgb rgb)
{
    if (!canvas.bounds.contains(x, y))
        return;
    if (!canvas.area.contains(x, y)) {
        canvas.pixels[y * canvas.stride + x] = rgb;
        return;
    }
    backdrop_.ink.push_back(Backdrop::Ink{x, y, rgb});
    if (!canvas.leaveArea)
        canvas.pixels[y * canvas.stride + x] = rgb;
}

void ChartFrame::fillInk(const Canvas& canvas, const QRect& rect, QRgb rgb)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            putInk(canvas, x, y, rgb);
    }
}

// QPainter strokes a dotted line pixel by pixel, slowly, and every grid line of an axis has
// the same length and direction. So each kind of line is drawn once into a small image, and
// its pixels are written wherever such a line goes: the same pixels, as a line with whole-pixel
// ends looks the same wherever it is.
const ChartFrame::Stamp& ChartFrame::stampOf(const QLine& line, Qt::PenStyle style)
{
    const QPoint span = line.p2() - line.p1();
    const quint64 key = stampKey(span, style);
    auto it = stamps.constFind(key);
    if (it != stamps.constEnd())
        return it.value();
    const int margin = 2; // room for the line's caps
    const QRect box = QRect(QPoint(0, 0), span).normalized();
    const QPoint origin = box.topLeft() - QPoint(margin, margin);
    QImage image(box.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QPen pen;
        pen.setStyle(style);
        painter.setPen(pen);
        painter.drawLine(QLine(QPoint(0, 0), span).translated(-origin));
    }
    Stamp made;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // An aliased line paints whole pixels: opaque ones.
            if (qAlpha(row[x]) == 0)
                continue;
            const QPoint at = QPoint(x, y) + origin;
            made.pixels.push_back(Backdrop::Ink{at.x(), at.y(), row[x] | 0xff000000});
            made.box |= QRect(at, at);
        }
    }
    return stamps.insert(key, made).value();
}

void ChartFrame::stamp(const Canvas& canvas, const QVector<QLine>& lines, Qt::PenStyle style)
{
    for (const QLine& line : lines) {
        const Stamp& s = stampOf(line, style);
        const QRect placed = s.box.translated(line.p1());
        // Most grid lines lie in the curve area, which is painted later from the ink alone.
        if (canvas.leaveArea && canvas.area.contains(placed)) {
            for (const Backdrop::Ink& p : s.pixels)
                backdrop_.ink.push_back(Backdrop::Ink{line.x1() + p.x, line.y1() + p.y, p.rgb});
            continue;
        }
        for (const Backdrop::Ink& p : s.pixels)
            putInk(canvas, line.x1() + p.x, line.y1() + p.y, p.rgb);
    }
}

const ChartFrame::Label& ChartFrame::label(const QString& text, const QFontMetrics& metrics)
{
    auto it = labels.find(text);
    if (it != labels.end())
        return it.value();
    if (labels.size() >= labelCacheLimit)
        labels.clear();
    QStaticText staticText(text);
    staticText.setTextFormat(Qt::PlainText);
    staticText.prepare(QTransform(), labelFont);
    // Where a centred text's natural size puts it in a box of its advance and line height.
    // The advance is the natural width rounded, as the font metrics give it; laid out once.
    const int width = qRound(staticText.size().width());
    const QPointF offset((width - staticText.size().width()) / 2,
                         (metrics.height() - staticText.size().height()) / 2);
    return labels.insert(text, Label{staticText, width, offset}).value();
}

// Each label is centred in a box of exactly its measured size: the time labels' boxes centred
// under their tick, the value labels' boxes ending before theirs. Laid-out texts are kept, as the
// same labels come back in most paints.
void ChartFrame::paintLabels(QImage& image, const Layout& layout)
{
    if (layout.font != labelFont) {
        labels.clear();
        labelFont = layout.font;
    }
    QPainter painter(&image);
    painter.setFont(layout.font);
    const QFontMetrics metrics(layout.font);
    const int h = metrics.height();
    const QRect& r = layout.plot;
    for (int i = 0; i < layout.time.labels.size() && i < layout.time.at.size(); ++i) {
        const Label& text = label(layout.time.labels.at(i), metrics);
        painter.drawStaticText(text.offset + QPoint(layout.time.at.at(i) - text.width / 2,
                                                    r.bottom() + tickLength + labelGap),
                               text.text);
    }
    for (const Axis* axis : {&layout.valuesAbove, &layout.valuesBelow}) {
        for (int k = 0; k < axis->labels.size() && k < axis->at.size(); ++k) {
            const Label& text = label(axis->labels.at(k), metrics);
            painter.drawStaticText(
                text.offset +
                    QPoint(r.left() - tickLength - labelGap - text.width, axis->at.at(k) - h / 2),
                text.text);
        }
    }
}
