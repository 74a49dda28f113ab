// SPDX-License-Identifier: MIT
#include "automationobject.h"

#include "calcconverter.h"
#include "workbookdata.h"
#include "workbooksaver.h"

#include <set>
#include <vector>

// What one started server holds; shared by the application object and its sub-objects.
struct AutomationObject::Server
{
    // Resolved by setControl and passed to every save.
    QString program;
    // Workbooks are never freed on Close; they are only recorded in closed, so book pointers held
    // by sub-objects stay valid.
    std::vector<std::unique_ptr<WorkbookData>> workbooks;
    // Closed workbooks. As a set, closing one twice counts once.
    std::set<const WorkbookData*> closed;
    // The last added workbook, or null after it is closed.
    WorkbookData* active = nullptr;
    // Once set, live() is false for every object sharing this server.
    bool quit = false;
};

AutomationObject::AutomationObject(QObject* parent) : QObject(parent) {}

AutomationObject::~AutomationObject() = default;

void AutomationObject::setOfficeProgram(const QString& program)
{
    officeProgram = program;
}

void AutomationObject::setConversionTimeout(int milliseconds)
{
    // A negative value becomes 0, which saveTimeout treats as a timeout derived from the cell
    // count.
    timeoutMs = qMax(0, milliseconds);
}

bool AutomationObject::setControl(const QString& control)
{
    // Reset first, so a failed call leaves the object null. Sub-objects keep their own share of
    // any previous server.
    kind = Kind::None;
    server.reset();
    if (control.compare(QLatin1String("Excel.Application"), Qt::CaseInsensitive) != 0)
        return false;
    // An empty officeProgram means the program is searched for.
    const QString program = officeProgram.isEmpty() ? CalcConverter::findProgram() : officeProgram;
    if (!CalcConverter::isUsableProgram(program))
        return false;
    server = std::make_shared<Server>();
    server->program = program;
    kind = Kind::Application;
    return true;
}

bool AutomationObject::isNull() const
{
    return kind == Kind::None;
}

QVariant AutomationObject::dynamicCall(const char* member, const QVariant& var1,
                                       const QVariant& var2, const QVariant& var3,
                                       const QVariant& var4)
{
    // Arguments stop at the first invalid variant: dynamicCall("Cells(int,int)", 2, 3) passes two.
    return call(memberName(member), given({&var1, &var2, &var3, &var4}));
}

QVariant AutomationObject::dynamicCall(const QString& member, const QVariant& var1,
                                       const QVariant& var2, const QVariant& var3,
                                       const QVariant& var4)
{
    // toLatin1 turns characters outside Latin-1 into '?'.
    return dynamicCall(member.toLatin1().constData(), var1, var2, var3, var4);
}

QVariant AutomationObject::dynamicCall(const char* member, QList<QVariant>& vars)
{
    // Every list entry is passed, invalid ones included. The pointers refer into vars and are
    // valid only during the call.
    return call(memberName(member), listed(vars));
}

AutomationObject* AutomationObject::querySubObject(const char* member, const QVariant& var1,
                                                   const QVariant& var2, const QVariant& var3,
                                                   const QVariant& var4)
{
    return query(memberName(member), given({&var1, &var2, &var3, &var4}));
}

AutomationObject* AutomationObject::querySubObject(const QString& member, const QVariant& var1,
                                                   const QVariant& var2, const QVariant& var3,
                                                   const QVariant& var4)
{
    return querySubObject(member.toLatin1().constData(), var1, var2, var3, var4);
}

AutomationObject* AutomationObject::querySubObject(const char* member, QList<QVariant>& vars)
{
    return query(memberName(member), listed(vars));
}

