// SPDX-License-Identifier: MIT
// The table's CSV export, read back by Python's csv module, and its failures.
#include "csvexport.h"
#include "csvformat.h"
#include "dmmmodel.h"
#include "recordfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace recordfixture;

namespace {

using Pages = std::vector<std::unique_ptr<DMMModel>>;

// Raw pointers for CsvExport::write; the pages keep ownership, so the list is only valid while
// pages lives.
QList<QAbstractItemModel*> pointers(const Pages& pages)
{
    QList<QAbstractItemModel*> list;
    for (const auto& page : pages)
        list << page.get();
    return list;
}

// Two pages, as the window has them after its pages filled up, with texts that need quoting.
Pages twoPages()
{
    // Non-ASCII units and a function and unit holding a quote, a comma and CR LF force the export
    // to quote fields.
    static const RangeItem ohms = makeItem("Res", "kΩ", 60);
    static const RangeItem celsius = makeItem("Temp(C)", " ℃", 1000);
    static const RangeItem quoted = makeItem("a\"b,c", "x\r\ny", 6);
    // The five records are one second apart, starting two seconds before midnight, so the later
    // ones fall on the next day.
    const QDateTime t(QDate(2024, 3, 9), QTime(23, 59, 58));
    Pages pages;
    pages.emplace_back(new DMMModel(0, 3));
    pages.emplace_back(new DMMModel(1, 3));
    pages[0]->appendRecord(makeRecord(" 1.234", t).release());
    pages[0]->appendRecord(makeRecord(" OL ", t.addSecs(1), &ohms, 1u << 18).release());
    pages[0]->appendRecord(makeRecord("-23.5", t.addSecs(2), &celsius).release());
    pages[1]->appendRecord(makeRecord("Err", t.addSecs(3), &quoted, 1u << 14).release());
    pages[1]->appendRecord(makeRecord(" 0.000", t.addSecs(4)).release());
    return pages;
}

} // namespace

class TstCsvExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void readsBackAsTheTable_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("two pages") << false;
        QTest::newRow("empty table") << true;
    }
    void readsBackAsTheTable()
    {
        QFETCH(bool, empty);
        QTemporaryDir dir;
        const QString path = dir.filePath("table.csv");
        // The empty case still passes one page holding no rows.
        Pages pages = empty ? Pages() : twoPages();
        if (empty)
            pages.emplace_back(new DMMModel(0, 10000));
        QString why;
        QVERIFY2(CsvExport::write(path, pointers(pages), &why), qPrintable(why));

        bool ok = false;
        const QList<QStringList> rows = readCsvWithPython(path, &ok);
        QVERIFY(ok);
        // Expected: the header, then each page's rows in page order, built with the same CsvFormat
        // helpers.
        QList<QStringList> table{CsvFormat::tableHeader()};
        for (const auto& page : pages) {
            for (int r = 0; r < page->rowCount(); ++r)
                table << CsvFormat::modelRow(*page, r);
        }
        QCOMPARE(rows, table);
        // One header line plus the five records gives 6 rows.
        QCOMPARE(rows.size(), empty ? 1 : 6);
        if (!empty) { // the pages' numbering runs on: 1 2 3 then 4 5
            // Row 4 is the first record of the second page, and it is numbered 4, after the first
            // page's 1 to 3.
            QCOMPARE(rows.at(4).at(0), QStringLiteral("4"));
            // The overload text comes back with its surrounding spaces.
            QCOMPARE(rows.at(2).at(4), QStringLiteral(" OL "));
            // The function with a quote and a comma comes back intact after quoting.
            QCOMPARE(rows.at(4).at(2), QStringLiteral("a\"b,c"));
        }
    }

    void replacesAnOlderFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("table.csv");
        QFile old(path);
        // The old file is far larger than the new table; reading back exactly 6 rows shows that no
        // tail of it is left.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(QByteArray(100000, 'x')) == 100000);
        old.close();
        const Pages pages = twoPages();
        QVERIFY(CsvExport::write(path, pointers(pages)));
        bool ok = false;
        QCOMPARE(readCsvWithPython(path, &ok).size(), 6);
        QVERIFY(ok);
    }

    // A failed export says so, and leaves no file (or the old file) under the name.
    void failureIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("sizeLimit");
        // A sizeLimit of -1 means no file size limit for that row.
        QTest::newRow("missing folder") << "missing/table.csv" << qint64(-1);
        QTest::newRow("name is a folder") << "folder" << qint64(-1);
        // A 200-byte limit on every write, which the table with 50 added rows exceeds.
        QTest::newRow("disk full") << "table.csv" << qint64(200);
    }
    void failureIsReported()
    {
        QFETCH(QString, name);
        QFETCH(qint64, sizeLimit);
        QTemporaryDir dir;
        // Made for every row; the "name is a folder" row uses it as its target.
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const QString path = dir.filePath(name);
        Pages pages = twoPages();
        for (int i = 0; i < 50; ++i) // more than the limit, even in one buffered write
            pages[1]->appendRecord(makeRecord(" 1.234", QDateTime::currentDateTime()).release());
        QString why;
        bool written = false;
        {
            // The limit is scoped to the write alone, so the checks and QTemporaryDir's cleanup
            // run without it.
            std::unique_ptr<FileSizeLimit> limit;
            if (sizeLimit > 0)
                limit.reset(new FileSizeLimit(sizeLimit));
            written = CsvExport::write(path, pointers(pages), &why);
        }
        QVERIFY(!written);
        QVERIFY(!why.isEmpty());
        QVERIFY(!QFileInfo(path).isFile());
        // Only the folder made above may remain, and it is not a file, so the list must be empty.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList()); // no temporary left
    }
};

QTEST_GUILESS_MAIN(TstCsvExport)
#include "tst_csvexport.moc"
