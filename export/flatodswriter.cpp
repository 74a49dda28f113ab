// SPDX-License-Identifier: MIT
#include "flatodswriter.h"

#include "workbookdata.h"

#include <QFile>
#include <algorithm>

namespace {
constexpr int flushBytes = 1 << 20;

// Tab, line feed, carriage return and the listed ranges pass; surrogate units and U+FFFE/U+FFFF do
// not. xmlSafe passes single UTF-16 units, which never reach the last range, because it keeps a
// valid surrogate pair before calling this.
bool allowedInXml(uint code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Nothing to escape, no white space to keep and nothing XML cannot carry: most texts of a
// reading table ("DC", "mV") are written as they are.
bool isPlain(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        // A space counts as not plain (u <= 0x20) so that blanks go through writeParagraph; any
        // surrogate, even a valid pair, also sends the text through xmlSafe. Example: "mV" is
        // plain, "1 V" is not.
        const ushort u = c.unicode();
        return u <= 0x20 || u == '&' || u == '<' || u == '>' || u == '"' || c.isSurrogate() ||
               u >= 0xFFFE;
    });
}

// These are the four characters writeParagraph treats as white space when it decides whether a
// single space sits between visible characters.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// The ce1 cell style declared here, with its N1 time format, is the one writeCell attaches to
// every time cell.
const char* const documentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " office:version=\"1.2\""
    " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
    // Times show as hh:mm:ss, as the table shows them.
    "<office:automatic-styles>"
    "<number:time-style style:name=\"N1\"><number:hours number:style=\"long\"/>"
    "<number:text>:</number:text><number:minutes number:style=\"long\"/>"
    "<number:text>:</number:text><number:seconds number:style=\"long\"/></number:time-style>"
    "<style:style style:name=\"ce1\" style:family=\"table-cell\""
    " style:data-style-name=\"N1\"/>"
    "</office:automatic-styles>"
    "<office:body><office:spreadsheet>";
// finish appends this only once atEnd() holds, so every table element has been closed before it.
const char* const documentEnd = "</office:spreadsheet></office:body></office:document>\n";
} // namespace

// Only a reference is kept: the workbook must outlive the writer.
FlatOdsWriter::FlatOdsWriter(const WorkbookData& book) : book(book) {}

bool FlatOdsWriter::write(const WorkbookData& book, const QString& fileName)
{
    FlatOdsWriter writer(book);
    return writer.writeAll(fileName);
}

int FlatOdsWriter::sheetCount() const
{
    return book.sheetCount();
}

qint64 FlatOdsWriter::totalRows() const
{
    // This is the sum of the sheets' rowCount(), the total reported next to rowsWritten().
    qint64 rows = 0;
    for (int i = 0; i < book.sheetCount(); ++i)
        rows += book.sheetAt(i).rowCount();
    return rows;
}

// An existing file of that name is replaced.
bool FlatOdsWriter::open(const QString& fileName)
{
    // The old file is removed before create(); if create fails, false is returned with nothing
    // buffered.
    QFile::remove(fileName);
    if (!file.create(fileName))
        return false;
    // The extra 4096 bytes let the row that crosses flushBytes usually fit without reallocating.
    out.reserve(flushBytes + 4096);
    out.append(documentStart);
    sheet = 0;
    // Row -1 makes the first writeRows call open the first sheet's table element.
    row = -1;
    written = 0;
    return true;
}

void FlatOdsWriter::startSheet()
{
    out.append("<table:table table:name=\"");
    // writeEscaped also escapes the double quote, so a sheet name cannot end the attribute early.
    writeEscaped(book.sheetAt(sheet).name());
    out.append("\">");
}

bool FlatOdsWriter::writeRows(int count)
{
    // count is shared across sheets, so one call may close a sheet and go on into the next.
    while (count > 0 && !atEnd()) {
        const SheetData& data = book.sheetAt(sheet);
        if (row < 0)
            startSheet();
        // A table needs at least one row to be valid, even on an empty sheet.
        const int rows = qMax(1, data.rowCount());
        // Trace for a 5-row sheet with row -1 and count 3: rows 0 to 2 are written and the loop
        // leaves row at 3 with count 0. Because 3 < 5, row is set back to 2. The next call resumes
        // at 3, writes rows 3 and 4, reaches 5 and closes the table.
        for (++row; row < rows && count > 0; ++row, --count) {
            writeRow(data, row);
            ++written;
            // The buffer is checked after every row; on a failed write the call returns false and
            // leaves the position mid-sheet.
            if (!flush(false))
                return false;
        }
        if (row >= rows) {
            // The sheet is closed here, then sheet and row move to the next sheet's start, which
            // atEnd() then checks.
            out.append("</table:table>");
            ++sheet;
            row = -1;
        } else {
            --row; // the loop stepped past the last row written
        }
    }
    // This writes only if the buffer has reached flushBytes; a smaller remainder waits in out for
    // a later call or for finish's flush(true).
    return flush(false);
}

void FlatOdsWriter::writeRow(const SheetData& data, int index)
{
    // The member vector is refilled for each row, so its storage is reused. Columns count from 1.
    data.rowCells(index, cells);
    out.append("<table:table-row>");
    // A row without cells still gets one empty cell.
    if (cells.isEmpty())
        out.append("<table:table-cell/>");
    int column = 1;
    for (const SheetData::Cell& cell : cells) {
        // Trace with cells at columns 1 and 4: the first gap is 0 and the cell is written
        // directly, leaving column at 2. The second gap is 2, so one empty cell repeated twice
        // comes before the cell at column 4.
        const int gap = cell.column - column;
        if (gap == 1)
            out.append("<table:table-cell/>");
        else if (gap > 1)
            out.append("<table:table-cell table:number-columns-repeated=\"")
                .append(QByteArray::number(gap))
                .append("\"/>");
        writeCell(cell);
        column = cell.column + 1;
    }
    out.append("</table:table-row>\n");
}

