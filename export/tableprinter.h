// SPDX-License-Identifier: MIT
#pragma once

#include "rowsnapshot.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class QAbstractItemModel;
class QPainter;
class QPrinter;
class PrintLayout;

// One printed column: its header text and its share of the table width relative to the other
// columns' weights. `rect` is not used by the layout.
struct PrintColumn
{
    QString title;
    QRect rect;
    int weight = 0;
};

// Prints table models as one ruled table over numbered pages, each with a centred title and
// the date and time of printing, through Qt's print preview.
//
//     TablePrinter printer(models);
//     printer.setTitle("Test Data");
//     printer.setColumns(columns); // PrintColumn records stay the caller's
//     printer.printPreview();      // modal; every repaint lays the pages out anew
//
// The rows of all models follow one another; the first model's column count decides how many
// columns print (no more than there are PrintColumn entries). The rows are copied when the
// printer is made: the models may be cleared or deleted while the preview is open, and every
// page shows the table as it was then.
//
// A long table takes a while to lay out: layoutProgress() reports each page, and
// cancelLayout() (for example from a progress dialog's Cancel, which a modal QProgressDialog
// lets the user click from within its setValue) ends the layout after the current page.
//
//     connect(&printer, &TablePrinter::layoutProgress, &progress, [&](int done, int pages) {
//         progress.setMaximum(pages);
//         progress.setValue(done);
//     });
//     connect(&progress, &QProgressDialog::canceled, &printer, &TablePrinter::cancelLayout);
class TablePrinter : public QObject
{
    Q_OBJECT
public:
    explicit TablePrinter(const QList<QAbstractItemModel*>& models, QObject* parent = nullptr);

    void setTitle(const QString& text);
    void setColumns(const QList<PrintColumn*>& list);
    // Opens the maximised preview dialog and returns when it is closed.
    void printPreview();

    // The text printed for a model value: numbers as integers, date-times in full.
    static QString cellText(const QVariant& value);

    qint64 rowCount() const { return rows.rowCount(); }

signals:
    // pagesDone of pageCount pages are laid out; sent after every page of a layout.
    void layoutProgress(int pagesDone, int pageCount);

public slots:
    void slotPaintRequested(QPrinter* printer);
    // Ends the layout under way after its current page; the next paint request starts afresh.
    void cancelLayout();

private:
    int printedColumns() const;
    void paintPage(QPainter& painter, const PrintLayout& layout, int page, qint64 firstRow,
                   int count) const;
    void paintHeader(QPainter& painter, const PrintLayout& layout, int page) const;

    RowSnapshot rows;
    int firstColumns = 0; // the first model's column count
    QString title;
    QList<PrintColumn*> columns;
    bool cancelled = false;
};
