// SPDX-License-Identifier: MIT
// A CSV file that grows by complete lines only.
#include "journalfile.h"
#include "recordfixture.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdio>

using namespace recordfixture;

namespace {

// The header every test passes to open(); it ends in CRLF, so it counts as a complete line, and
// its 11 bytes go into the size limit worked out in failedWriteLeavesCompleteLines.
const QByteArray header = "No.,Value\r\n";

// Returns the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty one compare the same here; the "-" cases in symbolicLinks check for absence separately.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates or truncates the file with exactly these bytes. QVERIFY inside a void helper only
// returns from the helper, so a failure is recorded but the calling test goes on.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

} // namespace

class TstJournalFile : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test function, so whatever failOnQtWarnings sets up covers every
    // row below.
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // "before" is the file's content before open ("-" for no file at all); "after" is its content
    // after one append and a sync. The rows show CreateNew writing a header only to a new path,
    // Append keeping complete lines, and Truncate starting again from the header.
    void modes_data()
    {
        QTest::addColumn<QByteArray>("before"); // "-": no file
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QByteArray>("after"); // after appending "9,x\r\n"
        QTest::newRow("new file") << QByteArray("-") << int(JournalFile::CreateNew) << true
                                  << header + "9,x\r\n";
        // CreateNew on an existing file fails, and "after" equals "before": the file is left
        // untouched.
        QTest::newRow("new, but taken") << QByteArray("1,a\r\n") << int(JournalFile::CreateNew)
                                        << false << QByteArray("1,a\r\n");
        QTest::newRow("append continues")
            << header + "1,a\r\n"
            << int(JournalFile::Append) << true << header + "1,a\r\n9,x\r\n";
        // "2,b" has no CRLF, so it is dropped: the 11-byte header plus "1,a\r\n" (5 bytes) stay,
        // and the new row starts at byte 16.
        QTest::newRow("append cuts a half row") << header + "1,a\r\n2,b" << int(JournalFile::Append)
                                                << true << header + "1,a\r\n9,x\r\n";
        // An empty file has no header, so Append writes one first, as for a new file.
        QTest::newRow("append to an empty file")
            << QByteArray() << int(JournalFile::Append) << true << header + "9,x\r\n";
        // "No.,Va" is a cut header with no line end; it goes as a whole and the full header is
        // written, never appended to the fragment.
        QTest::newRow("append to a file of one cut line")
            << QByteArray("No.,Va") << int(JournalFile::Append) << true << header + "9,x\r\n";
        QTest::newRow("truncate") << header + "1,a\r\n"
                                  << int(JournalFile::Truncate) << true << header + "9,x\r\n";
    }
    // Mode travels through the data table as an int and is cast back at open().
    void modes()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, mode);
        QFETCH(bool, opens);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("j.csv");
        // Skipping the write leaves the path free for the "new file" row.
        if (before != "-")
            writeRaw(path, before);
        JournalFile file;
        QCOMPARE(file.open(path, header, JournalFile::Mode(mode)), opens);
        if (opens) {
            QCOMPARE(file.path(), path);
            QVERIFY(file.append("9,x\r\n"));
            // Synced before the bytes are read back through a separate QFile below.
            QVERIFY(file.sync());
        } else {
            // A refused open leaves the object closed but with a message to show.
            QVERIFY(!file.isOpen());
            QVERIFY(!file.errorString().isEmpty());
        }
        // For the refused row this proves the existing file kept its bytes.
        QCOMPARE(contents(path), after);
    }

    // The write that does not fit is cut back: the file ends with its last complete line, and
    // writing goes on from there once there is room.
    void failedWriteLeavesCompleteLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("j.csv");
        JournalFile file;
        QVERIFY(file.open(path, header, JournalFile::CreateNew));
        const QByteArray line = "12345,a longer value to fill the file\r\n";
        // The line is 39 bytes, so the limit is 11 + 3 × 39 + 19 = 147 bytes: three lines end at
        // byte 128, and a fourth would need up to byte 167.
        FileSizeLimit limit(header.size() + 3 * line.size() + line.size() / 2);
        int written = 0;
        // Counts appends until the first one that fails.
        while (file.append(line))
            ++written;
        QCOMPARE(written, 3);
        // The failure is reported as lack of space, unlike the wrong-folder case in
        // unwritableFolder, where outOfSpace() stays false.
        QVERIFY(file.outOfSpace());
        // The 78-byte double line also fails, and the 19 bytes that would still fit are not left
        // behind either.
        QVERIFY(!file.append(line + line)); // still no room, still nothing half-written
        QCOMPARE(contents(path), header + line.repeated(3));

        // The same open journal goes on once the limit is gone; no reopen is needed.
        limit.lift();
        QVERIFY(file.append("4,b\r\n"));
        // The new line follows the third one directly, so the failed writes left no stray bytes.
        QCOMPARE(contents(path), header + line.repeated(3) + "4,b\r\n");
    }

    // CreateNew refuses an existing path, so the second open below only succeeds if the half-made
    // file was deleted.
    void newFileThatCannotTakeItsHeaderIsRemoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("j.csv");
        JournalFile file;
        {
            // Four bytes cannot hold the 11-byte header; the limit ends with this block, before
            // the checks below.
            FileSizeLimit limit(4);
            QVERIFY(!file.open(path, header, JournalFile::CreateNew));
        }
        // outOfSpace() still reports the last failure after the limit is gone.
        QVERIFY(file.outOfSpace());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(file.open(path, header, JournalFile::CreateNew));
    }

    // A file another writer holds is refused whatever the mode, and stays as it was: two
    // loggers on one file would truncate and interleave each other's rows.
    void secondWriterIsRefused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("truncate") << int(JournalFile::Truncate);
        QTest::newRow("truncate through link") << int(JournalFile::TruncateThroughLink);
        QTest::newRow("append") << int(JournalFile::Append);
    }
    void secondWriterIsRefused()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath("j.csv");
        JournalFile first;
        // The first journal keeps the file open for the whole test, so it holds the file while the
        // second one tries.
        QVERIFY(first.open(path, header, JournalFile::Truncate));
        QVERIFY(first.append("1,a\r\n"));

        JournalFile second;
        // Every mode is refused, Truncate included, which would otherwise empty the first writer's
        // rows.
        QVERIFY(!second.open(path, header, JournalFile::Mode(mode)));
        // error() gives an errno value; a file held by another writer shows as EWOULDBLOCK.
        QCOMPARE(second.error(), EWOULDBLOCK);
        QVERIFY2(second.errorString().contains("locked"), qPrintable(second.errorString()));
        QVERIFY(first.append("2,b\r\n"));
        // One header and both rows: the refused open neither truncated the file nor wrote a header
        // of its own.
        QCOMPARE(contents(path), header + "1,a\r\n2,b\r\n");

        first.close();
        // Once the first writer closes, the same object can open the path in the same mode.
        QVERIFY(second.open(path, header, JournalFile::Mode(mode)));
    }

    // Truncating through a symbolic link is refused unless asked for: a link planted where the
    // logger writes must not empty the file it points to. Appending follows links.
    void symbolicLinks_data()
    {
        QTest::addColumn<QString>("target"); // relative to the test folder, or absolute
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QByteArray>("after"); // the target's contents; "-": no file
        const QByteArray old = header + "1,a\r\n";
        // A plain Truncate through a link to a file is refused, and the target keeps its old rows.
        QTest::newRow("to a file, truncate")
            << "data.csv" << int(JournalFile::Truncate) << false << old;
        QTest::newRow("to a file, truncate through link")
            << "data.csv" << int(JournalFile::TruncateThroughLink) << true << header + "9,x\r\n";
        QTest::newRow("to a file, append")
            << "data.csv" << int(JournalFile::Append) << true << old + "9,x\r\n";
        // A dangling link with Truncate is refused without creating the file it points to.
        QTest::newRow("to nothing, truncate")
            << "missing.csv" << int(JournalFile::Truncate) << false << QByteArray("-");
        // With TruncateThroughLink the missing target is created and gets the header.
        QTest::newRow("to nothing, truncate through link")
            << "missing.csv" << int(JournalFile::TruncateThroughLink) << true << header + "9,x\r\n";
        // A link to /dev/null is accepted in plain Truncate mode; reading the device back gives no
        // bytes.
        QTest::newRow("to a device, truncate")
            << "/dev/null" << int(JournalFile::Truncate) << true << QByteArray();
    }
    void symbolicLinks()
    {
        QFETCH(QString, target);
        QFETCH(int, mode);
        QFETCH(bool, opens);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        // data.csv exists in every row, also in those whose link points elsewhere.
        writeRaw(dir.filePath("data.csv"), header + "1,a\r\n");
        // Absolute targets such as /dev/null are used as given; the others are placed in the test
        // folder.
        const QString targetPath = target.startsWith('/') ? target : dir.filePath(target);
        const QString link = dir.filePath("link.csv");
        QVERIFY(QFile::link(targetPath, link));

        JournalFile file;
        QCOMPARE(file.open(link, header, JournalFile::Mode(mode)), opens);
        if (opens) {
            QVERIFY(file.append("9,x\r\n"));
        } else {
            // error() gives an errno value, and the link refusal shows as ELOOP.
            QCOMPARE(file.error(), ELOOP);
            QVERIFY2(file.errorString().contains("symbolic link"), qPrintable(file.errorString()));
        }
        file.close();
        // In every mode the link itself survives: nothing is written in its place.
        QVERIFY(QFileInfo(link).isSymLink());
        if (after == "-")
            QVERIFY(!QFileInfo::exists(targetPath));
        else
            QCOMPARE(contents(targetPath), after);
    }

    // The open file no longer being the one its path names: deleted, moved away, replaced.
    void stillAtPath_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("stillThere");
        QTest::newRow("unchanged") << "" << true;
        QTest::newRow("deleted") << "delete" << false;
        QTest::newRow("moved away") << "move" << false;
        QTest::newRow("replaced") << "replace" << false;
        QTest::newRow("folder deleted") << "rmdir" << false;
    }
    void stillAtPath()
    {
        QFETCH(QString, change);
        QFETCH(bool, stillThere);
        QTemporaryDir dir;
        // The file sits in a subfolder so that the "rmdir" row can remove its whole folder.
        QVERIFY(QDir(dir.path()).mkdir("pages"));
        const QString path = dir.filePath("pages/j.csv");
        JournalFile file;
        QVERIFY(file.open(path, header, JournalFile::CreateNew));
        // True right after open, before any change.
        QVERIFY(file.isStillAtPath());
        if (change == "delete") {
            QVERIFY(QFile::remove(path));
        } else if (change == "move") {
            QVERIFY(QFile::rename(path, dir.filePath("moved.csv")));
        } else if (change == "replace") {
            // ::rename is used because QFile::rename refuses an existing destination; POSIX rename
            // puts other.csv in place over the open file's path.
            writeRaw(dir.filePath("other.csv"), header);
            QVERIFY(::rename(QFile::encodeName(dir.filePath("other.csv")).constData(),
                             QFile::encodeName(path).constData()) == 0);
        } else if (change == "rmdir") {
            QVERIFY(QDir(dir.filePath("pages")).removeRecursively());
        }
        // In every changed row the file stays open, yet the path no longer names it.
        QCOMPARE(file.isStillAtPath(), stillThere);
    }

    void unwritableFolder()
    {
        QTemporaryDir dir;
        // A regular file named "plain" stands where the journal's folder would have to be.
        writeRaw(dir.filePath("plain"), "not a folder");
        JournalFile file;
        QVERIFY(!file.open(dir.filePath("plain/j.csv"), header, JournalFile::CreateNew));
        // Not reported as out of space: the failure is of another kind.
        QVERIFY(!file.outOfSpace());
        // With the open refused, append() fails too instead of writing anywhere.
        QVERIFY(!file.append("1,a\r\n"));
    }
};

// A QCoreApplication is enough; these tests create no widgets.
QTEST_GUILESS_MAIN(TstJournalFile)
#include "tst_journalfile.moc"