// "Cells(int,int)" -> "cells": automation member names ignore case and the argument list.
QByteArray AutomationObject::memberName(const char* member)
{
    // An export asks for the same two members ("Cells", "Value") millions of times: the last
    // few names are kept rather than worked out again.
    struct Known
    {
        // given is the member string exactly as passed; name is its normalized form.
        QByteArray given;
        QByteArray name;
    };
    // Four entries are kept per thread in a ring. Being thread_local, they need no lock.
    constexpr int kept = 4;
    thread_local Known known[kept];
    thread_local int next = 0;
    const char* text = member ? member : "";
    for (const Known& k : known) {
        // The isNull test skips slots that were never filled.
        if (!k.given.isNull() && qstrcmp(k.given.constData(), text) == 0)
            return k.name;
    }
    QByteArray name(text);
    // Example: " Cells(int,int)" is cut to " Cells", then trimmed and lowered to "cells".
    const int paren = name.indexOf('(');
    if (paren >= 0)
        name.truncate(paren);
    name = name.trimmed().toLower();
    // Overwrites the oldest slot; next cycles 0, 1, 2, 3, 0.
    known[next] = {QByteArray(text), name};
    next = (next + 1) % kept;
    return name;
}

// Arguments end at the first invalid variant, as with ActiveQt's default arguments.
AutomationObject::Args AutomationObject::given(std::initializer_list<const QVariant*> vars)
{
    Args list;
    for (const QVariant* var : vars) {
        // With var1 and var2 valid and var3 invalid, two arguments are passed, even if var4 is
        // valid.
        if (!var->isValid())
            break;
        list.append(var);
    }
    return list;
}

AutomationObject::Args AutomationObject::listed(const QList<QVariant>& vars)
{
    Args list;
    for (const QVariant& var : vars)
        list.append(&var);
    return list;
}

