// SPDX-License-Identifier: MIT
#include "calcconverter.h"
#include "filesizelimit.h"
#include "testsupport.h"
#include "workbookdata.h"
#include "workbookreadback.h"
#include "xlsbwriter.h"
#include "xlsxwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
using namespace readback;

// What a zip reader makes of the archive: its entries, whether every checksum holds, whether
// any entry needs a data descriptor or is compressed, and the workbook part's content type.
const char* const zipScript = R"py(
import json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
types = z.read('[Content_Types].xml').decode('utf-8')
main = re.search('PartName="/xl/workbook.bin" ContentType="([^"]*)"', types)
print(json.dumps({
    'names': sorted(z.namelist()),
    'bad': z.testzip(),
    'descriptors': [i.filename for i in z.infolist() if i.flag_bits & 8],
    'compressed': [i.filename for i in z.infolist() if i.compress_type != zipfile.ZIP_STORED],
    'main': main.group(1) if main else '',
}))
)py";

const QString longText = QStringLiteral("\u00B5V ").repeated(40);    // a two-byte record size
const QString longerText = QStringLiteral("x\u03A9").repeated(5000); // a three-byte one

// Cells as the automation object stores typed input: blanks, gaps and empty rows, numbers at
// the edges of the short integer record, times, texts with line ends, characters past ASCII
// and control characters, texts too long for a one-byte record size, and the last row and
// column a sheet has.
QList<Cell> cells()
{
    return {
        {1, 1, 1, "17"},
        {1, 1, 2, "14:05:09"},
        {1, 1, 3, " OL "},
        {1, 1, 5, "  lead"},
        {1, 1, 6, "trail  "},
        {1, 3, 1, "+5"},
        {1, 3, 2, "7:05"},
        {1, 3, 3, "_x0041_"},
        {1, 3, 4, "a\r\nb\tc\rd"},
        {1, 3, 5, "\u03A9\u00B5 \U0001F600"},
        {1, 3, 6, "<&>\"'"},
        {1, 4, 1, ".5"},
        {1, 4, 2, "23:59:59.5"},
        {1, 4, 3, "1e3"},
        {1, 4, 4, "-0.25"},
        {1, 4, 5, "399.9"},
        {1, 4, 256, "last"},
        {1, 5, 1, "536870911"},
        {1, 5, 2, "536870912"},
        {1, 5, 3, "-536870912"},
        {1, 5, 4, "-536870913"},
        {1, 5, 5, "1e300"},
        {1, 5, 6, "0.48041666666666666"},
        {1, 6, 1, longText},
        {1, 6, 2, longerText},
        {1, SheetData::maxRows, 1, "65536"},
        {1, SheetData::maxRows, SheetData::maxColumns, " end "},
        {2, 1, 1, "Err"},
        {2, 2, 2, "a\x01z"},
        {2, 2, 3, " OL "},
    };
}

QStringList padded(QStringList cells, int column, const QString& last)
{
    while (cells.size() < column - 1)
        cells.append(QString());
    cells.append(last);
    return cells;
}

QJsonArray expectedSheets()
{
    QJsonArray first = {
        row({"n:17", "t:50709000 hh:mm:ss", " OL ", "", "  lead", "trail  "}),
        row({}),
        row({"n:5", "t:25500000 hh:mm:ss", "_x0041_", "a\nb\tc\nd", "\u03A9\u00B5 \U0001F600",
             "<&>\"'"}),
        row(padded({"n:0.5", "t:86399500 hh:mm:ss", "n:1000", "n:-0.25", "n:399.89999999999998"},
                   256, "last")),
        row({"n:536870911", "n:536870912", "n:-536870912", "n:-536870913",
             "n:1.0000000000000001e+300", "n:0.48041666666666666"}),
        row({longText, longerText}),
    };
    while (first.size() < SheetData::maxRows - 1)
        first.append(row({}));
    first.append(row(padded({"n:65536"}, 256, " end ")));
    const QJsonArray second = {row({"Err"}), row({"", "az", " OL "})};
    return {QJsonObject{{"name", "Sheet1"}, {"rows", first}},
            QJsonObject{{"name", "Sheet2"}, {"rows", second}}};
}

