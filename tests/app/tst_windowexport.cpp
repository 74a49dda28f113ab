// SPDX-License-Identifier: MIT
// The window records every frame of a meter at 20 frames a second while a table of 10^5
// readings is saved as .xls: the save never stops the event loop.
#include "windowfixture.h"

#include "simprocess.h"
#include "tableexport.h"
#include "testsupport.h"

#include <QMessageBox>
#include <QtTest>
#include <algorithm>

namespace {

constexpr int Prefilled = 100000;
constexpr int FramesPerSecond = 20;
constexpr qint64 FramePeriodMs = 1000 / FramesPerSecond;
constexpr qint64 ReadPollMs = 30; // the read thread's pace

// The full date-times of the journal's rows (its seventh column), in file order.
QList<QDateTime> journalTimes(const QString& folder)
{
    const QStringList files = QDir(folder).entryList({"*.csv"}, QDir::Files, QDir::Name);
    QList<QDateTime> times;
    if (files.isEmpty())
        return times;
    QFile file(folder + "/" + files.last());
    if (!file.open(QIODevice::ReadOnly))
        return times;
    file.readLine(); // the header
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(',');
        if (fields.size() >= 7)
            times << QDateTime::fromString(QString::fromLatin1(fields.at(6)), Qt::ISODateWithMs);
    }
    return times;
}

// The longest time between consecutive rows from `from` to `to`, and how many rows came then.
QPair<qint64, int> longestGap(const QList<QDateTime>& times, const QDateTime& from,
                              const QDateTime& to)
{
    QList<QDateTime> during;
    for (const QDateTime& t : times)
        if (t >= from.addMSecs(-FramePeriodMs) && t <= to)
            during << t;
    qint64 longest = during.isEmpty() ? from.msecsTo(to) : during.last().msecsTo(to);
    for (int i = 1; i < during.size(); ++i)
        longest = std::max(longest, during.at(i - 1).msecsTo(during.at(i)));
    return {longest, int(during.size())};
}

} // namespace

class TestWindowExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void everyFrameIsRecordedWhileTheTableIsSaved()
    {
        WindowFixture f;
        QVERIFY(QDir().mkpath(f.virtualDir));
        QFile::setPermissions(f.virtualDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        f.writeOptions(f.programDir, {{"SamplePoints", 1000000}, {"SampleRate", 0}});
        MainWindow* w = f.open();
        w->show();
        RecordMaker make; // readings of the sim's own function, so its first one clears nothing
        for (int i = 0; i < Prefilled; ++i)
            w->slotDisplay(make.make(1, QString::number(i % 6000 / 1000.0, 'f', 3)));
        QCOMPARE(w->recordCount(), qint64(Prefilled));

        SimProcess sim;
        QVERIFY(sim.start(f.virtualDir, {"--rate", QString::number(FramesPerSecond)}));
        QTRY_VERIFY(f.action("actConnect")->isEnabled());
        f.action("actConnect")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->recordCount() > Prefilled + 5, 10000);
        // Recording alone, for as long as the save will take: how far apart rows come here
        // without any saving (the poll, the machine's load and a sanitizer build all add).
        const QDateTime quietFrom = QDateTime::currentDateTime();
        QTest::qWait(8000);
        const QDateTime quietTo = QDateTime::currentDateTime();

        QString message;
        answerNextDialog(
            [&message](QDialog* box) {
                message = qobject_cast<QMessageBox*>(box)->text();
                box->accept();
            },
            "QMessageBox");
        const QString name = f.tmp.filePath("table.xls");
        f.window->answerSave(name, "Excel File(*.xls)");
        const QDateTime from = QDateTime::currentDateTime();
        // The save ends where its message box begins: the box comes as it always did.
        QDateTime to;
        auto* exporter = w->findChild<TableExport*>();
        QVERIFY(exporter);
        connect(exporter, &TableExport::busyChanged, this, [&to](bool busy) {
            if (!busy)
                to = QDateTime::currentDateTime();
        });
        f.action("actSaveXls")->trigger();
        QVERIFY(!f.action("actClear")->isEnabled()); // nothing disturbs the save meanwhile
        QVERIFY(!f.action("actConnect")->isEnabled());
        QVERIFY(QTest::qWaitFor([&message] { return !message.isEmpty(); }, 240000));
        QVERIFY(to.isValid());
        dropPendingAnswers();
        QCOMPARE(message, QString("File save successfully."));
        QVERIFY(QFileInfo(name).size() > 0);
        QVERIFY(f.action("actClear")->isEnabled());
        QVERIFY(f.action("actConnect")->isEnabled()); // the meter is still there
        f.action("actConnect")->trigger(); // stop the stream: the journal can catch up
        QTRY_VERIFY(!f.action("actConnect")->isChecked());

        // The journal holds every recorded row, and the rows of the save's time come one frame
        // period apart: the event loop never stood still for two.
        QTRY_COMPARE_WITH_TIMEOUT(qint64(journalTimes(f.journalDir()).size()), w->recordCount(),
                                  5000);
        const QList<QDateTime> times = journalTimes(f.journalDir());
        const auto [quiet, quietRows] = longestGap(times, quietFrom, quietTo);
        const auto [saving, savingRows] = longestGap(times, from, to);
        const qint64 span = from.msecsTo(to);
        QVERIFY2(savingRows >= span / (2 * FramePeriodMs),
                 qPrintable(QString("%1 rows in %2 ms").arg(savingRows).arg(span)));
        // Two frame periods, plus the read poll's period (a row is stamped when the poll finds its
        // frame, up to one poll late), plus what recording alone already showed beyond one frame
        // period: the save itself adds no stall.
        const qint64 allowed =
            2 * FramePeriodMs + ReadPollMs + std::max<qint64>(0, quiet - FramePeriodMs);
        QVERIFY2(saving <= allowed, qPrintable(QString("a gap of %1 ms in %2 ms of saving; %3 ms "
                                                       "while only recording")
                                                   .arg(saving)
                                                   .arg(span)
                                                   .arg(quiet)));
        Q_UNUSED(quietRows)
    }
};

QTEST_MAIN(TestWindowExport)
#include "tst_windowexport.moc"
