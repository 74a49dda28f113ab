#include "flatodswriter.h"

#include "workbookdata.h"

#include <QFile>
#include <QXmlStreamWriter>

namespace {
const QString officeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString textNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

bool allowedInXml(uint code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}
} // namespace

bool FlatOdsWriter::write(const WorkbookData& book, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QXmlStreamWriter xml(&file);
    xml.writeStartDocument();
    xml.writeNamespace(officeNs, QStringLiteral("office"));
    xml.writeNamespace(tableNs, QStringLiteral("table"));
    xml.writeNamespace(textNs, QStringLiteral("text"));
    xml.writeStartElement(officeNs, QStringLiteral("document"));
    xml.writeAttribute(officeNs, QStringLiteral("version"), QStringLiteral("1.2"));
    xml.writeAttribute(officeNs, QStringLiteral("mimetype"),
                       QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"));
    xml.writeStartElement(officeNs, QStringLiteral("body"));
    xml.writeStartElement(officeNs, QStringLiteral("spreadsheet"));
    for (int i = 0; i < book.sheetCount(); ++i)
        writeSheet(xml, book.sheetAt(i));
    xml.writeEndDocument();
    file.close();
    return !xml.hasError() && file.error() == QFileDevice::NoError;
}

QString FlatOdsWriter::xmlSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe.append(c);
            safe.append(text.at(++i));
        } else if (!c.isSurrogate() && allowedInXml(c.unicode())) {
            safe.append(c);
        }
    }
    return safe;
}

void FlatOdsWriter::writeSheet(QXmlStreamWriter& xml, const SheetData& sheet)
{
    xml.writeStartElement(tableNs, QStringLiteral("table"));
    xml.writeAttribute(tableNs, QStringLiteral("name"), sheet.name());
    // A table needs at least one row to be valid, even on an empty sheet.
    const int rows = qMax(1, sheet.rowCount());
    for (int r = 0; r < rows; ++r) {
        xml.writeStartElement(tableNs, QStringLiteral("table-row"));
        const QStringList cells = r < sheet.rowCount() ? sheet.row(r) : QStringList();
        if (cells.isEmpty())
            xml.writeEmptyElement(tableNs, QStringLiteral("table-cell"));
        for (const QString& text : cells) {
            if (text.isNull()) {
                xml.writeEmptyElement(tableNs, QStringLiteral("table-cell"));
                continue;
            }
            xml.writeStartElement(tableNs, QStringLiteral("table-cell"));
            xml.writeAttribute(officeNs, QStringLiteral("value-type"), QStringLiteral("string"));
            writeParagraph(xml, xmlSafe(text));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// ODF collapses white space inside a paragraph: runs of spaces, tabs and line breaks are written
// as their own elements so that a reading like "  1.234" keeps its leading blanks.
void FlatOdsWriter::writeParagraph(QXmlStreamWriter& xml, const QString& text)
{
    xml.writeStartElement(textNs, QStringLiteral("p"));
    QString run;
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
                xml.writeCharacters(run);
                run.clear();
                writeSpaces(xml, count);
            }
            i += count - 1;
            afterText = false;
        } else if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            xml.writeCharacters(run);
            run.clear();
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            xml.writeEmptyElement(textNs, c == QLatin1Char('\t') ? QStringLiteral("tab")
                                                                 : QStringLiteral("line-break"));
            afterText = false;
        } else {
            run.append(c);
            afterText = true;
        }
    }
    xml.writeCharacters(run);
    xml.writeEndElement();
}

void FlatOdsWriter::writeSpaces(QXmlStreamWriter& xml, int count)
{
    xml.writeEmptyElement(textNs, QStringLiteral("s"));
    if (count > 1)
        xml.writeAttribute(textNs, QStringLiteral("c"), QString::number(count));
}
