// SPDX-License-Identifier: MIT
#include "fakeoffice.h"
#include "filesizelimit.h"
#include "generatedmodel.h"
#include "testsupport.h"
#include "xlsexporter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <memory>

namespace {
using Result = XlsExporter::Result;

// Debian's python3-xlrd; the system interpreter, whatever python3 comes first on PATH.
const QString python = QStringLiteral("/usr/bin/python3");

// Every sheet of an .xls as rows of cells: a text as it is, a number as "n:" and its value,
// a time (a date cell of a time format) as "t:" and seconds since midnight, anything else as
// "<type N>".
const char* const dumpScript = R"(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
def cell(sheet, r, c):
    v = sheet.cell(r, c)
    if v.ctype == xlrd.XL_CELL_TEXT:
        return v.value
    if v.ctype == xlrd.XL_CELL_NUMBER:
        return 'n:%.10g' % v.value
    if v.ctype == xlrd.XL_CELL_DATE:
        fmt = book.format_map[book.xf_list[v.xf_index].format_key].format_str
        return 't:%d %s' % (round(v.value * 86400), fmt)
    return '<type %d>' % v.ctype
print(json.dumps([[[cell(sheet, r, c) for c in range(sheet.row_len(r))]
                   for r in range(sheet.nrows)] for sheet in book.sheets()]))
)";

QList<QList<QStringList>> readXls(const QString& fileName)
{
    QProcess xlrd;
    xlrd.start(python, {QStringLiteral("-c"), QString::fromLatin1(dumpScript), fileName});
    if (!xlrd.waitForFinished(120000) || xlrd.exitCode() != 0)
        return {};
    QList<QList<QStringList>> book;
    for (const QJsonValue& sheet : QJsonDocument::fromJson(xlrd.readAllStandardOutput()).array()) {
        QList<QStringList> rows;
        for (const QJsonValue& row : sheet.toArray())
            rows.append(row.toVariant().toStringList());
        book.append(rows);
    }
    return book;
}

QStringList header()
{
    return {"No.", "Time", "Function", "Range", "Value", "Unit"};
}

// As the spreadsheet application stores the texts: No., Range and a reading's value as numbers,
// the time as a time shown hh:mm:ss, an overload (" OL ") and the other texts as they are.
QStringList expectedRow(int number)
{
    QStringList cells;
    for (int c = 0; c < 6; ++c) {
        const QString text = GeneratedModel::cell(number, c).toString();
        bool isNumber = false;
        const double value = text.trimmed().toDouble(&isNumber);
        if (c == 1) {
            const QTime time = QTime::fromString(text, QStringLiteral("hh:mm:ss"));
            cells.append(QStringLiteral("t:%1 hh:mm:ss").arg(QTime(0, 0).secsTo(time)));
        } else if (isNumber) {
            cells.append(QStringLiteral("n:") + QString::number(value, 'g', 10));
        } else {
            cells.append(text);
        }
    }
    return cells;
}

// The sheets an export of readings 1 .. count must produce: sheetRows rows each, header first.
QList<QList<QStringList>> expectedBook(int count)
{
    QList<QList<QStringList>> book;
    for (int n = 1; n <= count || book.isEmpty(); ++n) {
        if (book.isEmpty() || book.last().size() == XlsExporter::sheetRows)
            book.append({header()});
        if (n <= count)
            book.last().append(expectedRow(n));
    }
    return book;
}

// The value types LibreOffice gives the cells of an .xls's first sheet, read back through its
// own conversion to flat ODS: "float", "time", "string", or "" for an empty cell.
QList<QStringList> libreOfficeTypes(const QString& xlsFile, const QString& workDir)
{
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(workDir + QStringLiteral("/profile")).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                   QStringLiteral("fods"), QStringLiteral("--outdir"), workDir, xlsFile});
    if (!soffice.waitForFinished(120000))
        return {};
    QFile fods(workDir + QLatin1Char('/') + QFileInfo(xlsFile).completeBaseName() +
               QStringLiteral(".fods"));
    if (!fods.open(QIODevice::ReadOnly))
        return {};
    const QString officeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    QXmlStreamReader xml(&fods);
    QList<QStringList> rows;
    int tables = 0;
    while (!xml.atEnd() && tables <= 1) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.namespaceUri() != tableNs)
            continue;
        if (xml.name() == QLatin1String("table"))
            ++tables;
        else if (tables == 1 && xml.name() == QLatin1String("table-row"))
            rows.append(QStringList());
        else if (tables == 1 && xml.name() == QLatin1String("table-cell") && !rows.isEmpty()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const int repeated = qMin(
                300,
                qMax(1,
                     attributes.value(tableNs, QStringLiteral("number-columns-repeated")).toInt()));
            for (int i = 0; i < repeated; ++i)
                rows.last().append(
                    attributes.value(officeNs, QStringLiteral("value-type")).toString());
        }
    }
    for (QStringList& row : rows) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    return rows;
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    return stat.readAll().split(' ').value(2) == "Z"; // reaped by nobody yet, but dead
}
} // namespace

