// SPDX-License-Identifier: MIT
#include "xlsbwriter.h"

#include "flatodswriter.h"
#include "workbookdata.h"

#include <QtEndian>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
// Records collect in the out buffer until it reaches this size, 1,048,576 bytes, and only then go
// to the zip. Below it, flush(false) does nothing. open() reserves this much plus 4096 bytes so
// that the row which crosses the bound usually fits without the buffer growing.
constexpr int flushBytes = 1 << 20;

// Record types.
constexpr int rowRecord = 0;
constexpr int integerCell = 2; // a 30-bit integer
constexpr int numberCell = 5;  // a double
constexpr int textCell = 6;    // the text itself
constexpr int sharedCell = 7;  // an index into the shared texts
constexpr int sharedItem = 19;
constexpr int formatRecord = 44;
constexpr int cellFormatRecord = 47;
constexpr int sheetBegin = 129;
constexpr int sheetEnd = 130;
constexpr int bookBegin = 131;
constexpr int bookEnd = 132;
constexpr int sheetListBegin = 143;
constexpr int sheetListEnd = 144;
constexpr int sheetDataBegin = 145;
constexpr int sheetDataEnd = 146;
constexpr int sheetEntry = 156;
constexpr int sharedBegin = 159;
constexpr int sharedEnd = 160;
constexpr int stylesBegin = 278;
constexpr int stylesEnd = 279;
constexpr int formatsBegin = 615;
constexpr int formatsEnd = 616;
constexpr int cellFormatsBegin = 617;
constexpr int cellFormatsEnd = 618;

constexpr int timeFormat = 164; // the first number format a workbook may define
// The index of the second cell format record that stylesPart() writes, the one whose number format
// is timeFormat. Index 0 is the general format used by every other cell.
constexpr quint32 timeStyle = 1;
constexpr int rowHeightTwips = 255; // the default: 12.75 pt
// A cell holds this many UTF-16 units at most, in Excel as in the .xls it becomes.
constexpr int maxTextUnits = 32767;

const char* const xmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const relationshipNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const packageRelationshipNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const bookType = "application/vnd.ms-excel.sheet.binary.macroEnabled.main";

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The double's bit pattern is copied into an integer of the same size so that qToLittleEndian can
// order its eight bytes.
void putDouble(QByteArray& out, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian(bits, bytes);
    out.append(bytes, 8);
}

// A text as the records carry it: its length in UTF-16 units, then the units.
void putText(QByteArray& out, const QString& text)
{
    // The count is in UTF-16 units, not bytes. cellText() keeps texts to at most 32767 units, so
    // the count always fits.
    put32(out, quint32(text.size()));
    for (const QChar c : text)
        put16(out, c.unicode());
}

int textSize(const QString& text)
{
    // This must match what putText() appends. For example, "abc" takes 4 + 2·3 = 10 bytes.
    return 4 + 2 * text.size();
}

// With no body this gives a record of size 0. The begin and end markers below are all such
// records.
void record(QByteArray& out, int type, const QByteArray& body = QByteArray())
{
    XlsbWriter::appendHeader(out, type, body.size());
    out.append(body);
}

// The column (from 0) and the cell format every cell record begins with.
void cellHead(QByteArray& out, int type, int bodySize, int column, quint32 style)
{
    // The size counts the 8 bytes of column and style as well as the value. A double cell
    // therefore gets 8 + 8 = 16.
    XlsbWriter::appendHeader(out, type, 8 + bodySize);
    // RawCell columns count from 1, and the record's column counts from 0.
    put32(out, quint32(column - 1));
    put32(out, style);
}

// A stored number's value. The stored text is a C-locale number; from_chars takes all but
// the forms with a leading '+' or '.', which Qt reads.
double numberValue(const char* text, int size)
{
    double value = 0;
    const std::from_chars_result end = std::from_chars(text, text + size, value);
    // The fast parse is taken only when it succeeds and consumes the whole text. Anything else,
    // including an out-of-range value, goes to Qt's parser.
    if (end.ec == std::errc() && end.ptr == text + size)
        return value;
    return QString::fromUtf8(text, size).toDouble();
}

// Whole numbers of 30 bits fit the short integer record, four bytes smaller; the reading
// number and the range of every row are such numbers.
bool isSmallInteger(double value)
{
    // The limit is 2^29 = 536,870,912, so values from −536,870,912 to 536,870,911 fit. Negative
    // zero is left to the double record, because the integer form cannot keep its sign.
    constexpr double limit = 1 << 29;
    return value >= -limit && value < limit && std::trunc(value) == value &&
           !(value == 0 && std::signbit(value));
}

