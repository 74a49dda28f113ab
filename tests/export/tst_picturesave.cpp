// SPDX-License-Identifier: MIT
#include "../chart/chartfixture.h"
#include "filesizelimit.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace chartfixture;

// The chart's picture replaces an older file of its name only once it is written whole.
class TstPictureSave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void failedSaveKeepsTheOlderFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("sizeLimit"); // 0: none
        // A 1000-byte file size limit cuts the PNG write short.
        QTest::newRow("file cut short") << "chart.png" << 1000;
        // An unknown suffix matches no image format, so the save fails.
        QTest::newRow("no such image format") << "chart.nosuch" << 0;
    }
    void failedSaveKeepsTheOlderFile()
    {
        QFETCH(QString, name);
        QFETCH(int, sizeLimit);
        DMMChart chart;
        // The chart is shown at 400 by 300 and painted with 50 values, so there is a picture to
        // save and its size is known.
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(50));
        paint(chart);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older picture");
        old.close();
        bool saved = true;
        {
            // The limit applies only to savePicture and is lifted before the older file is read
            // back.
            const FileSizeLimit limit(sizeLimit > 0 ? rlim_t(sizeLimit) : RLIM_INFINITY);
            saved = chart.savePicture(file);
        }
        QVERIFY(!saved);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("older picture"));
        // Only the planted file remains; Hidden also catches any hidden temporary file left by the
        // failed save.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    void wholePictureReplacesTheOlderFile()
    {
        DMMChart chart;
        QVERIFY(show(chart, QSize(400, 300)));
        addValues(chart, ramp(50));
        paint(chart);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("chart.png"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older picture");
        old.close();
        // The save must replace the planted file with a real PNG of the chart's 400 by 300 size,
        // under the same name and with no other file left beside it.
        QVERIFY(chart.savePicture(file));
        QImageReader reader(file);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.read().size(), QSize(400, 300));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"chart.png"});
    }
};

QTEST_MAIN(TstPictureSave)
#include "tst_picturesave.moc"
