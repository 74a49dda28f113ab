// SPDX-License-Identifier: MIT
// The broker backlog's store on its own: keys and data, reading back after a restart, after a
// kill and with a torn last record, one user at a time, and the rewrite that drops dead
// records.
#include "backlogstore.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray dataFor(int i, int size = 40)
{
    QByteArray data = QByteArray::number(i) + ':';
    while (data.size() < size)
        data += char('a' + (i + data.size()) % 26);
    return data.left(size);
}

QByteArray keyFor(int i)
{
    return "c-" + QByteArray::number(i);
}

} // namespace

class TstBacklogStore : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> dir;
    QString path;

    QByteArray fileBytes() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& bytes) const
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        path = dir->filePath("client.backlog");
    }

    void putGetRemove()
    {
        BacklogStore store;
        QVERIFY(store.open(path));
        QVERIFY(store.put("c-1", "first"));
        QVERIFY(store.put("s-7", "second"));
        QVERIFY(store.put("c-2", ""));
        const char* parts[] = {"ab", "", "cde"};
        const int lengths[] = {2, 0, 3};
        QVERIFY(store.put("c-3", 3, parts, lengths));
        QCOMPARE(store.keys(), (QList<QByteArray>{"c-1", "s-7", "c-2", "c-3"}));
        QByteArray data;
        QVERIFY(store.get("s-7", &data));
        QCOMPARE(data, QByteArray("second"));
        QVERIFY(store.get("c-2", &data));
        QCOMPARE(data, QByteArray());
        QVERIFY(store.get("c-3", &data));
        QCOMPARE(data, QByteArray("abcde"));
        QVERIFY(!store.get("c-9", &data));

        QVERIFY(store.remove("s-7"));
        QVERIFY(!store.contains("s-7"));
        QVERIFY(store.contains("c-1"));
        QVERIFY(store.remove("s-7")); // already gone: nothing to do
        QVERIFY(store.put("c-1", "replaced"));
        QVERIFY(store.get("c-1", &data));
        QCOMPARE(data, QByteArray("replaced"));
        QCOMPARE(store.count(), 3);
        QCOMPARE(store.liveBytes(), BacklogStore::recordBytes(3, 8) +
                                        BacklogStore::recordBytes(3, 0) +
                                        BacklogStore::recordBytes(3, 5));

        QVERIFY(store.clear());
        QVERIFY(store.keys().isEmpty());
        QCOMPARE(store.liveBytes(), qint64(0));
        QVERIFY(store.put("c-4", "after clear"));
        QCOMPARE(store.keys(), QList<QByteArray>{"c-4"});
    }

    // What was put and not removed is there again, in order, with its data, after a restart.
    void readsBackAfterRestart()
    {
        {
            BacklogStore store;
            QVERIFY(store.open(path));
            for (int i = 0; i < 50; ++i)
                QVERIFY(store.put(keyFor(i), dataFor(i)));
            for (int i = 0; i < 50; i += 3)
                QVERIFY(store.remove(keyFor(i)));
            QVERIFY(store.put(keyFor(3), dataFor(1003))); // a key again after its removal
            QVERIFY(store.sync());
        }
        BacklogStore store;
        QVERIFY(store.open(path));
        QList<QByteArray> expected;
        for (int i = 0; i < 50; ++i)
            if (i % 3 != 0)
                expected << keyFor(i);
        expected << keyFor(3);
        QCOMPARE(store.keys(), expected);
        QCOMPARE(BacklogStore::keysIn(path), expected);
        QByteArray data;
        QVERIFY(store.get(keyFor(3), &data));
        QCOMPARE(data, dataFor(1003));
        QVERIFY(store.get(keyFor(49), &data));
        QCOMPARE(data, dataFor(49));
    }

    // A record cut short or damaged at the end (the program stopped while writing it, or the
    // disk filled) is dropped on opening; everything before it stays, and records written
    // afterwards follow the last whole one.
    void tornLastRecord_data()
    {
        QTest::addColumn<int>("cut");         // bytes cut off the end
        QTest::addColumn<int>("flip");        // a byte this far from the end changed, or -1
        QTest::addColumn<QByteArray>("tail"); // bytes added at the end
        // The last record is 54 bytes: length 4, CRC 4, kind 1, key length 2, key 3, data 40.
        QTest::newRow("in the data") << 5 << -1 << QByteArray();
        QTest::newRow("in the key") << 42 << -1 << QByteArray();
        QTest::newRow("in the CRC") << 48 << -1 << QByteArray();
        QTest::newRow("in the length") << 52 << -1 << QByteArray();
        QTest::newRow("damaged data") << 0 << 3 << QByteArray();
        QTest::newRow("damaged key") << 0 << 41 << QByteArray();
        QTest::newRow("damaged length") << 0 << 53 << QByteArray();
        QTest::newRow("garbage after") << 54 << -1 << QByteArray("\x05\0\0\0garbage", 11);
        QTest::newRow("huge length") << 54 << -1 << QByteArray("\xff\xff\xff\x7f\0\0\0\0", 8);
    }
    void tornLastRecord()
    {
        QFETCH(int, cut);
        QFETCH(int, flip);
        QFETCH(QByteArray, tail);
        qint64 wholeSize = 0;
        {
            BacklogStore store;
            QVERIFY(store.open(path));
            QVERIFY(store.put(keyFor(1), dataFor(1)));
            QVERIFY(store.put(keyFor(2), dataFor(2)));
            wholeSize = store.fileBytes();
            QVERIFY(store.put(keyFor(3), dataFor(3))); // the one torn
            QCOMPARE(store.fileBytes() - wholeSize, BacklogStore::recordBytes(3, 40));
        }
        QByteArray bytes = fileBytes();
        bytes.chop(cut);
        if (flip >= 0)
            bytes[bytes.size() - flip] = char(bytes[bytes.size() - flip] ^ 0x20);
        writeFile(bytes + tail);

        {
            BacklogStore store;
            QVERIFY2(store.open(path), qPrintable(store.errorString()));
            QCOMPARE(store.keys(), (QList<QByteArray>{keyFor(1), keyFor(2)}));
            QCOMPARE(store.fileBytes(), wholeSize);
            QCOMPARE(QFileInfo(path).size(), wholeSize);
            QVERIFY(store.put(keyFor(4), dataFor(4)));
        }
        BacklogStore store;
        QVERIFY(store.open(path));
        QCOMPARE(store.keys(), (QList<QByteArray>{keyFor(1), keyFor(2), keyFor(4)}));
        QByteArray data;
        QVERIFY(store.get(keyFor(4), &data));
        QCOMPARE(data, dataFor(4));
    }

    // A process killed while it keeps putting: every put that returned is there after it.
    void killedWhileWriting()
    {
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            BacklogStore store;
            if (!store.open(path))
                ::_exit(1);
            for (int i = 0;; ++i) {
                if (!store.put(keyFor(i), dataFor(i, 300)))
                    ::_exit(2);
                if (i % 2 == 1)
                    store.remove(keyFor(i - 1));
                if (i == 2000)
                    (void)::write(ready[1], "r", 1);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));

        BacklogStore store;
        QVERIFY2(store.open(path), qPrintable(store.errorString()));
        // Every odd key in order, and at most one even key: the last one put, whose removal
        // had not come yet.
        QList<int> odd, even, all;
        for (const QByteArray& key : store.keys()) {
            const int n = key.mid(2).toInt();
            (n % 2 == 1 ? odd : even) << n;
            all << n;
            QByteArray data;
            QVERIFY(store.get(key, &data));
            QCOMPARE(data, dataFor(n, 300));
        }
        QVERIFY(odd.size() >= 1000);
        for (int i = 0; i < odd.size(); ++i)
            QCOMPARE(odd.at(i), 2 * i + 1);
        QVERIFY(even.size() <= 1);
        if (!even.isEmpty())
            QVERIFY(even.first() == odd.last() + 1 || even.first() == odd.last() - 1);
        QVERIFY(std::is_sorted(all.begin(), all.end()));
    }

    void onlyOneUser()
    {
        BacklogStore first;
        QVERIFY(first.open(path));
        QVERIFY(first.put("c-1", "one"));
        BacklogStore second;
        QVERIFY(!second.open(path));
        QVERIFY2(second.errorString().contains("in use"), qPrintable(second.errorString()));
        QCOMPARE(BacklogStore::keysIn(path), QList<QByteArray>{"c-1"}); // reading is fine
        first.close();
        QVERIFY(second.open(path));
        QCOMPARE(second.keys(), QList<QByteArray>{"c-1"});
    }

    void notAStore_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("opens");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("magic cut short") << QByteArray("LXBK") << true;
        QTest::newRow("other file") << QByteArray("row,time,value\n1,2,3\n") << false;
    }
    void notAStore()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, opens);
        writeFile(content);
        BacklogStore store;
        QCOMPARE(store.open(path), opens);
        if (!opens) {
            QVERIFY(store.errorString().contains(path));
            QCOMPARE(fileBytes(), content); // left as it was
            return;
        }
        QVERIFY(store.keys().isEmpty());
        QVERIFY(store.put("c-1", "x"));
        store.close();
        QCOMPARE(BacklogStore::keysIn(path), QList<QByteArray>{"c-1"});
    }

    // Dead records are dropped once they outweigh the live ones: the file stays near what
    // waits, the survivors keep their data and order, also after a restart.
    void compacts()
    {
        const int size = 1000;
        BacklogStore store;
        QVERIFY(store.open(path));
        QList<QByteArray> kept;
        qint64 largest = 0;
        for (int i = 0; i < 5000; ++i) {
            QVERIFY(store.put(keyFor(i), dataFor(i, size)));
            if (i % 50 == 0)
                kept << keyFor(i);
            else
                QVERIFY(store.remove(keyFor(i)));
            largest = qMax(largest, store.fileBytes());
        }
        QCOMPARE(store.keys(), kept);
        QVERIFY(store.liveBytes() > 0);
        // Written about 5 MB in all; never more than twice the live records and the slack.
        QVERIFY2(largest <= 2 * store.liveBytes() + BacklogStore::CompactAfterBytes + 2 * size,
                 qPrintable(QString::number(largest)));
        QCOMPARE(QFileInfo(path).size(), store.fileBytes());
        QVERIFY(!QFile::exists(path + ".new"));
        for (const QByteArray& key : kept) {
            QByteArray data;
            QVERIFY(store.get(key, &data));
            QCOMPARE(data, dataFor(key.mid(2).toInt(), size));
        }
        store.close();
        QVERIFY(store.open(path));
        QCOMPARE(store.keys(), kept);
        QByteArray data;
        QVERIFY(store.get(kept.last(), &data));
        QCOMPARE(data, dataFor(kept.last().mid(2).toInt(), size));

        // Nothing left waiting: back to the header alone.
        for (const QByteArray& key : kept)
            QVERIFY(store.remove(key));
        QVERIFY(store.fileBytes() < 64 * 1024);
        QVERIFY(store.put("c-x", "after"));
        store.close();
        QCOMPARE(BacklogStore::keysIn(path), QList<QByteArray>{"c-x"});
    }
};

QTEST_GUILESS_MAIN(TstBacklogStore)
#include "tst_backlogstore.moc"
