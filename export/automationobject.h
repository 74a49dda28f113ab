// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVarLengthArray>
#include <QVariant>
#include <memory>

class SheetData;
class WorkbookData;
class WorkbookSaver;

// A stand-in for an ActiveX automation object of the "Excel.Application" server, offering the
// calls the spreadsheet export makes (setControl, dynamicCall, querySubObject and QObject's
// setProperty). Behind it lives an in-memory spreadsheet: application, workbook collection,
// workbook, sheet collection, sheet and cell. A cell's "Value" is stored as the spreadsheet
// application stores typed input (see CellValue): numbers as numbers, times as times, the rest
// as text; the cells take no object each (see SheetData). "SaveAs" has LibreOffice Calc write
// the workbook as an Excel 97 .xls.
//
// Member names are matched without regard to case or to the argument list in parentheses,
// as an automation server does. A member the object does not know, a call after "Quit", or a
// sub-object that does not exist (a cell beyond the sheet, "ActiveWorkBook" before "Add")
// gives an invalid QVariant or a null sub-object. Every sub-object is a child of the object it
// was queried from, so deleting the application object releases them all; a caller may delete
// a sub-object earlier.
//
//     AutomationObject excel;
//     if (!excel.setControl("Excel.Application")) ...; // LibreOffice not installed
//     excel.querySubObject("Workbooks")->dynamicCall("Add");
//     AutomationObject* book = excel.querySubObject("ActiveWorkBook");
//     AutomationObject* sheet = book->querySubObject("Sheets")->querySubObject("Item(int)", 1);
//     sheet->querySubObject("Cells(int,int)", 1, 1)->dynamicCall("Value", "No.");
//     bool saved = book->dynamicCall("SaveAs(const QString &)", "/tmp/a.xls").toBool();
class AutomationObject : public QObject
{
    Q_OBJECT
public:
    explicit AutomationObject(QObject* parent = nullptr);
    ~AutomationObject() override;

    // The spreadsheet program to drive; by default "soffice" found on PATH. Set before
    // setControl; the setting passes to sub-objects.
    void setOfficeProgram(const QString& program);
    // Longest wait for one conversion in SaveAs, in milliseconds; 0 (the default) allows
    // one minute plus 0.1 ms per cell.
    void setConversionTimeout(int milliseconds);

    // Starts the "Excel.Application" server: false for any other name, and when the
    // spreadsheet program is not installed.
    bool setControl(const QString& control);
    bool isNull() const;

    QVariant dynamicCall(const char* member, const QVariant& var1 = QVariant(),
                         const QVariant& var2 = QVariant(), const QVariant& var3 = QVariant(),
                         const QVariant& var4 = QVariant());
    QVariant dynamicCall(const QString& member, const QVariant& var1 = QVariant(),
                         const QVariant& var2 = QVariant(), const QVariant& var3 = QVariant(),
                         const QVariant& var4 = QVariant());
    QVariant dynamicCall(const char* member, QList<QVariant>& vars);

    // Null when the sub-object does not exist. The result is owned by this object.
    AutomationObject* querySubObject(const char* member, const QVariant& var1 = QVariant(),
                                     const QVariant& var2 = QVariant(),
                                     const QVariant& var3 = QVariant(),
                                     const QVariant& var4 = QVariant());
    AutomationObject* querySubObject(const QString& member, const QVariant& var1 = QVariant(),
                                     const QVariant& var2 = QVariant(),
                                     const QVariant& var3 = QVariant(),
                                     const QVariant& var4 = QVariant());
    AutomationObject* querySubObject(const char* member, QList<QVariant>& vars);

    // "SaveAs" without blocking, on a workbook object: the save runs in slices of the event
    // loop and the conversion as a process driven by its signals; the result comes with the
    // saver's finished(bool), as "SaveAs" would return it. The saver is a child of this object;
    // cancel() or deleting it stops the save and leaves the target as it was. Null on any other
    // object, or after "Close" or "Quit".
    WorkbookSaver* startSaveAs(const QString& fileName);

private:
    enum class Kind
    {
        None,
        Application,
        Workbooks,
        Workbook,
        Sheets,
        Sheet,
        Cell
    };
    struct Server;
    // A call's arguments, the caller's own variants, held without a heap allocation or a copy:
    // two calls per cell add up.
    using Args = QVarLengthArray<const QVariant*, 4>;

    static QByteArray memberName(const char* member);
    static Args given(std::initializer_list<const QVariant*> vars);
    static Args listed(const QList<QVariant>& vars);
    static bool intArgs(const Args& vars, int count, int* values);

    AutomationObject* child(Kind kind);
    bool live() const;
    QVariant call(const QByteArray& name, const Args& vars);
    AutomationObject* query(const QByteArray& name, const Args& vars);
    QVariant callApplication(const QByteArray& name, const Args& vars);
    QVariant callWorkbooks(const QByteArray& name, const Args& vars);
    QVariant callWorkbook(const QByteArray& name, const Args& vars);
    QVariant callCell(const QByteArray& name, const Args& vars);
    bool saveAs(const QString& fileName) const;
    int saveTimeout() const;

    Kind kind = Kind::None;
    QString officeProgram;
    int timeoutMs = 0;
    std::shared_ptr<Server> server;
    WorkbookData* book = nullptr;
    SheetData* sheet = nullptr;
    int row = 0;
    int column = 0;
};
