// SPDX-License-Identifier: MIT
#include "sheetdata.h"

#include "workbookdata.h"

#include <algorithm>
#include <limits>

SheetData::SheetData(const QString& name) : sheetName(name) {}

bool SheetData::contains(int row, int column)
{
    // Depends only on the fixed limits: rows 1 to 65,536 and columns 1 to 256.
    return row >= 1 && row <= maxRows && column >= 1 && column <= maxColumns;
}

namespace {
// UTF-8 cannot carry a lone surrogate: it is dropped rather than turned into a '?'.
QByteArray toUtf8(const QString& text)
{
    // A first pass stops at the first lone surrogate; text without one, the common case, is
    // converted at once with no filtered copy.
    bool lone = false;
    for (int i = 0; i < text.size() && !lone; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else
            lone = c.isSurrogate();
    }
    if (!lone)
        return text.toUtf8();
    // The second pass keeps each valid pair and every non-surrogate unit: "a", a lone high
    // surrogate, "b" becomes "ab".
    QString kept;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept.append(c);
            kept.append(text.at(++i));
        } else if (!c.isSurrogate()) {
            kept.append(c);
        }
    }
    return kept.toUtf8();
}
} // namespace

void SheetData::encode(QByteArray& out, int column, const CellValue& value)
{
    const QByteArray utf8 = toUtf8(value.text);
    // Column - 1 fits one byte, 0 to 255 for columns 1 to 256.
    out.append(char(column - 1));
    out.append(char(value.kind));
    quint32 length = quint32(utf8.size());
    // The length goes out 7 bits at a time, low bits first, with the high bit set while more
    // follow: 300 (0x12C) gives 0xAC then 0x02, and 0 still gives the one byte 0x00.
    do {
        out.append(char((length & 0x7F) | (length > 0x7F ? 0x80 : 0)));
        length >>= 7;
    } while (length);
    out.append(utf8);
}

// Straight into the buffer: a reading's texts are plain ASCII, and an export stores millions.
void SheetData::append(int column, CellValue::Kind kind, const QChar* text, int length, Span& span)
{
    // The fast path needs a length under 128, which fits one length byte, and only units below
    // 0x80, each of which is one UTF-8 byte.
    bool ascii = length < 0x80;
    for (int i = 0; i < length && ascii; ++i)
        ascii = text[i].unicode() < 0x80;
    const size_t start = bytes.size();
    if (ascii) {
        bytes.resize(start + 3 + size_t(length));
        char* out = bytes.data() + start;
        *out++ = char(column - 1);
        *out++ = char(kind);
        *out++ = char(length);
        for (int i = 0; i < length; ++i)
            *out++ = char(text[i].unicode());
    } else {
        encoded.clear();
        encode(encoded, column, CellValue{kind, QString(text, length)});
        bytes.insert(bytes.end(), encoded.constData(), encoded.constData() + encoded.size());
    }
    // The span stays contiguous: store() appends only to an empty row, whose offset it has just
    // set, or to the row whose bytes end the buffer.
    span.size += quint32(bytes.size() - start);
}