QString sheetText(const SheetData::RawCell& cell)
{
    // The raw UTF-8 is decoded and then passed through the same cleanup as in an .xlsx.
    return XlsbWriter::cellText(QString::fromUtf8(cell.utf8, cell.size));
}
} // namespace

XlsbWriter::XlsbWriter(const WorkbookData& book) : book(&book) {}

bool XlsbWriter::write(const WorkbookData& book, const QString& fileName)
{
    XlsbWriter writer(book);
    return writer.writeAll(fileName);
}

void XlsbWriter::appendHeader(QByteArray& out, int type, int size)
{
    auto put = [&out](quint32 value) {
        // Take the size 200 as an example. Its low 7 bits are 0x48, and 1 is left over, so 0xC8 is
        // written and then 0x01. Because this is a do-while loop, zero still writes one byte.
        do {
            const char low = char(value & 0x7F);
            value >>= 7;
            out.append(value ? char(low | 0x80) : low);
        } while (value);
    };
    put(quint32(type));
    put(quint32(size));
}

QString XlsbWriter::cellText(const QString& text)
{
    QString safe = FlatOdsWriter::xmlSafe(text);
    // CRLF is replaced before a lone CR; in the other order a CRLF would become two line ends.
    safe.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    safe.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (safe.size() > maxTextUnits) {
        int units = maxTextUnits;
        // If the last unit kept would be a high surrogate, it is dropped too, so no half of a pair
        // remains and the text ends at 32766 units.
        if (safe.at(units - 1).isHighSurrogate())
            --units;
        safe.truncate(units);
    }
    return safe;
}

bool XlsbWriter::atEnd() const
{
    // With no sheets this is at the end at once. finish() can then be called without any
    // writeRows().
    return sheet >= sheets.size();
}

qint64 XlsbWriter::totalRows() const
{
    qint64 rows = 0;
    for (const SheetData* data : sheets)
        rows += data->rowCount();
    return rows;
}

bool XlsbWriter::open(const QString& fileName)
{
    // Every counter, table and buffer is reset here, so one writer can be opened again for another
    // file.
    sheet = 0;
    row = -1;
    written = 0;
    shared.clear();
    sharedUses = 0;
    sharedItems.clear();
    out.clear();
    out.reserve(flushBytes + 4096);
    // Only a writer built from a workbook rebuilds its sheet list. Sheets given with addSheet()
    // are kept as they are.
    if (book) {
        sheets.clear();
        for (int i = 0; i < book->sheetCount(); ++i)
            sheets.append(&book->sheetAt(i));
    }
    // The state above is reset even when the file cannot be created.
    return zip.create(fileName);
}

bool XlsbWriter::writePart(const QByteArray& name, const QByteArray& content)
{
    // The calls short-circuit: after a failure, nothing further is written for that entry.
    return zip.beginEntry(name) && zip.write(content) && zip.endEntry();
}

bool XlsbWriter::writeRows(int count)
{
    while (count > 0 && !atEnd()) {
        const SheetData& data = *sheets.at(sheet);
        // A row of −1 means the current sheet's zip entry has not been begun yet. A sheet with no
        // rows still gets an entry holding only its begin and end records.
        if (row < 0) {
            if (!zip.beginEntry("xl/worksheets/sheet" + QByteArray::number(sheet + 1) + ".bin"))
                return false;
            record(out, sheetBegin);
            record(out, sheetDataBegin);
        }
        const int rows = data.rowCount();
        // row is advanced before it is tested. For example, with 5 rows, row −1 and count 3, rows
        // 0–2 are written and the loop leaves row at 3; the step back below sets it to 2, and the
        // next call resumes at 3.
        for (++row; row < rows && count > 0; ++row, --count) {
            writeRow(data, row);
            ++written;
            if (!flush(false))
                return false;
        }
        if (row >= rows) {
            // The sheet is flushed unconditionally before its entry ends. Without that, its last
            // records would land in the next sheet's entry or be lost.
            record(out, sheetDataEnd);
            record(out, sheetEnd);
            if (!flush(true) || !zip.endEntry())
                return false;
            ++sheet;
            row = -1;
        } else {
            --row; // the loop stepped past the last row written
        }
    }
    return flush(false);
}

