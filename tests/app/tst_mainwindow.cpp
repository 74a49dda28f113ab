// SPDX-License-Identifier: MIT
// The window without a meter: its frame, the recording policy as the user sees it, the
// options file and the table's columns.
#include "dmmchartprobe.h"
#include "eventcounter.h"
#include "windowfixture.h"

#include "chartline.h"
#include "dmmchart.h"
#include "dmmmodel.h"
#include "lx5310.h"
#include "optiondialog.h"
#include "readingcolumns.h"
#include "readoutpanel.h"
#include "recordtableview.h"
#include "serialdev.h"
#include "tablecolumns.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <unistd.h>

namespace {

// Bit 16 of the status word that RecordMaker::make takes as its third argument. The window treats
// readings carrying it as held, as holdIsShownNeverRecorded checks.
constexpr uint32_t Hold = 1u << 16;

// Returns -1 when there is no chart or no line, so a test can tell that apart from an empty line
// with 0 points.
int chartPoints(MainWindow* window)
{
    const auto* chart = window->findChild<DMMChart*>();
    return chart && chart->lineCount() > 0 ? chart->line(0)->pointCount() : -1;
}

// Calls `seen` at each paint of a widget.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget* widget, std::function<void()> seen) : seen(std::move(seen))
    {
        widget->installEventFilter(this);
    }
    // Returns false so the paint still reaches the widget; the callback only observes it. Qt
    // removes the filter when this object is destroyed.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            seen();
        return false;
    }

private:
    std::function<void()> seen;
};

QString cell(QTableView* view, int row, int column)
{
    // The text is read through the model's display role, as the view would show it, not from the
    // view's widgets.
    return view->model()->index(row, column).data().toString();
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    // Answers queued with answerNextDialog that no dialog took are dropped here, so they cannot
    // answer a dialog in the next test.
    void cleanup() { dropPendingAnswers(); }
    void frameAtStart();
    void recordsUpToThePointsLimit();
    void holdIsShownNeverRecorded();
    void functionChangeAndClearStartAFreshPage();
    void repeatSkipping();
    void optionsDialogSetsTheDriver();
    void optionsFile_data();
    void optionsFile();
    void optionsFallBackToTheUserFolder_data();
    void optionsFallBackToTheUserFolder();
    void installedProgramKeepsOptionsPerUser_data();
    void installedProgramKeepsOptionsPerUser();
    void columnsFitEveryRowUnderALargeFont();
    void deviceIdIsPlainText();
    void journalFollowsThePages();
    void journalCanBeTurnedOff();
    void unwritableJournalIsReportedAndRecordingGoesOn();
    void statisticsAndLimits();
    void silentMeterIsToldInTheStatusBar();
    void chartDrawsLimitsInTheReadingsUnit();
    void tableExportsAsCsv();
    void xlsWithoutSpreadsheetApplication();
    void printEmptyWarnsAndPrintOpensPreview();
    void pictureSaveFailureIsReported();
    void chosenFileTypeDecidesFormatAndSuffix_data();
    void chosenFileTypeDecidesFormatAndSuffix();
    void numberColumnFollowsARaisedPointsLimit();
    void deviceIdStaysInItsPaneAndInert();
    void streamedReadingsArePaintedTogether();
};

void TestMainWindow::frameAtStart()
{
    WindowFixture f;
    MainWindow* w = f.open();
    QCOMPARE(w->size(), QSize(1000, 600));
    QVERIFY(w->windowTitle().isEmpty());
    QAction* connect = f.action("actConnect");
    QVERIFY(connect->isCheckable());
    QVERIFY(!connect->isEnabled()); // no bridge in the private folder
    QVERIFY(!f.find<QToolBar>("cmdToolBar")->isEnabled());

    // The command toolbar carries the driver's commands, in order, with their codes.
    const QList<QAction*> cmds = f.find<QToolBar>("cmdToolBar")->actions();
    QCOMPARE(cmds.size(), 12);
    // Each command action carries its code as an unsigned char property named Cmd.
    QCOMPARE(cmds.first()->property("Cmd").userType(), int(QMetaType::UChar));
    // Two actions share the text "Save". Their object names are sorted so the comparison does not
    // depend on creation order.
    QStringList saves;
    for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == QLatin1String("Save"))
            saves << a->objectName();
    saves.sort();
    QCOMPARE(saves, QStringList({"actSavePicture", "actSaveXls"}));
    // The action's name is passed as the failure message, so a missing icon names the action that
    // lacks it.
    for (const char* name : {"actExit", "actConnect", "actSaveXls", "actClear", "actSavePicture",
                             "actPrint", "actOption"})
        QVERIFY2(!f.action(name)->icon().isNull(), name);
    QCOMPARE(f.tableRows(), 0);
    QCOMPARE(f.label("deviceIdLabel")->text(), QString());
}

