// SPDX-License-Identifier: MIT
#include "xlsexporter.h"

#include "automationobject.h"
#include "readingcolumns.h"
#include "rowcopier.h"
#include "workbooksaver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <optional>

namespace {
// Work done per turn of the event loop: short enough that frames are still read in time.
constexpr int sliceMs = 5; // a reading waits no longer than this for the event loop
constexpr int rowsPerCheck = 200;
} // namespace

// Fills sheet after sheet: each starts with the header row and takes at most sheetRows rows.
class XlsExporter::SheetWriter
{
public:
    explicit SheetWriter(AutomationObject* sheets) : sheets(sheets) {}

    // The first sheet with its header row.
    bool start() { return startSheet(); }

    bool writeRow(const RowSnapshot& rows, qint64 row)
    {
        if (nextRow > sheetRows && !startSheet())
            return false;
        const int columns = rows.columnCount(row);
        for (int c = 0; c < columns; ++c) {
            int size = 0;
            const char* utf8 = rows.cellData(row, c, &size);
            setText(utf8, size);
            if (!writeCell(nextRow, c + 1, text))
                return false;
        }
        ++nextRow;
        return true;
    }

private:
    // The cell's text in one string kept from cell to cell: the automation object stores a
    // value as bytes and lets go of the string, so refilling it allocates nothing.
    void setText(const char* utf8, int size)
    {
        bool ascii = true;
        for (int i = 0; i < size && ascii; ++i)
            ascii = uchar(utf8[i]) < 0x80;
        if (!ascii || !text.isDetached()) {
            text = QString::fromUtf8(utf8, size);
            text.reserve(qMax(size, 32)); // room for a reading's longer texts
            return;
        }
        text.resize(size);
        QChar* out = text.data();
        for (int i = 0; i < size; ++i)
            out[i] = QLatin1Char(utf8[i]);
    }

    bool startSheet()
    {
        delete sheet;
        sheet = sheets->querySubObject("Item(int)", ++sheetNumber);
        nextRow = 1;
        if (!sheet)
            return false;
        for (int c = 0; c < headers().size(); ++c) {
            if (!writeCell(nextRow, c + 1, headers().at(c)))
                return false;
        }
        ++nextRow;
        return true;
    }

    // Two calls per cell, as the automation interface offers them; each cell object is
    // released at once so that a long recording does not pile up objects.
    bool writeCell(int row, int column, const QString& text)
    {
        std::unique_ptr<AutomationObject> cell(
            sheet->querySubObject("Cells(int,int)", row, column));
        if (!cell)
            return false;
        cell->dynamicCall("Value", text);
        return true;
    }

    AutomationObject* sheets;
    AutomationObject* sheet = nullptr;
    QString text;
    int sheetNumber = 0;
    int nextRow = 1;
};

// One export under way: the rows as they were at the start and the automation objects.
struct XlsExporter::Job
{
    std::unique_ptr<RowCopier> copier;
    QString fileName;
    // Deleted later, never at once: its saver may be what is signalling.
    AutomationObject* excel = nullptr;
    AutomationObject* workbook = nullptr;
    std::unique_ptr<SheetWriter> writer;
    WorkbookSaver* saver = nullptr;
    qint64 next = 0;
    std::optional<Result> early; // an ending found before the first row

    ~Job()
    {
        if (saver)
            saver->cancel();
        writer.reset();
        if (excel)
            excel->deleteLater();
    }
};

const QStringList& XlsExporter::headers()
{
    static const QStringList texts = ReadingColumns::exportHeaders();
    return texts;
}

QString XlsExporter::message(Result result)
{
    switch (result) {
    case Result::Saved:
        return QCoreApplication::translate("MainWindow", "File save successfully.");
    case Result::SaveFailed:
        return QCoreApplication::translate("MainWindow", "File save failed.");
    case Result::NotInstalled:
        return QCoreApplication::translate(
            "MainWindow", "Export failed, your computer may not have installed excel.");
    case Result::Cancelled:
        return QString();
    case Result::MissingObject:
        break;
    }
    return QCoreApplication::translate(
        "MainWindow",
        "Export failed, the spreadsheet application did not supply a workbook, sheet or cell.");
}

XlsExporter::XlsExporter(QObject* parent) : QObject(parent)
{
    // For queued connections and signal spies.
    qRegisterMetaType<XlsExporter::Result>();
    qRegisterMetaType<XlsExporter::Step>();
    slice.setSingleShot(true);
    slice.setInterval(0);
    connect(&slice, &QTimer::timeout, this, &XlsExporter::fillSlice);
}

XlsExporter::~XlsExporter() = default;

XlsExporter::Result XlsExporter::exportModels(const QList<QAbstractItemModel*>& models,
                                              const QString& fileName) const
{
    return exportRows(RowSnapshot::fromModels(models), fileName);
}

