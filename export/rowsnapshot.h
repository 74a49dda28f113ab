// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <vector>

class QAbstractItemModel;

// The display texts of table rows, copied out of their models at one moment and kept as a
// plain value: the window may clear or delete the models afterwards. Every cell is held as
// UTF-8 in one shared buffer, so a million readings cost tens of megabytes, not an object per
// cell.
//
//     RowSnapshot rows = RowSnapshot::fromModels(models);   // all columns, QVariant::toString
//     for (qint64 r = 0; r < rows.rowCount(); ++r)
//         use(rows.cell(r, 0), rows.columnCount(r));
class RowSnapshot
{
public:
    // Turns a model's display value into the text kept for it.
    using CellText = QString (*)(const QVariant& value);

    // Every row of every model in order, each with its own model's columns, but no more than
    // maxColumns of them (negative: all). A null model adds nothing.
    static RowSnapshot fromModels(const QList<QAbstractItemModel*>& models, int maxColumns = -1,
                                  CellText text = nullptr);

    // Appends one row; false (and nothing kept) once the texts outgrow what the buffer indexes.
    bool appendRow(const QStringList& texts);
    // Appends rows first..last-1 of a model, as fromModels() does; false once full. Lets a
    // caller copy a long table a slice at a time.
    bool appendRows(const QAbstractItemModel& model, int first, int last, int maxColumns = -1,
                    CellText text = nullptr);
    void reserve(qint64 rows, qint64 cells, qint64 bytes);

    qint64 rowCount() const { return qint64(rowEnds.size()); }
    int columnCount(qint64 row) const;
    // The text of a cell; null for a cell outside the row.
    QString cell(qint64 row, int column) const;
    // The UTF-8 bytes of a cell, valid as long as the snapshot is not changed.
    const char* cellData(qint64 row, int column, int* size) const;
    qint64 byteSize() const;

private:
    qint64 cellIndex(qint64 row, int column) const;
    void appendUtf8(const QString& cell);

    std::vector<char> text;
    std::vector<quint32> cellEnds; // end of each cell's bytes in text
    std::vector<quint32> rowEnds;  // end of each row's cells in cellEnds
};
