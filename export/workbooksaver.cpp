// SPDX-License-Identifier: MIT
#include "workbooksaver.h"

#include "flatodswriter.h"
#include "workbookdata.h"
#include "xlsbwriter.h"
#include "xlsxdraft.h"
#include "xlsxwriter.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {
// Work done per turn of the event loop: short enough that frames are still read in time.
constexpr int sliceMs = 5; // a reading waits no longer than this for the event loop
constexpr int rowsPerCheck = 500;
constexpr qint64 copyChunk = 1 << 20;
// How often the event loop looks at a draft being completed on its thread.
constexpr int draftPollMs = 10;

// LibreOffice tells the formats apart by their content, but the name should not mislead.
QString inputName(WorkbookFormat format)
{
    switch (format) {
    case WorkbookFormat::Xlsb:
        break;
    case WorkbookFormat::Xlsx:
        return QStringLiteral("workbook.xlsx");
    case WorkbookFormat::FlatOds:
        return QStringLiteral("workbook.fods");
    }
    return QStringLiteral("workbook.xlsb");
}
} // namespace

WorkbookSaver::WorkbookSaver(const WorkbookData& book, const QString& program, int timeoutMs,
                             QObject* parent)
    : QObject(parent), book(book), timeoutMs(timeoutMs), converter(program)
{
    converter.setTimeout(timeoutMs);
    slice.setSingleShot(true);
    slice.setInterval(0);
    connect(&converter, &CalcConverter::finished, this, &WorkbookSaver::converted);
}

WorkbookSaver::~WorkbookSaver()
{
    cancel();
}

// The target is created first, so an unwritable place fails before the conversion is paid for.
bool WorkbookSaver::prepare(const QString& fileName)
{
    release();
    work = std::make_unique<QTemporaryDir>();
    inputFile = work->filePath(inputName(input));
    if (!work->isValid() || !target.createBeside(fileName))
        return false;
    if (usesDraft()) {
        inputFile = draft->fileName();
        return true;
    }
    switch (input) {
    case Input::Xlsb:
        writer = std::make_unique<XlsbWriter>(book);
        break;
    case Input::Xlsx:
        writer = std::make_unique<XlsxWriter>(book);
        break;
    case Input::FlatOds:
        writer = std::make_unique<FlatOdsWriter>(book);
        break;
    }
    return writer->open(inputFile);
}

bool WorkbookSaver::save(const QString& fileName)
{
    bool saved = prepare(fileName);
    if (saved && usesDraft()) {
        draft->wait();
        saved = draft->succeeded();
    } else {
        while (saved && !writer->atEnd())
            saved = writer->writeRows(4096);
        saved = saved && writer->finish();
    }
    const QString converted = saved ? converter.convert(inputFile) : QString();
    saved = !converted.isEmpty();
    if (saved) {
        xls.setFileName(converted);
        saved = xls.open(QIODevice::ReadOnly);
        while (saved && !xls.atEnd()) {
            const QByteArray chunk = xls.read(copyChunk);
            saved = !chunk.isEmpty() && target.write(chunk);
        }
    }
    saved = saved && target.commit();
    release();
    return saved;
}

void WorkbookSaver::start(const QString& fileName)
{
    running = true;
    slice.disconnect();
    // A failure to start is said from the event loop, as every other ending is.
    slice.setInterval(0);
    const bool ready = prepare(fileName);
    if (ready && usesDraft()) {
        slice.setInterval(draftPollMs);
        connect(&slice, &QTimer::timeout, this, &WorkbookSaver::waitSlice);
    } else if (ready)
        connect(&slice, &QTimer::timeout, this, &WorkbookSaver::writeSlice);
    else
        connect(&slice, &QTimer::timeout, this, [this] { finish(false); });
    slice.start();
}

bool WorkbookSaver::usesDraft() const
{
    return draft && draft->format() == input;
}

qint64 WorkbookSaver::totalRows() const
{
    qint64 rows = 0;
    for (int i = 0; i < book.sheetCount(); ++i)
        rows += book.sheetAt(i).rowCount();
    return rows;
}

void WorkbookSaver::writeSlice()
{
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    while (ok && !writer->atEnd() && clock.elapsed() < sliceMs)
        ok = writer->writeRows(rowsPerCheck);
    emit progress(writer->rowsWritten(), writer->totalRows());
    if (!running) // cancelled from a progress handler
        return;
    if (ok && !writer->atEnd()) {
        slice.start();
        return;
    }
    if (!ok || !writer->finish() || !converter.start(inputFile)) {
        finish(false);
        return;
    }
    writer.reset();
    emit converting();
}

// The draft completes on its own thread; the event loop only looks at it now and then.
void WorkbookSaver::waitSlice()
{
    emit progress(draft->rowsWritten(), totalRows());
    if (!running) // cancelled from a progress handler
        return;
    if (!draft->isDone()) {
        slice.start();
        return;
    }
    if (!draft->succeeded() || !converter.start(inputFile)) {
        finish(false);
        return;
    }
    slice.setInterval(0);
    emit converting();
}

void WorkbookSaver::converted(const QString& xlsFile)
{
    xls.setFileName(xlsFile);
    if (xlsFile.isEmpty() || !xls.open(QIODevice::ReadOnly)) {
        finish(false);
        return;
    }
    slice.disconnect();
    connect(&slice, &QTimer::timeout, this, &WorkbookSaver::copySlice);
    slice.setInterval(0);
    slice.start();
}

void WorkbookSaver::copySlice()
{
    QElapsedTimer clock;
    clock.start();
    while (!xls.atEnd() && clock.elapsed() < sliceMs) {
        const QByteArray chunk = xls.read(copyChunk);
        if (chunk.isEmpty() || !target.write(chunk)) {
            finish(false);
            return;
        }
    }
    // Synced as it goes, so that the final sync does not hold the event loop for long.
    if (!target.sync()) {
        finish(false);
        return;
    }
    if (!xls.atEnd()) {
        slice.start();
        return;
    }
    finish(target.commit());
}

void WorkbookSaver::finish(bool saved)
{
    release();
    running = false;
    emit finished(saved);
}

void WorkbookSaver::cancel()
{
    release();
    running = false;
}

void WorkbookSaver::release()
{
    slice.stop();
    converter.cancel();
    xls.close();
    writer.reset();
    target.discard();
    work.reset();
}