void XlsbWriter::writeRow(const SheetData& data, int index)
{
    // The same cells vector is refilled for every row. A row with no cells gets no record but
    // still counts as written.
    data.rowRawCells(index, cells);
    if (cells.isEmpty())
        return;
    // The row (from 0), its format, its height, no flags and no column spans.
    appendHeader(out, rowRecord, 17);
    put32(out, quint32(index));
    put32(out, 0);
    put16(out, rowHeightTwips);
    put16(out, 0);
    out.append('\0');
    put32(out, 0);
    for (const SheetData::RawCell& cell : qAsConst(cells))
        writeCell(cell);
}

void XlsbWriter::writeCell(const SheetData::RawCell& cell)
{
    switch (cell.kind) {
    case CellValue::Number: {
        const double value = numberValue(cell.utf8, cell.size);
        if (isSmallInteger(value)) {
            cellHead(out, integerCell, 4, cell.column, 0);
            // Bit 1 marks an integer, in the 30 bits above it.
            put32(out, (quint32(qint32(value)) << 2) | 2);
            return;
        }
        if (!std::isfinite(value))
            break; // out of a double's range: kept as the text it was typed as
        cellHead(out, numberCell, 8, cell.column, 0);
        putDouble(out, value);
        return;
    }
    case CellValue::Time:
        // Times use cell format 1 so that they show as hh:mm:ss.
        cellHead(out, numberCell, 8, cell.column, timeStyle);
        putDouble(out, CellValue::dayFraction(cell.utf8, cell.size));
        return;
    // Texts and numbers that are not finite fall through to writeText().
    case CellValue::Text:
        break;
    case CellValue::Empty:
        return;
    }
    writeText(cell);
}

void XlsbWriter::writeText(const SheetData::RawCell& cell)
{
    // Looked up without a copy of the text; copied only when it joins the table.
    const QByteArray key = QByteArray::fromRawData(cell.utf8, cell.size);
    auto found = shared.constFind(key);
    // Texts join the table only while it is below sharedLimit, each taking the next index, 0, 1, 2
    // and so on, in the same order as sharedItems. Once the table is full, texts already in it are
    // still shared and new ones are written inline. With a limit of 0, every text is inline.
    if (found == shared.constEnd() && shared.size() < sharedLimit) {
        found = shared.insert(QByteArray(cell.utf8, cell.size), shared.size());
        const QString text = sheetText(cell);
        // The size counts one flags byte plus the text.
        appendHeader(sharedItems, sharedItem, 1 + textSize(text));
        sharedItems.append('\0'); // plain text, no runs of formatting
        putText(sharedItems, text);
    }
    if (found != shared.constEnd()) {
        // This counts every reference to the table, while shared.size() counts the distinct texts.
        ++sharedUses;
        cellHead(out, sharedCell, 4, cell.column, 0);
        put32(out, quint32(found.value()));
        return;
    }
    const QString text = sheetText(cell);
    cellHead(out, textCell, textSize(text), cell.column, 0);
    putText(out, text);
}

QByteArray XlsbWriter::sharedPart() const
{
    QByteArray part;
    QByteArray counts;
    // The total is kept as 64 bits but stored in 32, so it is capped at 2,147,483,647.
    put32(counts, quint32(qMin<qint64>(sharedUses, 0x7FFFFFFF)));
    put32(counts, quint32(shared.size()));
    record(part, sharedBegin, counts);
    part.append(sharedItems);
    record(part, sharedEnd);
    return part;
}

QByteArray XlsbWriter::workbookPart() const
{
    QByteArray part;
    record(part, bookBegin);
    record(part, sheetListBegin);
    for (int i = 1; i <= sheets.size(); ++i) {
        QByteArray entry;
        put32(entry, 0); // visible
        // The sheet ids and the ids rId1…rIdN must match the worksheet relations that
        // relationsPart() writes in the same order.
        put32(entry, quint32(i));
        putText(entry, QStringLiteral("rId%1").arg(i));
        putText(entry, sheets.at(i - 1)->name());
        record(part, sheetEntry, entry);
    }
    record(part, sheetListEnd);
    record(part, bookEnd);
    return part;
}

