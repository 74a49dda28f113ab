// SPDX-License-Identifier: MIT
#pragma once

#include "workbookwriter.h"

#include <QMutex>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <memory>

class QThread;
class SheetData;

// The .xlsb (or .xlsx) of a workbook that is still being filled, written on a thread of its
// own: each sheet as soon as it is sealed (it will not change any more), the rest once finish()
// says that every sheet is. A long export thus has most of LibreOffice's input file written by
// the time its last cell is sent, on the second core rather than the event loop's.
//
//     XlsxDraft draft;                  // or XlsxDraft draft(WorkbookFormat::Xlsx);
//     draft.seal(&first);               // from now on `first` is read by the thread
//     ...
//     draft.seal(&last);
//     draft.finish();
//     draft.wait();                     // or poll isDone() from the event loop
//     if (draft.succeeded()) convert(draft.fileName());
//
// A sealed sheet must not change until the draft is deleted; deleting it stops the thread at
// its next slice of rows and removes the file.
class XlsxDraft
{
public:
    // Xlsb or Xlsx; FlatOds is written as Xlsb.
    explicit XlsxDraft(WorkbookFormat format = WorkbookFormat::Xlsb);
    ~XlsxDraft();
    XlsxDraft(const XlsxDraft&) = delete;
    XlsxDraft& operator=(const XlsxDraft&) = delete;

    // Called from one thread, the one that fills the workbook.
    void seal(const SheetData* sheet);
    void finish();
    bool isFinishing() const { return finishing; }

    bool isDone() const { return state.load() != State::Writing; }
    bool succeeded() const { return state.load() == State::Written; }
    void wait();
    qint64 rowsWritten() const { return rows.load(); }
    QString fileName() const { return file; }
    WorkbookFormat format() const { return kind; }

private:
    enum class State
    {
        Writing,
        Written,
        Failed
    };
    void run();
    template <class Writer> void write(Writer& writer);
    bool takeSheets(QVector<const SheetData*>* sheets, bool* last);

    WorkbookFormat kind;
    QTemporaryDir dir;
    QString file;
    bool finishing = false; // the filling thread's own view
    QMutex mutex;
    QWaitCondition wake;
    QVector<const SheetData*> pending; // guarded by mutex, as are the two flags below
    bool lastSealed = false;
    bool stopping = false;
    std::atomic<bool> stop{false};
    std::atomic<qint64> rows{0};
    std::atomic<State> state{State::Writing};
    std::unique_ptr<QThread> thread;
};
