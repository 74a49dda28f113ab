// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The files LibreOffice can be handed a workbook in. Excel 2007 binary (.xlsb) it loads
// fastest: its records cost far less to read than the same cells in XML.
enum class WorkbookFormat
{
    Xlsb,
    Xlsx,
    FlatOds
};

// A file format LibreOffice can be handed a workbook in, written a slice of rows at a time so
// that a caller on the GUI thread can write one slice per turn of its event loop.
//
//     std::unique_ptr<WorkbookWriter> writer = std::make_unique<XlsxWriter>(book);
//     if (!writer->open("/tmp/x/book.xlsx")) ...;
//     while (!writer->atEnd())
//         if (!writer->writeRows(2000)) ...;   // a write failed or came back short
//     bool written = writer->finish();
class WorkbookWriter
{
public:
    WorkbookWriter() = default;
    virtual ~WorkbookWriter() = default;
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // An existing file of that name is replaced.
    virtual bool open(const QString& fileName) = 0;
    // The next `count` rows (across sheets); false once a write failed.
    virtual bool writeRows(int count) = 0;
    virtual bool atEnd() const = 0;
    // The file's end; false unless every byte was written.
    virtual bool finish() = 0;
    virtual qint64 rowsWritten() const = 0;
    virtual qint64 totalRows() const = 0;

    // The whole file in one go, for callers with a thread to spare.
    bool writeAll(const QString& fileName)
    {
        if (!open(fileName))
            return false;
        while (!atEnd()) {
            if (!writeRows(4096))
                return false;
        }
        return finish();
    }
};
