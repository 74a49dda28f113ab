#include "tableexport.h"

#include "csvexporter.h"
#include "tableprinter.h"
#include "xlsexporter.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

constexpr int ShowProgressAfterMs = 1000; // shorter work finishes before a dialog is worth it
constexpr int SliceMs = 5;                // of the event loop's time per turn, at most
constexpr int RowsPerStep = 500;          // between looks at the clock

} // namespace

// The pages and how many rows each had at the click.
struct TableExport::Copy
{
    QList<QAbstractItemModel*> pages;
    QList<int> rows;
    int page = 0;
    int row = 0;
    qint64 total = 0;
    qint64 done = 0;
    RowSnapshot snapshot;
    QString fileName;
    Format format = Format::Xls;
};

TableExport::TableExport(QWidget* window) : QObject(window), window(window)
{
    copyTimer.setSingleShot(true);
    copyTimer.setInterval(0);
    connect(&copyTimer, &QTimer::timeout, this, &TableExport::copySlice);
}

TableExport::~TableExport()
{
    if (busy)
        QApplication::restoreOverrideCursor();
}

namespace {

const QString CsvFilter = QStringLiteral("CSV File(*.csv)");

} // namespace

QString TableExport::filters()
{
    return QStringLiteral("Excel File(*.xls);;") + CsvFilter;
}

TableExport::Format TableExport::formatFor(const QString& fileName, const QString& chosenFilter)
{
    if (chosenFilter.isEmpty())
        return QFileInfo(fileName).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0
                   ? Format::Csv
                   : Format::Xls;
    return chosenFilter == CsvFilter ? Format::Csv : Format::Xls;
}

