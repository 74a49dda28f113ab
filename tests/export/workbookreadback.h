// SPDX-License-Identifier: MIT
#pragma once

// What other readers make of a written workbook: Python's zipfile of the package, xlrd of the
// .xls LibreOffice made of it. Both come as JSON from a script run by the system's python3.
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace readback {

// A cell the automation object was given: sheet, row and column from 1, and its text.
struct Cell
{
    int sheet;
    int row;
    int column;
    QString text;
};

// Runs a Python script on `file` and any further arguments; its standard output as JSON.
inline QJsonDocument runPython(const char* script, const QString& file,
                               const QStringList& more = {})
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral("-c"), QString::fromLatin1(script), file} + more);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput());
}

// Every sheet of an .xls as rows of cells, trailing empty cells dropped: a text as it is, a
// number as "n:" and its value to the given significant digits, a time as "t:", milliseconds
// since midnight and its format.
inline const char* const xlsScript = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
digits = int(sys.argv[2])
def cell(v):
    if v.ctype == xlrd.XL_CELL_TEXT:
        return v.value
    if v.ctype == xlrd.XL_CELL_NUMBER:
        return 'n:%.*g' % (digits, v.value)
    if v.ctype == xlrd.XL_CELL_DATE:
        fmt = book.format_map[book.xf_list[v.xf_index].format_key].format_str
        return 't:%d %s' % (round(v.value * 86400000), fmt)
    return ''
sheets = []
for s in book.sheets():
    rows = []
    for r in range(s.nrows):
        row = [cell(c) for c in s.row(r)]
        while row and row[-1] == '':
            row.pop()
        rows.append(row)
    sheets.append({'name': s.name, 'rows': rows})
print(json.dumps(sheets))
)";

inline QJsonArray readXls(const QString& file, int digits)
{
    return runPython(xlsScript, file, {QString::number(digits)}).array();
}

inline QJsonArray row(const QStringList& cells)
{
    return QJsonArray::fromStringList(cells);
}

} // namespace readback
