// SPDX-License-Identifier: MIT
#pragma once

#include "calcconverter.h"
#include "checkedfile.h"
#include "workbookwriter.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QTemporaryDir;
class WorkbookData;
class WorkbookWriter;
class XlsxDraft;

// Saves a workbook as an Excel 97 .xls: writes it as .xlsb (or .xlsx, flat ODS) into a working
// folder, has LibreOffice convert that, and copies the result beside the target, checking every
// byte and syncing it to disk before renaming it over the target. Whatever fails, or a cancel,
// leaves an older file of the target's name as it was and no partial file behind.
//
// Blocking:
//     WorkbookSaver saver(book, program, timeoutMs);
//     bool saved = saver.save("/home/u/readings.xls");
// Or in slices of a few milliseconds per turn of the event loop, the conversion driven by the
// process's signals:
//     connect(&saver, &WorkbookSaver::finished, ...);
//     saver.start("/home/u/readings.xls");
//
// The workbook must stay unchanged until the save has finished.
class WorkbookSaver : public QObject
{
    Q_OBJECT
public:
    // The file LibreOffice is handed: .xlsb, which it loads fastest, .xlsx or flat ODS.
    using Input = WorkbookFormat;

    WorkbookSaver(const WorkbookData& book, const QString& program, int timeoutMs,
                  QObject* parent = nullptr);
    ~WorkbookSaver() override;

    void setInput(Input format) { input = format; }
    // The file written already while the workbook was filled, finishing (see WorkbookData):
    // handed to LibreOffice once complete instead of writing one, if it is in the input
    // format. Null: none.
    void setDraft(XlsxDraft* written) { draft = written; }

    bool save(const QString& fileName);
    // finished() follows, once, unless cancelled.
    void start(const QString& fileName);
    void cancel();
    bool isRunning() const { return running; }

signals:
    // Rows of LibreOffice's input file written so far.
    void progress(qint64 rowsWritten, qint64 totalRows);
    // LibreOffice has started the conversion, which gives no measure of its progress.
    void converting();
    void finished(bool saved);

private:
    bool prepare(const QString& fileName);
    void writeSlice();
    void waitSlice();
    bool usesDraft() const;
    qint64 totalRows() const;
    void converted(const QString& xlsFile);
    void copySlice();
    void finish(bool saved);
    void release();

    const WorkbookData& book;
    int timeoutMs;
    CalcConverter converter;
    CheckedFile target;
    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<WorkbookWriter> writer;
    Input input = Input::Xlsb;
    XlsxDraft* draft = nullptr;
    QString inputFile;
    QFile xls;
    QTimer slice;
    bool running = false;
};
