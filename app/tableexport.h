#pragma once

#include "rowsnapshot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QProgressDialog;
class QWidget;

// The table's Save as long work that never stops the recording. The rows as they are at the
// click are copied a slice at a time, then written in slices of the event loop (and, for .xls,
// converted by LibreOffice as a process of its own), so readings go on arriving, recording and
// reaching the journal meanwhile. Rows recorded after the click are not exported; should the
// window clear its pages before the copy is done, it hands them over with adopt() instead of
// deleting them. The wait cursor stays up; after about a second a progress dialog with Cancel
// appears. The outcome is told in the same message boxes as before.
//
//     TableExport exporter(window);
//     exporter.save(pages, "table.xls", TableExport::Format::Xls);
//     ...
//     if (exporter.isCopying()) exporter.adopt(pages); else qDeleteAll(pages);   // on Clear
class TableExport : public QObject
{
    Q_OBJECT
public:
    enum class Format
    {
        Xls,
        Csv
    };

    explicit TableExport(QWidget* window); // a child of the window
    ~TableExport() override;

    bool isBusy() const { return busy; }
    // Still reading the window's pages: they must stay alive until it is done.
    bool isCopying() const { return copy != nullptr; }
    // Starts the export; false (nothing started) while another one runs. A name without the
    // format's suffix gets it.
    bool save(const QList<QAbstractItemModel*>& pages, const QString& fileName, Format format);
    // The print preview of the pages as they are now, with progress while it lays them out.
    void print(const QList<QAbstractItemModel*>& pages);

    // The Save dialog's file types, and the format a choice stands for: the chosen type, or
    // without a choice (a name typed alone) the name's suffix.
    static QString filters();
    static Format formatFor(const QString& fileName, const QString& chosenFilter);
    // A name that does not end in the suffix gets it ("x" and "x.xls" as CSV become "x.csv"
    // and "x.xls.csv"), so a file's name never contradicts what it holds.
    static QString withSuffix(const QString& fileName, const QString& suffix);
    // Takes ownership of pages the window would delete while they are being copied.
    void adopt(const QList<QAbstractItemModel*>& pages);

signals:
    void busyChanged(bool busy);

private:
    struct Copy;

    void copySlice();
    void write(RowSnapshot rows, const QString& fileName, Format format);
    void writeCsv(RowSnapshot rows, const QString& fileName);
    void writeXls(RowSnapshot rows, const QString& fileName);
    void cancelCopy();
    QProgressDialog* newProgress(const QString& text);
    void begin(const QString& text);
    void end(const QString& message);

    QWidget* window;
    QPointer<QProgressDialog> progress;
    std::unique_ptr<Copy> copy;
    std::vector<std::unique_ptr<QAbstractItemModel>> adopted;
    QTimer copyTimer;
    bool busy = false;
};
