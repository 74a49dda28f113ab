// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "brokerlink.h"
#include "chartfeed.h"
#include "cmditem.h"
#include "connectionkeeper.h"
#include "cp2110.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "dmmmodel.h"
#include "elidedlabel.h"
#include "lx5310.h"
#include "optiondialog.h"
#include "optionsstore.h"
#include "readoutpanel.h"
#include "recorder.h"
#include "recordingjournal.h"
#include "recordtableview.h"
#include "sessionsettings.h"
#include "statspanel.h"
#include "tablecolumns.h"
#include "tableexport.h"
#include "terminaltext.h"
#include "windowstatus.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTextStream>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int PageSize = 10000;
constexpr unsigned long CommandPauseMs = 200; // the meter needs it before the follow-up frame

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : MainWindow(QCoreApplication::applicationDirPath() + QStringLiteral("/SLABHIDtoUART"),
                 OptionsFile::forApplication(), parent)
{
}

MainWindow::MainWindow(const QString& bridgeLibrary, const OptionsFile& options, QWidget* parent)
    : QMainWindow(parent), optionsFile(options)
{
    resize(1000, 600);
    centreOnScreen();
    device = std::make_unique<CP2110>(bridgeLibrary);
    dmm = std::make_unique<LX5310>(device.get());
    keeper = new ConnectionKeeper(device.get(), this);
    recorder = new Recorder(RecordingJournal::defaultFolder(), this);
    tableExport = new TableExport(this);
    connect(tableExport, &TableExport::busyChanged, this, &MainWindow::slotExportBusy);
    createActions();
    createWidgets();
    broker = new BrokerLink(statusBar(), this);
    connect(recorder, &Recorder::recorded, broker, &BrokerLink::publish);
    settings = std::make_unique<SessionSettings>(keeper, recorder, broker);
    loadOptions();
    applyLimits();
    recorder->startPage();
    actConnect->setEnabled(!device->devices().isEmpty());
    makeConnections();
}

MainWindow::~MainWindow()
{
    saveOptions();
    releasePages();
}

void MainWindow::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desk = screen->geometry();
    move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
}

