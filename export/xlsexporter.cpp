#include "xlsexporter.h"

#include "automationobject.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <memory>

// Fills sheet after sheet: each starts with the header row and takes at most sheetRows rows.
class XlsExporter::SheetWriter
{
public:
    explicit SheetWriter(AutomationObject* sheets) : sheets(sheets) {}

    // The first sheet with its header row.
    bool start() { return startSheet(); }

    bool writeRow(const QStringList& texts)
    {
        if (nextRow > sheetRows && !startSheet())
            return false;
        return writeCells(nextRow++, texts);
    }

private:
    bool startSheet()
    {
        delete sheet;
        sheet = sheets->querySubObject("Item(int)", ++sheetNumber);
        nextRow = 1;
        return sheet && writeCells(nextRow++, headers());
    }

    // Two calls per cell, as the automation interface offers them; each cell object is
    // released at once so that a long recording does not pile up objects.
    bool writeCells(int row, const QStringList& texts)
    {
        for (int c = 0; c < texts.size(); ++c) {
            std::unique_ptr<AutomationObject> cell(
                sheet->querySubObject("Cells(int,int)", row, c + 1));
            if (!cell)
                return false;
            cell->dynamicCall("Value", texts.at(c));
        }
        return true;
    }

    AutomationObject* sheets;
    AutomationObject* sheet = nullptr;
    int sheetNumber = 0;
    int nextRow = 1;
};

const QStringList& XlsExporter::headers()
{
    static const QStringList texts = {QStringLiteral("No."),      QStringLiteral("Time"),
                                      QStringLiteral("Function"), QStringLiteral("Range"),
                                      QStringLiteral("Value"),    QStringLiteral("Unit")};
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
    case Result::MissingObject:
        break;
    }
    return QCoreApplication::translate(
        "MainWindow",
        "Export failed, the spreadsheet application did not supply a workbook, sheet or cell.");
}

XlsExporter::Result XlsExporter::exportModels(const QList<QAbstractItemModel*>& models,
                                              const QString& fileName) const
{
    AutomationObject excel;
    excel.setOfficeProgram(officeProgram);
    excel.setConversionTimeout(timeoutMs);
    if (!excel.setControl(QStringLiteral("Excel.Application")))
        return Result::NotInstalled;
    excel.dynamicCall("SetVisible(bool)", false);
    excel.setProperty("DisplayAlerts", false);
    const Result result = fill(excel, models, fileName);
    excel.dynamicCall("Quit(void)");
    return result;
}

// The calls of one export in their fixed order; stops at the first missing sub-object.
XlsExporter::Result XlsExporter::fill(AutomationObject& excel,
                                      const QList<QAbstractItemModel*>& models,
                                      const QString& fileName)
{
    AutomationObject* workbooks = excel.querySubObject("Workbooks");
    if (!workbooks)
        return Result::MissingObject;
    workbooks->dynamicCall("Add");
    AutomationObject* workbook = excel.querySubObject("ActiveWorkBook");
    AutomationObject* sheets = workbook ? workbook->querySubObject("Sheets") : nullptr;
    if (!sheets) {
        if (workbook)
            workbook->dynamicCall("Close(Boolean)", false);
        return Result::MissingObject;
    }
    SheetWriter writer(sheets);
    bool complete = writer.start();
    for (int m = 0; complete && m < models.size(); ++m) {
        const QAbstractItemModel* model = models.at(m);
        const int rows = model ? model->rowCount() : 0;
        const int columns = model ? model->columnCount() : 0;
        for (int r = 0; complete && r < rows; ++r) {
            QStringList texts;
            for (int c = 0; c < columns; ++c)
                texts.append(model->data(model->index(r, c), Qt::DisplayRole).toString());
            complete = writer.writeRow(texts);
        }
    }
    bool saved = false;
    if (complete) {
        saved = workbook->dynamicCall("SaveAs(const QString &)", QDir::toNativeSeparators(fileName))
                    .toBool();
    }
    workbook->dynamicCall("Close(Boolean)", false);
    if (!complete)
        return Result::MissingObject;
    return saved ? Result::Saved : Result::SaveFailed;
}
