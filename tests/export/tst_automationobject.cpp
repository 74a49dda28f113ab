// SPDX-License-Identifier: MIT
#include "automationobject.h"
#include "fakeoffice.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <memory>

namespace {
// An application object on a stand-in program, with a new workbook; the sheet is Item(1).
struct Fixture
{
    QTemporaryDir dir;
    QString program;
    std::unique_ptr<AutomationObject> excel;
    AutomationObject* workbook = nullptr;
    AutomationObject* sheet = nullptr;

    explicit Fixture(const QByteArray& body = "exit 0")
    {
        program = fakeoffice::writeScript(dir.path(), QStringLiteral("soffice"), body);
        excel = std::make_unique<AutomationObject>();
        excel->setOfficeProgram(program);
        excel->setConversionTimeout(20000);
        if (!excel->setControl(QStringLiteral("Excel.Application")))
            return;
        excel->querySubObject("Workbooks")->dynamicCall("Add");
        workbook = excel->querySubObject("ActiveWorkBook");
        // Sheets->Item(1) is the first sheet of the workbook created by Workbooks.Add above.
        sheet =
            workbook ? workbook->querySubObject("Sheets")->querySubObject("Item(int)", 1) : nullptr;
    }
};

QString cellValue(AutomationObject* sheet, int row, int column)
{
    // Queries a new cell object on each call and reads Value back as text; an empty cell gives an
    // empty string.
    return sheet->querySubObject("Cells(int,int)", row, column)->dynamicCall("Value").toString();
}
} // namespace

