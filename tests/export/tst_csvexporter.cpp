// The table's CSV export in slices of the event loop: the same file as the one-call export,
// rows as they were at start, and no partial file on cancel or on a full disk.
#include "csvexport.h"
#include "csvexporter.h"
#include "filesizelimit.h"
#include "generatedmodel.h"
#include "testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCsvExporter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // Models deleted right after start() (a Clear) change nothing: the rows were copied.
    void writesWhatTheTableHeldAtStart()
    {
        QTemporaryDir dir;
        auto first = std::make_unique<GeneratedModel>(30000);
        auto second = std::make_unique<GeneratedModel>(2500, 30001);
        const QList<QAbstractItemModel*> pages{first.get(), second.get()};
        const QString expected = dir.filePath("expected.csv");
        QVERIFY(CsvExport::write(expected, pages));

        CsvExporter exporter;
        QSignalSpy progress(&exporter, &CsvExporter::progress);
        QSignalSpy finished(&exporter, &CsvExporter::finished);
        const QString written = dir.filePath("table.csv");
        QVERIFY(exporter.start(pages, written));
        QVERIFY(!exporter.start(pages, written)); // one at a time
        first.reset();
        second.reset();
        QCOMPARE(finished.count(), 0); // never from within start()
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(progress.count() >= 1);
        QCOMPARE(progress.last().at(0).toLongLong(), 32500);
        QCOMPARE(progress.last().at(1).toLongLong(), 32500);
        QCOMPARE(contents(written), contents(expected));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void cancelOrFullDiskKeepsTheOlderFile_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("fromProgress"); // as a modal dialog's Cancel inside setValue()
        QTest::newRow("cancel") << true << false;
        QTest::newRow("cancel within a progress report") << true << true;
        QTest::newRow("full disk") << false << false;
    }
    void cancelOrFullDiskKeepsTheOlderFile()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, fromProgress);
        QTemporaryDir dir;
        const QString target = dir.filePath("table.csv");
        {
            QFile older(target);
            QVERIFY(older.open(QIODevice::WriteOnly));
            older.write("older\r\n");
        }
        GeneratedModel model(200000);
        CsvExporter exporter;
        QSignalSpy finished(&exporter, &CsvExporter::finished);
        std::unique_ptr<FileSizeLimit> limit;
        if (!cancel)
            limit = std::make_unique<FileSizeLimit>(100000);
        if (fromProgress)
            connect(&exporter, &CsvExporter::progress, &exporter, &CsvExporter::cancel);
        QVERIFY(exporter.start({&model}, target));
        if (fromProgress) {
            QVERIFY(finished.wait(5000));
        } else if (cancel) {
            QSignalSpy progress(&exporter, &CsvExporter::progress);
            QVERIFY(progress.wait(5000));
            exporter.cancel();
            QCOMPARE(finished.count(), 1);
        } else {
            QVERIFY(finished.wait(20000));
            QVERIFY(!exporter.errorString().isEmpty());
        }
        limit.reset();
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!exporter.isRunning());
        QCOMPARE(contents(target), QByteArray("older\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"table.csv"});
    }

    void unwritableFolderFails()
    {
        GeneratedModel model(3);
        CsvExporter exporter;
        QSignalSpy finished(&exporter, &CsvExporter::finished);
        QVERIFY(exporter.start({&model}, "/proc/no/table.csv"));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(!exporter.errorString().isEmpty());
    }
};

QTEST_MAIN(TestCsvExporter)
#include "tst_csvexporter.moc"
