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

// Writes a workbook as an Office Open XML spreadsheet (.xlsx) for LibreOffice to convert: of
// the formats it reads, the one it loads a long recording from fastest (a million readings in
// about two thirds of the time a flat OpenDocument file takes). Numbers as numbers, times as
// times of day shown hh:mm:ss, texts as text cells that keep their blanks. The zip is stored,
// not deflated, and rows are streamed into it a slice at a time; the texts are shared, so the
// reading table's few distinct texts are written once, up to a bound past which further texts
// are written in their cells.
//
//     XlsxWriter writer(book);
//     if (!writer.open("/tmp/x/book.xlsx")) ...;
//     while (!writer.atEnd())
//         if (!writer.writeRows(2000)) ...;
//     bool written = writer.finish();   // complete, not synced: LibreOffice reads it at once
//
// The workbook must not change while it is being written.
//
// A workbook still being filled can be written sheet by sheet (XlsxDraft does so on a thread
// of its own): each sheet is added once it is final, and finish() once all are.
//     XlsxWriter writer;
//     writer.open(path);
//     writer.addSheet(&first); while (!writer.atEnd()) writer.writeRows(2000);
//     writer.addSheet(&second); ...; writer.finish();
class XlsxWriter : public WorkbookWriter
{
public:
    // Every sheet of `book`, as it is at open().
    explicit XlsxWriter(const WorkbookData& book);
    // The sheets given with addSheet().
    XlsxWriter() = default;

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

    // "A" for column 1 ... "IV" for column 256.
    static QByteArray columnName(int column);
    // A text as the content of an XML element: markup escaped, what XML cannot carry
    // dropped, line ends as line feeds, and a literal "_xHHHH_" kept from being read as an
    // escape.
    static QByteArray escaped(const QString& text);

private:
    void writeRow(const SheetData& data, int index);
    void writeCell(const SheetData::RawCell& cell, int rowNumber, bool afterGap);
    void writeText(const SheetData::RawCell& cell);
    bool flush(bool always);
    bool writePart(const QByteArray& name, const QByteArray& content);
    QByteArray workbookParts() const;

    const WorkbookData* book = nullptr;
    QVector<const SheetData*> sheets;
    StoredZipWriter zip;
    QByteArray out;
    QVector<SheetData::RawCell> cells;
    QHash<QByteArray, int> shared; // by UTF-8 text
    int sharedLimit = 1 << 16;
    QByteArray sharedTexts; // the <si> elements, in index order
    int sheet = 0;
    int row = -1;
    qint64 written = 0;
};