void TestMainWindow::recordsUpToThePointsLimit()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 3}});
    MainWindow* w = f.open();
    RecordMaker make;
    for (int i = 0; i < 5; ++i)
        w->slotDisplay(make.make(1, QString::number(i)));
    // SamplePoints is 3 and five readings arrive, so only readings 0, 1 and 2 are recorded. Row
    // 2's value column holds "2", and numbering starts at 1.
    QCOMPARE(f.tableRows(), 3);
    QCOMPARE(chartPoints(w), 3);
    QCOMPARE(cell(f.tableView(), 2, 4), QString("2"));
    QCOMPARE(cell(f.tableView(), 0, 0), QString("1"));
    // Readings beyond the limit are still shown.
    const auto* readout = w->findChild<QFrame*>("readoutFrame");
    const QList<QLabel*> labels = readout->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](QLabel* l) { return l->text() == QLatin1String("4"); }));
    // recordCount agrees with the table: the two readings past the limit were displayed but never
    // counted.
    QCOMPARE(w->recordCount(), qint64(3));
}

void TestMainWindow::holdIsShownNeverRecorded()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 10}});
    MainWindow* w = f.open();
    RecordMaker make;
    w->slotDisplay(make.make(1, "1.000"));
    // A held reading neither replaces the shown value nor adds a row, but it does show the HOLD
    // label.
    w->slotDisplay(make.make(1, "9.999", Hold));
    auto* readout = w->findChild<QFrame*>("readoutFrame");
    const auto labels = readout->findChildren<QLabel*>();
    auto text = [&](const QString& t) {
        for (QLabel* l : labels)
            if (l->text() == t)
                return l;
        // The explicit cast gives both return statements the type QLabel*, so the lambda compiles
        // with one return type.
        return static_cast<QLabel*>(nullptr);
    };
    QVERIFY(text("1.000")); // the value from before HOLD stays
    QVERIFY(!text("9.999"));
    QVERIFY(!text("HOLD")->isHidden());
    QCOMPARE(f.tableRows(), 1);
    // A held reading in another function neither clears nor counts.
    w->slotDisplay(make.make(2, "5.000", Hold));
    QCOMPARE(f.tableRows(), 1);
    // The next unheld reading in function 1 is recorded as row two and hides HOLD again.
    w->slotDisplay(make.make(1, "2.000"));
    QCOMPARE(f.tableRows(), 2);
    QVERIFY(text("HOLD")->isHidden());
}

void TestMainWindow::functionChangeAndClearStartAFreshPage()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 100}});
    MainWindow* w = f.open();
    RecordMaker make;
    for (int i = 0; i < 4; ++i)
        w->slotDisplay(make.make(1, "1"));
    QTableView* before = f.tableView();
    QCOMPARE(f.tableRows(), 4);
    // Four rows in function 1, then one reading in function 2: the page restarts holding only the
    // new reading.
    w->slotDisplay(make.make(2, "1"));
    QCOMPARE(f.tableRows(), 1);
    QCOMPARE(chartPoints(w), 1);
    // A fresh page may come with a new view or reuse the old one. Either passes, as long as the
    // current view holds exactly one row.
    QVERIFY(f.tableView() != before || f.tableRows() == 1);

    // Clear empties both the table and the chart. The reading after it is numbered 1 again, not 5.
    f.action("actClear")->trigger();
    QCOMPARE(f.tableRows(), 0);
    QCOMPARE(chartPoints(w), 0);
    w->slotDisplay(make.make(2, "3"));
    QCOMPARE(cell(f.tableView(), 0, 0), QString("1")); // numbered from 1 again
    // The column widths are set on the fresh page too.
    QVERIFY(f.tableView()->columnWidth(1) >= 60);
}

void TestMainWindow::repeatSkipping()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 100}, {"SkipRepeat", true}});
    MainWindow* w = f.open();
    RecordMaker make;
    // With SkipRepeat, only a reading equal to the one before it is skipped. 1,1,2,2,1 keeps 1, 2,
    // 1, so the last row's value is "1" again.
    for (const char* t : {"1", "1", "2", "2", "1"})
        w->slotDisplay(make.make(1, t));
    QCOMPARE(f.tableRows(), 3);
    QCOMPARE(cell(f.tableView(), 2, 4), QString("1"));
}

void TestMainWindow::optionsDialogSetsTheDriver()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 5}, {"SampleRate", 250}});
    f.open();
    int shownPoints = -1, shownRate = -1;
    // The answer is queued before the trigger, because the dialog runs modally inside trigger()
    // and must find its answer waiting.
    answerNextDialog([&](QDialog* d) {
        auto* dialog = qobject_cast<OptionDialog*>(d);
        QVERIFY(dialog);
        shownPoints = dialog->pointsSpin->value();
        shownRate = dialog->rateSpin->value();
        dialog->pointsSpin->setValue(42);
        dialog->rateSpin->setValue(800);
        dialog->skipCheck->setChecked(true);
        dialog->accept();
    });
    f.action("actOption")->trigger();
    // The dialog opened with the values read from the file, 5 and 250, before the answer changed
    // them.
    QCOMPARE(shownPoints, 5);
    QCOMPARE(shownRate, 250);
    answerNextDialog([](QDialog* d) {
        qobject_cast<OptionDialog*>(d)->pointsSpin->setValue(7);
        d->reject(); // a cancelled dialog changes nothing
    });
    f.action("actOption")->trigger();
    f.close();
    // Only the accepted dialog's values reach the file. The rejected 7 never replaces 42.
    QCOMPARE(f.readOption(f.programDir, "SamplePoints").toInt(), 42);
    QCOMPARE(f.readOption(f.programDir, "SampleRate").toInt(), 800);
    QCOMPARE(f.readOption(f.programDir, "SkipRepeat").toBool(), true);
}

