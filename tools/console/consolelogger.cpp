// SPDX-License-Identifier: MIT
#include "consolelogger.h"

#include "consolebroker.h"
#include "cp2110.h"
#include "csvformat.h"
#include "dmmdata.h"
#include "hiduart.h"
#include "lx5310.h"
#include "openfailure.h"
#include "reading.h"
#include "terminaltext.h"

#include <QCoreApplication>
#include <cerrno>
#include <cmath>
#include <limits>

namespace {

// Interval of slotSync, which syncs the output once a second while logging.
constexpr int SyncIntervalMs = 1000;
// At the end, how long a stalled reader gets to take the rows still waiting: the logger must
// end within a second of a stop or its deadline.
constexpr int DrainMs = 500;
// 24 hours in milliseconds; slotDeadline never arms deadlineTimer for longer and re-arms it until
// the deadline has passed.
constexpr qint64 LongestTimerMs =
    qint64(24) * 3600 * 1000; // re-armed, for runs longer than a QTimer

} // namespace

ConsoleLogger::ConsoleLogger(const QString& libraryPath, const LoggerOptions& options)
    : options(options), device(new CP2110(libraryPath, nullptr)),
      dmm(new LX5310(device.get(), nullptr)), messages(stderr)
{
    // The serial, which may be empty, and the sample rate are set before start() opens the meter.
    device->setSerialNumber(options.serial);
    dmm->setSampleRate(options.rateMs);
    connect(dmm.get(), SIGNAL(display(DmmData*)), this, SLOT(slotDisplay(DmmData*)));
    connect(dmm.get(), SIGNAL(sigDeviceID(QString)), this, SLOT(slotDeviceID(QString)));
    connect(dmm.get(), SIGNAL(closed()), this, SLOT(slotClosed()));
    connect(&syncTimer, SIGNAL(timeout()), this, SLOT(slotSync()));
    connect(&deadlineTimer, SIGNAL(timeout()), this, SLOT(slotDeadline()));
    connect(&output, SIGNAL(failed()), this, SLOT(slotOutputFailed()));
    // Single shot: slotDeadline starts it again for each stretch of the run.
    deadlineTimer.setSingleShot(true);
}

ConsoleLogger::~ConsoleLogger()
{
    dmm->disconnect(this); // closing at the end is no lost bridge
    dmm->close();
    output.sync();
}

int ConsoleLogger::listBridges()
{
    QTextStream out(stdout);
    for (const HidUartDevice& bridge : device->devices())
        out << TerminalText::escaped(bridge.serial) << '\t' << TerminalText::escaped(bridge.path)
            << Qt::endl;
    // Gives NoBridge when the list is empty, else Done; serial and path are escaped before they
    // reach the terminal.
    return device->devices().isEmpty() ? NoBridge : Done;
}

int ConsoleLogger::start()
{
    // The checks run in this order: a bridge exists, the requested serial is among them, the
    // output opens, the broker answers, the meter opens; the first failure returns its exit code
    // before anything later is tried.
    const QList<HidUartDevice> bridges = device->devices();
    if (bridges.isEmpty()) {
        messages << "No CP2110 bridge found. Plug in the meter, or start the virtual meter "
                    "(lx5310-sim) first."
                 << Qt::endl;
        return NoBridge;
    }
    if (!options.serial.isEmpty()) {
        QStringList serials;
        for (const HidUartDevice& bridge : bridges)
            serials << bridge.serial;
        if (!serials.contains(options.serial)) {
            messages << "No bridge has the serial number " << TerminalText::escaped(options.serial)
                     << ". Found: " << TerminalText::escaped(serials.join(", ")) << Qt::endl;
            return NoBridge;
        }
    }
    const int outputStatus = openOutput();
    if (outputStatus != Running)
        return outputStatus;
    if (options.mqtt.enabled()) {
        broker = std::make_unique<ConsoleBroker>(
            options.mqtt, options.serial.isEmpty() ? bridges.first().serial : options.serial);
        const int code = broker->connectAtStart();
        if (code != ConsoleBroker::Running)
            return code;
        if (finished) // SIGINT or SIGTERM while waiting for the broker
            return Done;
    }
    if (!dmm->open()) {
        const QString path =
            options.serial.isEmpty() ? bridges.first().path : pathOf(bridges, options.serial);
        messages << OpenFailure::text(device->lastOpenStatus(), OpenFailure::isRealBridgePath(path))
                 << Qt::endl;
        return WouldNotOpen;
    }
    messages << "Connected; waiting for readings." << Qt::endl;
    syncTimer.start(SyncIntervalMs);
    if (options.seconds > 0.0) {
        // Rounded up to whole milliseconds; calling slotDeadline directly arms the first stretch.
        // A 30-hour run arms 24 h, then the remaining 6 h.
        deadline = QDeadlineTimer(qint64(std::ceil(options.seconds * 1000.0)), Qt::PreciseTimer);
        slotDeadline();
    }
    return Running;
}

