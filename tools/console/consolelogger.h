// SPDX-License-Identifier: MIT
#pragma once

#include "hiduartdevice.h"
#include "loggeroptions.h"
#include "logoutput.h"
#include "recordingpolicy.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTextStream>
#include <QTimer>
#include <memory>

class CP2110;
class ConsoleBroker;
class DmmData;
class LX5310;

// The headless logger: connects to a bridge, and writes every reading the recording would keep
// (not in HOLD, no skipped repeat) as one CSV line the moment it arrives, syncing the file once
// a second. Ends by count, duration, SIGINT/SIGTERM (exit 0) or a lost bridge, within a second
// even when the reader of its output stalls. What the meter sends is printed escaped.
//
//   ConsoleLogger logger(libraryPath, options);
//   int code = logger.start();
//   if (code == ConsoleLogger::Running) code = app.exec();
class ConsoleLogger : public QObject
{
    Q_OBJECT
    friend class TestRecordingRule; // feeds readings as the driver would, without a bridge

public:
    enum ExitCode
    {
        Running = -1, // start() succeeded: run the event loop
        Done = 0,
        NoBridge = 1,
        BridgeLost = 2,
        WouldNotOpen = 3,
        OutputFailed = 4,
        OutputLocked = 5, // another program writes the output file
        BadUsage = 64
    };

    ConsoleLogger(const QString& libraryPath, const LoggerOptions& options);
    ~ConsoleLogger() override;

    // Opens the output and the bridge; Running, or the exit code of what went wrong.
    int start();
    // Prints the bridges found, one "serial<TAB>path" line each; NoBridge when there is none.
    int listBridges();

public slots:
    // SIGINT or SIGTERM: what was read is on disk; end normally.
    void slotStop();

private slots:
    void slotDisplay(DmmData* data);
    void slotDeviceID(const QString& id);
    void slotClosed();
    void slotSync();
    void slotOutputFailed();
    void slotDeadline();

private:
    int openOutput();
    void finish(int code, const QString& message);
    static QString pathOf(const QList<HidUartDevice>& bridges, const QString& serial);

    const LoggerOptions options;
    std::unique_ptr<CP2110> device;
    std::unique_ptr<LX5310> dmm; // talks through device; declared after it, destroyed first
    std::unique_ptr<ConsoleBroker> broker; // with --mqtt
    LogOutput output;
    RecordingPolicy policy; // the window's rule; the output is one page
    QTextStream messages;
    QTimer syncTimer;
    QTimer deadlineTimer;
    QDeadlineTimer deadline;
    qint64 written = 0;
    bool finished = false;
};
