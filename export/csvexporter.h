// SPDX-License-Identifier: MIT
#pragma once

#include "checkedfile.h"
#include "rowcopier.h"
#include "rowsnapshot.h"
#include "xlsexporter.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

// The table's CSV export (the same file as CsvExport::write: header, then every row as the
// table shows it) without blocking the event loop: start() notes the rows the models hold, which
// are copied just ahead of being written (RowCopier: a Clear makes the rest be copied at once,
// so the file holds the rows as they were at start(); a model deleted unannounced gives
// SaveFailed), then writes them in slices of a few milliseconds per turn of
// the event loop into a file beside the target, checking every write and syncing it before
// renaming it over the target. progress() reports rows written; finished() comes once, from the
// event loop, with Saved or SaveFailed (XlsExporter::message() has the texts). cancel() removes
// what was written, keeps any older file of that name and emits finished(Cancelled) before it
// returns.
//
//     auto* csv = new CsvExporter(this);
//     connect(csv, &CsvExporter::progress, dialog, [=](qint64 done, qint64 total) { ... });
//     connect(csv, &CsvExporter::finished, this, [=](XlsExporter::Result result) { ... });
//     connect(dialog, &QProgressDialog::canceled, csv, &CsvExporter::cancel);
//     csv->start(models, fileName);
class CsvExporter : public QObject
{
    Q_OBJECT
public:
    explicit CsvExporter(QObject* parent = nullptr);

    // False (and nothing started) while an export is running.
    bool start(const QList<QAbstractItemModel*>& models, const QString& fileName);
    bool start(RowSnapshot snapshot, const QString& fileName);
    bool isRunning() const { return running; }

public slots:
    void cancel();

signals:
    void progress(qint64 rowsWritten, qint64 totalRows);
    void finished(XlsExporter::Result result);

private:
    void writeSlice();
    void end(XlsExporter::Result result);

    bool begin(std::unique_ptr<RowCopier> rows, const QString& fileName);

    std::unique_ptr<RowCopier> copier;
    CheckedFile file;
    QTimer slice;
    qint64 next = 0;
    bool running = false;
    bool failed = false;
};
