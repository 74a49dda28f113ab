// SPDX-License-Identifier: MIT
#include "rowsnapshot.h"

#include <QAbstractItemModel>
#include <limits>

namespace {
QString plainText(const QVariant& value)
{
    // This is the default CellText, used when a caller passes none.
    return value.toString();
}
} // namespace

RowSnapshot RowSnapshot::fromModels(const QList<QAbstractItemModel*>& models, int maxColumns,
                                    CellText text)
{
    const CellText toText = text ? text : plainText;
    RowSnapshot snapshot;
    qint64 rows = 0;
    for (const QAbstractItemModel* model : models)
        rows += model ? model->rowCount() : 0;
    // About what a reading row takes: six cells of a few characters.
    snapshot.reserve(rows, rows * 6, rows * 32);
    for (const QAbstractItemModel* model : models)
        if (model && !snapshot.appendRows(*model, 0, model->rowCount(), maxColumns, toText))
            break;
    return snapshot;
}

bool RowSnapshot::appendRows(const QAbstractItemModel& model, int first, int last, int maxColumns,
                             CellText text)
{
    const CellText toText = text ? text : plainText;
    int columns = model.columnCount();
    // A negative maxColumns keeps all columns; 0 gives rows without cells.
    if (maxColumns >= 0)
        columns = qMin(columns, maxColumns);
    QStringList texts;
    // The list is sized once, and its entries are overwritten for each row.
    for (int c = 0; c < columns; ++c)
        texts.append(QString());
    for (int r = first; r < last; ++r) {
        for (int c = 0; c < columns; ++c)
            texts[c] = toText(model.data(model.index(r, c), Qt::DisplayRole));
        // On failure, earlier rows of this call stay; only the row that failed is dropped.
        if (!appendRow(texts))
            return false;
    }
    return true;
}

void RowSnapshot::reserve(qint64 rows, qint64 cells, qint64 bytes)
{
    // Offsets are quint32, so each reservation is clamped to 0..2^32-1 before it reaches
    // vector::reserve.
    constexpr qint64 most = std::numeric_limits<quint32>::max();
    rowEnds.reserve(size_t(qBound<qint64>(0, rows, most)));
    cellEnds.reserve(size_t(qBound<qint64>(0, cells, most)));
    text.reserve(size_t(qBound<qint64>(0, bytes, most)));
}

bool RowSnapshot::appendRow(const QStringList& texts)
{
    constexpr quint64 most = std::numeric_limits<quint32>::max();
    const size_t textSize = text.size();
    const size_t cellSize = cellEnds.size();
    for (const QString& cell : texts) {
        // Three bytes per UTF-16 unit is the most UTF-8 needs, so no offset can pass the quint32
        // range before appendUtf8 runs.
        if (text.size() + size_t(cell.size()) * 3 > most || cellEnds.size() + 1 > most) {
            // The cells already added are rolled back, so a row is kept whole or not at all.
            text.resize(textSize);
            cellEnds.resize(cellSize);
            return false;
        }
        appendUtf8(cell);
        cellEnds.push_back(quint32(text.size()));
    }
    // rowEnds holds running cell counts. Example: rows of 2 and 3 cells give {2, 5}.
    rowEnds.push_back(quint32(cellEnds.size()));
    return true;
}

// A table's texts are nearly all ASCII: those are copied as they are, without a QByteArray.
void RowSnapshot::appendUtf8(const QString& cell)
{
    const int size = cell.size();
    const QChar* chars = cell.constData();
    bool ascii = true;
    for (int i = 0; i < size && ascii; ++i)
        ascii = chars[i].unicode() < 0x80;
    if (!ascii) {
        const QByteArray utf8 = cell.toUtf8();
        text.insert(text.end(), utf8.constData(), utf8.constData() + utf8.size());
        return;
    }
    const size_t start = text.size();
    // The ASCII path resizes once and stores each code unit as one byte.
    text.resize(start + size_t(size));
    char* out = text.data() + start;
    for (int i = 0; i < size; ++i)
        out[i] = char(chars[i].unicode());
}

int RowSnapshot::columnCount(qint64 row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    // With rowEnds {2, 5}, row 1 begins at 2 and has 3 columns.
    const quint32 begin = row == 0 ? 0 : rowEnds[size_t(row - 1)];
    return int(rowEnds[size_t(row)] - begin);
}

qint64 RowSnapshot::cellIndex(qint64 row, int column) const
{
    if (column < 0 || column >= columnCount(row))
        return -1;
    // This is the flat index into cellEnds; with rowEnds {2, 5}, row 1 column 2 gives 4.
    return (row == 0 ? 0 : qint64(rowEnds[size_t(row - 1)])) + column;
}

const char* RowSnapshot::cellData(qint64 row, int column, int* size) const
{
    const qint64 index = cellIndex(row, column);
    if (index < 0) {
        *size = 0;
        return nullptr;
    }
    const quint32 begin = index == 0 ? 0 : cellEnds[size_t(index - 1)];
    *size = int(cellEnds[size_t(index)] - begin);
    // An empty cell returns "" rather than null, so cell() gives an empty, non-null QString, while
    // a cell outside the row gives a null one.
    return *size > 0 ? text.data() + begin : "";
}

QString RowSnapshot::cell(qint64 row, int column) const
{
    int size = 0;
    const char* data = cellData(row, column, &size);
    return data ? QString::fromUtf8(data, size) : QString();
}

qint64 RowSnapshot::byteSize() const
{
    // This counts capacity, which is the memory reserved, not the bytes in use.
    return qint64(text.capacity()) + qint64(cellEnds.capacity() * sizeof(quint32)) +
           qint64(rowEnds.capacity() * sizeof(quint32));
}
