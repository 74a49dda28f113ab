// SPDX-License-Identifier: MIT
#include "tableexport.h"

#include "csvexporter.h"
#include "readingcolumns.h"
#include "tableprinter.h"
#include "xlsexporter.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

constexpr int ShowProgressAfterMs = 1000; // shorter work finishes before a dialog is worth it

} // namespace

// Parented to the window, so the window's lifetime bounds this object's.
TableExport::TableExport(QWidget* window) : QObject(window), window(window) {}

TableExport::~TableExport()
{
    // This balances the override cursor set in begin, should the object go while an export is
    // still running.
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
    // With no filter chosen, only a csv suffix in any case picks CSV: "data.CSV" gives Csv, while
    // "data.txt" or no suffix gives Xls.
    if (chosenFilter.isEmpty())
        return QFileInfo(fileName).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0
                   ? Format::Csv
                   : Format::Xls;
    return chosenFilter == CsvFilter ? Format::Csv : Format::Xls;
}

QString TableExport::withSuffix(const QString& fileName, const QString& suffix)
{
    // The suffix is compared without case, so "run.XLS" stays as it is. "run" becomes "run.xls",
    // and "run.csv" asked for xls becomes "run.csv.xls".
    if (QFileInfo(fileName).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

void TableExport::print(const QList<QAbstractItemModel*>& pages)
{
    TablePrinter printer(pages);
    printer.setTitle(QStringLiteral("Test Data"));
    PrintColumn columns[ReadingColumns::Count];
    QList<PrintColumn*> list;
    // list points into the local columns array, which stays in scope while printPreview runs.
    for (int c = 0; c < ReadingColumns::Count; ++c) {
        const ReadingColumns::Column& column = ReadingColumns::column(c);
        columns[c] = {QString::fromLatin1(column.exportHeader), QRect(), column.printWeight};
        list << &columns[c];
    }
    printer.setColumns(list);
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
    // While an export runs, a second one is refused. true means the job was started; its outcome
    // arrives later as a message in end.
    if (busy)
        return false;
    const QString fileName =
        withSuffix(name, format == Format::Csv ? QStringLiteral("csv") : QStringLiteral("xls"));
    // begin must come first: it creates the progress dialog that writeCsv and writeXls connect
    // their cancel to.
    begin(format == Format::Csv ? tr("Saving the table as CSV...")
                                : tr("Saving the table as a spreadsheet..."));
    if (format == Format::Csv)
        writeCsv(pages, fileName);
    else
        writeXls(pages, fileName);
    return true;
}

void TableExport::writeCsv(const QList<QAbstractItemModel*>& pages, const QString& fileName)
{
    auto* job = new CsvExporter(this);
    connect(job, &CsvExporter::progress, this, [this](qint64 done, qint64 total) {
        if (progress && total > 0)
            progress->setValue(int(done * 100 / total));
    });
    connect(job, &CsvExporter::finished, this, [this, job](XlsExporter::Result result) {
        job->deleteLater();
        // Every CSV result, a cancel included, ends with its message shown.
        end(XlsExporter::message(result));
    });
    connect(progress, &QProgressDialog::canceled, job, &CsvExporter::cancel);
    job->start(pages, fileName);
}

void TableExport::writeXls(const QList<QAbstractItemModel*>& pages, const QString& fileName)
{
    auto* job = new XlsExporter(this);
    connect(job, &XlsExporter::progress, this,
            [this](XlsExporter::Step step, qint64 done, qint64 total) {
                if (!progress)
                    return;
                if (step == XlsExporter::Step::Conversion) {
                    progress->setLabelText(tr("Converting with LibreOffice..."));
                    // Conversion has no measurable progress, so the bar turns into a busy
                    // indicator.
                    progress->setRange(0, 0);
                } else if (total > 0) {
                    // Rows to the spreadsheet, then to its file: half of the bar each.
                    const int from = step == XlsExporter::Step::Rows ? 0 : 50;
                    // With 300 of 600 done, the rows step gives 25 and the file step gives 75.
                    progress->setValue(from + int(done * 50 / total));
                }
            });
    connect(job, &XlsExporter::finished, this, [this, job](XlsExporter::Result result) {
        job->deleteLater();
        // A cancelled spreadsheet export ends without a message box.
        end(result == XlsExporter::Result::Cancelled ? QString() : XlsExporter::message(result));
    });
    connect(progress, &QProgressDialog::canceled, job, &XlsExporter::cancel);
    job->start(pages, fileName);
}

void TableExport::holdWhileBusy(const QList<QAction*>& actions)
{
    // held keeps guarded pointers, so an action deleted meanwhile is skipped rather than touched.
    held.clear();
    for (QAction* action : actions)
        held.append(action);
}

void TableExport::setBusy(bool on)
{
    busy = on;
    for (const QPointer<QAction>& action : qAsConst(held)) {
        if (action)
            action->setEnabled(!on);
    }
    emit busyChanged(on);
}

// The wait cursor as before; the dialog only once the work has taken a while.
void TableExport::begin(const QString& text)
{
    setBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    progress = newProgress(text);
}

QProgressDialog* TableExport::newProgress(const QString& text)
{
    // The bar runs from 0 to 100, in percent.
    auto* dialog = new QProgressDialog(text, tr("Cancel"), 0, 100, window);
    dialog->setObjectName(QStringLiteral("exportProgress"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(ShowProgressAfterMs);
    // Neither auto-close nor auto-reset is set, so reaching 100 neither hides nor resets the
    // dialog: it stays until end deletes it, and a spreadsheet can still move on to conversion.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    return dialog;
}

void TableExport::end(const QString& message)
{
    if (progress)
        progress->deleteLater();
    // The cursor is restored and the held actions are enabled again before the modal message box
    // opens.
    QApplication::restoreOverrideCursor();
    setBusy(false);
    if (!message.isEmpty())
        QMessageBox::information(window, QString(), message, QMessageBox::Ok);
}
