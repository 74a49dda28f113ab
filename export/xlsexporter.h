// SPDX-License-Identifier: MIT
#pragma once

#include "rowsnapshot.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class AutomationObject;
class QAbstractItemModel;
class RowCopier;

// Exports the recorded tables to an .xls file through the "Excel.Application" automation
// object: one header row, then every table row in order, each cell sent as its text (the
// application stores numbers and times as such, see CellValue). A sheet holds 65,536 rows; a
// longer recording continues on the next sheet, which again starts with the header row, so no
// reading is lost. Shows nothing: the caller turns the result into its message box.
//
// Blocking (tests, tools), with a wait cursor around it:
//     XlsExporter exporter;
//     XlsExporter::Result result = exporter.exportModels(models, fileName);
//     QMessageBox::information(this, QString(), XlsExporter::message(result));
//
// Without blocking the event loop: start() notes the rows the models hold at that moment and
// copies them a slice at a time just ahead of sending them (RowCopier): a Clear, or anything
// else a model announces before changing those rows, makes the rest be copied at once, before
// the change, so the export always holds the rows as they were at start(); rows appended later
// are not exported. A model deleted without such an announcement before its rows were copied
// ends the export with SaveFailed. The automation calls are made in slices of a few
// milliseconds per turn of the event loop, LibreOffice's input file is written the same way (a
// recording longer than a sheet has its full sheets written on a thread of its own while later
// rows are sent, see XlsxDraft) and the conversion runs as a process driven by its signals.
// progress() reports each slice; finished() comes once, from the event loop, never from within
// start(). cancel() stops at once, removes what was written and keeps any older file of that name;
// it emits finished(Cancelled) before it returns.
//     auto* exporter = new XlsExporter(this);
//     connect(exporter, &XlsExporter::progress, this,
//             [=](XlsExporter::Step step, qint64 done, qint64 total) { ... });
//     connect(exporter, &XlsExporter::finished, this, [=](XlsExporter::Result result) {
//         exporter->deleteLater();
//         if (result != XlsExporter::Result::Cancelled)
//             QMessageBox::information(this, QString(), XlsExporter::message(result));
//     });
//     connect(progressDialog, &QProgressDialog::canceled, exporter, &XlsExporter::cancel);
//     exporter->start(models, fileName);
class XlsExporter : public QObject
{
    Q_OBJECT
public:
    enum class Result
    {
        Saved,         // the file was written
        SaveFailed,    // SaveAs did not report success
        NotInstalled,  // no spreadsheet application to drive
        MissingObject, // the server did not supply a workbook, sheet or cell
        Cancelled,     // cancel() ended the export; nothing was written
    };
    Q_ENUM(Result)

    // What progress() measures, in this order.
    enum class Step
    {
        Rows,       // rows sent to the spreadsheet application: done of total rows
        File,       // rows written to LibreOffice's input file: done of total sheet rows
        Conversion, // LibreOffice converts; no measure (done and total 0)
    };
    Q_ENUM(Step)

    // Rows of one Excel 97 sheet, the header row included.
    static constexpr int sheetRows = 65536;
    static const QStringList& headers();
    // The message the user sees for `result`, translated in the main window's context; empty
    // for Cancelled, which needs none.
    static QString message(Result result);

    explicit XlsExporter(QObject* parent = nullptr);
    ~XlsExporter() override;

    // For tests and unusual installs: the spreadsheet program and the conversion time-out
    // (milliseconds, 0 = scaled to the size of the table). See AutomationObject.
    void setOfficeProgram(const QString& program) { officeProgram = program; }
    void setConversionTimeout(int milliseconds) { timeoutMs = milliseconds; }

    Result exportModels(const QList<QAbstractItemModel*>& models, const QString& fileName) const;
    Result exportRows(const RowSnapshot& rows, const QString& fileName) const;

    // False (and nothing started) while an export is running.
    bool start(const QList<QAbstractItemModel*>& models, const QString& fileName);
    // The rows copied already.
    bool start(RowSnapshot rows, const QString& fileName);
    bool isRunning() const { return bool(job); }

public slots:
    void cancel();

signals:
    void progress(XlsExporter::Step step, qint64 done, qint64 total);
    void finished(XlsExporter::Result result);

private:
    class SheetWriter;
    struct Job;

    static bool openWorkbook(AutomationObject& excel, AutomationObject** workbook,
                             std::unique_ptr<SheetWriter>* writer);
    bool begin(std::unique_ptr<RowCopier> copier, const QString& fileName);
    void fillSlice();
    void saved(bool ok);
    void end(Result result);

    QString officeProgram;
    int timeoutMs = 0;
    std::unique_ptr<Job> job;
    QTimer slice;
};
