// SPDX-License-Identifier: MIT
#include "simulator.h"

#include "functiontable.h"
#include "hiduart_virtual.h"
#include "meterframe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <climits>
#include <cmath>
#include <cstdio>

namespace {
// Junk as a glitching line produces it: a lone sync byte among noise.
const QByteArray Junk("\x5A\xAB\x00\x17", 4);
// Where a measurement frame's six value characters start.
constexpr int ValueOffset = 6;

} // namespace

Simulator::Simulator(const SimOptions& options, QObject* parent)
    : QObject(parent), opts(options), meter(options.seed)
{
    meter.setIdText(opts.id);
    connect(&bridge, &BridgeServer::uartReceived, this, &Simulator::onUartReceived);
    connect(&bridge, &BridgeServer::message, this, &Simulator::say);
    connect(&streamTimer, &QTimer::timeout, this, &Simulator::streamTick);
    streamTimer.setTimerType(Qt::PreciseTimer);
    registerCommands();
}

QString Simulator::socketPath() const
{
    return QDir(opts.dir).absoluteFilePath(opts.name + QStringLiteral(".sock"));
}

bool Simulator::start(QString* error)
{
    if (!meter.setFunction(opts.function, opts.range)) {
        *error = QStringLiteral("no such function/range: %1 %2").arg(opts.function).arg(opts.range);
        return false;
    }
    for (const QString& f : opts.faults) {
        if (!faults.add(f)) {
            *error = QStringLiteral("bad fault: %1").arg(f);
            return false;
        }
    }
    if (!setRate(opts.rate)) {
        *error = QStringLiteral("bad rate: %1 (%2)").arg(opts.rate).arg(rateHelp());
        return false;
    }
    // Private to the user, and refused when someone else made it first: whoever can reach the
    // socket can drive the meter, and whoever can write the folder can replace the socket.
    char why[PATH_MAX + 128];
    if (hiduart_virtual_prepare_dir(QFile::encodeName(opts.dir).constData(), why, sizeof why) !=
        0) {
        *error = QString::fromLocal8Bit(why);
        return false;
    }
    if (!bridge.listen(socketPath(), error))
        return false;
    say(QStringLiteral("ready %1").arg(socketPath()));
    return true;
}

bool Simulator::setRate(double framesPerSecond)
{
    if (!isValidRate(framesPerSecond))
        return false;
    if (framesPerSecond == 0.0) {
        streamTimer.stop();
        return true;
    }
    streamTimer.start(qMax(1, int(std::lround(1000.0 / framesPerSecond))));
    return true;
}

bool Simulator::isValidRate(double framesPerSecond)
{
    // Written so that NaN fails too. A tiny rate would give an interval beyond what a timer
    // can hold, and a wrapped interval streams at full speed instead.
    return framesPerSecond == 0.0 || (framesPerSecond >= MinRate && framesPerSecond <= MaxRate);
}

QString Simulator::rateHelp()
{
    return QStringLiteral("frames per second: 0 sends only on request, else %1 to %2")
        .arg(MinRate)
        .arg(MaxRate);
}

void Simulator::inputRefused(const QString& reason)
{
    say(QStringLiteral("error: ") + reason);
}

void Simulator::say(const QString& line)
{
    // Nothing to do when standard output is gone: whoever reads it has left.
    (void)std::fputs(line.toUtf8().constData(), stdout);
    (void)std::fputc('\n', stdout);
    (void)std::fflush(stdout); // tests read line by line
}

QByteArray Simulator::frameWithFault()
{
    const QString fault = faults.takeFrameFault();
    if (fault == QLatin1String("overload"))
        return meter.nextFrame(MeterModel::Special::Overload);
    if (fault == QLatin1String("error"))
        return meter.nextFrame(MeterModel::Special::Error);
    if (fault == QLatin1String("unknown"))
        return meter.nextFrame(MeterModel::Special::UnknownFunction);
    QByteArray frame = meter.nextFrame();
    if (fault == QLatin1String("checksum"))
        frame[frame.size() - 1] = char(quint8(frame.at(frame.size() - 1)) + 1);
    if (fault == QLatin1String("control")) {
        // A hostile or broken meter: terminal control bytes where the digits go, summed
        // correctly so the host takes the frame.
        frame.replace(ValueOffset, 6, QByteArray("\x1B[2J\r\n", 6));
        const quint16 sum = MeterFrame::checksum(frame, frame.size() - 2);
        frame[frame.size() - 2] = char(sum >> 8);
        frame[frame.size() - 1] = char(sum & 0xFF);
    }
    if (fault == QLatin1String("corrupt")) {
        frame[7] = char(frame.at(7) ^ 0x40);
        frame.prepend(Junk);
    }
    return frame;
}

void Simulator::streamTick()
{
    if (!bridge.isStreaming())
        return;
    if (faults.unplugDue()) {
        unplugNow();
        return;
    }
    const int burst = faults.takeBurst();
    if (burst > 0) {
        sendBurst(burst);
        return;
    }
    bridge.sendUart(frameWithFault());
    ++txFrames;
}

void Simulator::sendBurst(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += frameWithFault();
    bridge.sendUart(bytes);
    txFrames += quint64(count);
}

void Simulator::unplugNow()
{
    const QByteArray frame = meter.nextFrame();
    bridge.unplug(frame.left(frame.size() / 2));
    say(QStringLiteral("unplugged"));
}

void Simulator::onUartReceived(const QByteArray& bytes)
{
    for (const CommandParser::Command& c : parser.feed(bytes)) {
        ++rxFrames;
        say(QStringLiteral("rx %1").arg(
            QString::number(c.code, 16).toUpper().rightJustified(2, '0')));
        if (c.code == 0x58)
            bridge.sendUart(meter.idFrame()); // the opening frame asks who we are
        else if (c.code != 0x5A)              // 0x5A only acknowledges; unknown keys are ignored
            meter.press(c.code);
    }
}

void Simulator::handleLine(const QString& line)
{
    QStringList args = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (args.isEmpty())
        return;
    const QString name = args.takeFirst().toLower();
    const auto it = commands.constFind(name);
    const QString failure =
        it == commands.constEnd() ? QStringLiteral("unknown command") : it.value()(args);
    say(failure.isEmpty() ? QStringLiteral("ok %1").arg(line)
                          : QStringLiteral("error %1: %2").arg(line, failure));
}
