#include "tableexport.h"

#include "csvexporter.h"
#include "xlsexporter.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

constexpr int ShowProgressAfterMs = 1000; // shorter work finishes before a dialog is worth it

} // namespace

TableExport::TableExport(QWidget* window) : QObject(window), window(window) {}

TableExport::~TableExport()
{
    if (busy)
        QApplication::restoreOverrideCursor();
}

bool TableExport::save(const QList<QAbstractItemModel*>& pages, const QString& fileName,
                       Format format)
{
    if (busy)
        return false;
    if (format == Format::Csv) {
        auto* job = new CsvExporter(this);
        begin(tr("Saving the table as CSV..."));
        connect(job, &CsvExporter::progress, this, [this](qint64 done, qint64 total) {
            if (progress && total > 0)
                progress->setValue(int(done * 100 / total));
        });
        connect(job, &CsvExporter::finished, this, [this, job](bool saved) {
            job->deleteLater();
            end(saved ? tr("File save successfully.") : tr("File save failed."));
        });
        connect(progress, &QProgressDialog::canceled, job, &CsvExporter::cancel);
        job->start(pages, fileName);
        return true;
    }
    auto* job = new XlsExporter(this);
    begin(tr("Saving the table as a spreadsheet..."));
    connect(job, &XlsExporter::progress, this,
            [this](XlsExporter::Step step, qint64 done, qint64 total) {
                if (!progress)
                    return;
                if (step == XlsExporter::Step::Conversion) {
                    progress->setLabelText(tr("Converting with LibreOffice..."));
                    progress->setRange(0, 0);
                } else if (total > 0) {
                    // Rows to the spreadsheet, then to its file: each half of the bar.
                    const int half = step == XlsExporter::Step::Rows ? 0 : 50;
                    progress->setValue(half + int(done * 50 / total));
                }
            });
    connect(job, &XlsExporter::finished, this, [this, job](XlsExporter::Result result) {
        job->deleteLater();
        end(result == XlsExporter::Result::Cancelled ? QString() : XlsExporter::message(result));
    });
    connect(progress, &QProgressDialog::canceled, job, &XlsExporter::cancel);
    job->start(pages, fileName);
    return true;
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
