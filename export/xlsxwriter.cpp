// SPDX-License-Identifier: MIT
#include "xlsxwriter.h"

#include "flatodswriter.h"
#include "workbookdata.h"

#include <charconv>

namespace {
// Bytes gathered in out before they are written into the current zip entry: 1 MiB.
constexpr int flushBytes = 1 << 20;

const char* const xmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const relationshipNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const packageRelationshipNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const sheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// Style 1 shows a time of day as the table shows it, hh:mm:ss.
const char* const styles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"hh:mm:ss\"/></numFmts>"
    "<fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\""
    " applyNumberFormat=\"1\"/></cellXfs>"
    "</styleSheet>";

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The character is compared lower-cased, so 'A' to 'F' count as well as 'a' to 'f'.
bool isHexDigit(QChar c)
{
    const ushort u = c.toLower().unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f');
}

// -?digits(.digits)?(e[+-]?digits)?: what every reader takes as it is. Other forms a typed
// number may have ("+5", ".5", "5.") are written out again from their value.
bool isPlainNumber(const char* text, int size)
{
    // Trace: "-1.5e+3" passes the sign, the digit 1, the fraction 5 and the exponent +3, and ends
    // at size. "5." fails at its empty fraction, "+5" at its empty integer part, and an empty text
    // fails as well.
    int i = size > 0 && text[0] == '-' ? 1 : 0;
    const int start = i;
    while (i < size && isDigit(text[i]))
        ++i;
    if (i == start)
        return false;
    if (i < size && text[i] == '.') {
        const int fraction = ++i;
        while (i < size && isDigit(text[i]))
            ++i;
        if (i == fraction)
            return false;
    }
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < size && (text[i] == '+' || text[i] == '-'))
            ++i;
        const int exponent = i;
        while (i < size && isDigit(text[i]))
            ++i;
        if (i == exponent)
            return false;
    }
    return i == size;
}

// The shortest text that reads back as the same double: a time of day costs a third of the
// digits %.17g gives it, and it is written a million times in a long recording.
void appendNumber(QByteArray& out, double value)
{
    // std::to_chars without a precision writes the shortest form that reads back the same. 32
    // characters hold any double, and 16 any int.
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    out.append(text, int(end.ptr - text));
}

void appendNumber(QByteArray& out, int value)
{
    char text[16];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    out.append(text, int(end.ptr - text));
}
} // namespace

// The book is kept by pointer; its sheets are listed only at open().
XlsxWriter::XlsxWriter(const WorkbookData& book) : book(&book) {}

bool XlsxWriter::write(const WorkbookData& book, const QString& fileName)
{
    XlsxWriter writer(book);
    return writer.writeAll(fileName);
}

bool XlsxWriter::atEnd() const
{
    // True once every sheet added so far has been written; a sheet added later makes it false
    // again.
    return sheet >= sheets.size();
}

qint64 XlsxWriter::totalRows() const
{
    // Counts only the sheets known now, so a writer fed by addSheet reports the rows of the sheets
    // added so far.
    qint64 rows = 0;
    for (const SheetData* data : sheets)
        rows += data->rowCount();
    return rows;
}

