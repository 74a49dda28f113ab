// SPDX-License-Identifier: MIT
// The write-through journal: page files, their rows, the cadence of writing, and failures that
// are reported once while recording goes on and writing catches up.
#include "csvformat.h"
#include "reading.h"
#include "recordfixture.h"
#include "recordingjournal.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

using namespace recordfixture;

namespace {

// Only regular *.csv files, sorted by name, so the lone page file is always first().
QStringList csvFiles(const QString& folder)
{
    return QDir(folder).entryList({"*.csv"}, QDir::Files, QDir::Name);
}

// The rows of a journal file without its header, read by Python; empty when unreadable.
QList<QStringList> journalRows(const QString& path)
{
    // The file is read by a separate Python CSV reader, not by this program's own code.
    bool ok = false;
    QList<QStringList> rows = readCsvWithPython(path, &ok);
    // A wrong or missing header yields no rows, so the QTRY checks below keep waiting while a file
    // is still incomplete.
    if (!ok || rows.isEmpty() || rows.first() != CsvFormat::journalHeader())
        return {};
    rows.removeFirst();
    return rows;
}

// value(0) gives an empty string for an empty row instead of asserting.
QStringList numbers(const QList<QStringList>& rows)
{
    QStringList list;
    for (const QStringList& row : rows)
        list << row.value(0);
    return list;
}

// Inclusive at both ends: range(4, 6) is {"4", "5", "6"}; empty when first > last.
QStringList range(int first, int last)
{
    QStringList list;
    for (int n = first; n <= last; ++n)
        list << QString::number(n);
    return list;
}

// Row n gets reading number n and a time n ms after one shared "now", so both number and time rise
// with n. The text pads n mod 1000 to three digits: n = 1234 gives " 234".
void appendRows(RecordingJournal& journal, int first, int last)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int n = first; n <= last; ++n) {
        const auto record =
            makeRecord(QStringLiteral(" %1").arg(n % 1000, 3, 10, QChar('0')), now.addMSecs(n));
        journal.append(Reading::fromRecord(*record, n));
    }
}

} // namespace