void FlatOdsWriter::writeCell(const SheetData::Cell& cell)
{
    const CellValue& value = cell.value;
    switch (value.kind) {
    case CellValue::Number:
        // The number's text goes into the attribute as it is, converted to Latin-1 without
        // escaping.
        out.append("<table:table-cell office:value-type=\"float\" office:value=\"")
            .append(value.text.toLatin1())
            .append("\"/>");
        return;
    case CellValue::Time: {
        // "h:mm" or "h:mm:ss[.f]" becomes "PThHmmMss[.f]S".
        const QByteArray time = value.text.toLatin1();
        // Trace: "12:34" gives first 2 and second -1, so PT12H34M00S. "1:02:03.5" gives first 1
        // and second 4, so PT1H02M03.5S.
        const int first = time.indexOf(':');
        const int second = time.indexOf(':', first + 1);
        out.append("<table:table-cell table:style-name=\"ce1\" office:value-type=\"time\""
                   " office:time-value=\"PT")
            .append(time.constData(), first)
            .append('H');
        if (second < 0)
            out.append(time.constData() + first + 1, time.size() - first - 1).append("M00");
        else
            out.append(time.constData() + first + 1, second - first - 1)
                .append('M')
                .append(time.constData() + second + 1, time.size() - second - 1);
        out.append("S\"/>");
        return;
    }
    case CellValue::Text:
        out.append("<table:table-cell office:value-type=\"string\">");
        // Plain text goes straight to UTF-8. Other text first loses the characters XML cannot
        // carry, then is escaped and has its blanks kept by writeParagraph.
        if (isPlain(value.text)) {
            out.append("<text:p>").append(value.text.toUtf8()).append("</text:p>");
        } else {
            writeParagraph(xmlSafe(value.text));
        }
        out.append("</table:table-cell>");
        return;
    case CellValue::Empty:
        // Empty breaks out to the bare empty cell written after the switch.
        break;
    }
    out.append("<table:table-cell/>");
}

bool FlatOdsWriter::finish()
{
    // This refuses while sheets are left unwritten or when open() did not succeed.
    if (!atEnd() || !file.isOpen())
        return false;
    out.append(documentEnd);
    // LibreOffice reads it at once: complete is enough, the disk need not have it yet.
    return flush(true) && file.commit(CheckedFile::Durability::Complete);
}

bool FlatOdsWriter::flush(bool always)
{
    // With always set, the buffer is written even when it is small.
    if (!always && out.size() < flushBytes)
        return true;
    const bool ok = file.write(out);
    // The buffer is cleared even after a failed write; callers stop once they get false.
    out.clear();
    return ok;
}

QString FlatOdsWriter::xmlSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is copied as its two units, and its code point lies in the allowed range
        // above 0xFFFF. A lone surrogate fails both branches and is dropped. Example: "a", U+0001,
        // "b" becomes "ab".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe.append(c);
            safe.append(text.at(++i));
        } else if (!c.isSurrogate() && allowedInXml(c.unicode())) {
            safe.append(c);
        }
    }
    return safe;
}

void FlatOdsWriter::writeEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped.append(QLatin1String("&amp;"));
        else if (c == QLatin1Char('<'))
            escaped.append(QLatin1String("&lt;"));
        else if (c == QLatin1Char('>'))
            escaped.append(QLatin1String("&gt;"));
        else if (c == QLatin1Char('"'))
            escaped.append(QLatin1String("&quot;"));
        else
            escaped.append(c);
    }
    // The escaped text is converted to UTF-8 once per call, not once per character.
    out.append(escaped.toUtf8());
}

// ODF collapses white space inside a paragraph: runs of spaces, tabs and line breaks are written
// as their own elements so that a reading like "  1.234" keeps its leading blanks.
void FlatOdsWriter::writeParagraph(const QString& text)
{
    out.append("<text:p>");
    QString run;
    // This records whether the previous character was visible; only then may a single space stay
    // literal.
    bool afterText = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ')) {
            int count = 1;
            while (i + count < text.size() && text.at(i + count) == QLatin1Char(' '))
                ++count;
            // A lone blank between two visible characters survives as it is.
            const bool between =
                afterText && count == 1 && i + 1 < text.size() && !isBlank(text.at(i + 1));
            if (between) {
                run.append(c);
            } else {
                writeEscaped(run);
                run.clear();
                writeSpaces(count);
            }
            // This skips the rest of the space run already counted.
            i += count - 1;
            afterText = false;
        } else if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            writeEscaped(run);
            run.clear();
            // A CR LF pair becomes one line break, as does a lone CR or a lone LF.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out.append(c == QLatin1Char('\t') ? "<text:tab/>" : "<text:line-break/>");
            afterText = false;
        } else {
            run.append(c);
            afterText = true;
        }
    }
    // The visible text after the last blank is written here.
    writeEscaped(run);
    out.append("</text:p>");
}

void FlatOdsWriter::writeSpaces(int count)
{
    // A single space is <text:s/>; a longer run carries its count.
    if (count > 1)
        out.append("<text:s text:c=\"").append(QByteArray::number(count)).append("\"/>");
    else
        out.append("<text:s/>");
}
