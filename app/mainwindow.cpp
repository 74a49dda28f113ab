#include "mainwindow.h"

#include "brokerlink.h"
#include "chartpoint.h"
#include "cmditem.h"
#include "cp2110.h"
#include "csvexport.h"
#include "dmmchart.h"
#include "dmmdata.h"
#include "dmmmodel.h"
#include "lx5310.h"
#include "optiondialog.h"
#include "rangeitem.h"
#include "readoutpanel.h"
#include "recordingjournal.h"
#include "statspanel.h"
#include "tablecolumns.h"
#include "tableprinter.h"
#include "unitscale.h"
#include "xlsexporter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int PageSize = 10000;
constexpr unsigned long CommandPauseMs = 200; // the meter needs it before the follow-up frame
constexpr int ReconnectPollMs = 1000; // a missed hot-plug notice still finds the meter again

QAction* newAction(const QString& icon, const QString& text, QObject* parent)
{
    return new QAction(QIcon(icon), text, parent);
}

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
    createActions();
    createWidgets();
    broker = new BrokerLink(statusBar(), this);
    loadOptions();
    applyLimits();
    createJournal();
    actConnect->setEnabled(!device->devices().isEmpty());
    reconnectTimer = new QTimer(this);
    reconnectTimer->setInterval(ReconnectPollMs);
    connect(reconnectTimer, &QTimer::timeout, this, [this] { device->enumerateDevices(); });
    makeConnections();
}

MainWindow::~MainWindow()
{
    saveOptions();
    qDeleteAll(tableViews); // views first: they still look at their models
    tableViews.clear();
    qDeleteAll(models);
    models.clear();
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
    actExit = newAction(QStringLiteral(":/image/exit.ico"), tr("Exit"), this);
    actConnect = newAction(QStringLiteral(":/image/connect.ico"), tr("Connect"), this);
    actSaveXls = newAction(QStringLiteral(":/image/save.ico"), tr("Save"), this);
    actClear = newAction(QStringLiteral(":/image/remove.ico"), tr("Clear"), this);
    actSavePicture = newAction(QStringLiteral(":/image/picture.ico"), tr("Save"), this);
    actPrint = newAction(QStringLiteral(":/image/print.ico"), tr("Print"), this);
    actOption = newAction(QStringLiteral(":/image/option.ico"), tr("Option"), this);
    actConnect->setCheckable(true);
    // Names for automation and accessibility tools; two actions share the text "Save".
    const QList<QPair<QAction*, const char*>> names = {
        {actExit, "actExit"},    {actConnect, "actConnect"},         {actSaveXls, "actSaveXls"},
        {actClear, "actClear"},  {actSavePicture, "actSavePicture"}, {actPrint, "actPrint"},
        {actOption, "actOption"}};
    for (const auto& [action, name] : names)
        action->setObjectName(QLatin1String(name));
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
    deviceIdLabel = new QLabel;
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
    journalLabel = new QLabel;
    journalLabel->setObjectName(QStringLiteral("journalLabel"));
    journalLabel->setTextFormat(Qt::PlainText);
    statusBar()->addPermanentWidget(journalLabel);
}

// Readings go to disk as they are recorded, one file per table page. The application name is
// a single blank, so the folder is named after the program instead.
void MainWindow::createJournal()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    journal = new RecordingJournal(data + QStringLiteral("/lx5310/recordings"), this);
    connect(journal, &RecordingJournal::sigJournalFile, this, [this](const QString& path) {
        journalLabel->setText(path.isEmpty() ? QString() : tr("Journal: %1").arg(path));
    });
    connect(journal, &RecordingJournal::sigJournalError, this,
            [this](const QString& message) { statusBar()->showMessage(message); });
    journal->setEnabled(journalEnabled);
    journal->startPage();
}

void MainWindow::applyLimits()
{
    models.last()->setLimits(limits);
    statsPanel->setLimits(limits);
    statsPanel->recount(*models.last());
    showChartLimits();
}

// The chart plots values as the meter shows them, so its lines are the limits in the unit of
// the latest reading (1.5 V is drawn at 1500 while the meter reads mV).
void MainWindow::showChartLimits()
{
    const std::optional<UnitScale> scale = UnitScale::parse(chartUnit);
    if (!scale) {
        chart->setLimits({}, {});
        return;
    }
    auto inUnit = [&scale](std::optional<double> limit) -> std::optional<double> {
        return limit ? std::optional<double>(scale->fromBase(*limit)) : std::nullopt;
    };
    chart->setLimits(inUnit(limits.lower()), inUnit(limits.upper()));
}