QByteArray XlsbWriter::relationsPart() const
{
    QByteArray relations = xmlDeclaration;
    relations.append("<Relationships xmlns=\"").append(packageRelationshipNs).append("\">");
    const QByteArray typeBase = QByteArray(relationshipNs) + '/';
    auto add = [&](int id, const char* type, const QByteArray& target) {
        relations.append("<Relationship Id=\"rId")
            .append(QByteArray::number(id))
            .append("\" Type=\"")
            .append(typeBase)
            .append(type)
            .append("\" Target=\"")
            .append(target)
            .append("\"/>");
    };
    for (int i = 1; i <= sheets.size(); ++i)
        add(i, "worksheet", "worksheets/sheet" + QByteArray::number(i) + ".bin");
    // The styles and shared-text relations take the two ids after the sheets. With 3 sheets, these
    // are rId4 and rId5.
    add(int(sheets.size()) + 1, "styles", "styles.bin");
    add(int(sheets.size()) + 2, "sharedStrings", "sharedStrings.bin");
    relations.append("</Relationships>");
    return relations;
}

// The content types, written last: the number of sheets is known only then.
QByteArray XlsbWriter::typesPart() const
{
    QByteArray types = xmlDeclaration;
    types
        .append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/"
                "vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Default Extension=\"bin\" ContentType=\"")
        .append(bookType)
        .append("\"/><Override PartName=\"/xl/workbook.bin\" ContentType=\"")
        .append(bookType)
        .append("\"/><Override PartName=\"/xl/styles.bin\" ContentType=\""
                "application/vnd.ms-excel.styles\"/>"
                "<Override PartName=\"/xl/sharedStrings.bin\" ContentType=\""
                "application/vnd.ms-excel.sharedStrings\"/>");
    // These part names must match the entries that writeRows() began, sheet1.bin onward.
    for (int i = 1; i <= sheets.size(); ++i)
        types.append("<Override PartName=\"/xl/worksheets/sheet")
            .append(QByteArray::number(i))
            .append(".bin\" ContentType=\"application/vnd.ms-excel.worksheet\"/>");
    types.append("</Types>");
    return types;
}

namespace {
// Cell format 1 shows a time of day as the table shows it, hh:mm:ss; 0 is the general one.
QByteArray stylesPart()
{
    QByteArray part;
    record(part, stylesBegin);
    QByteArray count;
    // One number format is declared, the time format.
    put32(count, 1);
    record(part, formatsBegin, count);
    QByteArray format;
    put16(format, timeFormat);
    putText(format, QStringLiteral("hh:mm:ss"));
    record(part, formatRecord, format);
    record(part, formatsEnd);
    count.clear();
    // Two cell formats, at indices 0 and 1, which are the style values that cellHead() is given.
    put32(count, 2);
    record(part, cellFormatsBegin, count);
    for (const int numberFormat : {0, timeFormat}) {
        QByteArray xf;
        put16(xf, 0xFFFF); // no parent style
        put16(xf, quint16(numberFormat));
        put16(xf, 0);                    // font
        put16(xf, 0);                    // fill
        put16(xf, 0);                    // border
        xf.append(2, '\0');              // rotation, indent
        put16(xf, 0);                    // alignment and protection
        // Only the time format sets this flag.
        put16(xf, numberFormat ? 1 : 0); // the number format is its own
        record(part, cellFormatRecord, xf);
    }
    record(part, cellFormatsEnd);
    record(part, stylesEnd);
    return part;
}
} // namespace

bool XlsbWriter::finish()
{
    // finish() refuses until every sheet has been written and the zip is open. The buffer is
    // already empty after the last sheet, and an empty buffer counts as flushed.
    if (!atEnd() || !zip.isOpen() || !flush(true))
        return false;
    QByteArray rootRelations = xmlDeclaration;
    rootRelations.append("<Relationships xmlns=\"")
        .append(packageRelationshipNs)
        .append("\"><Relationship Id=\"rId1\" Type=\"")
        .append(relationshipNs)
        .append("/officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>");
    // The parts are written in this order. The first failure stops the rest, and the zip is then
    // not finished.
    const bool parts = writePart("_rels/.rels", rootRelations) &&
                       writePart("xl/workbook.bin", workbookPart()) &&
                       writePart("xl/_rels/workbook.bin.rels", relationsPart()) &&
                       writePart("xl/styles.bin", stylesPart()) &&
                       writePart("xl/sharedStrings.bin", sharedPart()) &&
                       writePart("[Content_Types].xml", typesPart());
    // LibreOffice reads it at once: complete is enough, the disk need not have it yet.
    return parts && zip.finish(CheckedFile::Durability::Complete);
}

bool XlsbWriter::flush(bool always)
{
    // Passing always writes the buffer whatever its size.
    if (!always && out.size() < flushBytes)
        return true;
    const bool ok = out.isEmpty() || zip.write(out);
    // The buffer is cleared even when the write failed.
    out.clear();
    return ok;
}