void TestMainWindow::optionsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("skip");
    // Each row gives file content and the values expected after the window has read the file and
    // written its options back. 0 and false stand for a value the window dropped or never had.
    QTest::newRow("missing") << QByteArray() << 0 << 0 << false;
    QTest::newRow("partial") << QByteArray("[Options]\nSamplePoints=7\n") << 7 << 0 << false;
    // The Geometry value "xyz" is not kept as such. optionsFile only checks that some geometry is
    // written back.
    QTest::newRow("complete") << QByteArray("[Options]\nSamplePoints=9\nSampleRate=300\n"
                                            "SkipRepeat=true\nGeometry=@ByteArray(xyz)\n")
                              << 9 << 300 << true;
    QTest::newRow("garbled values")
        << QByteArray("[Options]\nSamplePoints=abc\nSampleRate=\x01\x02\n"
                      "MainState=@ByteArray(\\0\\0\\xff)\n")
        << 0 << 0 << false;
    // Values that made QSettings or the splitter allocate what they claim, at every start.
    QTest::newRow("splitter state claiming 2^31 panes")
        << QByteArray("[Options]\nSamplePoints=5\n"
                      "MainState=@ByteArray(\\0\\0\\0\\xff\\0\\0\\0\\x1\\x7f\\xff\\xff\\xff)\n"
                      "LeftState=@ByteArray(\\0\\0\\0\\xff\\0\\0\\0\\x1\\x7f\\xff\\xff\\xff)\n")
        << 5 << 0 << false;
    QTest::newRow("string list variant claiming 2^31 entries")
        << QByteArray("[Options]\nSamplePoints=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n"
                      "SampleRate=600\nSkipRepeat=\"@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\"\n"
                      "Unknown=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n")
        << 0 << 600 << false;
    // A negative count, a rate beyond any int and a non-boolean word are all dropped rather than
    // clamped.
    QTest::newRow("numbers out of range")
        << QByteArray("[Options]\nSamplePoints=-5\nSampleRate=99999999999\nSkipRepeat=maybe\n") << 0
        << 0 << false;
    // The noise is deterministic: 131 is odd, so i*131+7 runs through all 256 byte values in every
    // block of 256. The 4096 bytes hold each value 16 times.
    QByteArray noise;
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 131 + 7) & 0xFF));
    QTest::newRow("binary noise") << noise << 0 << 0 << false;
}

void TestMainWindow::optionsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, points);
    QFETCH(int, rate);
    QFETCH(bool, skip);
    WindowFixture f;
    // Only the "missing" row's empty QByteArray() is null, so in that row no options file exists
    // at all when the window opens.
    if (!content.isNull()) {
        QFile file(f.programDir + "/options.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    f.open();
    f.close(); // writes what it read back
    QCOMPARE(f.readOption(f.programDir, "SamplePoints").toInt(), points);
    QCOMPARE(f.readOption(f.programDir, "SampleRate").toInt(), rate);
    QCOMPARE(f.readOption(f.programDir, "SkipRepeat").toBool(), skip);
    // Whatever the input, closing writes a non-empty geometry of the window's own.
    QVERIFY(!f.readOption(f.programDir, "Geometry").toByteArray().isEmpty());
    // When the program folder is usable, nothing is written to the user's folder.
    QVERIFY(!QFile::exists(f.userDir + "/options.ini"));
}

void TestMainWindow::optionsFallBackToTheUserFolder_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("program folder missing") << "missing";
    QTest::newRow("options.ini is a folder") << "folder";
    QTest::newRow("program folder read-only") << "readonly";
}

void TestMainWindow::optionsFallBackToTheUserFolder()
{
    QFETCH(QString, how);
    WindowFixture f;
    // Three ways the program folder cannot hold options: it does not exist, options.ini is a
    // directory, or the folder cannot be written. In each case the accepted value lands in the
    // user's file.
    if (how == "missing") {
        f.programDir = f.tmp.filePath("not-there");
    } else if (how == "folder") {
        QVERIFY(QDir().mkpath(f.programDir + "/options.ini"));
    } else {
        // Root ignores the folder's permission bits, so the read-only case would not be read-only
        // there.
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        f.writeOptions(f.programDir, {{"SamplePoints", 11}});
        // Write permission is removed after the file is written, so a file with 11 is there to
        // read but cannot be replaced.
        QFile::setPermissions(f.programDir, QFile::ReadOwner | QFile::ExeOwner);
    }
    f.open();
    answerNextDialog([](QDialog* d) {
        qobject_cast<OptionDialog*>(d)->pointsSpin->setValue(33);
        d->accept();
    });
    f.action("actOption")->trigger();
    f.close();
    QCOMPARE(f.readOption(f.userDir, "SamplePoints").toInt(), 33);
    // The next start reads the user's file.
    f.open();
    f.close();
    QCOMPARE(f.readOption(f.userDir, "SamplePoints").toInt(), 33);
}

void TestMainWindow::installedProgramKeepsOptionsPerUser_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed folder") << "same" << true;
    QTest::newRow("install folder named through a link") << "install link" << true;
    QTest::newRow("program run through a link") << "program link" << true;
    QTest::newRow("build or copied folder") << "elsewhere" << false;
}

