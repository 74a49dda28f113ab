// SPDX-License-Identifier: MIT
#pragma once

#include "cellvalue.h"

#include <QString>
#include <QVector>
#include <vector>

class WorkbookData;

// The cells of one worksheet, addressed from 1 like a spreadsheet's Cells(row, column).
// Bounded like an Excel 97 sheet: 65,536 rows by 256 columns; cells outside do not exist.
//
// No object per cell: each row is a run of bytes (column, kind, length, UTF-8 text) in one
// buffer per sheet. Cells written in reading order (left to right, row after row, as an export
// writes them) are appended in place; a cell written out of that order moves its row to the
// buffer's end, and the space left behind is reclaimed once it grows as large as what is kept.
//
//     SheetData sheet("Sheet1");
//     sheet.setCell(2, 1, CellValue::fromText("17"));
//     QVector<SheetData::Cell> cells;
//     sheet.rowCells(1, cells); // {{1, Number "17"}}
class SheetData
{
public:
    static constexpr int maxRows = 65536;
    static constexpr int maxColumns = 256;

    struct Cell
    {
        int column = 0; // from 1
        CellValue value;
    };
    // A cell as stored, without decoding its text: valid while the sheet is not changed.
    struct RawCell
    {
        int column = 0; // from 1
        CellValue::Kind kind = CellValue::Empty;
        const char* utf8 = nullptr;
        int size = 0;
    };

    explicit SheetData(const QString& name);

    static bool contains(int row, int column);

    QString name() const { return sheetName; }
    // False (and nothing stored) for a cell outside the sheet. An Empty value clears the cell.
    bool setCell(int row, int column, const CellValue& value);
    // The same as setCell(row, column, CellValue::fromText(input)), without copying `input`.
    bool setTyped(int row, int column, const QString& input);
    CellValue cell(int row, int column) const;

    // Rows up to the last one written.
    int rowCount() const { return int(rows.size()); }
    // The cells of row `index` (from 0) that hold something, in column order.
    void rowCells(int index, QVector<Cell>& cells) const;
    // The same as stored bytes, for writers that want no QString per cell.
    void rowRawCells(int index, QVector<RawCell>& cells) const;
    qint64 cellCount() const { return cells; }

    // While another thread reads the sheet (WorkbookData's draft): a change first has `book`
    // stop that, so the thread never sees a sheet changing under it. Null: not sealed.
    bool isSealed() const { return sealedBy != nullptr; }
    void setSealedBy(WorkbookData* book) { sealedBy = book; }

private:
    struct Span
    {
        quint32 offset = 0;
        quint32 size = 0;
    };

    static void encode(QByteArray& out, int column, const CellValue& value);
    bool store(int row, int column, CellValue::Kind kind, const QString& input, int from,
               int length);
    void append(int column, CellValue::Kind kind, const QChar* text, int length, Span& span);
    static void decode(const char* data, quint32 size, QVector<Cell>& cells);
    void rewriteRow(int index, const QVector<Cell>& cells);
    void reclaim();

    QString sheetName;
    std::vector<char> bytes;
    std::vector<Span> rows;
    qint64 dead = 0; // bytes of rows moved away
    qint64 cells = 0;
    int lastRow = -1; // the row whose bytes end the buffer, from 0, and its last column
    int lastColumn = 0;
    QByteArray encoded; // scratch, kept to save an allocation per cell
    WorkbookData* sealedBy = nullptr;
};
