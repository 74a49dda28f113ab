#pragma once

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
// columns print (no more than there are PrintColumn entries).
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

public slots:
    void slotPaintRequested(QPrinter* printer);

private:
    class RowCursor;

    qint64 totalRows() const;
    int printedColumns() const;
    void paintPage(QPainter& painter, const PrintLayout& layout, int page, int rows,
                   RowCursor& cursor) const;
    void paintHeader(QPainter& painter, const PrintLayout& layout, int page) const;

    QList<QAbstractItemModel*> models;
    QString title;
    QList<PrintColumn*> columns;
};