// The program folder is writable here, as it is for root: an installed program must still keep
// every user's options, root's included, in the user's own file.
void TestMainWindow::installedProgramKeepsOptionsPerUser()
{
    QFETCH(QString, layout);
    QFETCH(bool, installed);
    WindowFixture f;
    // Left beside the program by an earlier run as root.
    f.writeOptions(f.programDir, {{"SamplePoints", 400}});
    QFile left(f.programDir + "/options.ini");
    QVERIFY(left.open(QIODevice::ReadOnly));
    const QByteArray leftContent = left.readAll();
    left.close();
    const QString prefixLink = f.tmp.filePath("prefix");
    // prefixLink is a symbolic link to the temporary folder. A path through it reaches the same
    // folders by another name, which the link layouts rely on.
    QVERIFY(QFile::link(f.tmp.path(), prefixLink));
    if (layout == "same") {
        f.installedDir = f.programDir;
    } else if (layout == "install link") {
        f.installedDir = prefixLink + "/program";
    } else if (layout == "program link") {
        f.installedDir = f.programDir;
        f.programDir = prefixLink + "/program";
    } else {
        // An installed folder that the program folder is not inside, so the program counts as run
        // from a build or copy.
        f.installedDir = f.tmp.filePath("usr/lib/lx5310");
    }

    f.open();
    answerNextDialog([](QDialog* d) {
        qobject_cast<OptionDialog*>(d)->pointsSpin->setValue(33);
        d->accept();
    });
    f.action("actOption")->trigger();
    f.close();
    // Installed: the new value goes to the user's file and the file beside the program is
    // untouched. Otherwise the program folder's file takes the value and no user file appears.
    if (installed) {
        QCOMPARE(f.readOption(f.userDir, "SamplePoints").toInt(), 33);
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), leftContent);
        left.close();
    } else {
        QCOMPARE(f.readOption(f.programDir, "SamplePoints").toInt(), 33);
        QVERIFY(!QFile::exists(f.userDir + "/options.ini"));
    }

    // The next start reads the same file, and never the one left beside the program.
    f.writeOptions(f.programDir, {{"SamplePoints", 400}});
    f.open();
    f.close();
    const QString dir = installed ? f.userDir : f.programDir;
    QCOMPARE(f.readOption(dir, "SamplePoints").toInt(), installed ? 33 : 400);
}

void TestMainWindow::columnsFitEveryRowUnderALargeFont()
{
    const QFont saved = QApplication::font();
    QFont large = saved;
    large.setPointSize(16);
    // 16 points makes the texts wider than the default font, so widths computed for a smaller font
    // would cut them.
    QApplication::setFont(large);

    // A driver's own table, every row of it in one page.
    struct NullDev : SerialDev
    {
        int write(const QByteArray&) override { return 0; }
        void readData() override {}
    } dev;
    LX5310 meter(&dev);
    DMMModel model(0, 10000);
    const QDateTime widest(QDate(2026, 12, 12), QTime(23, 58, 58));
    // One row per range the driver knows, each with a wide value text and the same fixed time.
    // Overload and error texts are added after them.
    for (const RangeItem* row : meter.rows()) {
        auto* data = new DmmData(QByteArray());
        data->setItem(row);
        data->setValueText(QStringLiteral("-8888."));
        data->setTime(widest);
        model.appendRecord(data);
    }
    for (const char* text : {"-.OL ", "Err"}) {
        auto* data = new DmmData(QByteArray());
        data->setItem(meter.rows().first());
        data->setValueText(QString::fromLatin1(text));
        data->setTime(widest);
        model.appendRecord(data);
    }
    QTableView view;
    view.setModel(&model);
    TableColumns::fit(&view, TableColumns::boundingTexts(meter.rows(), 1000000));
    // The style option is built as the view would paint its cells, in the view's large font, so
    // the delegate measures what is shown.
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    // Every column must be at least its base width, at least its header's hint, and wide enough
    // for every cell's delegate size hint. The failure message names the column, row, text and
    // widths.
    for (int c = 0; c < TableColumns::Count; ++c) {
        QVERIFY(view.columnWidth(c) >= ReadingColumns::column(c).baseWidth);
        QVERIFY(view.columnWidth(c) >= view.horizontalHeader()->sectionSizeHint(c));
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex index = model.index(r, c);
            const int needed = view.itemDelegate()->sizeHint(option, index).width();
            QVERIFY2(needed <= view.columnWidth(c),
                     qPrintable(QString("column %1 row %2 '%3' needs %4, has %5")
                                    .arg(c)
                                    .arg(r)
                                    .arg(index.data().toString())
                                    .arg(needed)
                                    .arg(view.columnWidth(c))));
        }
    }
    QApplication::setFont(saved);
}

void TestMainWindow::deviceIdIsPlainText()
{
    WindowFixture f;
    MainWindow* w = f.open();
    w->slotDeviceID(QStringLiteral("<img src=x><b>LX</b>"));
    QLabel* id = f.label("deviceIdLabel");
    // The markup is shown as literal characters, and the label is set to plain text so Qt never
    // interprets it.
    QCOMPARE(id->text(), QString(" Device ID: <img src=x><b>LX</b>"));
    QCOMPARE(id->textFormat(), Qt::PlainText);
    w->slotDeviceID(QString());
    // An empty identification still shows the prefix with nothing after it.
    QCOMPARE(id->text(), QString(" Device ID: "));
}

