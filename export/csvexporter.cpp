#include "csvexporter.h"

#include "csvformat.h"

#include <QElapsedTimer>
#include <QStringList>

namespace {

constexpr int SliceMs = 5; // per turn of the event loop: a reading waits no longer for it
constexpr int ChunkBytes = 1 << 16;

} // namespace

CsvExporter::CsvExporter(QObject* parent) : QObject(parent)
{
    slice.setSingleShot(true);
    slice.setInterval(0);
    connect(&slice, &QTimer::timeout, this, &CsvExporter::writeSlice);
}

CsvExporter::~CsvExporter()
{
    if (file)
        file->discard();
}

bool CsvExporter::start(const QList<QAbstractItemModel*>& models, const QString& fileName)
{
    if (running)
        return false;
    return start(RowSnapshot::fromModels(models), fileName);
}

bool CsvExporter::start(RowSnapshot snapshot, const QString& fileName)
{
    if (running)
        return false;
    rows = std::move(snapshot);
    next = 0;
    error.clear();
    running = true;
    file = std::make_unique<CheckedFile>();
    if (!file->createBeside(fileName) || !file->write(CsvFormat::line(CsvFormat::tableHeader()))) {
        error = file->errorString();
        QTimer::singleShot(0, this, [this] { end(false); }); // finished() never from start()
        return true;
    }
    slice.start();
    return true;
}

void CsvExporter::writeSlice()
{
    if (!running || !file)
        return;
    QElapsedTimer clock;
    clock.start();
    QByteArray chunk;
    while (next < rows.rowCount() && clock.elapsed() < SliceMs) {
        QStringList fields;
        for (int c = 0; c < rows.columnCount(next); ++c)
            fields << rows.cell(next, c);
        chunk += CsvFormat::line(fields);
        ++next;
        if (chunk.size() >= ChunkBytes) {
            if (!file->write(chunk))
                break;
            chunk.clear();
        }
    }
    if (!file->write(chunk)) {
        error = file->errorString();
        end(false);
        return;
    }
    emit progress(next, rows.rowCount());
    if (!running)
        return; // cancelled from within the progress report (a modal dialog's event loop)
    if (next < rows.rowCount()) {
        slice.start();
        return;
    }
    const bool saved = file->commit();
    if (!saved)
        error = file->errorString();
    file.reset();
    end(saved);
}

void CsvExporter::cancel()
{
    if (running)
        end(false);
}

void CsvExporter::end(bool saved)
{
    slice.stop();
    if (file) {
        file->discard();
        file.reset();
    }
    rows = RowSnapshot();
    running = false;
    emit finished(saved);
}
