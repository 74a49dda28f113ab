// SPDX-License-Identifier: MIT
// Replays the fuzzer's seed corpus through its own entry point, under this build's sanitizers.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cstdint>

// Declared here rather than taken from a header: the fuzz target's entry point, linked into this
// test, which takes the bytes and their count and returns an int.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class TstFuzzReplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(LX_FUZZ_CORPUS));
        const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
        // At least ten seed files are required, so a wrong or emptied corpus directory fails here,
        // naming its path, instead of passing with no rows at all.
        QVERIFY2(files.size() >= 10, qPrintable(corpus.path()));
        for (const QString& name : files)
            QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }

    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        QVERIFY(!input.isEmpty());
        // The whole file must return 0; for its prefixes the result is not checked, so they fail
        // only if a call crashes or reports.
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()),
                                        size_t(input.size())),
                 0);
        // Every prefix too: streams that stop anywhere.
        for (int size = 0; size < input.size(); ++size)
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()),
                                   size_t(size));
    }
};

QTEST_GUILESS_MAIN(TstFuzzReplay)
#include "tst_fuzzreplay.moc"