void TestMainWindow::pictureSaveFailureIsReported()
{
    WindowFixture f;
    f.open()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QString message;
    auto answerMessage = [&] {
        answerNextDialog(
            [&](QDialog* box) {
                message = qobject_cast<QMessageBox*>(box)->text();
                box->accept();
            },
            "QMessageBox");
    };
    // A folder nobody may write into.
    f.window->answerSave(QStringLiteral("/proc/chart.png"));
    answerMessage();
    f.action("actSavePicture")->trigger();
    QCOMPARE(message, QString("File save failed."));
    // askedCaptions records the caption each save dialog was opened with; the last one belongs to
    // the picture save.
    QCOMPARE(f.window->askedCaptions.last(), QString("Save to picture."));

    const QString good = f.tmp.filePath("chart.png");
    f.window->answerSave(good);
    answerMessage();
    f.action("actSavePicture")->trigger();
    QCOMPARE(message, QString("File saved successfully."));
    const QImage written(good);
    QVERIFY(!written.isNull());
    auto* chart = f.window->findChild<DMMChart*>();
    // The written picture has the chart widget's own size, not the window's.
    QCOMPARE(written.size(), chart->size());

    // A cancelled dialog: nothing is written and nothing is said.
    message.clear();
    f.action("actSavePicture")->trigger();
    // No save answer is queued for this trigger. message stays empty only if no message box set
    // it.
    dropPendingAnswers();
    QVERIFY(message.isEmpty());
}

namespace {

QStringList journalFiles(const WindowFixture& f)
{
    // Sorted by name, so first() and last() name the same files on every call.
    return QDir(f.journalDir()).entryList({"*.csv"}, QDir::Files, QDir::Name);
}

QStringList journalLines(const WindowFixture& f, const QString& file)
{
    QFile in(f.journalDir() + "/" + file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // A file that cannot be opened gives an empty list, so QTRY loops can start polling before the
    // file exists.
    return QString::fromUtf8(in.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

// Answers the Save dialog with a name and a filter, then the message box; returns its text.
QString saveTable(WindowFixture& f, const QString& name, const QString& filter)
{
    QString message;
    f.window->answerSave(name, filter);
    answerNextDialog(
        [&](QDialog* box) {
            message = qobject_cast<QMessageBox*>(box)->text();
            box->accept();
        },
        "QMessageBox");
    f.action("actSaveXls")->trigger();
    // The export runs on in the event loop; its message box comes when it is done.
    const bool told = QTest::qWaitFor([&message] { return !message.isEmpty(); }, 120000);
    dropPendingAnswers();
    // A fixed text instead of an empty string, so a failed QCOMPARE shows that no box came.
    return told ? message : QStringLiteral("no message box");
}

} // namespace

void TestMainWindow::journalFollowsThePages()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 100}});
    MainWindow* w = f.open();
    RecordMaker make;
    for (const char* t : {"1.000", "2.000", "3.000"})
        w->slotDisplay(make.make(1, t));
    // Four lines are one header and three readings. The journal writes later, so the test polls
    // for up to 3 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(journalLines(f, journalFiles(f).value(0)).size(), 4, 3000);
    const QStringList lines = journalLines(f, journalFiles(f).first());
    QVERIFY(lines.at(0).startsWith("No.,Time,Function,Range,Value,Unit"));
    QVERIFY(lines.at(3).startsWith("3,"));
    // The function and range columns come from RecordMaker's function 1 row, with the value
    // between them.
    QVERIFY(lines.at(3).contains(",DC,6,3.000,"));
    QTRY_VERIFY(f.label("journalLabel")->text().contains(journalFiles(f).first()));

    // A function change starts a new page, and with it a new file.
    w->slotDisplay(make.make(2, "7.000"));
    // The reading in function 2 opens a second file: a header and one row numbered 1. The first
    // file keeps its four lines.
    QTRY_COMPARE_WITH_TIMEOUT(journalFiles(f).size(), 2, 3000);
    QTRY_COMPARE(journalLines(f, journalFiles(f).last()).size(), 2);
    QVERIFY(journalLines(f, journalFiles(f).last()).at(1).startsWith("1,"));
    QCOMPARE(journalLines(f, journalFiles(f).first()).size(), 4);
}

void TestMainWindow::journalCanBeTurnedOff()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 100}, {"Journal", false}});
    MainWindow* w = f.open();
    RecordMaker make;
    w->slotDisplay(make.make(1, "1.000"));
    // Waiting past the write cadence gives a disabled journal the time it would have needed to
    // create a file.
    QTest::qWait(1500); // past the journal's write cadence
    QVERIFY(journalFiles(f).isEmpty());
    QCOMPARE(f.tableRows(), 1);
    f.close();
    QCOMPARE(f.readOption(f.programDir, "Journal").toBool(), false);
}

