// SPDX-License-Identifier: MIT
#include "calcconverter.h"
#include "filesizelimit.h"
#include "testsupport.h"
#include "workbookdata.h"
#include "workbookreadback.h"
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

// What a zip reader makes of the archive: its entries, whether every checksum holds, and
// whether any entry needs a data descriptor or is compressed.
const char* const zipScript = R"(
import json, re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
shared = z.read('xl/sharedStrings.xml').decode('utf-8')
print(json.dumps({
    'names': sorted(z.namelist()),
    'bad': z.testzip(),
    'descriptors': [i.filename for i in z.infolist() if i.flag_bits & 8],
    'compressed': [i.filename for i in z.infolist() if i.compress_type != zipfile.ZIP_STORED],
    'shared': len(re.findall('<si>', shared)),
}))
)";

// Cells as the automation object stores typed input: blanks, gaps and an empty row, texts that
// XML or OOXML would otherwise change, numbers and times in every form typed input takes.
QList<Cell> trickyCells()
{
    return {
        {1, 1, 1, "17"},           {1, 1, 2, "14:05:09"}, {1, 1, 3, " OL "},
        {1, 1, 5, "  lead"},       {1, 1, 6, "trail  "},  {1, 3, 1, "+5"},
        {1, 3, 2, "7:05"},         {1, 3, 3, "_x0041_"},  {1, 3, 4, "a\r\nb\tc"},
        {1, 3, 5, "\u03A9\u00B5"}, {1, 3, 6, "<&>\"'"},   {1, 4, 1, ".5"},
        {1, 4, 2, "23:59:59.5"},   {1, 4, 3, "1e3"},      {1, 4, 4, "-0.25"},
        {1, 4, 256, "last"},       {2, 1, 1, "Err"},      {2, 2, 2, "a\x01z"},
    };
}

QJsonArray expectedSheets()
{
    QStringList last = {"n:0.5", "t:86399500 hh:mm:ss", "n:1000", "n:-0.25"};
    while (last.size() < 255)
        last.append(QString());
    last.append(QStringLiteral("last"));
    const QJsonArray first = {
        row({"n:17", "t:50709000 hh:mm:ss", " OL ", "", "  lead", "trail  "}),
        row({}),
        row({"n:5", "t:25500000 hh:mm:ss", "_x0041_", "a\nb\tc", "\u03A9\u00B5", "<&>\"'"}),
        row(last),
    };
    const QJsonArray second = {row({"Err"}), row({"", "az"})};
    return {QJsonObject{{"name", "Sheet1"}, {"rows", first}},
            QJsonObject{{"name", "Sheet2"}, {"rows", second}}};
}
} // namespace

class TstXlsxWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void columnName_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("first") << 1 << QByteArray("A");
        QTest::newRow("Z") << 26 << QByteArray("Z");
        QTest::newRow("AA") << 27 << QByteArray("AA");
        QTest::newRow("AZ") << 52 << QByteArray("AZ");
        QTest::newRow("BA") << 53 << QByteArray("BA");
        QTest::newRow("last of Excel 97") << 256 << QByteArray("IV");
    }
    void columnName()
    {
        QFETCH(int, column);
        QFETCH(QByteArray, name);
        QCOMPARE(XlsxWriter::columnName(column), name);
    }

    void escaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("plain") << "mV" << QByteArray("mV");
        QTest::newRow("blanks kept") << " OL " << QByteArray(" OL ");
        QTest::newRow("markup") << "<a & b>" << QByteArray("&lt;a &amp; b&gt;");
        QTest::newRow("an escape's look-alike") << "_x0041_" << QByteArray("_x005F_x0041_");
        QTest::newRow("not an escape") << "_x00G1_ _x41_ a_b" << QByteArray("_x00G1_ _x41_ a_b");
        QTest::newRow("line ends") << "a\r\nb\rc\nd" << QByteArray("a\nb\nc\nd");
        QTest::newRow("control characters dropped") << "a\x01\x1F"
                                                       "b\tc"
                                                    << QByteArray("ab\tc");
        QTest::newRow("UTF-8") << QString::fromUtf8("\xCE\xA9 \xF0\x9F\x98\x80")
                               << QByteArray("\xCE\xA9 \xF0\x9F\x98\x80");
        QTest::newRow("lone surrogate dropped") << QString(QChar(0xD800)) + "x" << QByteArray("x");
    }
    void escaped()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, xml);
        QCOMPARE(XlsxWriter::escaped(text), xml);
    }

    // A stored zip every reader takes: checksums right, sizes in the local headers (no data
    // descriptors), every part the package needs, and each distinct text shared once.
    void archiveIsSound()
    {
        QTemporaryDir dir;
        WorkbookData book;
        for (int r = 1; r <= 3000; ++r) {
            book.sheet(1)->setCell(r, 1, CellValue::fromText(QString::number(r)));
            book.sheet(1)->setCell(r, 2, CellValue::fromText(r % 2 ? "DC" : "AC"));
            book.sheet(1)->setCell(r, 3, CellValue::fromText("mV"));
        }
        book.sheet(2)->setCell(1, 1, CellValue::fromText("DC"));
        book.sheet(3); // an empty sheet
        const QString file = dir.filePath(QStringLiteral("book.xlsx"));
        QVERIFY(XlsxWriter::write(book, file));
        const QJsonObject zip = runPython(zipScript, file).object();
        QVERIFY2(!zip.isEmpty(), "python3 could not read the archive");
        QCOMPARE(zip.value("bad"), QJsonValue(QJsonValue::Null));
        QCOMPARE(zip.value("descriptors").toArray(), QJsonArray());
        QCOMPARE(zip.value("compressed").toArray(), QJsonArray());
        QCOMPARE(zip.value("names").toArray(),
                 QJsonArray::fromStringList({"[Content_Types].xml", "_rels/.rels",
                                             "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
                                             "xl/styles.xml", "xl/workbook.xml",
                                             "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                             "xl/worksheets/sheet3.xml"}));
        QCOMPARE(zip.value("shared").toInt(), 3);
    }

    // What LibreOffice makes of the file, read back from its .xls with xlrd: numbers, times
    // and texts as stored, blanks, gaps and the empty row kept. Texts shared, and written in
    // their cells once the shared table is full.
    void libreOfficeReadsItBack_data()
    {
        QTest::addColumn<int>("sharedLimit");
        QTest::newRow("shared texts") << (1 << 16);
        QTest::newRow("texts in their cells") << 0;
    }
    void libreOfficeReadsItBack()
    {
        QFETCH(int, sharedLimit);
        const QString program = CalcConverter::findProgram();
        if (program.isEmpty())
            QSKIP("LibreOffice (soffice) is not installed");
        QTemporaryDir dir;
        WorkbookData book;
        for (const Cell& cell : trickyCells())
            QVERIFY(book.sheet(cell.sheet)
                        ->setCell(cell.row, cell.column, CellValue::fromText(cell.text)));
        const QString file = dir.filePath(QStringLiteral("book.xlsx"));
        XlsxWriter writer(book);
        writer.setSharedTextLimit(sharedLimit);
        QVERIFY(writer.open(file));
        while (!writer.atEnd())
            QVERIFY(writer.writeRows(1));
        QCOMPARE(writer.rowsWritten(), writer.totalRows());
        QVERIFY(writer.finish());
        CalcConverter calc(program);
        calc.setTimeout(120000);
        const QString xls = calc.convert(file);
        QVERIFY(!xls.isEmpty());
        const QJsonArray sheets = readXls(xls, 10);
        QCOMPARE(sheets, expectedSheets());
    }

    // A disk that fills up while the .xlsx is written, in the rows or in the parts after them:
    // the write fails and leaves nothing behind for LibreOffice to read. `missing`: bytes of
    // the whole file the disk has no room for.
    void shortWriteFails_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("missing");
        QTest::newRow("in the rows") << 2000 << 40000;
        QTest::newRow("in the last parts") << 10 << 100;
    }
    void shortWriteFails()
    {
        QFETCH(int, rows);
        QFETCH(int, missing);
        QTemporaryDir dir;
        WorkbookData book;
        for (int r = 1; r <= rows; ++r)
            book.sheet(1)->setCell(r, 1, CellValue::fromText(QStringLiteral("text %1").arg(r)));
        const QString file = dir.filePath(QStringLiteral("book.xlsx"));
        QVERIFY(XlsxWriter::write(book, file));
        const qint64 size = QFileInfo(file).size();
        QVERIFY(size > missing);
        QVERIFY(QFile::remove(file));
        {
            const FileSizeLimit limit(rlim_t(size - missing));
            QVERIFY(!XlsxWriter::write(book, file));
        }
        QVERIFY(!QFileInfo::exists(file));
    }

    void unwritableFileFails()
    {
        QTemporaryDir dir;
        WorkbookData book;
        book.sheet(1)->setCell(1, 1, CellValue::fromText("x"));
        QVERIFY(!XlsxWriter::write(book, dir.filePath(QStringLiteral("missing/book.xlsx"))));
    }
};

QTEST_GUILESS_MAIN(TstXlsxWriter)
#include "tst_xlsxwriter.moc"
