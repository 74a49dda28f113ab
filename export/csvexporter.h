#pragma once

#include "checkedfile.h"
#include "rowsnapshot.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QAbstractItemModel;

// Writes the reading table to a CSV file (the table's header row, then every row as the table
// shows it) without holding the event loop: start() copies the rows at once, so a Clear
// afterwards cannot touch them, then writes them in slices of a few milliseconds per turn of
// the event loop. The file appears under its name only when it is whole and on disk; cancel()
// or a failure (a full disk included) removes what was written and keeps any older file of that
// name. finished() comes once, from the event loop.
//
//     auto* exporter = new CsvExporter(this);
//     connect(exporter, &CsvExporter::progress, dialog, [=](qint64 done, qint64 total) { ... });
//     connect(exporter, &CsvExporter::finished, this, [=](bool saved) { ... });
//     exporter->start(models, fileName);
class CsvExporter : public QObject
{
    Q_OBJECT
public:
    explicit CsvExporter(QObject* parent = nullptr);
    ~CsvExporter() override;

    // False (and nothing started) while an export is running.
    bool start(const QList<QAbstractItemModel*>& models, const QString& fileName);
    bool start(RowSnapshot rows, const QString& fileName);
    bool isRunning() const { return running; }
    // Why the last export failed.
    QString errorString() const { return error; }

public slots:
    // Stops at once and emits finished(false) before it returns.
    void cancel();

signals:
    void progress(qint64 rowsDone, qint64 rowsTotal);
    void finished(bool saved);

private:
    void writeSlice();
    void end(bool saved);

    RowSnapshot rows;
    std::unique_ptr<CheckedFile> file;
    qint64 next = 0;
    bool running = false;
    QString error;
    QTimer slice;
};
