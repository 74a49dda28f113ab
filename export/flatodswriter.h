// SPDX-License-Identifier: MIT
#pragma once

#include "checkedfile.h"
#include "sheetdata.h"
#include "workbookwriter.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class WorkbookData;

// Writes a workbook as a flat OpenDocument spreadsheet (.fods, one XML file) for LibreOffice to
// convert: numbers as floats, times as times of day (shown hh:mm:ss), texts as text cells that
// keep their blanks. Rows are streamed to the file a slice at a time, so neither the file nor
// an XML tree is ever held in memory, and a caller on the GUI thread can write a slice per
// turn of its event loop.
//
//     FlatOdsWriter writer(book);
//     if (!writer.open("/tmp/x/book.fods")) ...;
//     while (!writer.atEnd())
//         if (!writer.writeRows(2000)) ...;   // a write failed or came back short
//     bool written = writer.finish();          // synced to disk
//
// The workbook must not change while it is being written.
class FlatOdsWriter : public WorkbookWriter
{
public:
    explicit FlatOdsWriter(const WorkbookData& book);

    // All at once; false when the file cannot be written completely.
    static bool write(const WorkbookData& book, const QString& fileName);

    bool open(const QString& fileName) override;
    // The next `count` rows (across sheets); false once a write failed.
    bool writeRows(int count) override;
    bool atEnd() const override { return sheet >= sheetCount(); }
    // The document's end; false unless every byte was written and synced.
    bool finish() override;
    qint64 rowsWritten() const override { return written; }
    qint64 totalRows() const override;
    QString errorString() const { return file.errorString(); }

    // The characters XML 1.0 cannot carry at all (most control characters, lone surrogates)
    // are dropped; everything else is kept.
    static QString xmlSafe(const QString& text);

private:
    int sheetCount() const;
    void startSheet();
    void writeRow(const SheetData& data, int index);
    void writeCell(const SheetData::Cell& cell);
    void writeParagraph(const QString& text);
    void writeSpaces(int count);
    void writeEscaped(const QString& text);
    bool flush(bool always);

    const WorkbookData& book;
    CheckedFile file;
    QByteArray out;
    QVector<SheetData::Cell> cells;
    int sheet = 0; // the sheet being written
    int row = -1;  // its row written last; -1 before its start
    qint64 written = 0;
};
