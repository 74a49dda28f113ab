#pragma once

#include <QString>

class QXmlStreamWriter;
class SheetData;
class WorkbookData;

// Writes a workbook as a flat OpenDocument spreadsheet (.fods, one XML file), every cell a text
// cell, which LibreOffice converts into other formats without guessing numbers or dates.
//
//     WorkbookData book;
//     book.sheet(1)->setCell(1, 1, "No.");
//     FlatOdsWriter::write(book, "/tmp/x/book.fods");
class FlatOdsWriter
{
public:
    // False when the file cannot be written completely.
    static bool write(const WorkbookData& book, const QString& fileName);

    // The characters XML 1.0 cannot carry at all (most control characters, lone surrogates)
    // are dropped; everything else is kept.
    static QString xmlSafe(const QString& text);

private:
    static void writeSheet(QXmlStreamWriter& xml, const SheetData& sheet);
    static void writeParagraph(QXmlStreamWriter& xml, const QString& text);
    static void writeSpaces(QXmlStreamWriter& xml, int count);
};
