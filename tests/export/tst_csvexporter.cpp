// SPDX-License-Identifier: MIT
#include "csvexport.h"
#include "csvexporter.h"
#include "filesizelimit.h"
#include "generatedmodel.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
using Result = XlsExporter::Result;

// Returns the file's bytes, or a "<missing>" marker when it cannot be opened, so a missing file
// never compares equal to an empty export.
QByteArray contents(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lists every entry in the directory, hidden ones included, so any temporary or partial file left
// beside the export shows up in a comparison.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Plants known contents at the target path so a test can tell whether the export replaced that
// file or left it untouched.
void writeOld(const QString& fileName)
{
    QFile old(fileName);
    old.open(QIODevice::WriteOnly);
    old.write("older export");
}
} // namespace

// The CSV export without blocking: the same file as the blocking one, from a copy of the rows.
class TstCsvExporter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void sameFileAsTheBlockingExport()
    {
        QTemporaryDir dir;
        // The 20000 generated rows plus the one row of the quoted model give the total of 20001
        // that progress must report.
        auto first = std::make_unique<GeneratedModel>(20000, 1);
        auto quoted = std::make_unique<QStandardItemModel>(1, 6);
        // Each text is a CSV edge case: a comma, an embedded quote, a leading blank, a CRLF inside
        // a cell and a non-ASCII character; both exports must encode them byte for byte the same.
        const QStringList texts = {"20001", "a,b", "q\"uote", " 6", "line\r\nbreak", "kΩ"};
        for (int c = 0; c < texts.size(); ++c)
            quoted->setItem(0, c, new QStandardItem(texts.at(c)));
        const QString blocking = dir.filePath(QStringLiteral("blocking.csv"));
        QVERIFY(CsvExport::write(blocking, {first.get(), quoted.get()}));

        const QString async = dir.filePath(QStringLiteral("async.csv"));
        writeOld(async);
        CsvExporter exporter;
        QSignalSpy finished(&exporter, &CsvExporter::finished);
        qint64 lastDone = -1;
        // Progress may repeat a count but must never go back, and its total stays at the row count
        // taken at start.
        connect(&exporter, &CsvExporter::progress, [&](qint64 done, qint64 total) {
            QVERIFY(done >= lastDone);
            QCOMPARE(total, qint64(20001));
            lastDone = done;
        });
        QVERIFY(exporter.start({first.get(), quoted.get()}, async));
        // Everything from here on changes or destroys the source models, so the byte comparison
        // with the blocking file shows the export works from the rows copied at start.
        first->append(); // recorded after the click: not exported
        first->clear();  // the window's Clear right after the click
        first.reset();
        quoted->removeRows(0, 1);
        quoted.reset();
        // A second start while the first export runs is refused, even with an empty model list.
        QVERIFY(!exporter.start(QList<QAbstractItemModel*>{}, async));
        // start returns before the export finishes, so no finished signal has been emitted yet.
        QCOMPARE(finished.size(), 0);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Saved);
        QCOMPARE(lastDone, qint64(20001));
        QCOMPARE(contents(async), contents(blocking));
        // Only the two finished files may remain: no temporary or partial file beside them.
        QCOMPARE(entries(dir.path()), (QStringList{"async.csv", "blocking.csv"}));
    }

    // A model deleted without announcing it before its rows were copied: the export fails
    // instead of reading freed memory.
    void modelDeletedUnannouncedFails()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.csv"));
        writeOld(file);
        auto model = std::make_unique<GeneratedModel>(50000);
        CsvExporter exporter;
        QSignalSpy finished(&exporter, &CsvExporter::finished);
        QVERIFY(exporter.start({model.get()}, file));
        // The model is deleted without removing its rows first, so the exporter gets no
        // row-removal signal before the model goes away.
        model.reset();
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).value<Result>(), Result::SaveFailed);
        QCOMPARE(contents(file), QByteArray("older export"));
        QCOMPARE(entries(dir.path()), QStringList{"x.csv"});
    }

    // Cancelled or cut short by a full disk: the older file stays, no partial file remains.
    void failureKeepsTheOlderFile_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<Result>("result");
        QTest::newRow("cancel") << true << Result::Cancelled;
        QTest::newRow("short write") << false << Result::SaveFailed;
    }
    void failureKeepsTheOlderFile()
    {
        QFETCH(bool, cancel);
        QFETCH(Result, result);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.csv"));
        writeOld(file);
        GeneratedModel model(50000);
        CsvExporter exporter;
        QSignalSpy finished(&exporter, &CsvExporter::finished);
        // Cancels from within a progress report, and only while the export still reports that it
        // is running.
        connect(&exporter, &CsvExporter::progress, [&](qint64, qint64) {
            if (cancel && exporter.isRunning())
                exporter.cancel();
        });
        {
            // The cancel row writes without a limit; the short-write row caps the file size at
            // 100000 bytes so writing the 50000 rows fails partway.
            const FileSizeLimit limit(cancel ? RLIM_INFINITY : 100000);
            QVERIFY(exporter.start({&model}, file));
            // Waiting inside the block keeps the size limit in force until the export has ended;
            // QTRY runs the event loop so the finished signal can be delivered.
            QTRY_VERIFY_WITH_TIMEOUT(finished.size() > 0, 60000);
        }
        // Exactly one finished signal, so a cancel followed by the end of the work does not report
        // twice.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<Result>(), result);
        QCOMPARE(contents(file), QByteArray("older export"));
        QCOMPARE(entries(dir.path()), QStringList{"x.csv"});
    }
};

QTEST_GUILESS_MAIN(TstCsvExporter)
#include "tst_csvexporter.moc"