namespace {
// A row's bytes are cells one after another: column - 1, kind, the text's length in 7-bit
// groups (low first, high bit set while more follow), then the text as UTF-8. A length running
// past the row is cut at its end.
template <typename Visit> void forEachStored(const char* data, quint32 size, Visit&& visit)
{
    quint32 at = 0;
    // Fewer than three bytes left, too few for column, kind and a length byte, end the walk.
    while (at + 2 < size) {
        SheetData::RawCell cell;
        cell.column = int(uchar(data[at])) + 1;
        cell.kind = CellValue::Kind(uchar(data[at + 1]));
        at += 2;
        quint32 length = 0;
        for (int shift = 0; at < size; shift += 7) {
            const uchar byte = uchar(data[at++]);
            length |= quint32(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        // With 2 bytes left and a stored length of 10, the cell gets size 2 and the walk ends.
        length = std::min(length, size - at);
        cell.utf8 = data + at;
        cell.size = int(length);
        at += length;
        visit(cell);
    }
}
} // namespace

void SheetData::decode(const char* data, quint32 size, QVector<Cell>& cells)
{
    cells.clear();
    forEachStored(data, size, [&cells](const RawCell& raw) {
        Cell cell;
        cell.column = raw.column;
        cell.value.kind = raw.kind;
        cell.value.text = QString::fromUtf8(raw.utf8, raw.size);
        cells.append(cell);
    });
}

bool SheetData::setCell(int row, int column, const CellValue& value)
{
    return store(row, column, value.kind, value.text, 0, value.text.size());
}

bool SheetData::setTyped(int row, int column, const QString& input)
{
    int from = 0;
    int length = 0;
    // classify() picks the kind and the part of `input` that holds the value, so no trimmed copy
    // is made.
    const CellValue::Kind kind = CellValue::classify(input, &from, &length);
    return store(row, column, kind, input, from, length);
}

// The value is `kind` with the text input.mid(from, length).
bool SheetData::store(int row, int column, CellValue::Kind kind, const QString& input, int from,
                      int length)
{
    if (!contains(row, column))
        return false;
    if (sealedBy)
        sealedBy->dropDraft(); // its file would miss this change
    const int index = row - 1;
    // Writing row 5 of a sheet with 2 rows adds empty spans for rows 3 and 4.
    if (int(rows.size()) <= index)
        rows.resize(size_t(index) + 1);
    Span& span = rows[size_t(index)];
    // After reclaim() the row written last may no longer end the buffer, so this is checked
    // besides lastRow before a row grows in place.
    const bool atEnd = span.size > 0 && span.offset + span.size == bytes.size();
    // Worst case for this cell is 3 UTF-8 bytes per UTF-16 unit plus 8 for column, kind and
    // length; past that, Span offsets would leave 32 bits.
    if (bytes.size() + size_t(length) * 3 + 8 > std::numeric_limits<quint32>::max())
        return false;
    // The usual order: a new row, or the next cell to the right in the row written last.
    if (kind != CellValue::Empty &&
        (span.size == 0 || (atEnd && index == lastRow && column > lastColumn))) {
        if (span.size == 0)
            span.offset = quint32(bytes.size());
        append(column, kind, input.constData() + from, length, span);
        lastRow = index;
        lastColumn = column;
        ++cells;
        return true;
    }
    const CellValue value{kind, kind == CellValue::Empty ? QString() : input.mid(from, length)};
    QVector<Cell> current;
    decode(bytes.data() + span.offset, span.size, current);
    // Both paths keep a row's cells sorted by column, so lower_bound finds the cell or the place
    // for it.
    auto* at = std::lower_bound(current.begin(), current.end(), column,
                                [](const Cell& cell, int c) { return cell.column < c; });
    const bool present = at != current.end() && at->column == column;
    if (value.kind == CellValue::Empty) {
        // Clearing a cell that holds nothing changes no bytes, yet succeeds.
        if (!present)
            return true;
        current.erase(at);
        --cells;
    } else if (present) {
        at->value = value;
    } else {
        current.insert(at, Cell{column, value});
        ++cells;
    }
    rewriteRow(index, current);
    lastRow = index;
    // The rewritten row now ends the buffer, so the next cell to its right takes the fast path; an
    // emptied row allows any column.
    lastColumn = current.isEmpty() ? 0 : current.last().column;
    return true;
}

void SheetData::rewriteRow(int index, const QVector<Cell>& cellsOfRow)
{
    Span& span = rows[size_t(index)];
    // The old bytes stay behind as dead space until reclaim().
    dead += span.size;
    encoded.clear();
    for (const Cell& cell : cellsOfRow)
        encode(encoded, cell.column, cell.value);
    span.offset = quint32(bytes.size());
    span.size = quint32(encoded.size());
    bytes.insert(bytes.end(), encoded.constData(), encoded.constData() + encoded.size());
    // Compacts once over 4,096 bytes are dead and they make up more than half: 10,000 bytes with
    // 5,001 dead leaves 4,999.
    if (dead > 4096 && dead * 2 > qint64(bytes.size()))
        reclaim();
}

void SheetData::reclaim()
{
    std::vector<char> kept;
    kept.reserve(bytes.size() - size_t(dead));
    // Rows are copied in row order, so the buffer comes out without gaps and sorted by row.
    for (Span& span : rows) {
        const quint32 offset = quint32(kept.size());
        kept.insert(kept.end(), bytes.begin() + span.offset,
                    bytes.begin() + span.offset + span.size);
        span.offset = offset;
    }
    bytes.swap(kept);
    dead = 0;
}

void SheetData::rowRawCells(int index, QVector<RawCell>& cellsOfRow) const
{
    cellsOfRow.clear();
    if (index < 0 || index >= rowCount())
        return;
    const Span& span = rows[size_t(index)];
    forEachStored(bytes.data() + span.offset, span.size,
                  [&cellsOfRow](const RawCell& cell) { cellsOfRow.append(cell); });
}

CellValue SheetData::cell(int row, int column) const
{
    // A row past the last one written holds nothing and is not decoded.
    if (!contains(row, column) || row > rowCount())
        return CellValue();
    QVector<Cell> current;
    rowCells(row - 1, current);
    for (const Cell& cell : current) {
        if (cell.column == column)
            return cell.value;
    }
    return CellValue();
}

void SheetData::rowCells(int index, QVector<Cell>& cellsOfRow) const
{
    if (index < 0 || index >= rowCount()) {
        cellsOfRow.clear();
        return;
    }
    const Span& span = rows[size_t(index)];
    decode(bytes.data() + span.offset, span.size, cellsOfRow);
}
