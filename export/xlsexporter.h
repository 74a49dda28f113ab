#pragma once

#include <QList>
#include <QString>

class AutomationObject;
class QAbstractItemModel;

// Exports the recorded tables to an .xls file through the "Excel.Application" automation
// object: one header row, then every table row in order, every cell as text. A sheet holds
// 65,536 rows; a longer recording continues on the next sheet, which again starts with the
// header row, so no reading is lost.
//
// Runs synchronously and shows nothing: the caller sets a wait cursor around export() and
// turns the result into its message box.
//
//     XlsExporter exporter;
//     XlsExporter::Result result = exporter.exportModels(models, fileName);
//     QMessageBox::information(this, QString(), XlsExporter::message(result));
class XlsExporter
{
public:
    enum class Result
    {
        Saved,         // the file was written
        SaveFailed,    // SaveAs did not report success
        NotInstalled,  // no spreadsheet application to drive
        MissingObject, // the server did not supply a workbook, sheet or cell
    };

    // Rows of one Excel 97 sheet, the header row included.
    static constexpr int sheetRows = 65536;
    static const QStringList& headers();
    // The message the user sees for `result`, translated in the main window's context.
    static QString message(Result result);

    // For tests and unusual installs: the spreadsheet program and the conversion time-out
    // (milliseconds, 0 = scaled to the size of the table). See AutomationObject.
    void setOfficeProgram(const QString& program) { officeProgram = program; }
    void setConversionTimeout(int milliseconds) { timeoutMs = milliseconds; }

    Result exportModels(const QList<QAbstractItemModel*>& models, const QString& fileName) const;

private:
    class SheetWriter;

    static Result fill(AutomationObject& excel, const QList<QAbstractItemModel*>& models,
                       const QString& fileName);

    QString officeProgram;
    int timeoutMs = 0;
};
