// SPDX-License-Identifier: MIT
#pragma once

#include "sheetdata.h"
#include "storedzipwriter.h"
#include "workbookwriter.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

class WorkbookData;

// Writes a workbook as an Excel 2007 binary workbook (.xlsb) for LibreOffice to convert: the
// same package as an .xlsx, but each sheet is a run of binary records, which LibreOffice reads
// in a fraction of the time it takes to parse the same cells as XML. Numbers as numbers, times
// as times of day shown hh:mm:ss, texts as text cells that keep their blanks, the same cells
// an XlsxWriter gives it. The zip is stored, not deflated, and rows are streamed into it a
// slice at a time; the texts are shared up to a bound past which they are written in their
// cells.
//
//     XlsbWriter writer(book);
//     if (!writer.open("/tmp/x/book.xlsb")) ...;
//     while (!writer.atEnd())
//         if (!writer.writeRows(2000)) ...;
//     bool written = writer.finish();   // complete, not synced: LibreOffice reads it at once
//
// The workbook must not change while it is being written. Like XlsxWriter it can also be
// given its sheets one at a time, each once it is final (XlsxDraft does so):
//     XlsbWriter writer;
//     writer.open(path);
//     writer.addSheet(&first); while (!writer.atEnd()) writer.writeRows(2000);
//     writer.addSheet(&second); ...; writer.finish();
class XlsbWriter : public WorkbookWriter
{
public:
    // Every sheet of `book`, as it is at open().
    explicit XlsbWriter(const WorkbookData& book);
    // The sheets given with addSheet().
    XlsbWriter() = default;

    // Distinct texts kept in the shared table at most (65,536 unless set before open()).
    void setSharedTextLimit(int texts) { sharedLimit = texts; }

    // All at once; false when the file cannot be written completely.
    static bool write(const WorkbookData& book, const QString& fileName);

    bool open(const QString& fileName) override;
    // The next sheet, written after those added before; it must not change until written.
    void addSheet(const SheetData* sheet) { sheets.append(sheet); }
    bool writeRows(int count) override;
    bool atEnd() const override;
    bool finish() override;
    qint64 rowsWritten() const override { return written; }
    qint64 totalRows() const override;

    // A record's header: its type and its size, 7 bits a byte, low bits first, the top bit
    // of a byte saying that another follows.
    static void appendHeader(QByteArray& out, int type, int size);
    // A cell's text as the records carry it: UTF-16, with the same characters left out and
    // the same line ends as in an .xlsx, so that both inputs give the same .xls.
    static QString cellText(const QString& text);

private:
    void writeRow(const SheetData& data, int index);
    void writeCell(const SheetData::RawCell& cell);
    void writeText(const SheetData::RawCell& cell);
    bool flush(bool always);
    bool writePart(const QByteArray& name, const QByteArray& content);
    QByteArray workbookPart() const;
    QByteArray sharedPart() const;
    QByteArray relationsPart() const;
    QByteArray typesPart() const;

    const WorkbookData* book = nullptr;
    QVector<const SheetData*> sheets;
    StoredZipWriter zip;
    QByteArray out;
    QVector<SheetData::RawCell> cells;
    QHash<QByteArray, int> shared; // by UTF-8 text
    int sharedLimit = 1 << 16;
    qint64 sharedUses = 0;
    QByteArray sharedItems; // the table's records, in index order
    int sheet = 0;
    int row = -1;
    qint64 written = 0;
};
