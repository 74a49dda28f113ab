// SPDX-License-Identifier: MIT
#include "flatodswriter.h"
#include "testsupport.h"
#include "workbookdata.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {
// The namespace URIs match table and text elements by URI, whatever prefix the writer chooses.
const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString textNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// Reads a paragraph back the way an ODF consumer does: plain text with its white space
// collapsed, <text:s c="n"/> as n blanks, tabs and line breaks as their own elements.
QString readParagraph(QXmlStreamReader& xml)
{
    QString text;
    // Reads up to the closing p element and turns each nested s, tab and line-break element into
    // the characters it stands for.
    while (xml.readNext() != QXmlStreamReader::EndElement || xml.name() != QLatin1String("p")) {
        if (xml.isCharacters()) {
            // A text run that white-space collapsing would change is wrapped in a
            // "<collapsible:...>" marker. For example, a raw "a  b" simplifies to "a b", so the
            // marker appears and the comparison fails unless the writer encoded the second blank
            // as an s element.
            text += xml.text().toString().simplified() == xml.text().toString()
                        ? xml.text().toString()
                        : QStringLiteral("<collapsible:%1>").arg(xml.text().toString());
        } else if (xml.isStartElement() && xml.name() == QLatin1String("s")) {
            const QStringRef count = xml.attributes().value(textNs, QStringLiteral("c"));
            // An s element without a c attribute stands for one blank; c="3" adds three.
            text += QString(count.isEmpty() ? 1 : count.toInt(), QLatin1Char(' '));
        } else if (xml.isStartElement() && xml.name() == QLatin1String("tab")) {
            text += QLatin1Char('\t');
        } else if (xml.isStartElement() && xml.name() == QLatin1String("line-break")) {
            text += QLatin1Char('\n');
        }
        // Stops at the end of the document, because readNext never returns EndElement there and
        // the loop would otherwise not end on a truncated file.
        if (xml.atEnd())
            break;
    }
    return text;
}

// Sheets, each a list of rows of cell texts; an empty cell reads as a null string.
CellValue textCell(const QString& text)
{
    // Builds a cell typed as text so the writer stores the string as given, unlike fromText, which
    // the typed-cell test shows can turn "  12.5" into a number.
    return {CellValue::Text, text};
}

// Flattens the document into tables, rows and cells, with each p filling the cell that holds it. A
// parse error is reported through error, which is a null string when the parse succeeds.
QList<QList<QStringList>> readBook(const QString& fileName, QString* error)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    QList<QList<QStringList>> sheets;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // Each table-cell appends a null string that stays null when the cell has no p, so an
        // unwritten cell reads back as QString().
        if (xml.namespaceUri() == tableNs && xml.name() == QLatin1String("table"))
            sheets.append(QList<QStringList>());
        else if (xml.namespaceUri() == tableNs && xml.name() == QLatin1String("table-row"))
            sheets.last().append(QStringList());
        else if (xml.namespaceUri() == tableNs && xml.name() == QLatin1String("table-cell"))
            sheets.last().last().append(QString());
        else if (xml.namespaceUri() == textNs && xml.name() == QLatin1String("p"))
            sheets.last().last().last() = readParagraph(xml);
    }
    *error = xml.hasError() ? xml.errorString() : QString();
    return sheets;
}
} // namespace

class TstFlatOdsWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void cellTextSurvives_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "DC"
                               << "DC";
        QTest::newRow("leading blanks of a reading") << "  1.234"
                                                     << "  1.234";
        QTest::newRow("overload text") << " OL "
                                       << " OL ";
        QTest::newRow("one inner blank") << "a b"
                                         << "a b";
        QTest::newRow("two inner blanks") << "a  b"
                                          << "a  b";
        QTest::newRow("blank before a tab") << "a \tb"
                                            << "a \tb";
        QTest::newRow("only blanks") << "   "
                                     << "   ";
        QTest::newRow("tab and line break") << "a\tb\nc"
                                            << "a\tb\nc";
        // CRLF is read back as a single line break.
        QTest::newRow("carriage return line feed") << "a\r\nb"
                                                   << "a\nb";
        QTest::newRow("markup characters") << "<a href=\"x\">&amp;'</a>"
                                           << "<a href=\"x\">&amp;'</a>";
        // XML 1.0 does not allow control characters below 0x20 other than tab, line feed and
        // carriage return, so 0x01 and 0x1F are dropped; 0x7F is allowed and kept.
        QTest::newRow("control characters dropped") << QStringLiteral("a\x01\x1F"
                                                                      "b\x7F")
                                                    << QStringLiteral("ab\x7F");
        QTest::newRow("non-BMP kept")
            << QString::fromUtf8("\xF0\x9F\x94\x8B V") << QString::fromUtf8("\xF0\x9F\x94\x8B V");
        // An unpaired surrogate has no UTF-8 encoding, so only the "x" after it survives.
        QTest::newRow("lone surrogate dropped")
            << QString(QChar(0xD800)) + "x" << QStringLiteral("x");
        QTest::newRow("empty text") << ""
                                    << "";
    }
    void cellTextSurvives()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        WorkbookData book;
        // The neighbouring cells show that the tested text neither spills into them nor vanishes;
        // an empty text must still give its own cell between "before" and "after".
        book.sheet(1)->setCell(1, 1, textCell(QStringLiteral("before")));
        book.sheet(1)->setCell(1, 2, textCell(text));
        book.sheet(1)->setCell(1, 3, textCell(QStringLiteral("after")));
        const QString file = dir.filePath(QStringLiteral("book.fods"));
        QVERIFY(FlatOdsWriter::write(book, file));
        QString error;
        const auto sheets = readBook(file, &error);
        QCOMPARE(error, QString());
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.at(0).at(0), (QStringList{"before", expected, "after"}));
    }

    // Numbers and times carry their value in attributes LibreOffice reads, a time with the
    // hh:mm:ss style.
    void typedCells_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        // Leading blanks do not stop the text from being read as a number; its value attribute
        // holds "12.5".
        QTest::newRow("number") << "  12.5"
                                << "float"
                                << "12.5";
        QTest::newRow("exponent") << "-1e-3"
                                  << "float"
                                  << "-1e-3";
        // Times are written as ISO 8601 durations. A missing seconds field becomes 00, so "7:30"
        // gives PT7H30M00S, while the hours are not padded.
        QTest::newRow("time") << "14:05:09"
                              << "time"
                              << "PT14H05M09S";
        QTest::newRow("time without seconds") << "7:30"
                                              << "time"
                                              << "PT7H30M00S";
        QTest::newRow("time with fraction") << "00:00:01.250"
                                            << "time"
                                            << "PT00H00M01.250S";
        // Text is typed as string and has no value attribute, so reading the attribute gives an
        // empty string.
        QTest::newRow("text") << " OL "
                              << "string"
                              << "";
    }
    void typedCells()
    {
        QFETCH(QString, input);
        QFETCH(QString, type);
        QFETCH(QString, value);
        QTemporaryDir dir;
        WorkbookData book;
        book.sheet(1)->setCell(1, 2, CellValue::fromText(input));
        const QString file = dir.filePath(QStringLiteral("book.fods"));
        QVERIFY(FlatOdsWriter::write(book, file));
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&read);
        const QString officeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
        int cells = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement ||
                xml.name() != QLatin1String("table-cell"))
                continue;
            // Only the second cell is checked, because a cell at column 2 makes the writer emit an
            // empty cell for column 1 before it.
            if (++cells != 2)
                continue;
            const QXmlStreamAttributes attributes = xml.attributes();
            QCOMPARE(attributes.value(officeNs, QStringLiteral("value-type")).toString(), type);
            // A time carries its value in office:time-value; a number carries it in office:value.
            const QString attribute = type == QLatin1String("time") ? QStringLiteral("time-value")
                                                                    : QStringLiteral("value");
            QCOMPARE(attributes.value(officeNs, attribute).toString(), value);
            // Only a time cell carries the ce1 style; any other cell has no style-name attribute.
            QCOMPARE(attributes.value(tableNs, QStringLiteral("style-name")).toString(),
                     type == QLatin1String("time") ? QStringLiteral("ce1") : QString());
        }
        QVERIFY(!xml.hasError());
        // The row holds exactly two cells: the empty column 1 and the typed cell.
        QCOMPARE(cells, 2);
    }

    void sheetsGapsAndEmptyBook()
    {
        QTemporaryDir dir;
        WorkbookData book;
        // Only row 3, column 2 is set; calling sheet(2) on its own still adds a second, empty
        // sheet to the book.
        book.sheet(1)->setCell(3, 2, textCell(QStringLiteral("x")));
        book.sheet(2);
        const QString file = dir.filePath(QStringLiteral("book.fods"));
        QVERIFY(FlatOdsWriter::write(book, file));
        QString error;
        const auto sheets = readBook(file, &error);
        QCOMPARE(error, QString());
        QCOMPARE(sheets.size(), 2);
        // Rows 1 and 2 and cell (3, 1) were never written; an empty sheet still has one row.
        QCOMPARE(sheets.at(0).size(), 3);
        QCOMPARE(sheets.at(0).at(2), (QStringList{QString(), "x"}));
        QCOMPARE(sheets.at(1).size(), 1);
    }

    void unwritableFileFails()
    {
        QTemporaryDir dir;
        // A plain file named "plain" means "plain/book.fods" cannot be created because its parent
        // is not a directory, so write must return false.
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        WorkbookData book;
        QVERIFY(!FlatOdsWriter::write(book, dir.filePath(QStringLiteral("plain/book.fods"))));
    }
};

QTEST_GUILESS_MAIN(TstFlatOdsWriter)
#include "tst_flatodswriter.moc"
