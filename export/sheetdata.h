#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The cells of one worksheet as texts, addressed from 1 like a spreadsheet's Cells(row, column).
// Bounded like an Excel 97 sheet: 65,536 rows by 256 columns; cells outside do not exist.
class SheetData
{
public:
    static constexpr int maxRows = 65536;
    static constexpr int maxColumns = 256;

    explicit SheetData(const QString& name);

    static bool contains(int row, int column);

    QString name() const { return sheetName; }
    // False (and nothing stored) for a cell outside the sheet.
    bool setCell(int row, int column, const QString& text);
    QString cell(int row, int column) const;

    // Rows up to the last one written; a row holds texts up to its last written column.
    int rowCount() const { return rows.size(); }
    const QStringList& row(int index) const { return rows.at(index); }

private:
    QString sheetName;
    QVector<QStringList> rows;
};
