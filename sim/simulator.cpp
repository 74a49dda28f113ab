#include "simulator.h"

#include "functiontable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {
constexpr double MaxRate = 1000.0;
// Junk as a glitching line produces it: a lone sync byte among noise.
const QByteArray Junk("\x5A\xAB\x00\x17", 4);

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
        *error = QStringLiteral("bad rate: %1").arg(opts.rate);
        return false;
    }
    if (!QDir(opts.dir).exists()) {
        // Private to the user: whoever can reach the socket can drive the meter.
        if (!QDir().mkpath(opts.dir) ||
            !QFile::setPermissions(opts.dir,
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            *error = QStringLiteral("cannot create %1").arg(opts.dir);
            return false;
        }
    }
    if (!bridge.listen(socketPath(), error))
        return false;
    say(QStringLiteral("ready %1").arg(socketPath()));
    return true;
}

bool Simulator::setRate(double framesPerSecond)
{
    if (!(framesPerSecond >= 0.0 && framesPerSecond <= MaxRate))
        return false;
    if (framesPerSecond == 0.0) {
        streamTimer.stop();
        return true;
    }
    streamTimer.start(qMax(1, int(1000.0 / framesPerSecond + 0.5)));
    return true;
}

void Simulator::say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout); // tests read line by line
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