QString TableExport::withSuffix(const QString& fileName, const QString& suffix)
{
    if (QFileInfo(fileName).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

void TableExport::print(const QList<QAbstractItemModel*>& pages)
{
    TablePrinter printer(pages);
    printer.setTitle(QStringLiteral("Test Data"));
    PrintColumn number{QStringLiteral("No."), QRect(), 1};
    PrintColumn time{QStringLiteral("Time"), QRect(), 2};
    PrintColumn function{QStringLiteral("Function"), QRect(), 3};
    PrintColumn range{QStringLiteral("Range"), QRect(), 2};
    PrintColumn value{QStringLiteral("Value"), QRect(), 2};
    PrintColumn unit{QStringLiteral("Unit"), QRect(), 2};
    printer.setColumns({&number, &time, &function, &range, &value, &unit});
    // Laying out a long table takes a while; the dialog turns the event loop as it goes, so
    // readings go on being recorded meanwhile.
    QProgressDialog layout(tr("Laying out the pages..."), tr("Cancel"), 0, 0, window);
    layout.setWindowModality(Qt::WindowModal);
    layout.setMinimumDuration(ShowProgressAfterMs);
    connect(&printer, &TablePrinter::layoutProgress, &layout, [&layout](int done, int count) {
        layout.setMaximum(count);
        layout.setValue(done);
    });
    connect(&layout, &QProgressDialog::canceled, &printer, &TablePrinter::cancelLayout);
    printer.printPreview();
}

bool TableExport::save(const QList<QAbstractItemModel*>& pages, const QString& name, Format format)
{
    if (busy)
        return false;
    const QString fileName =
        withSuffix(name, format == Format::Csv ? QStringLiteral("csv") : QStringLiteral("xls"));
    copy = std::make_unique<Copy>();
    copy->pages = pages;
    for (const QAbstractItemModel* page : pages) {
        copy->rows << (page ? page->rowCount() : 0);
        copy->total += copy->rows.last();
    }
    copy->snapshot.reserve(copy->total, copy->total * 6, copy->total * 32);
    copy->fileName = fileName;
    copy->format = format;
    begin(format == Format::Csv ? tr("Saving the table as CSV...")
                                : tr("Saving the table as a spreadsheet..."));
    connect(progress, &QProgressDialog::canceled, this, &TableExport::cancelCopy);
    copyTimer.start();
    return true;
}

void TableExport::adopt(const QList<QAbstractItemModel*>& pages)
{
    for (QAbstractItemModel* page : pages)
        adopted.emplace_back(page);
}

void TableExport::copySlice()
{
    if (!copy)
        return;
    QElapsedTimer clock;
    clock.start();
    Copy& c = *copy;
    while (c.page < c.pages.size() && clock.elapsed() < SliceMs) {
        const int last = qMin(c.row + RowsPerStep, c.rows.at(c.page));
        if (c.pages.at(c.page))
            c.snapshot.appendRows(*c.pages.at(c.page), c.row, last);
        c.done += last - c.row;
        c.row = last;
        if (c.row >= c.rows.at(c.page)) {
            ++c.page;
            c.row = 0;
        }
    }
    const bool more = c.page < c.pages.size();
    const int shown = c.total > 0 ? int(c.done * 10 / c.total) : 0; // the first tenth of the bar
    if (progress)
        progress->setValue(shown); // a modal dialog turns the event loop here: Cancel may come
    if (!copy)
        return;
    if (more) {
        copyTimer.start();
        return;
    }
    const std::unique_ptr<Copy> done = std::move(copy);
    adopted.clear(); // copied: pages the window let go of can go now
    disconnect(progress, &QProgressDialog::canceled, this, &TableExport::cancelCopy);
    write(std::move(done->snapshot), done->fileName, done->format);
}

void TableExport::cancelCopy()
{
    copyTimer.stop();
    copy.reset();
    adopted.clear();
    end(QString());
}

void TableExport::write(RowSnapshot rows, const QString& fileName, Format format)
{
    if (format == Format::Csv)
        writeCsv(std::move(rows), fileName);
    else
        writeXls(std::move(rows), fileName);
}

void TableExport::writeCsv(RowSnapshot rows, const QString& fileName)
{
    auto* job = new CsvExporter(this);
    connect(job, &CsvExporter::progress, this, [this](qint64 done, qint64 total) {
        if (progress && total > 0)
            progress->setValue(10 + int(done * 90 / total));
    });
    connect(job, &CsvExporter::finished, this, [this, job](bool saved) {
        job->deleteLater();
        end(saved ? tr("File save successfully.") : tr("File save failed."));
    });
    connect(progress, &QProgressDialog::canceled, job, &CsvExporter::cancel);
    job->start(std::move(rows), fileName);
}

void TableExport::writeXls(RowSnapshot rows, const QString& fileName)
{
    auto* job = new XlsExporter(this);
    connect(job, &XlsExporter::progress, this,
            [this](XlsExporter::Step step, qint64 done, qint64 total) {
                if (!progress)
                    return;
                if (step == XlsExporter::Step::Conversion) {
                    progress->setLabelText(tr("Converting with LibreOffice..."));
                    progress->setRange(0, 0);
                } else if (total > 0) {
                    // Rows to the spreadsheet, then to its file: after the copy, half each.
                    const int from = step == XlsExporter::Step::Rows ? 10 : 55;
                    progress->setValue(from + int(done * 45 / total));
                }
            });
    connect(job, &XlsExporter::finished, this, [this, job](XlsExporter::Result result) {
        job->deleteLater();
        end(result == XlsExporter::Result::Cancelled ? QString() : XlsExporter::message(result));
    });
    connect(progress, &QProgressDialog::canceled, job, &XlsExporter::cancel);
    job->start(std::move(rows), fileName);
}

// The wait cursor as before; the dialog only once the work has taken a while.
void TableExport::begin(const QString& text)
{
    busy = true;
    emit busyChanged(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progress = newProgress(text);
}

QProgressDialog* TableExport::newProgress(const QString& text)
{
    auto* dialog = new QProgressDialog(text, tr("Cancel"), 0, 100, window);
    dialog->setObjectName(QStringLiteral("exportProgress"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(ShowProgressAfterMs);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    return dialog;
}

void TableExport::end(const QString& message)
{
    if (progress)
        progress->deleteLater();
    QApplication::restoreOverrideCursor();
    busy = false;
    emit busyChanged(false);
    if (!message.isEmpty())
        QMessageBox::information(window, QString(), message, QMessageBox::Ok);
}