void TestMainWindow::unwritableJournalIsReportedAndRecordingGoesOn()
{
    WindowFixture f;
    // A plain file at the data folder's path means the folder, and so the journal, cannot be
    // created.
    QFile blocker(f.dataDir); // a file where the data folder would be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.writeOptions(f.programDir, {{"SamplePoints", 100}});
    MainWindow* w = f.open();
    RecordMaker make;
    w->slotDisplay(make.make(1, "1.000"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->statusBar()->currentMessage().isEmpty(), 3000);
    const QString message = w->statusBar()->currentMessage();
    w->slotDisplay(make.make(1, "2.000"));
    QCOMPARE(f.tableRows(), 2);
    // The second reading neither repeats nor changes the status message; the trouble is reported
    // once.
    QCOMPARE(w->statusBar()->currentMessage(), message); // said once, not per reading
    QCOMPARE(f.label("journalLabel")->text(), QString("Journal: not written"));
    QCOMPARE(f.label("journalLabel")->toolTip(), message);

    // The folder can be made again: the journal catches up and the trouble is no longer shown.
    QVERIFY(QFile::remove(f.dataDir));
    QTRY_VERIFY_WITH_TIMEOUT(w->statusBar()->currentMessage().isEmpty(), 5000);
    QTRY_COMPARE(journalLines(f, journalFiles(f).value(0)).size(), 3);
    QCOMPARE(f.label("journalLabel")->text(), "Journal: " + journalFiles(f).first());
    QCOMPARE(f.label("journalLabel")->toolTip(), f.journalDir() + "/" + journalFiles(f).first());
}

void TestMainWindow::statisticsAndLimits()
{
    WindowFixture f;
    f.writeOptions(f.programDir,
                   {{"SamplePoints", 100}, {"LowerLimit", "1.0"}, {"UpperLimit", "1.5"}});
    MainWindow* w = f.open();
    RecordMaker make;
    // 1600 mV is above 1.5 V; 1500 mV is on the limit, inside.
    w->slotDisplay(make.make(1, "1.200"));
    w->slotDisplay(make.make(1, "1600", 0, "mV"));
    w->slotDisplay(make.make(1, "1500", 0, "mV"));
    w->slotDisplay(make.make(1, "0.900"));
    QCOMPARE(f.label("countValue")->text(), QString("4"));
    QCOMPARE(f.label("outOfLimitsValue")->text(), QString("2"));
    const QAbstractItemModel* model = f.tableView()->model();
    QList<bool> marked;
    for (int r = 0; r < 4; ++r)
        marked << model->index(r, 4).data(Qt::ForegroundRole).isValid();
    QCOMPARE(marked, QList<bool>({false, true, false, true}));

    // Clear resets the count. The limits still apply afterwards: 2.000 is above 1.5 and is marked.
    f.action("actClear")->trigger();
    QCOMPARE(f.label("countValue")->text(), QString("0"));
    w->slotDisplay(make.make(1, "2.000"));
    QVERIFY(f.tableView()->model()->index(0, 4).data(Qt::ForegroundRole).isValid());
    f.close();
    QCOMPARE(f.readOption(f.programDir, "UpperLimit").toDouble(), 1.5);
}

void TestMainWindow::silentMeterIsToldInTheStatusBar()
{
    WindowFixture f;
    MainWindow* w = f.open();
    auto* readout = w->findChild<ReadoutPanel*>(QStringLiteral("readoutFrame"));
    // A 50 ms threshold makes the readout go stale soon after one reading. The spy waits for that
    // change.
    readout->setStaleAfter(50);
    QSignalSpy spy(readout, &ReadoutPanel::staleChanged);
    RecordMaker make;
    DmmData* data = make.make(1, "1.000");
    // The message names the last reading's own time in hh:mm:ss, taken from the record before it
    // is displayed.
    const QString since = data->time().toString(QStringLiteral("hh:mm:ss"));
    w->slotDisplay(data);
    QVERIFY(spy.wait(5000));
    QCOMPARE(w->statusBar()->currentMessage(),
             QStringLiteral("No reading from the meter since ") + since);

    w->slotDisplay(make.make(1, "2.000"));
    // A new reading removes the stale message it put there.
    QVERIFY(w->statusBar()->currentMessage().isEmpty());

    // Another message is left alone when readings come again.
    QVERIFY(spy.wait(5000));
    w->statusBar()->showMessage(QStringLiteral("Reconnected"));
    w->slotDisplay(make.make(1, "3.000"));
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Reconnected"));
}

void TestMainWindow::chartDrawsLimitsInTheReadingsUnit()
{
    WindowFixture f;
    f.writeOptions(f.programDir,
                   {{"SamplePoints", 100}, {"LowerLimit", "1.0"}, {"UpperLimit", "1.5"}});
    MainWindow* w = f.open();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    RecordMaker make;
    // The readings are in mV while the limits are in V, so the limit lines must be drawn at 1000
    // and 1500 on the chart's scale.
    for (const char* t : {"1200", "1700", "1300", "800", "1250"})
        w->slotDisplay(make.make(1, t, 0, "mV"));
    auto* chart = w->findChild<DMMChart*>();
    const QImage image = chart->grab().toImage();
    // Rows that hold the dashed limit colour: the lines at 1000 and 1500 mV.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) | 0xFF000000u) == 0xFF1E50FFu ? 1 : 0;
        if (count > DMMChartProbe(*chart).plotRect().width() / 2)
            rows << y;
    }
    QCOMPARE(rows.size(), 2);
    // rows.at(0) is the upper line at 1500 mV and rows.at(1) the 1000 mV line; they are 500 mV
    // apart. For lines at y 100 and 200, perMillivolt is 0.2, so the zero line is expected near y
    // 400, within 1.5 pixels.
    const double perMillivolt = (rows.at(1) - rows.at(0)) / 500.0;
    QVERIFY(qAbs(DMMChartProbe(*chart).zeroLine() - rows.at(1) - 1000 * perMillivolt) <= 1.5);
}

