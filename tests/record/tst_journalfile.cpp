// A CSV file that grows by complete lines only.
#include "journalfile.h"
#include "recordfixture.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace recordfixture;

namespace {

const QByteArray header = "No.,Value\r\n";

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void modes_data()
    {
        QTest::addColumn<QByteArray>("before"); // "-": no file
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QByteArray>("after"); // after appending "9,x\r\n"
        QTest::newRow("new file") << QByteArray("-") << int(JournalFile::CreateNew) << true
                                  << header + "9,x\r\n";
        QTest::newRow("new, but taken") << QByteArray("1,a\r\n") << int(JournalFile::CreateNew)
                                        << false << QByteArray("1,a\r\n");
        QTest::newRow("append continues")
            << header + "1,a\r\n"
            << int(JournalFile::Append) << true << header + "1,a\r\n9,x\r\n";
        QTest::newRow("append cuts a half row") << header + "1,a\r\n2,b" << int(JournalFile::Append)
                                                << true << header + "1,a\r\n9,x\r\n";
        QTest::newRow("append to an empty file")
            << QByteArray() << int(JournalFile::Append) << true << header + "9,x\r\n";
        QTest::newRow("append to a file of one cut line")
            << QByteArray("No.,Va") << int(JournalFile::Append) << true << header + "9,x\r\n";
        QTest::newRow("truncate") << header + "1,a\r\n"
                                  << int(JournalFile::Truncate) << true << header + "9,x\r\n";
    }
    void modes()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, mode);
        QFETCH(bool, opens);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("j.csv");
        if (before != "-")
            writeRaw(path, before);
        JournalFile file;
        QCOMPARE(file.open(path, header, JournalFile::Mode(mode)), opens);
        if (opens) {
            QCOMPARE(file.path(), path);
            QVERIFY(file.append("9,x\r\n"));
            QVERIFY(file.sync());
        } else {
            QVERIFY(!file.isOpen());
            QVERIFY(!file.errorString().isEmpty());
        }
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
        FileSizeLimit limit(header.size() + 3 * line.size() + line.size() / 2);
        int written = 0;
        while (file.append(line))
            ++written;
        QCOMPARE(written, 3);
        QVERIFY(file.outOfSpace());
        QVERIFY(!file.append(line + line)); // still no room, still nothing half-written
        QCOMPARE(contents(path), header + line.repeated(3));

        limit.lift();
        QVERIFY(file.append("4,b\r\n"));
        QCOMPARE(contents(path), header + line.repeated(3) + "4,b\r\n");
    }

    void newFileThatCannotTakeItsHeaderIsRemoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("j.csv");
        JournalFile file;
        {
            FileSizeLimit limit(4);
            QVERIFY(!file.open(path, header, JournalFile::CreateNew));
        }
        QVERIFY(file.outOfSpace());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(file.open(path, header, JournalFile::CreateNew));
    }

    void unwritableFolder()
    {
        QTemporaryDir dir;
        writeRaw(dir.filePath("plain"), "not a folder");
        JournalFile file;
        QVERIFY(!file.open(dir.filePath("plain/j.csv"), header, JournalFile::CreateNew));
        QVERIFY(!file.outOfSpace());
        QVERIFY(!file.append("1,a\r\n"));
    }
};

QTEST_GUILESS_MAIN(TstJournalFile)
#include "tst_journalfile.moc"