class TstRecordingJournal : public QObject
{
    Q_OBJECT
private:
    // Recreated in init() for every test, so each test starts with an empty folder and the old one
    // is deleted when replaced.
    std::unique_ptr<QTemporaryDir> dir;
    QString folder;

private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        // Neither "data" nor "recordings" exists yet, so the journal has to create both; the
        // "folder" row of failureReportedOnceThenCaughtUp blocks "data" with a file.
        folder = dir->filePath("data/recordings");
    }

    void defaultFolderIsInAppData()
    {
        QVERIFY(RecordingJournal::defaultFolder().endsWith(QLatin1String("/recordings")));
        RecordingJournal journal;
        // The default constructor uses defaultFolder().
        QCOMPARE(journal.folder(), RecordingJournal::defaultFolder());
    }

    // Rows reach the disk within a second while the journal stays open; each page has its own
    // file named after its start, with the header once and the rows in order.
    void pagesGetTheirOwnFiles()
    {
        RecordingJournal journal(folder);
        // sigJournalFile's first argument is the path now being written, or empty when journalling
        // stops (see turnedOffWritesNothing).
        QSignalSpy files(&journal, &RecordingJournal::sigJournalFile);
        // Taken before startPage() so it bounds the time in the file name from below.
        const QDateTime before = QDateTime::currentDateTime();
        journal.startPage();
        appendRows(journal, 1, 3);
        QTRY_COMPARE_WITH_TIMEOUT(csvFiles(folder).size(), 1, 1000);
        const QString first = folder + '/' + csvFiles(folder).first();
        QTRY_COMPARE_WITH_TIMEOUT(numbers(journalRows(first)), range(1, 3), 1000);
        QTRY_COMPARE(files.size(), 1);
        QCOMPARE(files.at(0).at(0).toString(), first);

        journal.startPage();
        appendRows(journal, 1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(csvFiles(folder).size(), 2, 1000);
        QTRY_COMPARE(files.size(), 2);
        const QString second = files.at(1).at(0).toString();
        QVERIFY(second != first);
        QTRY_COMPARE_WITH_TIMEOUT(numbers(journalRows(second)), range(1, 2), 1000);
        // The second page did not touch the first page's file.
        QCOMPARE(numbers(journalRows(first)), range(1, 3));

        // Named after the page's start: 2024-05-01_14-03-22.csv, "_2" for a second page in
        // the same second.
        const QRegularExpression name(
            "^(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d)(_\\d+)?\\.csv$");
        // Group 1 is the start time; the optional "_N" tells apart pages started in the same
        // second.
        const auto match = name.match(QFileInfo(first).fileName());
        QVERIFY2(match.hasMatch(), qPrintable(first));
        const QDateTime named = QDateTime::fromString(match.captured(1), "yyyy-MM-dd_HH-mm-ss");
        // The named time is neither before "before" nor after now, counted in whole seconds, since
        // the name has no milliseconds.
        QVERIFY(named.secsTo(before) <= 0 && named.secsTo(QDateTime::currentDateTime()) >= 0);
        QVERIFY(name.match(QFileInfo(second).fileName()).hasMatch());
    }

    void rowsCarryTheReading()
    {
        const QDateTime t = QDateTime::currentDateTime();
        const auto record = makeRecord("+1.234", t);
        {
            RecordingJournal journal(folder);
            journal.startPage();
            journal.append(Reading::fromRecord(*record, 42));
        } // the destructor writes what is queued
        // value(0) gives an empty path when no file exists, so the size check fails instead of the
        // test crashing.
        const QList<QStringList> rows = journalRows(folder + '/' + csvFiles(folder).value(0));
        QCOMPARE(rows.size(), 1);
        // Column 0 is the reading number given to fromRecord, so numbers() reads those numbers;
        // the record's "+1.234" is written as "1.234", without the plus sign.
        QCOMPARE(rows.first().mid(0, 6),
                 (QStringList{"42", t.toString("hh:mm:ss"), "DC", "6", "1.234", " V"}));
        // Column 6 holds the full date and time, formatted by CsvFormat::isoDateTime.
        QCOMPARE(rows.first().at(6), CsvFormat::isoDateTime(t));
        QCOMPARE(rows.first().at(7), QStringLiteral("1.234"));
    }

    // Many rows in a burst: all written, in order, when the journal closes.
    void closingWritesEverything()
    {
        {
            RecordingJournal journal(folder);
            journal.startPage();
            // Five thousand appends with no event loop in between; only the destructor leaves time
            // to write them.
            appendRows(journal, 1, 5000);
        }
        QCOMPARE(csvFiles(folder).size(), 1);
        QCOMPARE(numbers(journalRows(folder + '/' + csvFiles(folder).first())), range(1, 5000));
    }

    void turnedOffWritesNothing()
    {
        RecordingJournal journal(folder);
        QSignalSpy files(&journal, &RecordingJournal::sigJournalFile);
        journal.startPage();
        appendRows(journal, 1, 2);
        // The signal is waited for, since it comes only once the file is written.
        QTRY_COMPARE(files.size(), 1);
        const QString path = files.at(0).at(0).toString();

        journal.setEnabled(false);
        QVERIFY(!journal.isEnabled());
        // Turning off emits at once, without waiting, with an empty path.
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(1).at(0).toString(), QString());
        appendRows(journal, 3, 4); // recorded while off: not journalled

        // No new file is started on re-enabling: the signal names the old path again, and only one
        // file exists.
        journal.setEnabled(true); // the same page goes on in the same file
        appendRows(journal, 5, 6);
        QTRY_COMPARE(files.size(), 3);
        QCOMPARE(files.at(2).at(0).toString(), path);
        // Rows 3 and 4 are missing, and the rows on either side are in order.
        QTRY_COMPARE(numbers(journalRows(path)), (QStringList{"1", "2", "5", "6"}));
        QCOMPARE(csvFiles(folder).size(), 1);
    }

    // Unwritable folder, file-size limit, full disk: one message, appends go on without
    // blocking, and once writing works again every row is in the file, in order, whole.
    // The page's file deleted, moved or replaced while recording: the next rows go to a new
    // file, and the journal says so and names it. A file put in its place is left alone.
    void lostFileIsReplaced_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("deleted") << "delete";
        QTest::newRow("moved away") << "move";
        QTest::newRow("replaced") << "replace";
        QTest::newRow("folder deleted") << "rmdir";
    }
    void lostFileIsReplaced()
    {
        QFETCH(QString, change);
        RecordingJournal journal(folder);
        QSignalSpy files(&journal, &RecordingJournal::sigJournalFile);
        QSignalSpy errors(&journal, &RecordingJournal::sigJournalError);
        journal.startPage();
        appendRows(journal, 1, 3);
        // Rows 1 to 3 must be on disk before the file is taken away.
        QTRY_COMPARE_WITH_TIMEOUT(files.size(), 1, 2000);
        const QString lost = files.at(0).at(0).toString();
        QTRY_COMPARE_WITH_TIMEOUT(numbers(journalRows(lost)), range(1, 3), 2000);

        const QByteArray replacement = "not the journal\n";
        if (change == "delete") {
            QVERIFY(QFile::remove(lost));
        } else if (change == "move") {
            // Moved out of the recordings folder, into the test's temporary folder.
            QVERIFY(QFile::rename(lost, dir->filePath("kept.csv")));
        } else if (change == "replace") {
            QFile other(dir->filePath("other.csv"));
            QVERIFY(other.open(QIODevice::WriteOnly) && other.write(replacement) > 0);
            other.close();
            // ::rename replaces the journal's file in place; QFile::rename would refuse the
            // existing name.
            QVERIFY(::rename(QFile::encodeName(other.fileName()).constData(),
                             QFile::encodeName(lost).constData()) == 0);
        } else {
            // Removes the page file together with its folder.
            QVERIFY(QDir(folder).removeRecursively());
        }
        appendRows(journal, 4, 6);

        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(files.size(), 2, 2000);
        const QString next = files.at(1).at(0).toString();
        const QString message = errors.at(0).at(0).toString();
        // In every kind of change the message names the old path with the word "deleted" and the
        // new path, both in native separators.
        QVERIFY2(message.contains(QDir::toNativeSeparators(lost)) && message.contains("deleted") &&
                     message.contains(QDir::toNativeSeparators(next)),
                 qPrintable(message));
        // The new file holds only the rows appended after the loss.
        QTRY_COMPARE_WITH_TIMEOUT(numbers(journalRows(next)), range(4, 6), 2000);
        if (change == "replace") {
            // The replacing file takes the lost name, so the new page file needs another one and
            // the replacing file keeps its bytes.
            QVERIFY(next != lost);
            QFile other(lost);
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), replacement);
        }
        if (change == "move")
            QCOMPARE(numbers(journalRows(dir->filePath("kept.csv"))), range(1, 3));

        // Writing goes on in the new file, with no further message.
        appendRows(journal, 7, 8);
        QTRY_COMPARE_WITH_TIMEOUT(numbers(journalRows(next)), range(4, 8), 2000);
        QCOMPARE(errors.size(), 1);
    }

    void failureReportedOnceThenCaughtUp_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder is a file") << "folder";
        QTest::newRow("file-size limit") << "limit";
        QTest::newRow("full tmpfs") << "tmpfs";
    }
    void failureReportedOnceThenCaughtUp()
    {
        QFETCH(QString, kind);
        // Held for the whole test so the limit and the small disk last until it ends.
        std::unique_ptr<SmallDisk> disk;
        std::unique_ptr<FileSizeLimit> limit;
        QString filler;
        if (kind == "folder") {
            // A regular file named "data" where the journal needs a folder; the QFile closes at
            // the end of this block, the file stays.
            QFile blocker(dir->filePath("data"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (kind == "limit") {
            limit.reset(new FileSizeLimit(4096));
        } else {
            // A small tmpfs; the test is skipped where mounting one is not allowed.
            disk.reset(new SmallDisk(dir->filePath("disk"), 256));
            if (!disk->isMounted())
                QSKIP("mounting a tmpfs is not allowed here");
            // The journal's folder is on the small disk.
            folder = dir->filePath("disk/recordings");
            filler = dir->filePath("disk/filler");
            QFile fill(filler);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            // Fills the small disk until a write or flush fails, so the journal finds no room.
            while (fill.write(QByteArray(4096, 'x')) == 4096 && fill.flush()) {
            }
        }

        RecordingJournal journal(folder);
        QSignalSpy files(&journal, &RecordingJournal::sigJournalFile);
        QSignalSpy errors(&journal, &RecordingJournal::sigJournalError);
        journal.startPage();
        int appended = 0;
        // At most 40 batches of 100 rows, stopping at the first error message; each batch waits up
        // to 300 ms for it.
        for (int batch = 0; batch < 40 && errors.isEmpty(); ++batch) {
            appendRows(journal, appended + 1, appended + 100);
            appended += 100;
            errors.wait(300);
        }
        QCOMPARE(errors.size(), 1);
        const QString message = errors.at(0).at(0).toString();
        if (kind == "folder")
            QVERIFY2(message.contains(QDir::toNativeSeparators(folder)), qPrintable(message));
        else
            QVERIFY2(message.contains("disk is full"), qPrintable(message));
        // Every kind of failure leaves a message containing "memory", whatever its cause.
        QVERIFY(message.contains("memory"));

        // Recording goes on: several retries later there is still one message.
        for (int batch = 0; batch < 4; ++batch) {
            // Each batch adds rows to the queue of rows not yet on disk.
            appendRows(journal, appended + 1, appended + 100);
            appended += 100;
            QTest::qWait(300);
        }
        QCOMPARE(errors.size(), 1);

        // Counted before the cause is removed, so a signal that comes before the wait below still
        // counts.
        const int filesBefore = files.size();
        if (kind == "folder")
            QVERIFY(QFile::remove(dir->filePath("data")));
        else if (kind == "limit")
            limit->lift();
        else
            QVERIFY(QFile::remove(filler));
        // Either a new file signal arrives within 2 s or one has already come.
        QVERIFY(files.wait(2000) || files.size() > filesBefore);
        // Catching up writes to the one page file, not a second one.
        QCOMPARE(csvFiles(folder).size(), 1);
        const QString path = folder + '/' + csvFiles(folder).first();
        QCOMPARE(files.last().at(0).toString(), path);
        // Every row from 1 to the last one appended, with no gap, so no row was dropped during the
        // failure.
        QTRY_COMPARE_WITH_TIMEOUT(numbers(journalRows(path)), range(1, appended), 2000);
        // Recovering sends no second error message.
        QCOMPARE(errors.size(), 1);
    }
};

// A QCoreApplication is enough; these tests create no widgets.
QTEST_GUILESS_MAIN(TstRecordingJournal)
#include "tst_recordingjournal.moc"
