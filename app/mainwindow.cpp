// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "brokerlink.h"
#include "chartfeed.h"
#include "cmditem.h"
#include "connectionkeeper.h"
#include "cp2110.h"
#include "deviceidlabel.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "dmmmodel.h"
#include "lx5310.h"
#include "optiondialog.h"
#include "options.h"
#include "readoutpanel.h"
#include "recorder.h"
#include "recordingjournal.h"
#include "recordtableview.h"
#include "repaintpacer.h"
#include "sessionsettings.h"
#include "statspanel.h"
#include "tablecolumns.h"
#include "tableexport.h"
#include "windowstatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>
#include <numeric>

namespace {

constexpr int PageSize = 10000;
constexpr unsigned long CommandPauseMs = 200; // the meter needs it before the follow-up frame
// Recording every reading, 30 to 45 come a second: the window shows them 5 times a second,
// still more often than it shows readings at the shortest sample rate the Option dialog takes.
constexpr int RepaintIntervalMs = 200;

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
    if (const QScreen* screen = QGuiApplication::primaryScreen()) // none on a bare platform
        move((screen->geometry().width() - width()) / 2,
             (screen->geometry().height() - height()) / 2);
    device = std::make_unique<CP2110>(bridgeLibrary);
    dmm = std::make_unique<LX5310>(device.get());
    keeper = new ConnectionKeeper(device.get(), this);
    recorder = new Recorder(RecordingJournal::defaultFolder(), this);
    tableExport = new TableExport(this);
    createActions();
    tableExport->holdWhileBusy({actClear, actSaveXls, actPrint});
    // Connect as well: the rows being written must not see a new meter's Clear.
    connect(tableExport, &TableExport::busyChanged, this,
            [this] { slotUsbRefreshed(int(device->devices().size())); });
    createWidgets();
    auto* pacer = new RepaintPacer(this, RepaintIntervalMs);
    chart->setShortestRefresh(RepaintIntervalMs);
    // Each repaint shows the table's rows and the chart's points as far as the readout.
    connect(pacer, &RepaintPacer::repainting, this, [this] {
        if (auto* view = qobject_cast<RecordTableView*>(tableViews.last()))
            view->showPendingRows();
        chart->showPendingPoints();
    });
    broker = new BrokerLink(statusBar(), this);
    connect(recorder, &Recorder::recorded, broker, &BrokerLink::publish);
    settings = std::make_unique<SessionSettings>(dmm.get(), keeper, recorder, broker);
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
    deviceIdLabel = new DeviceIdLabel;

    mainSplitter = new QSplitter(Qt::Horizontal);
    mainSplitter->setContentsMargins(2, 2, 2, 2);
    mainSplitter->addWidget(createLeftPane());
    mainSplitter->addWidget(createChartPane());
    mainSplitter->setStretchFactor(1, 1);
    setCentralWidget(mainSplitter);

    createMenuAndToolBars();
    setStatusBar(new QStatusBar(this));
    status = new WindowStatus(statusBar());
    status->follow(recorder, keeper, readoutFrame, dmm.get());
    connect(recorder, &Recorder::recorded, statsPanel, &StatsPanel::addReading);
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
    fileMenu = new QMenu(tr("&File"), this);
    fileMenu->addAction(actConnect);
    fileMenu->addSeparator();
    fileMenu->addAction(actOption);
    fileMenu->addSeparator();
    fileMenu->addAction(actExit);
    menuBar()->addMenu(fileMenu);
    mainToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->addActions(fileMenu->actions()); // the menu's separators too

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
    view->setShortestGroup(RepaintIntervalMs);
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
    const Options o = settings->load(optionsFile.readPath());
    restoreGeometry(o.geometry); // an empty one leaves the window as it is
    mainSplitter->restoreState(o.mainState);
    leftSplitter->restoreState(o.leftState);
}

void MainWindow::saveOptions()
{
    Options o;
    o.geometry = saveGeometry();
    o.mainState = mainSplitter->saveState();
    o.leftState = leftSplitter->saveState();
    settings->save(optionsFile.writePath(), o);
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
    return std::accumulate(
        models.begin(), models.end(), qint64(0),
        [](qint64 sum, const DMMModel* model) { return sum + model->rowCount(); });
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
    broker->setSerial(device->openedSerial());
}

void MainWindow::slotClosed()
{
    actConnect->setChecked(false);
    cmdToolBar->setEnabled(false);
    deviceIdLabel->clearId();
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
    settings->show(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    settings->take(dialog);
    for (QTableView* view : qAsConst(tableViews))
        fitColumns(view);
    status->updateRecordingNote();
    applyLimits();
}

// Readout and recording

void MainWindow::slotDeviceID(const QString& id)
{
    deviceIdLabel->showId(id);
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

void MainWindow::slotPrint()
{
    if (recordCount() == 0) {
        QMessageBox::warning(this, QString(), tr("The data is empty."), QMessageBox::Ok);
        return;
    }
    tableExport->print(pages());
}
