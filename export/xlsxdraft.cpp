// SPDX-License-Identifier: MIT
#include "xlsxdraft.h"

#include "xlsbwriter.h"
#include "xlsxwriter.h"

#include <QMutexLocker>
#include <QThread>

namespace {
// Rows between two looks at whether the draft is still wanted: a few milliseconds' work.
constexpr int rowsPerCheck = 2000;
} // namespace

// FlatOds, or any format other than Xlsx, is written as Xlsb. The file lies in a temporary
// directory the draft owns, so it goes when the draft does.
XlsxDraft::XlsxDraft(WorkbookFormat format)
    : kind(format == WorkbookFormat::Xlsx ? format : WorkbookFormat::Xlsb),
      file(dir.filePath(kind == WorkbookFormat::Xlsx ? QStringLiteral("workbook.xlsx")
                                                     : QStringLiteral("workbook.xlsb")))
{
    // Without the directory no thread is started: the draft is done at once and never succeeds,
    // and the destructor has no thread to join.
    if (!dir.isValid()) {
        state = State::Failed;
        return;
    }
    thread.reset(QThread::create([this] { run(); }));
    thread->start();
}

XlsxDraft::~XlsxDraft()
{
    // Two flags are set before the join. stopping is set under the mutex and wakes a thread
    // waiting in takeSheets. stop is an atomic, so a thread busy writing sees it between two
    // slices of rows. Without either one, the wait below could hang.
    if (thread) {
        {
            const QMutexLocker lock(&mutex);
            stopping = true;
        }
        stop = true;
        wake.wakeAll();
        thread->wait();
    }
}

void XlsxDraft::seal(const SheetData* sheet)
{
    // Once finish() has been called, further sheets are ignored.
    if (finishing)
        return;
    const QMutexLocker lock(&mutex);
    pending.append(sheet);
    wake.wakeAll();
}

void XlsxDraft::finish()
{
    if (finishing)
        return;
    finishing = true;
    const QMutexLocker lock(&mutex);
    lastSealed = true;
    wake.wakeAll();
}

void XlsxDraft::wait()
{
    if (thread)
        thread->wait();
}

// The sheets sealed since the last call, waiting for some; false once the draft is stopped.
bool XlsxDraft::takeSheets(QVector<const SheetData*>* sheets, bool* last)
{
    QMutexLocker lock(&mutex);
    // Waits until a sheet is pending, the last one has been announced, or the destructor is
    // stopping. A stop wins over sheets still pending.
    while (pending.isEmpty() && !lastSealed && !stopping)
        wake.wait(&mutex);
    if (stopping)
        return false;
    // swap hands the pending sheets over in one step. pending then holds the caller's previous
    // list and is emptied.
    sheets->swap(pending);
    pending.clear();
    *last = lastSealed;
    return true;
}

void XlsxDraft::run()
{
    if (kind == WorkbookFormat::Xlsx) {
        XlsxWriter writer;
        write(writer);
    } else {
        XlsbWriter writer;
        write(writer);
    }
}

template <class Writer> void XlsxDraft::write(Writer& writer)
{
    // If the file cannot be opened, takeSheets is never called and the draft is marked failed.
    if (!writer.open(file)) {
        state = State::Failed;
        return;
    }
    QVector<const SheetData*> sheets;
    bool last = false;
    while (takeSheets(&sheets, &last)) {
        for (const SheetData* sheet : qAsConst(sheets))
            writer.addSheet(sheet);
        // Writes the sheets just handed over in slices of rowsPerCheck rows, looking at stop
        // between slices. A stop returns without touching the state, while a failed slice marks
        // the draft failed. rows is published after each slice for rowsWritten().
        while (!writer.atEnd()) {
            if (stop.load() || !writer.writeRows(rowsPerCheck)) {
                if (!stop.load())
                    state = State::Failed;
                return;
            }
            rows = writer.rowsWritten();
        }
        // The workbook is closed only with the last batch. The loop ends here, so takeSheets is
        // not called again.
        if (last) {
            state = writer.finish() ? State::Written : State::Failed;
            return;
        }
    }
}