void TestMainWindow::tableExportsAsCsv()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 100}});
    MainWindow* w = f.open();
    RecordMaker make;
    w->slotDisplay(make.make(1, "1.000"));
    w->slotDisplay(make.make(1, " OL "));
    const QString name = f.tmp.filePath("table");
    // With the CSV filter, ".csv" is appended to "table". The expected text is the window's
    // message exactly as it prints it.
    QCOMPARE(saveTable(f, name, "CSV File(*.csv)"), QString("File save successfully."));
    QFile csv(name + ".csv");
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QString("No.,Time,Function,Range,Value,Unit"));
    QVERIFY(lines.at(2).startsWith("2,"));
    // Texts with surrounding spaces are quoted, both the overload value and the unit.
    QVERIFY(lines.at(2).endsWith(",DC,6,\" OL \",\" V\""));
    QCOMPARE(saveTable(f, "/proc/table.csv", "CSV File(*.csv)"), QString("File save failed."));
}

void TestMainWindow::xlsWithoutSpreadsheetApplication()
{
    WindowFixture f;
    f.open();
    const QByteArray path = qgetenv("PATH");
    // PATH is pointed at an empty folder, so no spreadsheet program can be found. The old PATH is
    // restored before any check can return.
    qputenv("PATH", QFile::encodeName(f.tmp.filePath("empty-bin")));
    const QString message = saveTable(f, f.tmp.filePath("table.xls"), "Excel File(*.xls)");
    qputenv("PATH", path);
    QCOMPARE(message, QString("Export failed, your computer may not have installed excel."));
    // A failed export leaves no .xls file behind.
    QVERIFY(!QFile::exists(f.tmp.filePath("table.xls")));
}

void TestMainWindow::printEmptyWarnsAndPrintOpensPreview()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 100}});
    MainWindow* w = f.open();
    QString message;
    answerNextDialog(
        [&](QDialog* box) {
            message = qobject_cast<QMessageBox*>(box)->text();
            box->accept();
        },
        "QMessageBox");
    // With no readings, Print only warns and opens no preview.
    f.action("actPrint")->trigger();
    QCOMPARE(message, QString("The data is empty."));

    RecordMaker make;
    w->slotDisplay(make.make(1, "1.000"));
    QString opened;
    answerNextDialog(
        [&](QDialog* preview) {
            // With one reading the preview dialog opens. Its class name proves it was that dialog,
            // and rejecting it prints nothing.
            opened = preview->metaObject()->className();
            preview->reject();
        },
        "QPrintPreviewDialog");
    f.action("actPrint")->trigger();
    QCOMPARE(opened, QString("QPrintPreviewDialog"));
}

void TestMainWindow::chosenFileTypeDecidesFormatAndSuffix_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("starts"); // the file's first bytes
    // The first bytes of the CSV header and of a PNG file show which format was actually written.
    const QByteArray csv = "No.,Time";
    const QByteArray png = "\x89PNG";
    QTest::newRow("csv, no suffix") << "actSaveXls"
                                    << "CSV File(*.csv)"
                                    << "t"
                                    << "t.csv" << csv;
    // The chosen filter decides the format. A typed suffix of another type is kept and ".csv" is
    // appended after it.
    QTest::newRow("csv chosen, .xls typed") << "actSaveXls"
                                            << "CSV File(*.csv)"
                                            << "t.xls"
                                            << "t.xls.csv" << csv;
    // A suffix that matches the chosen type in any letter case is not appended again.
    QTest::newRow("csv, upper-case suffix") << "actSaveXls"
                                            << "CSV File(*.csv)"
                                            << "t.CSV"
                                            << "t.CSV" << csv;
    // Pictures have no filter and always become PNG. "shot.jpg" is written as "shot.jpg.png".
    QTest::newRow("picture, no suffix") << "actSavePicture"
                                        << ""
                                        << "shot"
                                        << "shot.png" << png;
    QTest::newRow("picture, other suffix") << "actSavePicture"
                                           << ""
                                           << "shot.jpg"
                                           << "shot.jpg.png" << png;
}

void TestMainWindow::chosenFileTypeDecidesFormatAndSuffix()
{
    QFETCH(QString, action);
    QFETCH(QString, filter);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QByteArray, starts);
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 100}});
    f.open()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    RecordMaker make;
    f.window->slotDisplay(make.make(1, "1.000"));
    QString message;
    f.window->answerSave(f.tmp.filePath(typed), filter);
    answerNextDialog(
        [&](QDialog* box) {
            message = qobject_cast<QMessageBox*>(box)->text();
            box->accept();
        },
        "QMessageBox");
    f.action(qPrintable(action))->trigger();
    const bool told = QTest::qWaitFor([&message] { return !message.isEmpty(); }, 120000);
    dropPendingAnswers();
    QVERIFY(told);
    QVERIFY2(message.startsWith("File save") && !message.contains("failed"), qPrintable(message));
    QFile file(f.tmp.filePath(written));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
    QVERIFY(file.read(starts.size()) == starts);
    // When a suffix was appended, no file may exist under the name as typed.
    if (written != typed)
        QVERIFY(!QFile::exists(f.tmp.filePath(typed)));
}