QWidget* MainWindow::createLeftPane()
{
    tableToolBar = new QToolBar;
    tableToolBar->addAction(actClear);
    tableToolBar->addAction(actSaveXls);
    tableToolBar->addAction(actPrint);

    tableFrame = new QFrame;
    tableFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    tableLayout = new QVBoxLayout(tableFrame);
    tableLayout->setContentsMargins(2, 2, 2, 2);
    tableLayout->setSpacing(2);
    tableLayout->addWidget(tableToolBar);
    addTablePage();

    leftSplitter = new QSplitter(Qt::Vertical);
    leftSplitter->addWidget(deviceIdLabel);
    leftSplitter->addWidget(readoutFrame);
    statsPanel = new StatsPanel;
    statsPanel->setObjectName(QStringLiteral("statsPanel"));
    leftSplitter->addWidget(statsPanel);
    leftSplitter->addWidget(tableFrame);
    leftSplitter->handle(1)->setEnabled(false);
    return leftSplitter;
}

QWidget* MainWindow::createChartPane()
{
    chartToolBar = new QToolBar;
    chartToolBar->addAction(actClear);
    chartToolBar->addAction(actSavePicture);

    chart = new DMMChart;
    chart->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);

    auto* pane = new QFrame;
    pane->setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(chartToolBar);
    layout->addWidget(chart);
    return pane;
}

void MainWindow::createMenuAndToolBars()
{
    fileMenu = new QMenu(tr("File"), this);
    fileMenu->addAction(actConnect);
    fileMenu->addSeparator();
    fileMenu->addAction(actOption);
    fileMenu->addSeparator();
    fileMenu->addAction(actExit);
    menuBar()->addMenu(fileMenu);

    mainToolBar = new QToolBar(QStringLiteral("Toolbar"), this);
    mainToolBar->addAction(actConnect);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actOption);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actExit);

    cmdToolBar = new QToolBar(QStringLiteral("Command"), this);
    cmdToolBar->setObjectName(QStringLiteral("cmdToolBar"));
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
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

    auto* view = new QTableView;
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    view->horizontalHeader()->setSectionsClickable(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The model labels no rows (the number column does). An empty row header would still
    // measure its sections on every appended row, which dominates a long recording's cost.
    view->verticalHeader()->hide();
    model->setLimits(limits);
    view->setModel(model);
    TableColumns::fit(view, TableColumns::boundingTexts(dmm->rows(), dmm->samplePoints()));
    tableViews.append(view);
    tableLayout->addWidget(view);
}

void MainWindow::loadOptions()
{
    QSettings settings(optionsFile.readPath(), QSettings::IniFormat);
    settings.beginGroup(OptionsFile::Group);
    restoreGeometry(settings.value(OptionsFile::Geometry, QVariant()).toByteArray());
    mainSplitter->restoreState(settings.value(OptionsFile::MainState, QVariant()).toByteArray());
    leftSplitter->restoreState(settings.value(OptionsFile::LeftState, QVariant()).toByteArray());
    dmm->setSamplePoints(settings.value(OptionsFile::SamplePoints, QVariant()).toInt());
    dmm->setSampleRate(settings.value(OptionsFile::SampleRate, QVariant()).toInt());
    dmm->setSkipRepeat(settings.value(OptionsFile::SkipRepeat, QVariant()).toBool());
    reconnectEnabled = settings.value(OptionsFile::Reconnect, true).toBool();
    journalEnabled = settings.value(OptionsFile::Journal, true).toBool();
    broker->load(settings);
    limits =
        LimitCheck(LimitCheck::fromSetting(settings.value(OptionsFile::LowerLimit).toString()),
                   LimitCheck::fromSetting(settings.value(OptionsFile::UpperLimit).toString()));
    settings.endGroup();
}

