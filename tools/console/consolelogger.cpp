#include "consolelogger.h"

#include "consolebroker.h"
#include "cp2110.h"
#include "csvformat.h"
#include "dmmdata.h"
#include "hiduart.h"
#include "reading.h"
#include "lx5310.h"

#include <QCoreApplication>
#include <cmath>

namespace {

constexpr int SyncIntervalMs = 1000;
constexpr qint64 LongestTimerMs =
    qint64(24) * 3600 * 1000; // re-armed, for runs longer than a QTimer

} // namespace

ConsoleLogger::ConsoleLogger(const QString& libraryPath, const LoggerOptions& options)
    : options(options), device(new CP2110(libraryPath, nullptr)),
      dmm(new LX5310(device.get(), nullptr)), messages(stderr)
{
    device->setSerialNumber(options.serial);
    dmm->setSampleRate(options.rateMs);
    connect(dmm.get(), SIGNAL(display(DmmData*)), this, SLOT(slotDisplay(DmmData*)));
    connect(dmm.get(), SIGNAL(sigDeviceID(QString)), this, SLOT(slotDeviceID(QString)));
    connect(dmm.get(), SIGNAL(closed()), this, SLOT(slotClosed()));
    connect(&syncTimer, SIGNAL(timeout()), this, SLOT(slotSync()));
    connect(&deadlineTimer, SIGNAL(timeout()), this, SLOT(slotDeadline()));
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
        out << bridge.serial << '\t' << bridge.path << Qt::endl;
    return device->devices().isEmpty() ? NoBridge : Done;
}

int ConsoleLogger::start()
{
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
            messages << "No bridge has the serial number " << options.serial
                     << ". Found: " << serials.join(", ") << Qt::endl;
            return NoBridge;
        }
    }
    if (!openOutput())
        return OutputFailed;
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
        messages << openFailure(device->lastOpenStatus(), path.startsWith(QLatin1String("/dev/")))
                 << Qt::endl;
        return WouldNotOpen;
    }
    messages << "Connected; waiting for readings." << Qt::endl;
    syncTimer.start(SyncIntervalMs);
    if (options.seconds > 0.0) {
        deadline = QDeadlineTimer(qint64(std::ceil(options.seconds * 1000.0)), Qt::PreciseTimer);
        slotDeadline();
    }
    return Running;
}

bool ConsoleLogger::openOutput()
{
    const QByteArray header = CsvFormat::line(CsvFormat::journalHeader());
    const bool opened = options.output == QLatin1String("-")
                            ? output.openStdout(header)
                            : output.open(options.output, header, JournalFile::Truncate);
    if (!opened)
        messages << "Cannot write " << options.output << ": " << output.errorString() << Qt::endl;
    return opened;
}

QString ConsoleLogger::pathOf(const QList<HidUartDevice>& bridges, const QString& serial)
{
    for (const HidUartDevice& bridge : bridges)
        if (bridge.serial == serial)
            return bridge.path;
    return QString();
}

// The library's statuses tell a refused permission from a bridge that did not answer (busy
// with another program, or hung); busy and hung look the same to it. Access is refused for a
// real bridge by its permissions, for a virtual one when it serves another host or user.
QString ConsoleLogger::openFailure(int status, bool realBridge)
{
    switch (status) {
    case HID_UART_DEVICE_ACCESS_ERROR:
        if (!realBridge)
            return QStringLiteral("The bridge would not open: it did not answer. Another program "
                                  "may be using it, or another user serves it.");
        return QStringLiteral("The bridge would not open: permission denied (see README, "
                              "\"Permissions for the real meter\").");
    case HID_UART_DEVICE_IO_FAILED:
    case HID_UART_READ_ERROR:
    case HID_UART_WRITE_ERROR:
    case HID_UART_READ_TIMED_OUT:
    case HID_UART_WRITE_TIMED_OUT:
        return QStringLiteral("The bridge would not open: it did not answer. Another program may "
                              "be using it, or it is not responding.");
    case HID_UART_DEVICE_NOT_FOUND:
        return QStringLiteral("The bridge would not open: it went away.");
    default:
        return QStringLiteral("The bridge would not open (status 0x%1).")
            .arg(status, 2, 16, QLatin1Char('0'));
    }
}

void ConsoleLogger::slotDisplay(DmmData* data)
{
    const std::unique_ptr<DmmData> record(data); // the receiver owns each record
    // The window's rules: HOLD readings and skipped repeats are not recorded.
    if (finished || record->isHold() || (options.skipRepeat && !repeats.isNew(*record)))
        return;
    const Reading reading = Reading::fromRecord(*record, written + 1);
    if (broker)
        broker->publish(reading);
    if (!output.append(CsvFormat::journalLine(reading))) {
        finish(OutputFailed,
               QStringLiteral("Cannot write %1: %2").arg(options.output, output.errorString()));
        return;
    }
    if (options.count > 0 && ++written >= options.count)
        finish(Done, QStringLiteral("Done."));
    else if (options.count == 0)
        ++written;
}

void ConsoleLogger::slotDeviceID(const QString& id)
{
    messages << "Device ID: " << id << Qt::endl;
    if (broker)
        broker->setDeviceId(id);
}

void ConsoleLogger::slotClosed()
{
    finish(BridgeLost, QStringLiteral("Disconnected."));
}

void ConsoleLogger::slotSync()
{
    if (!output.sync())
        finish(OutputFailed,
               QStringLiteral("Cannot write %1: %2").arg(options.output, output.errorString()));
}

void ConsoleLogger::slotDeadline()
{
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
    if (finished)
        return;
    finished = true;
    syncTimer.stop();
    deadlineTimer.stop();
    if (!output.sync() && code == Done)
        code = OutputFailed;
    messages << message << Qt::endl;
    QCoreApplication::exit(code);
}