QByteArray XlsxWriter::columnName(int column)
{
    QByteArray name;
    // Bijective base 26. For column 28, (28-1)%26 = 1 gives 'B'; then n = 27/26 = 1 gives 'A', so
    // the name is "AB". Column 26 gives "Z", and column 0 or less an empty name.
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

QByteArray XlsxWriter::escaped(const QString& text)
{
    const QString safe = FlatOdsWriter::xmlSafe(text);
    QByteArray utf8;
    utf8.reserve(safe.size() + 16);
    for (int i = 0; i < safe.size(); ++i) {
        const QChar c = safe.at(i);
        switch (c.unicode()) {
        case '&':
            utf8.append("&amp;");
            break;
        case '<':
            utf8.append("&lt;");
            break;
        case '>':
            utf8.append("&gt;");
            break;
        // "\r\n" becomes one line feed, and a lone "\r" one as well.
        case '\r':
            // An XML reader turns a line end of any kind into a line feed.
            if (i + 1 < safe.size() && safe.at(i + 1) == QLatin1Char('\n'))
                ++i;
            utf8.append('\n');
            break;
        case '_': {
            // "_x0041_" in a cell stands for "A": a literal one has its '_' written that way.
            const QStringRef rest = safe.midRef(i + 1, 6);
            // An underscore is escaped only when followed by 'x', four hex digits and '_'. So
            // "_x00e9_" is written "_x005F_x00e9_", while "_x12_" keeps its plain '_'.
            bool hex = rest.size() == 6 && rest.at(0) == QLatin1Char('x') &&
                       rest.at(5) == QLatin1Char('_');
            for (int k = 1; hex && k < 5; ++k)
                hex = isHexDigit(rest.at(k));
            utf8.append(hex ? "_x005F_" : "_");
            break;
        }
        default:
            if (c.unicode() < 0x80) {
                utf8.append(char(c.unicode()));
            } else {
                int length = 1;
                // A surrogate pair is encoded together as one character; a high surrogate at the
                // very end is encoded alone.
                if (c.isHighSurrogate() && i + 1 < safe.size())
                    length = 2;
                utf8.append(safe.midRef(i, length).toUtf8());
                i += length - 1;
            }
        }
    }
    return utf8;
}

bool XlsxWriter::open(const QString& fileName)
{
    // Resets every position and the shared table, so the writer can be opened again. With a book,
    // the sheet list is taken from it anew; without one, the sheets added stay.
    sheet = 0;
    row = -1;
    written = 0;
    shared.clear();
    sharedTexts.clear();
    out.clear();
    // The buffer is flushed only once it has reached flushBytes, so room is reserved past that
    // point for the row that crosses it.
    out.reserve(flushBytes + 4096);
    if (book) {
        sheets.clear();
        for (int i = 0; i < book->sheetCount(); ++i)
            sheets.append(&book->sheetAt(i));
    }
    return zip.create(fileName);
}

// The content types, written last: the number of sheets is known only then.
QByteArray XlsxWriter::workbookParts() const
{
    QByteArray types = xmlDeclaration;
    types.append("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" ContentType=\"application/"
                 "vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                 "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                 "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
    // One override per worksheet, numbered from 1 the way writeRows names the entries.
    for (int i = 1; i <= sheets.size(); ++i)
        types.append("<Override PartName=\"/xl/worksheets/sheet")
            .append(QByteArray::number(i))
            .append(".xml\" ContentType=\"")
            .append(sheetType)
            .append("\"/>");
    types.append("</Types>");
    return types;
}

bool XlsxWriter::writePart(const QByteArray& name, const QByteArray& content)
{
    return zip.beginEntry(name) && zip.write(content) && zip.endEntry();
}

bool XlsxWriter::writeRows(int count)
{
    // row is the last row written in the current sheet, or -1 before its entry is begun. Trace
    // with 3 rows and count 2: the entry is begun and rows 0 and 1 are written. The loop leaves
    // row at 2, which is stepped back to 1. The next call resumes at 2, reaches 3 and closes the
    // entry. A sheet with no rows is begun and closed in one pass.
    while (count > 0 && !atEnd()) {
        const SheetData& data = *sheets.at(sheet);
        if (row < 0) {
            if (!zip.beginEntry("xl/worksheets/sheet" + QByteArray::number(sheet + 1) + ".xml"))
                return false;
            out.append(xmlDeclaration)
                .append("<worksheet xmlns=\"")
                .append(mainNs)
                .append("\"><sheetData>");
        }
        const int rows = data.rowCount();
        for (++row; row < rows && count > 0; ++row, --count) {
            writeRow(data, row);
            ++written;
            // Writes out into the entry whenever it passes flushBytes, so the buffer stays near 1
            // MiB however long the sheet is.
            if (!flush(false))
                return false;
        }
        if (row >= rows) {
            out.append("</sheetData></worksheet>");
            // The whole buffer must reach this entry before it is ended; otherwise its tail would
            // land in the next entry.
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

void XlsxWriter::writeRow(const SheetData& data, int index)
{
    // cells is refilled for each row and reused, so a row costs no new allocation once the vector
    // is large enough.
    data.rowRawCells(index, cells);
    const int number = index + 1;
    // A row without cells writes no row element at all.
    if (cells.isEmpty())
        return;
    out.append("<row r=\"", 8);
    appendNumber(out, number);
    out.append("\">", 2);
    // column is where a reader places the next cell when it has no reference; writeCell is told of
    // a gap when the cell's own column differs.
    int column = 1;
    for (const SheetData::RawCell& cell : cells) {
        writeCell(cell, number, cell.column != column);
        column = cell.column + 1;
    }
    out.append("</row>", 6);
}

// A cell right of the one before needs no reference; one after a gap says where it is.
void XlsxWriter::writeCell(const SheetData::RawCell& cell, int rowNumber, bool afterGap)
{
    if (cell.kind == CellValue::Empty)
        return;
    out.append("<c", 2);
    if (afterGap) {
        out.append(" r=\"", 4).append(columnName(cell.column));
        appendNumber(out, rowNumber);
        out.append('"');
    }
    switch (cell.kind) {
    case CellValue::Number:
        out.append("><v>", 4);
        // Plain forms are copied as typed. Any other form is parsed and written in its shortest
        // form, e.g. "+5" as 5 and ".5" as 0.5.
        if (isPlainNumber(cell.utf8, cell.size))
            out.append(cell.utf8, cell.size);
        else
            appendNumber(out, QString::fromUtf8(cell.utf8, cell.size).toDouble());
        out.append("</v></c>", 8);
        return;
    case CellValue::Time:
        // s="1" is the second cellXfs entry of the styles part, hh:mm:ss. The value is the
        // fraction of a day that CellValue::dayFraction gives.
        out.append(" s=\"1\"><v>", 10);
        appendNumber(out, CellValue::dayFraction(cell.utf8, cell.size));
        out.append("</v></c>", 8);
        return;
    case CellValue::Text:
    case CellValue::Empty:
        break;
    }
    writeText(cell);
}

void XlsxWriter::writeText(const SheetData::RawCell& cell)
{
    // Looked up without a copy of the text; copied only when it joins the table.
    const QByteArray text = QByteArray::fromRawData(cell.utf8, cell.size);
    auto found = shared.constFind(text);
    // A new text gets the current table size as its index: 0 for the first, 1 for the next,
    // matching the order of sharedTexts. Once sharedLimit texts are held, new texts go inline,
    // while texts already held are still shared.
    if (found == shared.constEnd() && shared.size() < sharedLimit) {
        found = shared.insert(QByteArray(cell.utf8, cell.size), shared.size());
        sharedTexts.append("<si><t xml:space=\"preserve\">")
            .append(escaped(QString::fromUtf8(text)))
            .append("</t></si>");
    }
    if (found != shared.constEnd()) {
        out.append(" t=\"s\"><v>", 10);
        appendNumber(out, found.value());
        out.append("</v></c>", 8);
    } else {
        out.append(" t=\"inlineStr\"><is><t xml:space=\"preserve\">")
            .append(escaped(QString::fromUtf8(text)))
            .append("</t></is></c>");
    }
}

bool XlsxWriter::finish()
{
    // Fails unless every sheet was written and the zip is open. The flush writes out anything
    // still in out.
    if (!atEnd() || !zip.isOpen() || !flush(true))
        return false;
    QByteArray sharedPart = xmlDeclaration;
    // uniqueCount is the number of distinct shared texts; no total count of references is written.
    sharedPart.append("<sst xmlns=\"")
        .append(mainNs)
        .append("\" uniqueCount=\"")
        .append(QByteArray::number(shared.size()))
        .append("\">")
        .append(sharedTexts)
        .append("</sst>");
    QByteArray workbook = xmlDeclaration;
    workbook.append("<workbook xmlns=\"")
        .append(mainNs)
        .append("\" xmlns:r=\"")
        .append(relationshipNs)
        .append("\"><sheets>");
    QByteArray relations = xmlDeclaration;
    relations.append("<Relationships xmlns=\"").append(packageRelationshipNs).append("\">");
    const QByteArray typeBase = QByteArray(relationshipNs) + '/';
    // Sheet i becomes entry sheeti.xml with sheetId i and relationship rIdi, matching the entries
    // writeRows created.
    for (int i = 1; i <= sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray name = escaped(sheets.at(i - 1)->name());
        // escaped leaves double quotes alone, but the name goes into a quoted attribute.
        name.replace('"', "&quot;");
        workbook.append("<sheet name=\"")
            .append(name)
            .append("\" sheetId=\"")
            .append(n)
            .append("\" r:id=\"rId")
            .append(n)
            .append("\"/>");
        relations.append("<Relationship Id=\"rId")
            .append(n)
            .append("\" Type=\"")
            .append(typeBase)
            .append("worksheet\" Target=\"worksheets/sheet")
            .append(n)
            .append(".xml\"/>");
    }
    workbook.append("</sheets></workbook>");
    // The styles and shared texts take the two relationship ids after the last sheet; with 3
    // sheets these are rId4 and rId5.
    const QByteArray stylesId = QByteArray::number(sheets.size() + 1);
    const QByteArray sharedId = QByteArray::number(sheets.size() + 2);
    relations.append("<Relationship Id=\"rId")
        .append(stylesId)
        .append("\" Type=\"")
        .append(typeBase)
        .append("styles\" Target=\"styles.xml\"/><Relationship Id=\"rId")
        .append(sharedId)
        .append("\" Type=\"")
        .append(typeBase)
        .append("sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
    QByteArray rootRelations = xmlDeclaration;
    rootRelations.append("<Relationships xmlns=\"")
        .append(packageRelationshipNs)
        .append("\"><Relationship Id=\"rId1\" Type=\"")
        .append(typeBase)
        .append("officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    // Stops at the first part that cannot be written.
    const bool parts = writePart("_rels/.rels", rootRelations) &&
                       writePart("xl/workbook.xml", workbook) &&
                       writePart("xl/_rels/workbook.xml.rels", relations) &&
                       writePart("xl/styles.xml", QByteArray(xmlDeclaration) + styles) &&
                       writePart("xl/sharedStrings.xml", sharedPart) &&
                       writePart("[Content_Types].xml", workbookParts());
    // LibreOffice reads it at once: complete is enough, the disk need not have it yet.
    return parts && zip.finish(CheckedFile::Durability::Complete);
}

bool XlsxWriter::flush(bool always)
{
    // Unless forced, nothing is written below flushBytes. An empty buffer writes nothing and
    // counts as success, and out is cleared even when the write fails.
    if (!always && out.size() < flushBytes)
        return true;
    const bool ok = out.isEmpty() || zip.write(out);
    out.clear();
    return ok;
}