void MainWindow::saveOptions()
{
    QSettings settings(optionsFile.writePath(), QSettings::IniFormat);
    settings.beginGroup(OptionsFile::Group);
    settings.setValue(OptionsFile::Geometry, saveGeometry());
    settings.setValue(OptionsFile::MainState, mainSplitter->saveState());
    settings.setValue(OptionsFile::LeftState, leftSplitter->saveState());
    settings.setValue(OptionsFile::SamplePoints, dmm->samplePoints());
    settings.setValue(OptionsFile::SampleRate, dmm->sampleRate());
    settings.setValue(OptionsFile::SkipRepeat, dmm->skipRepeat());
    settings.setValue(OptionsFile::Reconnect, reconnectEnabled);
    settings.setValue(OptionsFile::Journal, journalEnabled);
    broker->save(settings);
    settings.setValue(OptionsFile::LowerLimit, LimitCheck::toSetting(limits.lower()));
    settings.setValue(OptionsFile::UpperLimit, LimitCheck::toSetting(limits.upper()));
    settings.endGroup();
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
    for (QAction* action : cmdActions)
        connect(action, SIGNAL(triggered()), this, SLOT(slotActCmds()));
    connect(dmm.get(), SIGNAL(opened()), this, SLOT(slotOpend()));
    connect(dmm.get(), SIGNAL(closed()), this, SLOT(slotClosed()));
    connect(dmm.get(), SIGNAL(sigDeviceID(QString)), this, SLOT(slotDeviceID(QString)));
    connect(dmm->serialDev(), SIGNAL(usbRefreshed(int)), this, SLOT(slotUsbRefreshed(int)));
    connect(dmm.get(), SIGNAL(display(DmmData*)), this, SLOT(slotDisplay(DmmData*)));
}

qint64 MainWindow::recordCount() const
{
    qint64 count = 0;
    for (const DMMModel* model : models)
        count += model->rowCount();
    return count;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    closeByUser();
    event->accept();
}

// A close the user asked for: never followed by a reconnect.
void MainWindow::closeByUser()
{
    connectOnArrival = false;
    awaitedSerial.clear();
    reconnectTimer->stop();
    if (!device->isOpened())
        return;
    closingByUser = true;
    device->close();
    closingByUser = false;
}

// Connection and commands

void MainWindow::slotActionTriggered(bool checked)
{
    Q_UNUSED(checked)
    if (sender() != actConnect)
        return;
    actConnect->setChecked(false); // set again by slotOpend() once the device is open
    if (device->isOpened()) {
        closeByUser();
    } else {
        awaitedSerial.clear();
        reconnectTimer->stop();
        device->open();
    }
}

void MainWindow::slotOpend()
{
    actConnect->setChecked(true);
    cmdToolBar->setEnabled(true);
    openSerial = device->openedSerial();
    broker->setSerial(openSerial);
    connectOnArrival = false;
    if (!awaitedSerial.isEmpty())
        statusBar()->showMessage(tr("Reconnected"));
    awaitedSerial.clear();
    reconnectTimer->stop();
}

void MainWindow::slotClosed()
{
    actConnect->setChecked(false);
    cmdToolBar->setEnabled(false);
    deviceIdLabel->setText(QString());
    // Unplugged or gone: wait for the same bridge (by serial; its path may change) to return.
    if (!closingByUser && reconnectEnabled && !openSerial.isEmpty()) {
        awaitedSerial = openSerial;
        statusBar()->showMessage(tr("Meter lost: waiting for it to return"));
        reconnectTimer->start();
    }
}

void MainWindow::slotUsbRefreshed(int usbcnt)
{
    actConnect->setEnabled(usbcnt > 0);
    tryReconnect();
}

void MainWindow::connectWhenPresent()
{
    connectOnArrival = true;
    reconnectTimer->start(); // looks for the bridge every second until it opens
    tryReconnect();
}

void MainWindow::tryReconnect()
{
    if (connectOnArrival && !device->isOpened() && !device->devices().isEmpty()) {
        device->open();
        return;
    }
    if (awaitedSerial.isEmpty() || device->isOpened())
        return;
    device->openSerial(awaitedSerial);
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
    dialog.setLimits(limits);
    dialog.journalCheck->setChecked(journalEnabled);
    dialog.reconnectCheck->setChecked(reconnectEnabled);
    dialog.brokerEdit->setText(broker->url());
    if (dialog.exec() != QDialog::Accepted)
        return;
    dmm->setSampleRate(dialog.rateSpin->value());
    dmm->setSkipRepeat(dialog.skipCheck->isChecked());
    dmm->setSamplePoints(dialog.pointsSpin->value());
    limits = dialog.limits();
    applyLimits();
    journalEnabled = dialog.journalCheck->isChecked();
    journal->setEnabled(journalEnabled);
    reconnectEnabled = dialog.reconnectCheck->isChecked();
    broker->setUrl(dialog.brokerEdit->text());
}

