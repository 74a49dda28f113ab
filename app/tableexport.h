// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemModel;
class QAction;
class QProgressDialog;
class QWidget;

// The table's Save and Print as long work that never stops the recording. A Save takes the rows
// as they are at the click (a Clear afterwards does not touch them, see RowCopier), writes them
// in slices of the event loop and, for .xls, has LibreOffice convert them as a process of its
// own, so readings go on arriving, recording and reaching the journal meanwhile. The wait
// cursor stays up; after about a second a progress dialog with Cancel appears. The outcome is
// told in the same message boxes as before.
//
//     TableExport exporter(window);
//     exporter.save(pages, "table", TableExport::Format::Xls);   // writes table.xls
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
    // Actions that would disturb a Save under way (Clear, another Save, Print): off while one
    // runs, on again after it.
    void holdWhileBusy(const QList<QAction*>& actions);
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

signals:
    void busyChanged(bool busy);

private:
    void writeCsv(const QList<QAbstractItemModel*>& pages, const QString& fileName);
    void writeXls(const QList<QAbstractItemModel*>& pages, const QString& fileName);
    QProgressDialog* newProgress(const QString& text);
    void begin(const QString& text);
    void end(const QString& message);
    void setBusy(bool on);

    QWidget* window;
    QPointer<QProgressDialog> progress;
    QList<QPointer<QAction>> held;
    bool busy = false;
};