class TstAutomationObject : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void setControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("program"); // relative to a temporary folder
        QTest::addColumn<bool>("accepted");
        QTest::newRow("excel") << "Excel.Application"
                               << "soffice" << true;
        QTest::newRow("name in other case") << "excel.application"
                                            << "soffice" << true;
        QTest::newRow("other server") << "Word.Application"
                                      << "soffice" << false;
        QTest::newRow("empty name") << ""
                                    << "soffice" << false;
        QTest::newRow("program missing") << "Excel.Application"
                                         << "absent/soffice" << false;
        QTest::newRow("program not executable") << "Excel.Application"
                                                << "plain" << false;
        QTest::newRow("program is a folder") << "Excel.Application"
                                             << "." << false;
    }
    // A fresh folder per row holds an executable "soffice" and a plain file without execute
    // permission. The program path is built from the row's relative name.
    void setControl()
    {
        QFETCH(QString, control);
        QFETCH(QString, program);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        fakeoffice::writeScript(dir.path(), QStringLiteral("soffice"), "exit 0");
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        AutomationObject excel;
        excel.setOfficeProgram(QDir(dir.path()).filePath(program));
        QCOMPARE(excel.setControl(control), accepted);
        // A rejected control leaves the object null, and its sub-object queries return null.
        QCOMPARE(excel.isNull(), !accepted);
        QCOMPARE(excel.querySubObject("Workbooks") != nullptr, accepted);
    }

    // Without a program set, soffice is looked up on PATH: none there means not installed.
    void setControlLooksOnPath()
    {
        QTemporaryDir empty;
        QTemporaryDir withOffice;
        fakeoffice::writeScript(withOffice.path(), QStringLiteral("soffice"), "exit 0");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toLocal8Bit());
        // Both calls finish before PATH is restored, and PATH is restored before the checks, so a
        // failing check does not leave PATH changed for later tests.
        const bool withoutOffice = AutomationObject().setControl("Excel.Application");
        qputenv("PATH", withOffice.path().toLocal8Bit());
        const bool onPath = AutomationObject().setControl("Excel.Application");
        qputenv("PATH", path);
        QVERIFY(!withoutOffice);
        QVERIFY(onPath);
    }

    void callsBeforeSetControlGiveNothing()
    {
        AutomationObject excel;
        QVERIFY(!excel.querySubObject("Workbooks"));
        // Before setControl(), dynamicCall gives an invalid QVariant.
        QVERIFY(!excel.dynamicCall("Quit(void)").isValid());
    }

    void activeWorkbookExistsOnlyAfterAdd()
    {
        Fixture f;
        QVERIFY(f.sheet);
        // A second application on the same program starts without an active workbook; the
        // Fixture's Add did not give it one.
        AutomationObject other;
        other.setOfficeProgram(f.program);
        QVERIFY(other.setControl("Excel.Application"));
        QVERIFY(!other.querySubObject("ActiveWorkBook"));
        other.querySubObject("Workbooks")->dynamicCall("Add");
        QVERIFY(other.querySubObject("ActiveWorkBook"));
    }

    void cellsHoldTextsPerSheet()
    {
        Fixture f;
        QVERIFY(f.sheet);
        AutomationObject* sheets = f.workbook->querySubObject("Sheets");
        // Item(2) creates the second sheet on demand, named "Sheet2", so Count becomes 2.
        AutomationObject* second = sheets->querySubObject("Item(int)", 2);
        QVERIFY(second);
        f.sheet->querySubObject("Cells(int,int)", 1, 1)->dynamicCall("Value", "No.");
        // Member names match regardless of case, and blanks in the signature are accepted. The int
        // 42 stored here reads back as the text "42".
        second->querySubObject("cells(int, int)", 1, 1)->dynamicCall("VALUE", QVariant(42));
        QCOMPARE(cellValue(f.sheet, 1, 1), QStringLiteral("No."));
        QCOMPARE(cellValue(second, 1, 1), QStringLiteral("42"));
        QCOMPARE(cellValue(f.sheet, 2, 1), QString());
        QCOMPARE(sheets->dynamicCall("Count").toInt(), 2);
        QCOMPARE(second->dynamicCall("Name").toString(), QStringLiteral("Sheet2"));
        // The same sheet queried again sees the same cells.
        QCOMPARE(cellValue(sheets->querySubObject("Item(int)", 2), 1, 1), QStringLiteral("42"));
    }

    // A value is stored as typed input is: numbers in the C locale and times of day as such,
    // blanks around them allowed; everything else as text, its blanks kept.
    void valuesStoredAsTypedInput_data()
    {
        // Both the type and the value read back must match the row. A number gives a double, a
        // time gives a QTime, other text keeps its blanks, and an empty string clears the cell to
        // an invalid QVariant.
        QTest::addColumn<QVariant>("input");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("integer text") << QVariant("17") << QVariant(17.0);
        QTest::newRow("reading with the meter's blanks") << QVariant("  1.234") << QVariant(1.234);
        QTest::newRow("negative") << QVariant("-0.0029") << QVariant(-0.0029);
        QTest::newRow("plus sign and exponent") << QVariant("+1.5E3") << QVariant(1500.0);
        QTest::newRow("fraction only") << QVariant(".5") << QVariant(0.5);
        QTest::newRow("int given") << QVariant(42) << QVariant(42.0);
        QTest::newRow("double given") << QVariant(2.5) << QVariant(2.5);
        QTest::newRow("time") << QVariant("14:05:09") << QVariant(QTime(14, 5, 9));
        QTest::newRow("time without seconds") << QVariant("7:30") << QVariant(QTime(7, 30));
        QTest::newRow("time with fraction")
            << QVariant("00:00:01.250") << QVariant(QTime(0, 0, 1, 250));
        QTest::newRow("overload") << QVariant(" OL ") << QVariant(" OL ");
        QTest::newRow("error") << QVariant("Err") << QVariant("Err");
        QTest::newRow("decimal comma stays text") << QVariant("1,5") << QVariant("1,5");
        QTest::newRow("hour 24 stays text") << QVariant("24:00:00") << QVariant("24:00:00");
        QTest::newRow("minute 60 stays text") << QVariant("10:60") << QVariant("10:60");
        QTest::newRow("infinity stays text") << QVariant("inf") << QVariant("inf");
        QTest::newRow("overflowing number stays text") << QVariant("1e999") << QVariant("1e999");
        QTest::newRow("hexadecimal stays text") << QVariant("0x10") << QVariant("0x10");
        QTest::newRow("lone sign stays text") << QVariant("-") << QVariant("-");
        QTest::newRow("number with unit stays text") << QVariant("5 V") << QVariant("5 V");
        QTest::newRow("only blanks stay text") << QVariant("   ") << QVariant("   ");
        QTest::newRow("tab is no blank") << QVariant("\t5") << QVariant("\t5");
        QTest::newRow("empty clears") << QVariant("") << QVariant();
    }
    void valuesStoredAsTypedInput()
    {
        QFETCH(QVariant, input);
        QFETCH(QVariant, stored);
        Fixture f;
        QVERIFY(f.sheet);
        f.sheet->querySubObject("Cells(int,int)", 2, 3)->dynamicCall("Value", input);
        const QVariant value =
            f.sheet->querySubObject("Cells(int,int)", 2, 3)->dynamicCall("Value");
        QCOMPARE(value.userType(), stored.userType());
        QCOMPARE(value, stored);
    }

    // Cells written in any order, overwritten and cleared read back as last written; rows
    // written in reading order stay in order around them.
    void cellsInAnyOrder()
    {
        Fixture f;
        QVERIFY(f.sheet);
        // The model of the sheet: an empty text removes the entry, since a cleared cell reads back
        // as an empty string.
        QMap<QPair<int, int>, QString> expected;
        auto write = [&](int row, int column, const QString& text) {
            f.sheet->querySubObject("Cells(int,int)", row, column)->dynamicCall("Value", text);
            if (text.isEmpty())
                expected.remove({row, column});
            else
                expected[{row, column}] = text;
        };
        // First fills 300 rows of 4 columns in order, so the random writes that follow overwrite
        // and clear existing cells.
        for (int row = 1; row <= 300; ++row) {
            for (int column = 1; column <= 4; ++column)
                write(row, column, QStringLiteral("r%1c%2").arg(row).arg(column));
        }
        quint32 seed = 7;
        for (int i = 0; i < 3000; ++i) {
            // A fixed linear congruential sequence, starting from seed 7, so every run writes the
            // same cells. Its first step gives seed 3429651764: (seed >> 8) % 320 + 1 is row 278,
            // (seed >> 20) % 6 + 1 is column 1, and since i = 0 is a multiple of 7 it clears that
            // cell.
            seed = seed * 1103515245u + 12345u;
            const int row = int(seed >> 8) % 320 + 1;
            const int column = int(seed >> 20) % 6 + 1;
            // Every seventh write clears the cell. The others add 0 to 4 trailing blanks, which
            // must be read back unchanged.
            write(row, column,
                  i % 7 == 0 ? QString()
                             : QStringLiteral("w%1 %2").arg(i).arg(QString(i % 5, ' ')));
        }
        // Checks the whole 320 by 6 grid, including the rows and columns beyond the first fill,
        // against the model.
        for (int row = 1; row <= 320; ++row) {
            for (int column = 1; column <= 6; ++column)
                QCOMPARE(cellValue(f.sheet, row, column), expected.value({row, column}));
        }
    }

    void subObjectsThatDoNotExist_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<bool>("exists");
        QTest::newRow("first cell") << QByteArray("Cells(int,int)") << QVariantList{1, 1} << true;
        // Cells exist from (1,1) up to row 65536 and column 256. Zero, anything past those bounds,
        // a wrong argument count or a text argument gives null.
        QTest::newRow("last cell of an Excel 97 sheet")
            << QByteArray("Cells(int,int)") << QVariantList{65536, 256} << true;
        QTest::newRow("row 0") << QByteArray("Cells(int,int)") << QVariantList{0, 1} << false;
        QTest::newRow("column 0") << QByteArray("Cells(int,int)") << QVariantList{1, 0} << false;
        QTest::newRow("row past the sheet")
            << QByteArray("Cells(int,int)") << QVariantList{65537, 1} << false;
        QTest::newRow("column past the sheet")
            << QByteArray("Cells(int,int)") << QVariantList{1, 257} << false;
        QTest::newRow("one argument") << QByteArray("Cells(int,int)") << QVariantList{1} << false;
        QTest::newRow("text argument")
            << QByteArray("Cells(int,int)") << QVariantList{"A", 1} << false;
        QTest::newRow("unknown member") << QByteArray("Range") << QVariantList{} << false;
    }
    void subObjectsThatDoNotExist()
    {
        QFETCH(QByteArray, member);
        QFETCH(QVariantList, args);
        QFETCH(bool, exists);
        Fixture f;
        QVERIFY(f.sheet);
        QCOMPARE(f.sheet->querySubObject(member.constData(), args) != nullptr, exists);
    }

    void sheetItems_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("exists");
        QTest::newRow("first") << 1 << true;
        QTest::newRow("next new one") << 2 << true;
        QTest::newRow("gap") << 3 << false;
        QTest::newRow("zero") << 0 << false;
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("huge") << INT_MAX << false;
    }
    void sheetItems()
    {
        QFETCH(int, item);
        QFETCH(bool, exists);
        Fixture f;
        AutomationObject* sheets = f.workbook->querySubObject("Sheets");
        QCOMPARE(sheets->querySubObject("Item(int)", item) != nullptr, exists);
        // Item() adds a sheet only for the next new index, so Count stays 1 except for item 2,
        // where qMax(1, item) gives 2.
        QCOMPARE(sheets->dynamicCall("Count").toInt(), exists ? qMax(1, item) : 1);
    }

    void subObjectsAreReleasedWithTheApplication()
    {
        Fixture f;
        // QPointer becomes null when its object is deleted. The cell is a child of the sheet, and
        // resetting the application deletes the workbook and the cell with it.
        QPointer<AutomationObject> workbook = f.workbook;
        QPointer<AutomationObject> cell = f.sheet->querySubObject("Cells(int,int)", 1, 1);
        QVERIFY(cell);
        QCOMPARE(cell->parent(), f.sheet);
        f.excel.reset();
        QVERIFY(!workbook);
        QVERIFY(!cell);
    }

    void nothingWorksAfterQuitOrClose()
    {
        Fixture f;
        AutomationObject* workbooks = f.excel->querySubObject("Workbooks");
        // After Close, the workbook no longer gives sheets and SaveAs returns an invalid QVariant.
        // After Quit, objects obtained earlier also return nothing.
        f.workbook->dynamicCall("Close(Boolean)", false);
        QVERIFY(!f.excel->querySubObject("ActiveWorkBook"));
        QVERIFY(!f.workbook->querySubObject("Sheets"));
        QCOMPARE(f.workbook->dynamicCall("SaveAs(const QString &)", f.dir.filePath("a.xls")),
                 QVariant());
        f.excel->dynamicCall("Quit(void)");
        QVERIFY(!f.excel->querySubObject("Workbooks"));
        QVERIFY(!workbooks->dynamicCall("Count").isValid());
        QVERIFY(!f.sheet->querySubObject("Cells(int,int)", 1, 1));
    }

    // The conversion gets a private profile of its own each time, removed afterwards, and the
    // .xls it leaves becomes the target file.
    void saveAsRunsOfficeWithAPrivateProfile()
    {
        QTemporaryDir logDir;
        const QString log = logDir.filePath(QStringLiteral("args"));
        // The script logs each argument on a line of its own, then writes the converted file as a
        // working program would.
        Fixture f("for a in \"$@\"; do echo \"$a\" >> '" + log.toLocal8Bit() + "'; done\n" +
                  fakeoffice::writeOutput(fakeoffice::ole2Magic() + "rest"));
        f.sheet->querySubObject("Cells(int,int)", 1, 1)->dynamicCall("Value", "x");
        const QString target = f.dir.filePath(QStringLiteral("out.xls"));
        QVariant saved = f.workbook->dynamicCall("SaveAs(const QString &)", target);
        QCOMPARE(saved.userType(), int(QMetaType::Bool));
        QVERIFY(saved.toBool());
        // A second save onto the now existing target must also succeed, and it starts a second
        // conversion.
        QVERIFY(f.workbook->dynamicCall("SaveAs(const QString &)", target).toBool());
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest"));

        QFile args(log);
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(args.readAll()).split('\n');
        // Two conversions must use two different profile folders, given as file URLs after the
        // '='. Each folder must be gone once SaveAs returns.
        const QStringList profiles = lines.filter(QStringLiteral("-env:UserInstallation=file://"));
        QCOMPARE(profiles.size(), 2);
        QVERIFY(profiles.at(0) != profiles.at(1));
        for (const QString& profile : profiles) {
            const QString dir = QUrl(profile.section('=', 1)).toLocalFile();
            QVERIFY(!dir.isEmpty());
            QVERIFY2(!QFileInfo::exists(dir), qPrintable(dir));
        }
        QVERIFY(lines.contains(QStringLiteral("--headless")));
        // The export filter argument appears once per conversion.
        QCOMPARE(lines.count(QStringLiteral("xls:MS Excel 97")), 2);
    }

    // LibreOffice runs with tcmalloc or jemalloc preloaded when one is installed, unless
    // something is preloaded already.
    void saveAsPreloadsAFasterAllocator_data()
    {
        QTest::addColumn<bool>("preloaded");
        QTest::newRow("nothing preloaded") << false;
        QTest::newRow("something preloaded already") << true;
    }
    void saveAsPreloadsAFasterAllocator()
    {
        QFETCH(bool, preloaded);
        // The test looks for either allocator in these folders and is skipped when none has one.
        const QStringList folders = {QStringLiteral("/usr/lib/x86_64-linux-gnu"),
                                     QStringLiteral("/usr/lib/aarch64-linux-gnu"),
                                     QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib")};
        bool installed = false;
        for (const QString& folder : folders)
            installed = installed || QFileInfo::exists(folder + "/libtcmalloc_minimal.so.4") ||
                        QFileInfo::exists(folder + "/libjemalloc.so.2");
        if (!installed)
            QSKIP("neither libtcmalloc-minimal4 nor libjemalloc2 is installed");
        QTemporaryDir logDir;
        const QString log = logDir.filePath(QStringLiteral("preload"));
        Fixture f("echo \"$LD_PRELOAD\" > '" + log.toLocal8Bit() + "'\n" +
                  fakeoffice::writeOutput(fakeoffice::ole2Magic()));
        f.sheet->querySubObject("Cells(int,int)", 1, 1)->dynamicCall("Value", "x");
        // An empty library list: preloads nothing, yet counts as set.
        const QByteArray before = qgetenv("LD_PRELOAD");
        if (preloaded)
            qputenv("LD_PRELOAD", " ");
        const bool saved =
            f.workbook->dynamicCall("SaveAs(const QString &)", f.dir.filePath("out.xls")).toBool();
        // LD_PRELOAD is restored before the checks; isNull() tells an unset variable apart from an
        // empty one, so it is unset again when it was unset before.
        if (before.isNull())
            qunsetenv("LD_PRELOAD");
        else
            qputenv("LD_PRELOAD", before);
        QVERIFY(saved);
        QFile seen(log);
        QVERIFY(seen.open(QIODevice::ReadOnly));
        const QString value = QString::fromLocal8Bit(seen.readAll()).trimmed();
        if (preloaded) {
            // With something preloaded already, the script sees the blank value, trimmed to empty,
            // so nothing was added.
            QCOMPARE(value, QString());
        } else {
            QVERIFY2(value.endsWith("/libtcmalloc_minimal.so.4") ||
                         value.endsWith("/libjemalloc.so.2"),
                     qPrintable(value));
            // Otherwise the value must name one of the two allocators and point to an existing
            // file.
            QVERIFY(QFileInfo(value).isFile());
        }
    }

    // An existing file stays as it was when the new one cannot be produced.
    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QByteArray>("office");
        // Failures the conversion must catch: no output, output without the OLE2 signature, an
        // empty file, and a program that kills itself with SIGSEGV.
        QTest::newRow("writes nothing, exit 0") << QByteArray("exit 0");
        QTest::newRow("writes no OLE2 file") << fakeoffice::writeOutput("PK zip");
        QTest::newRow("writes an empty file") << fakeoffice::writeOutput("");
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$");
    }
    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QByteArray, office);
        Fixture f(office);
        const QString target = f.dir.filePath(QStringLiteral("old.xls"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // A failed save returns a QVariant holding false, and the file already at the target keeps
        // its old content.
        QCOMPARE(f.workbook->dynamicCall("SaveAs(const QString &)", target), QVariant(false));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }
};

QTEST_GUILESS_MAIN(TstAutomationObject)
#include "tst_automationobject.moc"