void fill(WorkbookData& book)
{
    for (const Cell& cell : cells())
        book.sheet(cell.sheet)->setCell(cell.row, cell.column, CellValue::fromText(cell.text));
}

QByteArray contents(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TstXlsbWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void appendHeader_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("row, empty") << 0 << 0 << QByteArray("\x00\x00", 2);
        QTest::newRow("one byte each") << 19 << 127 << QByteArray("\x13\x7F");
        QTest::newRow("two-byte type and size") << 156 << 128 << QByteArray("\x9C\x01\x80\x01");
        QTest::newRow("three-byte size") << 615 << 16384 << QByteArray("\xE7\x04\x80\x80\x01");
        QTest::newRow("four-byte size") << 1 << (1 << 21) << QByteArray("\x01\x80\x80\x80\x01");
    }
    void appendHeader()
    {
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(QByteArray, header);
        QByteArray out("x");
        XlsbWriter::appendHeader(out, type, size);
        QCOMPARE(out, "x" + header);
    }

    void cellText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks kept") << " OL "
                                     << " OL ";
        QTest::newRow("line ends") << "a\r\nb\rc\nd"
                                   << "a\nb\nc\nd";
        QTest::newRow("control characters dropped") << "a\x01\x1F"
                                                       "b\tc"
                                                    << "ab\tc";
        QTest::newRow("lone surrogate dropped") << QString(QChar(0xD800)) + "x"
                                                << "x";
        QTest::newRow("longest kept") << QString(32767, 'a') << QString(32767, 'a');
        QTest::newRow("longer cut") << QString(40000, 'a') << QString(32767, 'a');
        QTest::newRow("cut before a surrogate pair")
            << QString(32766, 'a') + QStringLiteral("\U0001F600") << QString(32766, 'a');
    }
    void cellText()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(XlsbWriter::cellText(text), stored);
    }

    // A stored zip every reader takes: checksums right, sizes in the local headers, every
    // part the package needs, the workbook typed as a binary one.
    void archiveIsSound()
    {
        QTemporaryDir dir;
        WorkbookData book;
        for (int r = 1; r <= 3000; ++r) {
            book.sheet(1)->setCell(r, 1, CellValue::fromText(QString::number(r)));
            book.sheet(1)->setCell(r, 2, CellValue::fromText(r % 2 ? "DC" : "AC"));
        }
        book.sheet(2)->setCell(1, 1, CellValue::fromText("DC"));
        book.sheet(3); // an empty sheet
        const QString file = dir.filePath(QStringLiteral("book.xlsb"));
        QVERIFY(XlsbWriter::write(book, file));
        const QJsonObject zip = runPython(zipScript, file).object();
        QVERIFY2(!zip.isEmpty(), "python3 could not read the archive");
        QCOMPARE(zip.value("bad"), QJsonValue(QJsonValue::Null));
        QCOMPARE(zip.value("descriptors").toArray(), QJsonArray());
        QCOMPARE(zip.value("compressed").toArray(), QJsonArray());
        QCOMPARE(zip.value("names").toArray(),
                 QJsonArray::fromStringList({"[Content_Types].xml", "_rels/.rels",
                                             "xl/_rels/workbook.bin.rels", "xl/sharedStrings.bin",
                                             "xl/styles.bin", "xl/workbook.bin",
                                             "xl/worksheets/sheet1.bin", "xl/worksheets/sheet2.bin",
                                             "xl/worksheets/sheet3.bin"}));
        QCOMPARE(zip.value("main").toString(),
                 QStringLiteral("application/vnd.ms-excel.sheet.binary.macroEnabled.main"));
    }

    // Written a row at a time or all at once, the file is the same.
    void slicesMakeNoDifference()
    {
        QTemporaryDir dir;
        WorkbookData book;
        fill(book);
        const QString whole = dir.filePath(QStringLiteral("whole.xlsb"));
        QVERIFY(XlsbWriter::write(book, whole));
        const QString sliced = dir.filePath(QStringLiteral("sliced.xlsb"));
        XlsbWriter writer(book);
        QVERIFY(writer.open(sliced));
        while (!writer.atEnd())
            QVERIFY(writer.writeRows(1));
        QCOMPARE(writer.rowsWritten(), writer.totalRows());
        QCOMPARE(writer.totalRows(), qint64(SheetData::maxRows + 2));
        QVERIFY(writer.finish());
        const QByteArray bytes = contents(whole);
        QVERIFY(!bytes.isEmpty());
        QCOMPARE(contents(sliced), bytes);
    }

    // What LibreOffice makes of the file, read back from its .xls with xlrd: numbers, times
    // and texts as stored, blanks, gaps and empty rows kept, the last row and column of a
    // sheet reached; the same as it makes of the .xlsx of that workbook. Texts shared, and
    // written in their cells once the shared table is full.
    void libreOfficeReadsItBack_data()
    {
        QTest::addColumn<int>("sharedLimit");
        QTest::newRow("shared texts") << (1 << 16);
        QTest::newRow("texts in their cells") << 0;
        QTest::newRow("some of each") << 3;
    }
    void libreOfficeReadsItBack()
    {
        QFETCH(int, sharedLimit);
        const QString program = CalcConverter::findProgram();
        if (program.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        QTemporaryDir dir;
        WorkbookData book;
        fill(book);
        const QString file = dir.filePath(QStringLiteral("book.xlsb"));
        XlsbWriter writer(book);
        writer.setSharedTextLimit(sharedLimit);
        QVERIFY(writer.writeAll(file));
        CalcConverter calc(program);
        calc.setTimeout(120000);
        const QString xls = calc.convert(file);
        QVERIFY(!xls.isEmpty());
        const QJsonArray sheets = readXls(xls, 17);
        QCOMPARE(sheets, expectedSheets());
        if (sharedLimit != 3)
            return;
        const QString xlsxFile = dir.filePath(QStringLiteral("book.xlsx"));
        QVERIFY(XlsxWriter::write(book, xlsxFile));
        const QString fromXlsx = calc.convert(xlsxFile);
        QVERIFY(!fromXlsx.isEmpty());
        QCOMPARE(readXls(fromXlsx, 17), sheets);
    }

    // A disk that fills up while the file is written, in the rows or in the parts after them:
    // the write fails and leaves nothing behind for LibreOffice to read. `missing`: bytes of
    // the whole file the disk has no room for.
    void shortWriteFails_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("missing");
        QTest::newRow("in the rows") << 5000 << 40000;
        QTest::newRow("in the last parts") << 10 << 100;
    }
    void shortWriteFails()
    {
        QFETCH(int, rows);
        QFETCH(int, missing);
        QTemporaryDir dir;
        WorkbookData book;
        for (int r = 1; r <= rows; ++r) {
            book.sheet(1)->setCell(r, 1, CellValue::fromText(QStringLiteral("%1.5").arg(r)));
            book.sheet(1)->setCell(r, 2, CellValue::fromText(QStringLiteral("mV")));
        }
        const QString file = dir.filePath(QStringLiteral("book.xlsb"));
        QVERIFY(XlsbWriter::write(book, file));
        const qint64 size = QFileInfo(file).size();
        QVERIFY(size > missing);
        QVERIFY(QFile::remove(file));
        {
            const FileSizeLimit limit(rlim_t(size - missing));
            QVERIFY(!XlsbWriter::write(book, file));
        }
        QVERIFY(!QFileInfo::exists(file));
    }

    void unwritableFileFails()
    {
        QTemporaryDir dir;
        WorkbookData book;
        book.sheet(1)->setCell(1, 1, CellValue::fromText("x"));
        QVERIFY(!XlsbWriter::write(book, dir.filePath(QStringLiteral("missing/book.xlsb"))));
    }
};

QTEST_GUILESS_MAIN(TstXlsbWriter)
#include "tst_xlsbwriter.moc"
