// SPDX-License-Identifier: MIT
#pragma once

#include "optionsfile.h"

#include <QList>
#include <QMainWindow>
#include <memory>

class BrokerLink;
class ChartFeed;
class CP2110;
class ConnectionKeeper;
class DMMChart;
class DMMModel;
class DeviceIdLabel;
class DmmData;
class LX5310;
class QAbstractItemModel;
class QAction;
class QCloseEvent;
class QFrame;
class QMenu;
class QSplitter;
class QTableView;
class QToolBar;
class QVBoxLayout;
class ReadoutPanel;
class SessionSettings;
class Recorder;
class StatsPanel;
class TableExport;
class WindowStatus;

// The program's only window: builds and wires the device, the meter driver, the readout, the
// reading table pages and the trend chart, and decides which readings are recorded.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // bridgeLibrary: the bridge library's path without suffix; options: where options.ini is.
    MainWindow(const QString& bridgeLibrary, const OptionsFile& options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Readings recorded since the last Clear, over all table pages.
    qint64 recordCount() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The Save dialogs; tests give their answers here instead of driving a file dialog.
    virtual QString saveFileName(const QString& caption, const QString& filter,
                                 QString* selectedFilter = nullptr);

public slots:
    void slotActionTriggered(bool checked);
    void slotOpend();
    void slotClosed();
    void slotUsbRefreshed(int usbcnt);
    void slotDisplay(DmmData* data);
    void slotToTable(DmmData* data);
    void slotToChart(DmmData* data);
    void slotClear();
    void slotSaveToPicture();
    void slotSaveToXls();
    void slotOption();
    void slotPrint();
    void slotActCmds();
    void slotDeviceID(const QString& id);
    // Connects now, or as soon as a bridge appears (for unattended logging).
    void connectWhenPresent();

private:
    void createActions();
    void createWidgets();
    QWidget* createLeftPane();
    QWidget* createChartPane();
    void createMenuAndToolBars();
    void addTablePage();
    void releasePages();
    void loadOptions();
    void saveOptions();
    void makeConnections();
    void fitColumns(QTableView* view);
    void applyLimits();
    QList<QAbstractItemModel*> pages() const;

    OptionsFile optionsFile;
    // The driver points to the device, so it is declared after it and released before it.
    std::unique_ptr<CP2110> device;
    std::unique_ptr<LX5310> dmm;
    QList<DMMModel*> models; // owned; the last one is the current page
    QList<QTableView*> tableViews;
    DMMChart* chart = nullptr;
    std::unique_ptr<ChartFeed> chartFeed; // the recorded readings as the chart's points

    ConnectionKeeper* keeper = nullptr; // connect, disconnect, --connect and reconnect
    TableExport* tableExport = nullptr; // the table's Save, without stopping the recording

    Recorder* recorder = nullptr;   // the recording rule's memory, journal, limits, consumers
    WindowStatus* status = nullptr; // the status bar's texts
    BrokerLink* broker = nullptr;   // publishes recorded readings when options.ini names one
    std::unique_ptr<SessionSettings> settings; // limits, journal, reconnect, broker
    StatsPanel* statsPanel = nullptr;

    QAction* actExit = nullptr;
    QAction* actConnect = nullptr;
    QAction* actSaveXls = nullptr;
    QAction* actClear = nullptr;
    QAction* actSavePicture = nullptr;
    QAction* actPrint = nullptr;
    QAction* actOption = nullptr;
    QList<QAction*> cmdActions;

    QMenu* fileMenu = nullptr;
    QToolBar* mainToolBar = nullptr;
    QToolBar* cmdToolBar = nullptr;
    QToolBar* tableToolBar = nullptr;
    QToolBar* chartToolBar = nullptr;
    QSplitter* mainSplitter = nullptr;
    QSplitter* leftSplitter = nullptr;
    ReadoutPanel* readoutFrame = nullptr;
    QFrame* tableFrame = nullptr;
    QVBoxLayout* tableLayout = nullptr;
    DeviceIdLabel* deviceIdLabel = nullptr;
};
