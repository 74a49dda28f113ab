#include "sheetdata.h"

SheetData::SheetData(const QString& name) : sheetName(name) {}

bool SheetData::contains(int row, int column)
{
    return row >= 1 && row <= maxRows && column >= 1 && column <= maxColumns;
}

bool SheetData::setCell(int row, int column, const QString& text)
{
    if (!contains(row, column))
        return false;
    if (rows.size() < row)
        rows.resize(row);
    QStringList& cells = rows[row - 1];
    while (cells.size() < column)
        cells.append(QString());
    cells[column - 1] = text;
    return true;
}

QString SheetData::cell(int row, int column) const
{
    if (!contains(row, column) || row > rows.size())
        return QString();
    return rows.at(row - 1).value(column - 1);
}