class TstXlsExporter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        testsupport::failOnQtWarnings();
        QVERIFY2(QFileInfo(python).isExecutable(), "python3-xlrd is needed to read .xls");
    }

    void messages_data()
    {
        QTest::addColumn<Result>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("saved") << Result::Saved << "File save successfully.";
        QTest::newRow("save failed") << Result::SaveFailed << "File save failed.";
        QTest::newRow("not installed")
            << Result::NotInstalled << "Export failed, your computer may not have installed excel.";
        QTest::newRow("missing object") << Result::MissingObject
                                        << "Export failed, the spreadsheet application did not "
                                           "supply a workbook, sheet or cell.";
    }
    void messages()
    {
        QFETCH(Result, result);
        QFETCH(QString, text);
        QCOMPARE(XlsExporter::message(result), text);
    }

    // Two models: the rows of the second follow those of the first; numbers, times and texts
    // stored as such.
    void exportReadsBackTyped()
    {
        QTemporaryDir dir;
        GeneratedModel first(150, 1);
        GeneratedModel second(47, 151);
        QStandardItemModel none(0, 6); // a model without rows adds nothing
        const QString file = dir.filePath(QStringLiteral("readings.xls"));
        XlsExporter exporter;
        QCOMPARE(exporter.exportModels({&first, &none, &second}, file), Result::Saved);
        const auto typed = readXls(file);
        QCOMPARE(typed.value(0).value(1), expectedBook(197).value(0).value(1));
        QCOMPARE(typed, expectedBook(197));
    }

    // LibreOffice reads the file as xlrd does: No., Range and the readings' values as
    // numbers, Time as a time, the overload of reading 97 and the other texts as text.
    void libreOfficeReadsTheTypes()
    {
        QTemporaryDir dir;
        GeneratedModel model(100);
        const QString file = dir.filePath(QStringLiteral("typed.xls"));
        QCOMPARE(XlsExporter().exportModels({&model}, file), Result::Saved);
        const QList<QStringList> types = libreOfficeTypes(file, dir.path());
        QVERIFY(types.size() >= 101);
        QCOMPARE(types.at(0),
                 QStringList({"string", "string", "string", "string", "string", "string"}));
        const QStringList reading = {"float", "time", "string", "float", "float", "string"};
        const QStringList overload = {"float", "time", "string", "float", "string", "string"};
        for (int n = 1; n <= 100; ++n)
            QCOMPARE(types.at(n), n % 97 == 0 ? overload : reading);
    }

    void emptyTableGivesHeaderOnly()
    {
        QTemporaryDir dir;
        QStandardItemModel empty(0, 6);
        const QString file = dir.filePath(QStringLiteral("empty.xls"));
        QCOMPARE(XlsExporter().exportModels({&empty}, file), Result::Saved);
        QCOMPARE(readXls(file), (QList<QList<QStringList>>{{header()}}));
    }

    // 65,535 readings fill the first sheet under its header; the rest go on to the next one.
    void longRecordingContinuesOnFurtherSheets()
    {
        QTemporaryDir dir;
        const int count = XlsExporter::sheetRows + 100;
        GeneratedModel first(40000, 1);
        GeneratedModel second(count - 40000, 40001);
        const QString file = dir.filePath(QStringLiteral("long.xls"));
        QCOMPARE(XlsExporter().exportModels({&first, &second}, file), Result::Saved);
        const auto book = readXls(file);
        QCOMPARE(book.size(), 2);
        QCOMPARE(book.at(0).size(), XlsExporter::sheetRows);
        QCOMPARE(book.at(1).size(), 102);
        QCOMPARE(book, expectedBook(count));
    }

    void notInstalled_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("no such program") << "/nonexistent/soffice";
        QTest::newRow("a folder") << "/";
    }
    void notInstalled()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        GeneratedModel model(3);
        XlsExporter exporter;
        exporter.setOfficeProgram(program);
        const QString file = dir.filePath(QStringLiteral("x.xls"));
        QCOMPARE(exporter.exportModels({&model}, file), Result::NotInstalled);
        QVERIFY(!QFileInfo::exists(file));
    }

    // Folders that cannot take the file; run as root too, so not by permissions alone.
    void unwritablePathFails_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("folder is a file") << "plain/x.xls";
        QTest::newRow("folder missing") << "missing/x.xls";
        QTest::newRow("name is a folder") << "folder";
        QTest::newRow("empty name") << "";
    }
    void unwritablePathFails()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        // A working stand-in: the save must fail because of the place, not the converter.
        XlsExporter exporter;
        exporter.setOfficeProgram(fakeoffice::writeScript(
            dir.path(), "soffice", fakeoffice::writeOutput(fakeoffice::ole2Magic())));
        GeneratedModel model(3);
        const QString file = relative.isEmpty() ? QString() : dir.filePath(relative);
        QCOMPARE(exporter.exportModels({&model}, file), Result::SaveFailed);
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    }

    // A disk that fills up while the export writes: the write comes back short, and the export
    // says so instead of "saved", leaving the older file of that name as it was.
    // - Copy into place: the stand-in converter writes its 6,144 bytes, then lowers this
    //   process's file size limit to 4,096 bytes, so that only the copy is cut short.
    // - A long recording's input file, written on its own thread while the rows are sent: the
    //   first sheet alone takes about 10 MB against a limit of 1 MB, and LibreOffice is never
    //   started.
    void shortWriteFailsAndKeepsTheOlderFile_data()
    {
        QTest::addColumn<bool>("async");
        QTest::addColumn<bool>("longRecording");
        QTest::newRow("copy into place, blocking") << false << false;
        QTest::newRow("copy into place, asynchronous") << true << false;
        QTest::newRow("long recording's input, blocking") << false << true;
        QTest::newRow("long recording's input, asynchronous") << true << true;
    }
    void shortWriteFailsAndKeepsTheOlderFile()
    {
        QFETCH(bool, async);
        QFETCH(bool, longRecording);
        QTemporaryDir dir;
        const QString ranFile = dir.filePath(QStringLiteral("ran"));
        const QByteArray block = QByteArray(6144 - 8, 'x');
        const QByteArray cutCopy = fakeoffice::parseArguments() + "printf '" +
                                   fakeoffice::ole2Magic() + "%s' '" + block +
                                   "' > \"$out/$base.xls\"\nprlimit --pid $PPID --fsize=4096:\n";
        const QByteArray noteRun = "touch '" + ranFile.toLocal8Bit() + "'\n" +
                                   fakeoffice::writeOutput(fakeoffice::ole2Magic());
        XlsExporter exporter;
        exporter.setOfficeProgram(
            fakeoffice::writeScript(dir.path(), "soffice", longRecording ? noteRun : cutCopy));
        const QString file = dir.filePath(QStringLiteral("x.xls"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older export");
        old.close();
        GeneratedModel model(longRecording ? XlsExporter::sheetRows + 100 : 3);
        Result result = Result::Saved;
        {
            // Restores the limit afterwards.
            const FileSizeLimit limit(longRecording ? rlim_t(1 << 20) : RLIM_INFINITY);
            if (async) {
                QSignalSpy finished(&exporter, &XlsExporter::finished);
                QVERIFY(exporter.start({&model}, file));
                QVERIFY(finished.wait(120000));
                result = finished.at(0).at(0).value<Result>();
            } else {
                result = exporter.exportModels({&model}, file);
            }
        }
        QCOMPARE(result, Result::SaveFailed);
        if (longRecording)
            QVERIFY(!QFileInfo::exists(ranFile));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("older export"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"soffice", "x.xls"}));
    }

    // The asynchronous export writes the rows as they were at start(), even when the models
    // are gone right after, and reports rows, then the file, then the conversion.
    void asyncExportOfASnapshot()
    {
        QTemporaryDir dir;
        auto first = std::make_unique<GeneratedModel>(3000, 1);
        auto second = std::make_unique<GeneratedModel>(200, 3001);
        const QString file = dir.filePath(QStringLiteral("async.xls"));
        XlsExporter exporter;
        QList<XlsExporter::Step> steps;
        qint64 lastRows = -1;
        connect(&exporter, &XlsExporter::progress,
                [&](XlsExporter::Step step, qint64 done, qint64 total) {
                    if (steps.isEmpty() || steps.last() != step)
                        steps.append(step);
                    if (step == XlsExporter::Step::Rows) {
                        QCOMPARE(total, qint64(3200));
                        lastRows = done;
                    }
                });
        QSignalSpy finished(&exporter, &XlsExporter::finished);
        QVERIFY(exporter.start({first.get(), second.get()}, file));
        second->append(); // recorded after the click: not exported
        first->clear();   // the window's Clear, then the pages deleted
        second->clear();
        first.reset();
        second.reset();
        QVERIFY(exporter.isRunning());
        QVERIFY(!exporter.start(QList<QAbstractItemModel*>{}, file)); // one at a time
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Saved);
        QVERIFY(!exporter.isRunning());
        QCOMPARE(steps, (QList<XlsExporter::Step>{XlsExporter::Step::Rows, XlsExporter::Step::File,
                                                  XlsExporter::Step::Conversion}));
        QCOMPARE(lastRows, qint64(3200));
        QCOMPARE(readXls(file), expectedBook(3200));
    }

    // A long recording has its first sheets written to LibreOffice's input file while later
    // rows are still being sent; a Clear at that moment changes nothing in the file.
    void clearDuringALongExportKeepsEveryRow()
    {
        QTemporaryDir dir;
        const int count = XlsExporter::sheetRows + 300;
        auto model = std::make_unique<GeneratedModel>(count, 1);
        const QString file = dir.filePath(QStringLiteral("long.xls"));
        XlsExporter exporter;
        bool cleared = false;
        connect(
            &exporter, &XlsExporter::progress, [&](XlsExporter::Step step, qint64 done, qint64) {
                // Past the first sheet: it is sealed and being written.
                if (step == XlsExporter::Step::Rows && done > XlsExporter::sheetRows && !cleared) {
                    cleared = true;
                    model->clear();
                    model.reset();
                }
            });
        QSignalSpy finished(&exporter, &XlsExporter::finished);
        QVERIFY(exporter.start({model.get()}, file));
        QVERIFY(finished.wait(240000));
        QVERIFY(cleared);
        QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Saved);
        QCOMPARE(readXls(file), expectedBook(count));
    }

    // Cancelled while the first sheet is being written on its own thread, the export leaves
    // no working file behind, in the temporary folder either.
    void cancelOfALongExportLeavesNoWorkingFile()
    {
        QTemporaryDir dir;
        QTemporaryDir scratch;
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", scratch.path().toLocal8Bit());
        XlsExporter exporter;
        exporter.setOfficeProgram(fakeoffice::writeScript(
            dir.path(), "soffice", fakeoffice::writeOutput(fakeoffice::ole2Magic())));
        GeneratedModel model(XlsExporter::sheetRows + 3000);
        QSignalSpy finished(&exporter, &XlsExporter::finished);
        connect(&exporter, &XlsExporter::progress,
                [&](XlsExporter::Step step, qint64 done, qint64) {
                    if (step == XlsExporter::Step::Rows && done > XlsExporter::sheetRows + 1000 &&
                        finished.isEmpty())
                        exporter.cancel();
                });
        QVERIFY(exporter.start({&model}, dir.filePath(QStringLiteral("x.xls"))));
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 120000);
        QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Cancelled);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        QCOMPARE(
            QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }

    // While LibreOffice converts, the event loop keeps turning: a timer of 10 ms never waits
    // anywhere near as long as the 3 s the stand-in converter takes.
    void eventLoopTurnsDuringTheConversion()
    {
        QTemporaryDir dir;
        XlsExporter exporter;
        exporter.setOfficeProgram(fakeoffice::writeScript(
            dir.path(), "soffice",
            "sleep 3\n" + fakeoffice::writeOutput(fakeoffice::ole2Magic() + "rest")));
        GeneratedModel model(2000);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] {
            longestGap = qMax(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        QSignalSpy finished(&exporter, &XlsExporter::finished);
        clock.start();
        tick.start(10);
        QVERIFY(exporter.start({&model}, dir.filePath(QStringLiteral("x.xls"))));
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Saved);
        QVERIFY(clock.elapsed() >= 3000);
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
    }

    // Cancel at any step: finished(Cancelled) at once, no file of the export left anywhere,
    // the older file of that name as it was, and no converter process left running.
    void cancelKeepsTheOlderFile_data()
    {
        QTest::addColumn<XlsExporter::Step>("step");
        QTest::newRow("while sending rows") << XlsExporter::Step::Rows;
        QTest::newRow("while writing the file") << XlsExporter::Step::File;
        QTest::newRow("while converting") << XlsExporter::Step::Conversion;
    }
    void cancelKeepsTheOlderFile()
    {
        QFETCH(XlsExporter::Step, step);
        QTemporaryDir dir;
        QTemporaryDir scriptDir;
        const QString pidFile = scriptDir.filePath(QStringLiteral("pid"));
        XlsExporter exporter;
        exporter.setOfficeProgram(fakeoffice::writeScript(
            scriptDir.path(), "soffice",
            "sleep 300 & echo $! > '" + pidFile.toLocal8Bit() + "'\nwait\n" +
                fakeoffice::writeOutput(fakeoffice::ole2Magic())));
        const QString file = dir.filePath(QStringLiteral("x.xls"));
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older export");
        old.close();
        GeneratedModel model(30000);
        QSignalSpy finished(&exporter, &XlsExporter::finished);
        bool cancelled = false;
        // Rows and file: from within the progress report; the conversion: once the converter
        // has started its own child.
        connect(&exporter, &XlsExporter::progress, [&](XlsExporter::Step at, qint64, qint64) {
            if (at == step && step != XlsExporter::Step::Conversion && !cancelled) {
                cancelled = true;
                exporter.cancel();
            }
        });
        QVERIFY(exporter.start({&model}, file));
        if (step == XlsExporter::Step::Conversion) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0 || finished.size() > 0, 60000);
            QCOMPARE(finished.size(), 0);
            cancelled = true;
            exporter.cancel();
        }
        QCOMPARE(finished.size(), cancelled ? 1 : 0);
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() > 0, 60000);
        QVERIFY(cancelled);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).value<Result>(), Result::Cancelled);
        QVERIFY(!exporter.isRunning());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("older export"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"x.xls"});
        if (step == XlsExporter::Step::Conversion) {
            QFile pid(pidFile);
            QVERIFY(pid.open(QIODevice::ReadOnly));
            const qint64 sleeper = pid.readAll().trimmed().toLongLong();
            QVERIFY(sleeper > 0);
            QTRY_VERIFY_WITH_TIMEOUT(processGone(sleeper), 5000);
        }
        // Nothing more comes after the cancel.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    // Failures before any row is sent still come from the event loop, after start() returned.
    void asyncNotInstalled()
    {
        XlsExporter exporter;
        exporter.setOfficeProgram(QStringLiteral("/nonexistent/soffice"));
        GeneratedModel model(3);
        QSignalSpy finished(&exporter, &XlsExporter::finished);
        QTemporaryDir dir;
        QVERIFY(exporter.start({&model}, dir.filePath(QStringLiteral("x.xls"))));
        QCOMPARE(finished.size(), 0);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.at(0).at(0).value<Result>(), Result::NotInstalled);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x.xls"))));
    }

    // A converter that never returns is killed at the time-out with all it started.
    void hangingOfficeTimesOut()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        XlsExporter exporter;
        exporter.setOfficeProgram(fakeoffice::writeScript(
            dir.path(), "soffice", "sleep 300 & echo $! > '" + pidFile.toLocal8Bit() + "'\nwait"));
        exporter.setConversionTimeout(1500);
        GeneratedModel model(3);
        const QString file = dir.filePath(QStringLiteral("x.xls"));
        QCOMPARE(exporter.exportModels({&model}, file), Result::SaveFailed);
        QVERIFY(!QFileInfo::exists(file));
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const qint64 sleeper = pid.readAll().trimmed().toLongLong();
        QVERIFY(sleeper > 0);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(sleeper), 5000);
    }

    // Excel 97 has 256 columns: the cell (2, 257) does not exist, and the export stops there.
    void missingCellStopsTheExport()
    {
        QTemporaryDir dir;
        const QString ranFile = dir.filePath(QStringLiteral("ran"));
        XlsExporter exporter;
        exporter.setOfficeProgram(fakeoffice::writeScript(dir.path(), "soffice",
                                                          "touch '" + ranFile.toLocal8Bit() + "'"));
        GeneratedModel wide(2, 1, 257);
        const QString file = dir.filePath(QStringLiteral("x.xls"));
        QCOMPARE(exporter.exportModels({&wide}, file), Result::MissingObject);
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(ranFile));
    }
};

QTEST_GUILESS_MAIN(TstXlsExporter)
#include "tst_xlsexporter.moc"