// Calls 1 to 7 of the fixed sequence and the first header row; false at the first missing
// sub-object, after closing a workbook that exists.
bool XlsExporter::openWorkbook(AutomationObject& excel, AutomationObject** workbook,
                               std::unique_ptr<SheetWriter>* writer)
{
    excel.dynamicCall("SetVisible(bool)", false);
    excel.setProperty("DisplayAlerts", false);
    AutomationObject* workbooks = excel.querySubObject("Workbooks");
    if (!workbooks)
        return false;
    workbooks->dynamicCall("Add");
    *workbook = excel.querySubObject("ActiveWorkBook");
    AutomationObject* sheets = *workbook ? (*workbook)->querySubObject("Sheets") : nullptr;
    if (!sheets) {
        if (*workbook)
            (*workbook)->dynamicCall("Close(Boolean)", false);
        return false;
    }
    *writer = std::make_unique<SheetWriter>(sheets);
    if (!(*writer)->start()) {
        (*workbook)->dynamicCall("Close(Boolean)", false);
        return false;
    }
    return true;
}

XlsExporter::Result XlsExporter::exportRows(const RowSnapshot& rows, const QString& fileName) const
{
    AutomationObject excel;
    excel.setOfficeProgram(officeProgram);
    excel.setConversionTimeout(timeoutMs);
    if (!excel.setControl(QStringLiteral("Excel.Application")))
        return Result::NotInstalled;
    AutomationObject* workbook = nullptr;
    std::unique_ptr<SheetWriter> writer;
    if (!openWorkbook(excel, &workbook, &writer)) {
        excel.dynamicCall("Quit(void)");
        return Result::MissingObject;
    }
    bool complete = true;
    for (qint64 r = 0; complete && r < rows.rowCount(); ++r)
        complete = writer->writeRow(rows, r);
    bool saved = false;
    if (complete) {
        saved = workbook->dynamicCall("SaveAs(const QString &)", QDir::toNativeSeparators(fileName))
                    .toBool();
    }
    workbook->dynamicCall("Close(Boolean)", false);
    excel.dynamicCall("Quit(void)");
    if (!complete)
        return Result::MissingObject;
    return saved ? Result::Saved : Result::SaveFailed;
}

bool XlsExporter::start(const QList<QAbstractItemModel*>& models, const QString& fileName)
{
    if (job)
        return false;
    return begin(std::make_unique<RowCopier>(models), fileName);
}

bool XlsExporter::start(RowSnapshot rows, const QString& fileName)
{
    if (job)
        return false;
    return begin(std::make_unique<RowCopier>(std::move(rows)), fileName);
}

bool XlsExporter::begin(std::unique_ptr<RowCopier> copier, const QString& fileName)
{
    job = std::make_unique<Job>();
    job->copier = std::move(copier);
    job->fileName = fileName;
    job->excel = new AutomationObject;
    job->excel->setOfficeProgram(officeProgram);
    job->excel->setConversionTimeout(timeoutMs);
    Result early = Result::Saved;
    if (!job->excel->setControl(QStringLiteral("Excel.Application")))
        early = Result::NotInstalled;
    else if (!openWorkbook(*job->excel, &job->workbook, &job->writer))
        early = Result::MissingObject;
    if (early != Result::Saved) {
        if (early == Result::MissingObject)
            job->excel->dynamicCall("Quit(void)");
        // finished() comes from the event loop, as for every other ending.
        job->early = early;
    }
    slice.start();
    return true;
}

void XlsExporter::fillSlice()
{
    if (job->early) {
        end(*job->early);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    bool complete = true;
    RowCopier& copier = *job->copier;
    const qint64 total = copier.total();
    // The rows are copied from the models just ahead of being sent.
    while (complete && copier.intact() && job->next < total && clock.elapsed() < sliceMs) {
        if (job->next >= copier.copied())
            copier.copy(rowsPerCheck);
        const qint64 last = qMin(copier.copied(), job->next + rowsPerCheck);
        for (; complete && job->next < last; ++job->next)
            complete = job->writer->writeRow(copier.rows(), job->next);
    }
    emit progress(Step::Rows, job ? job->next : 0, total);
    if (!job) // cancelled from a progress handler
        return;
    if (!copier.intact()) {
        // A model went away without a word before its rows were copied.
        job->workbook->dynamicCall("Close(Boolean)", false);
        job->excel->dynamicCall("Quit(void)");
        end(Result::SaveFailed);
        return;
    }
    if (!complete) {
        job->workbook->dynamicCall("Close(Boolean)", false);
        job->excel->dynamicCall("Quit(void)");
        end(Result::MissingObject);
        return;
    }
    if (job->next < total) {
        slice.start();
        return;
    }
    // The rows are in the workbook: the copy of them is no longer needed.
    job->copier.reset();
    job->saver = job->workbook->startSaveAs(QDir::toNativeSeparators(job->fileName));
    if (!job->saver) {
        saved(false);
        return;
    }
    connect(job->saver, &WorkbookSaver::progress, this,
            [this](qint64 done, qint64 all) { emit progress(Step::File, done, all); });
    connect(job->saver, &WorkbookSaver::converting, this,
            [this] { emit progress(Step::Conversion, 0, 0); });
    connect(job->saver, &WorkbookSaver::finished, this, &XlsExporter::saved);
}

// The rest of the fixed sequence once "SaveAs" has its answer.
void XlsExporter::saved(bool ok)
{
    if (!job)
        return;
    job->saver = nullptr;
    job->workbook->dynamicCall("Close(Boolean)", false);
    job->excel->dynamicCall("Quit(void)");
    end(ok ? Result::Saved : Result::SaveFailed);
}

void XlsExporter::cancel()
{
    if (job)
        end(Result::Cancelled);
}

void XlsExporter::end(Result result)
{
    slice.stop();
    job.reset();
    emit finished(result);
}