// Readout and recording

void MainWindow::slotDeviceID(const QString& id)
{
    deviceIdLabel->setText(QStringLiteral(" Device ID: %1").arg(id));
    broker->setDeviceId(id);
}

void MainWindow::slotDisplay(DmmData* data)
{
    if (!data)
        return;
    readoutFrame->showIndicators(*data);
    if (data->isHold()) {
        delete data; // a held reading is shown, never recorded
        return;
    }
    readoutFrame->showReading(*data);
    const bool skipRepeat = dmm->skipRepeat();
    const RecordingPolicy::Verdict verdict = policy.consider(*data, skipRepeat);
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
    journal->append(*data, recordCount());
    broker->publish(*data, recordCount());
    statsPanel->addReading(*data);
}

void MainWindow::slotToChart(DmmData* data)
{
    const RangeItem* item = data->item();
    const QString unit = item ? item->unit : QString();
    const QString function = item ? item->function : QString();
    auto* point =
        new ChartPoint(data->value(), QStringLiteral("%1 %2").arg(data->valueText(), unit),
                       data->time(), QVariant(function));
    chart->addPoint(point, 0);
    if (unit != chartUnit) {
        chartUnit = unit;
        showChartLimits();
    }
}

void MainWindow::slotClear()
{
    qDeleteAll(tableViews);
    tableViews.clear();
    for (DMMModel* model : models)
        model->clearRecords();
    qDeleteAll(models);
    models.clear();
    addTablePage();
    chart->clearPoints();
    statsPanel->clear();
    if (journal)
        journal->startPage();
}

// Export and print

void MainWindow::slotSaveToPicture()
{
    const QString name =
        saveFileName(tr("Save to picture."), QStringLiteral("PNG File(*.png)"), nullptr);
    if (name.isEmpty())
        return;
    const bool saved = chart->savePicture(name);
    QMessageBox::information(this, QString(),
                             saved ? tr("File saved successfully.") : tr("File save failed."),
                             QMessageBox::Ok);
}

QString MainWindow::saveFileName(const QString& caption, const QString& filter,
                                 QString* selectedFilter)
{
    return QFileDialog::getSaveFileName(this, caption, QStringLiteral("."), filter, selectedFilter);
}

QList<QAbstractItemModel*> MainWindow::pages() const
{
    return QList<QAbstractItemModel*>(models.begin(), models.end());
}

// The table as a spreadsheet, or as CSV for programs without a spreadsheet application.
void MainWindow::slotSaveToXls()
{
    const QString csvFilter = QStringLiteral("CSV File(*.csv)");
    QString chosenFilter;
    QString name = saveFileName(tr("Save excel"), QStringLiteral("Excel File(*.xls);;") + csvFilter,
                                &chosenFilter);
    if (name.isEmpty())
        return;
    const bool csv =
        chosenFilter == csvFilter ||
        QFileInfo(name).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    if (csv && QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    if (csv) {
        const bool saved = CsvExport::write(name, pages());
        QMessageBox::information(this, QString(),
                                 saved ? tr("File save successfully.") : tr("File save failed."),
                                 QMessageBox::Ok);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents(); // let the cursor show before the conversion blocks
    const XlsExporter::Result result = XlsExporter().exportModels(pages(), name);
    QApplication::restoreOverrideCursor();
    QMessageBox::information(this, QString(), XlsExporter::message(result), QMessageBox::Ok);
}

void MainWindow::slotPrint()
{
    if (recordCount() == 0) {
        QMessageBox::warning(this, QString(), tr("The data is empty."), QMessageBox::Ok);
        return;
    }
    TablePrinter printer(pages());
    printer.setTitle(QStringLiteral("Test Data"));
    PrintColumn number{QStringLiteral("No."), QRect(), 1};
    PrintColumn time{QStringLiteral("Time"), QRect(), 2};
    PrintColumn function{QStringLiteral("Function"), QRect(), 3};
    PrintColumn range{QStringLiteral("Range"), QRect(), 2};
    PrintColumn value{QStringLiteral("Value"), QRect(), 2};
    PrintColumn unit{QStringLiteral("Unit"), QRect(), 2};
    printer.setColumns({&number, &time, &function, &range, &value, &unit});
    printer.printPreview();
}
