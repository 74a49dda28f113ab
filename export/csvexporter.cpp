// SPDX-License-Identifier: MIT
#include "csvexporter.h"

#include "csvformat.h"

#include <QElapsedTimer>

namespace {
// Work done per turn of the event loop: short enough that frames are still read in time.
constexpr int sliceMs = 5; // a reading waits no longer than this for the event loop
constexpr int rowsPerCheck = 500;
constexpr int chunkBytes = 1 << 16;
} // namespace

CsvExporter::CsvExporter(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<XlsExporter::Result>();
    slice.setSingleShot(true);
    slice.setInterval(0);
    connect(&slice, &QTimer::timeout, this, &CsvExporter::writeSlice);
}

bool CsvExporter::start(const QList<QAbstractItemModel*>& models, const QString& fileName)
{
    if (running)
        return false;
    return begin(std::make_unique<RowCopier>(models), fileName);
}

bool CsvExporter::start(RowSnapshot snapshot, const QString& fileName)
{
    if (running)
        return false;
    return begin(std::make_unique<RowCopier>(std::move(snapshot)), fileName);
}

bool CsvExporter::begin(std::unique_ptr<RowCopier> rows, const QString& fileName)
{
    running = true;
    copier = std::move(rows);
    next = 0;
    failed = !file.createBeside(fileName) || !file.write(CsvFormat::line(CsvFormat::tableHeader()));
    slice.start();
    return true;
}

void CsvExporter::writeSlice()
{
    if (failed) {
        end(XlsExporter::Result::SaveFailed);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray chunk;
    QStringList texts;
    bool ok = true;
    const qint64 total = copier->total();
    const RowSnapshot& rows = copier->rows();
    while (ok && copier->intact() && next < total && clock.elapsed() < sliceMs) {
        if (next >= copier->copied())
            copier->copy(rowsPerCheck);
        const qint64 last = qMin(copier->copied(), next + rowsPerCheck);
        for (; next < last; ++next) {
            texts.clear();
            for (int c = 0; c < rows.columnCount(next); ++c)
                texts.append(rows.cell(next, c));
            chunk += CsvFormat::line(texts);
            if (chunk.size() >= chunkBytes) {
                ok = file.write(chunk);
                chunk.clear();
            }
        }
    }
    // Synced as it goes, so that the final sync does not hold the event loop for long.
    ok = ok && copier->intact() && file.write(chunk) && file.sync();
    emit progress(next, total);
    if (!running) // cancelled from a progress handler
        return;
    if (!ok)
        end(XlsExporter::Result::SaveFailed);
    else if (next < total)
        slice.start();
    else
        end(file.commit() ? XlsExporter::Result::Saved : XlsExporter::Result::SaveFailed);
}

void CsvExporter::cancel()
{
    if (running)
        end(XlsExporter::Result::Cancelled);
}

void CsvExporter::end(XlsExporter::Result result)
{
    slice.stop();
    file.discard();
    copier.reset();
    running = false;
    emit finished(result);
}