bool AutomationObject::intArgs(const Args& vars, int count, int* values)
{
    // The count must match exactly, so Cells(1) and Cells(1,2,3) both fail.
    if (vars.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        // Anything toInt accepts works, including the string "3"; "x" fails.
        values[i] = vars.at(i)->toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

AutomationObject* AutomationObject::child(Kind childKind)
{
    // The child has this object as its Qt parent, so it is deleted with it.
    auto* object = new AutomationObject(this);
    object->kind = childKind;
    if (childKind != Kind::Cell) // a cell has no sub-objects to pass it on to
        object->officeProgram = officeProgram;
    object->timeoutMs = timeoutMs;
    // The server is shared, and book and sheet are copied, so a cell still knows its sheet.
    object->server = server;
    object->book = book;
    object->sheet = sheet;
    return object;
}

bool AutomationObject::live() const
{
    // A null object has no server. After Quit every call and query returns null.
    if (!server || server->quit)
        return false;
    // Application and Workbooks objects have no book; Workbook and deeper objects die when their
    // book is closed.
    return !book || server->closed.count(book) == 0;
}

QVariant AutomationObject::call(const QByteArray& name, const Args& vars)
{
    if (!live())
        return QVariant();
    switch (kind) {
    case Kind::Application:
        return callApplication(name, vars);
    case Kind::Workbooks:
        return callWorkbooks(name, vars);
    case Kind::Workbook:
        return callWorkbook(name, vars);
    case Kind::Sheets:
        // Sheets answer only Count and Sheet answers only Name; anything else returns null.
        return name == "count" ? QVariant(book->sheetCount()) : QVariant();
    case Kind::Sheet:
        return name == "name" ? QVariant(sheet->name()) : QVariant();
    case Kind::Cell:
        return callCell(name, vars);
    case Kind::None:
        break;
    }
    return QVariant();
}

QVariant AutomationObject::callApplication(const QByteArray& name, const Args& vars)
{
    // Quit cannot be undone on this server; only a new setControl gives a fresh one.
    if (name == "quit") {
        server->quit = true;
        return QVariant();
    }
    // "SetVisible": the server never shows a window; accepted and ignored.
    return QVariant();
}

QVariant AutomationObject::callWorkbooks(const QByteArray& name, const Args& vars)
{
    if (name == "add") {
        server->workbooks.push_back(std::make_unique<WorkbookData>());
        server->workbooks.back()->allowDraft();
        server->active = server->workbooks.back().get();
        return QVariant();
    }
    // Open workbooks are those added minus those closed.
    if (name == "count")
        return int(server->workbooks.size() - server->closed.size());
    return QVariant();
}

QVariant AutomationObject::callWorkbook(const QByteArray& name, const Args& vars)
{
    // Returns the save's result as a bool, and false unless exactly one argument is given.
    if (name == "saveas")
        return vars.size() == 1 && saveAs(vars.at(0)->toString());
    if (name == "close") {
        // The data stays; only later calls through this book stop working.
        server->closed.insert(book);
        if (server->active == book)
            server->active = nullptr;
    }
    return QVariant();
}

QVariant AutomationObject::callCell(const QByteArray& name, const Args& vars)
{
    // Only Value is supported: no argument reads it, one argument writes it.
    if (name != "value")
        return QVariant();
    if (vars.isEmpty())
        return sheet->cell(row, column).value();
    const QVariant& input = *vars.at(0);
    // Text, as an export sends every cell, is classified and stored without a copy.
    if (input.userType() == QMetaType::QString)
        sheet->setTyped(row, column, input.toString());
    else
        sheet->setCell(row, column, CellValue::fromInput(input));
    return QVariant();
}

AutomationObject* AutomationObject::query(const QByteArray& name, const Args& vars)
{
    if (!live())
        return nullptr;
    if (kind == Kind::Application && name == "workbooks")
        return child(Kind::Workbooks);
    // ActiveWorkbook returns null before any Add, and after the active workbook is closed.
    if (kind == Kind::Application && name == "activeworkbook" && server->active) {
        AutomationObject* workbook = child(Kind::Workbook);
        workbook->book = server->active;
        return workbook;
    }
    if (kind == Kind::Workbook && (name == "sheets" || name == "worksheets"))
        return child(Kind::Sheets);
    // Holds the index for Item, or the row and column for Cells.
    int n[2] = {0, 0};
    // The index goes to book->sheet as given; when it finds no sheet, the query returns null.
    if (kind == Kind::Sheets && name == "item" && intArgs(vars, 1, n)) {
        SheetData* found = book->sheet(n[0]);
        if (!found)
            return nullptr;
        AutomationObject* item = child(Kind::Sheet);
        item->sheet = found;
        return item;
    }
    // A cell outside the range SheetData accepts returns null rather than an object.
    if (kind == Kind::Sheet && name == "cells" && intArgs(vars, 2, n) &&
        SheetData::contains(n[0], n[1])) {
        AutomationObject* cell = child(Kind::Cell);
        cell->row = n[0];
        cell->column = n[1];
        return cell;
    }
    return nullptr;
}

int AutomationObject::saveTimeout() const
{
    // Without a set timeout, 60 s plus 1 ms per 10 cells: 2,000,000 cells gives 260000 ms. The cap
    // at 1<<30 keeps the sum within int.
    return timeoutMs > 0 ? timeoutMs : int(60000 + qMin<qint64>(book->cellCount() / 10, 1 << 30));
}

bool AutomationObject::saveAs(const QString& fileName) const
{
    // An empty name fails before any saver is made.
    if (fileName.isEmpty())
        return false;
    WorkbookSaver saver(*book, server->program, saveTimeout());
    saver.setDraft(book->finishDraft());
    return saver.save(fileName);
}

WorkbookSaver* AutomationObject::startSaveAs(const QString& fileName)
{
    // Only a live Workbook object can save; any other kind returns null.
    if (kind != Kind::Workbook || !live())
        return nullptr;
    // The saver is a child of this object and is started rather than awaited; the caller follows
    // it through the returned pointer.
    auto* saver = new WorkbookSaver(*book, server->program, saveTimeout(), this);
    saver->setDraft(book->finishDraft());
    saver->start(fileName);
    return saver;
}
