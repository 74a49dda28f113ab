// SPDX-License-Identifier: MIT
#include "tableprinter.h"

#include "printlayout.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QVector>

namespace {
const QString dateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
constexpr int centred = Qt::AlignHCenter | Qt::AlignVCenter;
} // namespace

TablePrinter::TablePrinter(const QList<QAbstractItemModel*>& models, QObject* parent)
    : QObject(parent)
{
    // With no models, no columns print.
    const QAbstractItemModel* first = models.isEmpty() ? nullptr : models.first();
    firstColumns = first ? first->columnCount() : 0;
    rows = RowSnapshot::fromModels(models, firstColumns, cellText);
}

void TablePrinter::setTitle(const QString& text)
{
    title = text;
}

void TablePrinter::setColumns(const QList<PrintColumn*>& list)
{
    columns = list;
}

void TablePrinter::printPreview()
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog dialog(&printer);
    // Adds minimise and maximise buttons so the maximised preview can also be resized.
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowMinMaxButtonsHint);
    dialog.setWindowState(Qt::WindowMaximized);
    // The dialog emits paintRequested() on every repaint, and each one runs slotPaintRequested()
    // in full.
    connect(&dialog, SIGNAL(paintRequested(QPrinter*)), this, SLOT(slotPaintRequested(QPrinter*)));
    dialog.exec();
}

// Numbers print as whole numbers: the tables hold reading numbers and ranges. A floating value
// keeps its fraction rather than being rounded into a different number.
QString TablePrinter::cellText(const QVariant& value)
{
    // A QChar value prints as the number toInt() gives, a date-time in the page header's format,
    // anything else as toString().
    switch (value.userType()) {
    case QMetaType::QChar:
        return QString::number(value.toInt());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(dateFormat);
    default:
        return value.toString();
    }
}

void TablePrinter::slotPaintRequested(QPrinter* printer)
{
    if (!printer)
        return;
    // The printable area in device pixels at the printer's own resolution.
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    QPainter painter;
    if (!painter.begin(printer))
        return;
    QFont body = painter.font();
    body.setPointSize(12);
    painter.setFont(body);
    QVector<int> weights;
    // One weight per printed column; a null PrintColumn weighs 0.
    for (int i = 0; i < printedColumns(); ++i)
        weights.append(columns.at(i) ? columns.at(i)->weight : 0);
    const PrintLayout layout(page.width(), page.height(), painter.fontMetrics().height(),
                             rows.rowCount(), weights);
    // Reset on each paint request, so a cancel stops only the layout it came during.
    cancelled = false;
    qint64 first = 0;
    for (int p = 0; p < layout.pageCount(); ++p) {
        // The last page may hold fewer rows than rowsPerPage().
        const int count = int(qMin<qint64>(layout.rowsPerPage(), rows.rowCount() - first));
        paintPage(painter, layout, p, first, count);
        first += count;
        emit layoutProgress(p + 1, layout.pageCount());
        // Checked after the signal, so a cancel from a progress handler ends the layout after this
        // page and no further page is painted.
        if (cancelled)
            break;
        // No new page after the last, which would leave a blank one.
        if (p + 1 < layout.pageCount())
            printer->newPage();
    }
    painter.end();
}

void TablePrinter::cancelLayout()
{
    cancelled = true;
}

// More columns than PrintColumn entries cannot print: they would have no title or width.
int TablePrinter::printedColumns() const
{
    return qMin(firstColumns, columns.size());
}

void TablePrinter::paintHeader(QPainter& painter, const PrintLayout& layout, int page) const
{
    const int W = layout.pageWidth();
    const int L = layout.pitch();
    const int m = layout.margin();
    const int R = layout.rowsPerPage();
    const QFont body = painter.font();
    const int tw = painter.fontMetrics().horizontalAdvance(title);
    // The title is centred across the page width in a band three lines tall above the table.
    painter.drawText(QRect((W - tw) / 2, 0, tw, 3 * L), centred, title);

    QFont small = body;
    small.setPointSize(10);
    painter.setFont(small);
    const QString date = QDateTime::currentDateTime().toString(dateFormat);
    const int dw = painter.fontMetrics().horizontalAdvance(date);
    // The date sits at the bottom right of that band, in 10 point.
    painter.drawText(QRect(W - dw - m, 0, dw, 3 * L), Qt::AlignBottom, date);
    const QString number = QStringLiteral("%1/%2").arg(page + 1).arg(layout.pageCount());
    const int nw = painter.fontMetrics().horizontalAdvance(number);
    // The page number goes on line R + 4, just below a full page: three header lines, the titles
    // row, then R rows.
    painter.drawText(QRect(W - nw - m, L * (R + 4), nw, L), Qt::AlignRight | Qt::AlignBottom,
                     number);
    // The body font is restored for the table.
    painter.setFont(body);
}

void TablePrinter::paintPage(QPainter& painter, const PrintLayout& layout, int page,
                             qint64 firstRow, int count) const
{
    paintHeader(painter, layout, page);
    const int W = layout.pageWidth();
    const int L = layout.pitch();
    const int m = layout.margin();
    QVector<QLine> rules = {QLine(m, 3 * L, W - m, 3 * L), QLine(m, 4 * L, W - m, 4 * L)};
    painter.drawLines(rules);

    const QVector<int>& widths = layout.columnWidths();
    QVector<QLine> verticals;
    int x = m;
    for (int i = 0; i < widths.size(); ++i) {
        painter.drawText(QRect(x, 3 * L, widths.at(i), L), centred,
                         columns.at(i) ? columns.at(i)->title : QString());
        // Each column's left edge runs from the titles row down to line count + 4, the bottom of
        // the last row, where the right edge at W - m also ends.
        verticals.append(QLine(x, 3 * L, x, 3 * L + L * (count + 1)));
        x += widths.at(i);
    }
    verticals.append(QLine(W - m, 3 * L, W - m, L * (count + 4)));
    painter.drawLines(verticals);

    QVector<QLine> rowRules;
    for (int k = 0; k < count; ++k) {
        const qint64 row = firstRow + k;
        const int y = 4 * L + k * L;
        x = m;
        for (int i = 0; i < widths.size(); ++i) {
            // Text sits at the bottom of its line, centred in its column.
            painter.drawText(QRect(x, y, widths.at(i), L), Qt::AlignHCenter | Qt::AlignBottom,
                             rows.cell(row, i));
            x += widths.at(i);
        }
        // A rule under each row closes it off.
        rowRules.append(QLine(m, y + L, W - m, y + L));
    }
    painter.drawLines(rowRules);
}