// Row 100000 must not be cut to "100…" after the limit was raised past 99,999.
void TestMainWindow::numberColumnFollowsARaisedPointsLimit()
{
    WindowFixture f;
    // The number column starts sized for 99999 points. Raising the limit to 100000000 must widen
    // it, at least to the nine-digit text in the view's font.
    f.writeOptions(f.programDir, {{"SamplePoints", 99999}});
    f.open();
    QTableView* view = f.tableView();
    const int before = view->columnWidth(0);
    answerNextDialog([](QDialog* d) {
        auto* dialog = qobject_cast<OptionDialog*>(d);
        dialog->pointsSpin->setValue(100000000);
        dialog->rateSpin->setValue(500);
        d->accept();
    });
    f.action("actOption")->trigger();
    const int needed = view->fontMetrics().horizontalAdvance(QStringLiteral("100000000"));
    QVERIFY2(view->columnWidth(0) > before && view->columnWidth(0) >= needed,
             qPrintable(
                 QString("%1 -> %2, needs %3").arg(before).arg(view->columnWidth(0)).arg(needed)));
}

void TestMainWindow::deviceIdStaysInItsPaneAndInert()
{
    WindowFixture f;
    MainWindow* w = f.open();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    const int width = w->width();
    QLabel* id = f.label("deviceIdLabel");
    // 243 wide characters must not widen the window; the full text is still offered in the
    // tooltip.
    w->slotDeviceID(QString(243, QLatin1Char('W')));
    QApplication::processEvents();
    QCOMPARE(w->width(), width);
    QVERIFY(w->minimumSizeHint().width() < 1280);
    QCOMPARE(id->toolTip(), " Device ID: " + QString(243, QLatin1Char('W')));
    // Reordering marks and controls from the meter are shown, not obeyed.
    w->slotDeviceID(QStringLiteral("LX\u202e0135\x1b[2J"));
    // The direction override and the escape byte appear as escaped text, so the label shows them
    // instead of acting on them.
    QCOMPARE(id->text(), QString(" Device ID: LX\\u202E0135\\x1B[2J"));
    QVERIFY(w->minimumSizeHint().width() < 1280);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

// Readings that stream in faster than the window repaints are shown together: the window
// repaints about 5 times a second, not once per reading, and ends on the latest one.
void TestMainWindow::streamedReadingsArePaintedTogether()
{
    WindowFixture f;
    f.writeOptions(f.programDir, {{"SamplePoints", 1000}});
    MainWindow* w = f.open();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Lets the paints that follow showing the window pass before the counters start.
    QTest::qWait(200);
    auto* value = w->findChild<QFrame*>("readoutFrame")->findChild<QLabel*>("valueLabel");
    QVERIFY(value);
    EventCounter counter;
    counter.watch(value);
    counter.watch(f.tableView()->viewport());
    // Whenever the readout is painted, the table shows every row recorded so far.
    QList<int> pendingAtPaint; // the first reading starts a fresh page: the view is looked up
    PaintWatch watch(value, [&] {
        const auto* view = qobject_cast<RecordTableView*>(f.tableView());
        // -1 is recorded when the current view is not a RecordTableView, and that fails the final
        // all-zero check.
        pendingAtPaint.append(view ? view->pendingRows() : -1);
    });
    RecordMaker make;
    QElapsedTimer clock;
    clock.start();
    constexpr int Readings = 12;
    for (int i = 0; i < Readings; ++i) {
        w->slotDisplay(make.make(1, QString::number(i)));
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    // At about one repaint per 200 ms, plus two for the edges of the interval: 450 ms elapsed
    // allows 4 paints.
    const int mostPaints = int(elapsed / 200) + 2;
    QVERIFY2(
        counter.paints.value(value) <= mostPaints,
        qPrintable(
            QStringLiteral("%1 paints in %2 ms").arg(counter.paints.value(value)).arg(elapsed)));
    QVERIFY(counter.paints.value(f.tableView()->viewport()) <= mostPaints);
    QCOMPARE(value->text(), QString::number(Readings - 1));
    // After the held repaint the label must show the last reading, "11", on screen.
    QTest::qWait(400); // the held repaint
    // The screen shows the latest reading: it holds the label as it paints itself now.
    const QPoint at = value->mapTo(w, QPoint(0, 0));
    const QImage screen =
        w->windowHandle()
            ->screen()
            ->grabWindow(w->winId(), at.x(), at.y(), value->width(), value->height())
            .toImage();
    // The screen grab of the label's area must match what the label paints now, so the repaint
    // that was held back did reach the screen.
    QCOMPARE(screen.convertToFormat(QImage::Format_RGB32),
             value->grab().toImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY(!pendingAtPaint.isEmpty());
    // Every readout paint happened with no table rows pending, so the table never lagged behind
    // the readout.
    QCOMPARE(pendingAtPaint.count(0), pendingAtPaint.size());
}