void MainWindow::createActions()
{
    // The object names are for automation and accessibility tools: two actions share "Save".
    const auto newAction = [this](const char* icon, const QString& text, const char* name) {
        auto* action = new QAction(QIcon(QLatin1String(icon)), text, this);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    actExit = newAction(":/image/exit.ico", tr("Exit"), "actExit");
    actConnect = newAction(":/image/connect.ico", tr("Connect"), "actConnect");
    actSaveXls = newAction(":/image/save.ico", tr("Save"), "actSaveXls");
    actClear = newAction(":/image/remove.ico", tr("Clear"), "actClear");
    actSavePicture = newAction(":/image/picture.ico", tr("Save"), "actSavePicture");
    actPrint = newAction(":/image/print.ico", tr("Print"), "actPrint");
    actOption = newAction(":/image/option.ico", tr("Option"), "actOption");
    actConnect->setCheckable(true);
    actExit->setShortcut(QKeySequence::Quit);
    actConnect->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    actSaveXls->setToolTip(tr("Save the table as a spreadsheet"));
    actSavePicture->setToolTip(tr("Save the chart as a picture"));
    for (const CmdItem* cmd : dmm->commands()) {
        auto* action = new QAction(cmd->name, this);
        action->setProperty("Cmd", QVariant::fromValue<uchar>(cmd->code));
        cmdActions.append(action);
    }
}

void MainWindow::createWidgets()
{
    readoutFrame = new ReadoutPanel;
    readoutFrame->setObjectName(QStringLiteral("readoutFrame"));
    deviceIdLabel = new ElidedLabel; // a long ID must not widen the window
    deviceIdLabel->setObjectName(QStringLiteral("deviceIdLabel"));
    deviceIdLabel->setTextFormat(Qt::PlainText); // the ID is the meter's text, never markup
    deviceIdLabel->setStyleSheet(QStringLiteral("Color:green;font-size:15px;font-weight:bold;"));
    deviceIdLabel->setFixedHeight(33);

    mainSplitter = new QSplitter(Qt::Horizontal);
    mainSplitter->setContentsMargins(2, 2, 2, 2);
    mainSplitter->addWidget(createLeftPane());
    mainSplitter->addWidget(createChartPane());
    mainSplitter->setStretchFactor(1, 1);
    setCentralWidget(mainSplitter);

    createMenuAndToolBars();
    setStatusBar(new QStatusBar(this));
    status = new WindowStatus(statusBar());
    status->follow(recorder, keeper, readoutFrame);
    connect(recorder, &Recorder::recorded, statsPanel, &StatsPanel::addReading);
}

// While connected with a points limit of 0 the readout follows the meter but nothing is
// recorded: a first start looks broken unless it says so.
void MainWindow::updateRecordingNote()
{
    status->showRecordingOff(device->isOpened() && dmm->samplePoints() <= 0);
}

void MainWindow::applyLimits()
{
    const LimitCheck& limits = recorder->limits();
    models.last()->setLimits(limits);
    statsPanel->setLimits(limits);
    statsPanel->recount(*models.last());
    chartFeed->setLimits(limits);
}

QWidget* MainWindow::createLeftPane()
{
    tableToolBar = new QToolBar;
    tableToolBar->addActions({actClear, actSaveXls, actPrint});

    tableFrame = new QFrame;
    tableFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    tableLayout = new QVBoxLayout(tableFrame);
    tableLayout->setContentsMargins(2, 2, 2, 2);
    tableLayout->setSpacing(2);
    tableLayout->addWidget(tableToolBar);
    addTablePage();

    statsPanel = new StatsPanel;
    statsPanel->setObjectName(QStringLiteral("statsPanel"));
    leftSplitter = new QSplitter(Qt::Vertical);
    for (QWidget* pane : QList<QWidget*>{deviceIdLabel, readoutFrame, statsPanel, tableFrame})
        leftSplitter->addWidget(pane);
    leftSplitter->handle(1)->setEnabled(false);
    return leftSplitter;
}

QWidget* MainWindow::createChartPane()
{
    chartToolBar = new QToolBar;
    chartToolBar->addActions({actClear, actSavePicture});
    chart = new DMMChart;
    chart->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    chartFeed = std::make_unique<ChartFeed>(chart);

    auto* pane = new QFrame;
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(chartToolBar);
    layout->addWidget(chart);
    return pane;
}

// The file menu and the main toolbar hold the same actions in the same order.
void MainWindow::createMenuAndToolBars()
{
    const auto separator = [this] {
        auto* action = new QAction(this);
        action->setSeparator(true);
        return action;
    };
    const QList<QAction*> fileActions = {actConnect, separator(), actOption, separator(), actExit};
    fileMenu = new QMenu(tr("&File"), this);
    fileMenu->addActions(fileActions);
    menuBar()->addMenu(fileMenu);
    mainToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->addActions(fileActions);

    cmdToolBar = new QToolBar(QStringLiteral("Command"), this);
    cmdToolBar->setObjectName(QStringLiteral("cmdToolBar"));
    cmdToolBar->addActions(cmdActions);
    cmdToolBar->setEnabled(false);

    addToolBar(mainToolBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(cmdToolBar);
}

void MainWindow::addTablePage()
{
    auto* model = new DMMModel(models.size(), PageSize);
    models.append(model);
    model->setLimits(recorder->limits());
    auto* view = new RecordTableView; // an appended row costs no full layout
    TableColumns::prepare(view);
    view->setModel(model);
    fitColumns(view);
    tableViews.append(view);
    tableLayout->addWidget(view);
}

// Views first: they still look at their models.
void MainWindow::releasePages()
{
    qDeleteAll(tableViews);
    tableViews.clear();
    for (DMMModel* model : qAsConst(models))
        model->clearRecords(); // announced: a Save under way copies the rest of them first
    qDeleteAll(models);
    models.clear();
}

// The number column must hold the largest row number the points limit allows.
void MainWindow::fitColumns(QTableView* view)
{
    TableColumns::fit(view, TableColumns::boundingTexts(dmm->rows(), dmm->samplePoints()));
}

// A value of options.ini that fails its check gives its default, with a note; the start goes on.
void MainWindow::loadOptions()
{
    const OptionsStore::Loaded loaded = OptionsStore::load(optionsFile.readPath());
    for (const QString& note : loaded.notes)
        QTextStream(stderr) << note << Qt::endl;
    const Options& o = loaded.options;
    restoreGeometry(o.geometry); // an empty one leaves the window as it is
    mainSplitter->restoreState(o.mainState);
    leftSplitter->restoreState(o.leftState);
    dmm->setSamplePoints(o.samplePoints);
    dmm->setSampleRate(o.sampleRate);
    dmm->setSkipRepeat(o.skipRepeat);
    settings->load(o);
}

void MainWindow::saveOptions()
{
    Options o;
    o.geometry = saveGeometry();
    o.mainState = mainSplitter->saveState();
    o.leftState = leftSplitter->saveState();
    o.samplePoints = dmm->samplePoints();
    o.sampleRate = dmm->sampleRate();
    o.skipRepeat = dmm->skipRepeat();
    settings->saveTo(o);
    if (!OptionsStore::save(optionsFile.writePath(), o))
        QTextStream(stderr) << "options.ini could not be written." << Qt::endl;
}

void MainWindow::makeConnections()
{
    connect(actExit, SIGNAL(triggered()), this, SLOT(close()));
    connect(actConnect, SIGNAL(triggered(bool)), this, SLOT(slotActionTriggered(bool)));
    connect(actClear, SIGNAL(triggered()), this, SLOT(slotClear()));
    connect(actSaveXls, SIGNAL(triggered()), this, SLOT(slotSaveToXls()));
    connect(actSavePicture, SIGNAL(triggered()), this, SLOT(slotSaveToPicture()));
    connect(actOption, SIGNAL(triggered()), this, SLOT(slotOption()));
    connect(actPrint, SIGNAL(triggered()), this, SLOT(slotPrint()));
    for (QAction* action : qAsConst(cmdActions))
        connect(action, SIGNAL(triggered()), this, SLOT(slotActCmds()));
    connect(dmm.get(), SIGNAL(opened()), this, SLOT(slotOpend()));
    connect(dmm.get(), SIGNAL(closed()), this, SLOT(slotClosed()));
    connect(dmm.get(), SIGNAL(sigDeviceID(QString)), this, SLOT(slotDeviceID(QString)));
    connect(dmm->serialDev(), SIGNAL(usbRefreshed(int)), this, SLOT(slotUsbRefreshed(int)));
    connect(dmm.get(), SIGNAL(display(DmmData*)), this, SLOT(slotDisplay(DmmData*)));
    readoutFrame->follow(dmm.get());
}

qint64 MainWindow::recordCount() const
{
    qint64 count = 0;
    for (const DMMModel* model : models)
        count += model->rowCount();
    return count;
}

// A close the user asked for: never followed by a reconnect.
void MainWindow::closeEvent(QCloseEvent* event)
{
    keeper->disconnectByUser();
    event->accept();
}

// Connection and commands

void MainWindow::slotActionTriggered(bool checked)
{
    Q_UNUSED(checked)
    if (sender() != actConnect)
        return;
    actConnect->setChecked(false); // set again by slotOpend() once the device is open
    if (device->isOpened()) {
        keeper->disconnectByUser();
        return;
    }
    // The one open that may wait for a silent bridge's deadline: the user asked for it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    keeper->connectByUser();
    QApplication::restoreOverrideCursor();
}

void MainWindow::slotOpend()
{
    actConnect->setChecked(true);
    cmdToolBar->setEnabled(true);
    updateRecordingNote();
    broker->setSerial(device->openedSerial());
}

void MainWindow::slotClosed()
{
    actConnect->setChecked(false);
    cmdToolBar->setEnabled(false);
    deviceIdLabel->setText(QString());
    deviceIdLabel->setToolTip(QString());
    updateRecordingNote();
}

void MainWindow::slotUsbRefreshed(int usbcnt)
{
    actConnect->setEnabled(usbcnt > 0 && !tableExport->isBusy());
}

void MainWindow::connectWhenPresent()
{
    keeper->connectWhenPresent();
}

void MainWindow::slotActCmds()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    const auto code = uint8_t(action->property("Cmd").toInt() & 0xFF);
    dmm->sendCommand(code, QByteArray(1, '\0'));
    // A plain sleep: the meter takes the key before it accepts the follow-up frame. Readings
    // that arrive meanwhile wait in the event queue.
    QThread::msleep(CommandPauseMs);
    dmm->sendCommand(LX5310::CmdAcknowledge, QByteArray(1, '\0'));
}

void MainWindow::slotOption()
{
    OptionDialog dialog(this);
    dialog.pointsSpin->setValue(dmm->samplePoints());
    dialog.rateSpin->setValue(dmm->sampleRate());
    dialog.skipCheck->setChecked(dmm->skipRepeat());
    settings->show(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dmm->setSampleRate(dialog.rateSpin->value());
    dmm->setSkipRepeat(dialog.skipCheck->isChecked());
    dmm->setSamplePoints(dialog.pointsSpin->value());
    for (QTableView* view : qAsConst(tableViews))
        fitColumns(view);
    updateRecordingNote();
    settings->take(dialog);
    applyLimits();
}

// Readout and recording

void MainWindow::slotDeviceID(const QString& id)
{
    // The meter's own text: controls and reordering marks are shown, never obeyed.
    const QString text = QStringLiteral(" Device ID: %1").arg(TerminalText::escaped(id));
    deviceIdLabel->setText(text);
    deviceIdLabel->setToolTip(text);
    broker->setDeviceId(id); // as the meter sent it: the payload is JSON-escaped
}

void MainWindow::slotDisplay(DmmData* data)
{
    if (!data)
        return;
    readoutFrame->showIndicators(*data);
    if (!RecordingPolicy::recordable(*data)) {
        delete data; // a held reading is shown, never recorded
        return;
    }
    readoutFrame->showReading(*data);
    const bool skipRepeat = dmm->skipRepeat();
    const RecordingPolicy::Verdict verdict = recorder->policy().consider(*data, skipRepeat);
    readoutFrame->showTestConditions(*data);
    if (verdict.clearFirst)
        slotClear();
    if (!RecordingPolicy::admits(verdict, skipRepeat, recordCount(), dmm->samplePoints())) {
        delete data;
        return;
    }
    slotToTable(data);
    slotToChart(data);
}

void MainWindow::slotToTable(DmmData* data)
{
    models.last()->appendRecord(data);
    tableViews.last()->scrollToBottom();
    recorder->record(*data, recordCount()); // to the journal, the statistics and any other
}

void MainWindow::slotToChart(DmmData* data)
{
    chartFeed->add(*data);
}

void MainWindow::slotClear()
{
    releasePages();
    addTablePage();
    chart->clearPoints();
    statsPanel->clear();
    recorder->startPage();
    status->journalPageStarted();
}

// Export and print

void MainWindow::slotSaveToPicture()
{
    const QString name = saveFileName(tr("Save to picture."), QStringLiteral("PNG File(*.png)"));
    if (name.isEmpty())
        return;
    const bool saved = chart->savePicture(TableExport::withSuffix(name, QStringLiteral("png")));
    QMessageBox::information(this, QString(),
                             saved ? tr("File saved successfully.") : tr("File save failed."),
                             QMessageBox::Ok);
}

QString MainWindow::saveFileName(const QString& caption, const QString& filter,
                                 QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(this, caption, QStringLiteral("."), filter, selectedFilter);
}

// The table as a spreadsheet, or as CSV for programs without a spreadsheet application.
void MainWindow::slotSaveToXls()
{
    QString chosenFilter;
    const QString name = saveFileName(tr("Save excel"), TableExport::filters(), &chosenFilter);
    if (!name.isEmpty())
        tableExport->save(pages(), name, TableExport::formatFor(name, chosenFilter));
}

QList<QAbstractItemModel*> MainWindow::pages() const
{
    return QList<QAbstractItemModel*>(models.begin(), models.end());
}

// Nothing that would disturb the rows being written, nor a second Save, while one runs.
void MainWindow::slotExportBusy(bool busy)
{
    for (QAction* action : {actClear, actSaveXls, actPrint})
        action->setEnabled(!busy);
    actConnect->setEnabled(!busy && !device->devices().isEmpty());
}

void MainWindow::slotPrint()
{
    if (recordCount() == 0) {
        QMessageBox::warning(this, QString(), tr("The data is empty."), QMessageBox::Ok);
        return;
    }
    tableExport->print(pages());
}