int ConsoleLogger::openOutput()
{
    if (output.open(options.output, CsvFormat::line(CsvFormat::journalHeader()), options.force))
        return Running;
    messages << "Cannot write " << options.output << ": " << output.errorString();
    // ELOOP gets a hint about --force; EWOULDBLOCK gives OutputLocked, any other error
    // OutputFailed.
    if (output.error() == ELOOP)
        messages << " (--force writes into the file it points to)";
    messages << '.' << Qt::endl;
    return output.error() == EWOULDBLOCK ? OutputLocked : OutputFailed;
}

QString ConsoleLogger::pathOf(const QList<HidUartDevice>& bridges, const QString& serial)
{
    // Gives an empty string when no bridge has the serial; start calls it only after checking that
    // the serial is present.
    for (const HidUartDevice& bridge : bridges)
        if (bridge.serial == serial)
            return bridge.path;
    return QString();
}

void ConsoleLogger::slotDisplay(DmmData* data)
{
    // Taking the pointer first frees the record on every return, the early ones included.
    const std::unique_ptr<DmmData> record(data); // the receiver owns each record
    // The window's rule. The output is one page: a function change starts no new file, so the
    // count runs over the whole output.
    if (finished || !RecordingPolicy::recordable(*record))
        return;
    const RecordingPolicy::Verdict verdict = policy.consider(*record, options.skipRepeat);
    // With no count the limit is the largest qint64, so admits sees no end.
    const qint64 limit = options.count > 0 ? options.count : std::numeric_limits<qint64>::max();
    if (!RecordingPolicy::admits(verdict, options.skipRepeat, written, limit))
        return;
    // Rows are numbered from 1: written counts the rows already written.
    Reading reading = Reading::fromRecord(*record, written + 1);
    if (broker)
        broker->publish(reading); // as the meter sent it
    if (output.isTerminal())      // a file keeps what the meter sent; a terminal must not obey it
        reading.valueText = TerminalText::escaped(reading.valueText);
    if (!output.append(CsvFormat::journalLine(reading))) {
        finish(OutputFailed,
               QStringLiteral("Cannot write %1: %2").arg(options.output, output.errorString()));
        return;
    }
    // With count 3, the third row raises written to 3 and finishes with Done; with count 0,
    // written still grows, to number the rows, and nothing finishes here.
    if (options.count > 0 && ++written >= options.count)
        finish(Done, QStringLiteral("Done."));
    else if (options.count == 0)
        ++written;
}

void ConsoleLogger::slotDeviceID(const QString& id)
{
    messages << "Device ID: " << TerminalText::escaped(id) << Qt::endl;
    if (broker)
        broker->setDeviceId(id);
}

void ConsoleLogger::slotClosed()
{
    finish(BridgeLost, QStringLiteral("Disconnected."));
}

void ConsoleLogger::slotOutputFailed()
{
    finish(OutputFailed,
           QStringLiteral("Cannot write %1: %2").arg(options.output, output.errorString()));
}

void ConsoleLogger::slotSync()
{
    if (!output.sync())
        finish(OutputFailed,
               QStringLiteral("Cannot write %1: %2").arg(options.output, output.errorString()));
}

void ConsoleLogger::slotDeadline()
{
    // Called by the timer and once from start: finishes when the deadline has passed, otherwise
    // re-arms for what remains, at most LongestTimerMs.
    if (deadline.hasExpired()) {
        finish(Done, QStringLiteral("Done."));
        return;
    }
    deadlineTimer.start(int(qMin(deadline.remainingTime(), LongestTimerMs)));
}

void ConsoleLogger::slotStop()
{
    finish(Done, QStringLiteral("Stopped."));
}

void ConsoleLogger::finish(int code, const QString& message)
{
    // Runs once: a stop, deadline or failure after the first is ignored, so the first code and
    // message stand.
    if (finished)
        return;
    finished = true;
    // Both timers are stopped first, so neither fires again once the logger is ending.
    syncTimer.stop();
    deadlineTimer.stop();
    messages << message << Qt::endl;
    if (!output.drain(DrainMs)) {
        // A reader that stalls (a full pipe, a FIFO nobody reads) must not keep the logger
        // from ending; what it already took is complete rows.
        messages << "Cannot write " << options.output << ": " << output.unwrittenLines()
                 << " rows were not taken by the reader." << Qt::endl;
        // A Done run that leaves rows behind, or whose last sync fails, ends with OutputFailed
        // instead; any other code already chosen is kept.
        if (code == Done)
            code = OutputFailed;
    }
    if (!output.sync() && code == Done)
        code = OutputFailed;
    // exit makes the running event loop return code, which is passed on as the exit status.
    QCoreApplication::exit(code);
}
