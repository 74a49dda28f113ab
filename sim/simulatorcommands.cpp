// SPDX-License-Identifier: MIT
// The simulator's line commands (standard input). Each handler returns "" on success or the
// reason for refusing; the caller prints "ok <line>" or "error <line>: <reason>".
#include "simulator.h"

#include "functiontable.h"

namespace {
// Callers must test the return value: on a parse failure QString::toInt still stores 0 into out.
bool toInt(const QString& text, int& out, int base = 10)
{
    bool ok = false;
    out = text.toInt(&ok, base);
    return ok;
}
} // namespace

// Help text only. The event lines it lists are printed elsewhere, through say(), some of them
// forwarded from the bridge's message signal.
QString Simulator::commandHelp()
{
    return QStringLiteral(
        "Commands on standard input (one per line; each answers \"ok <line>\" or \"error <line>: "
        "<reason>\"):\n"
        "  function CODE [RANGE]  switch to function 0..22 and range digit 0..6\n"
        "  range RANGE            switch range\n"
        "  rate FPS               frames per second, 0 stops the stream\n"
        "  id TEXT                identification text\n"
        "  freq 0|1|2             LCR test frequency: 100 Hz, 1 kHz, 10 kHz\n"
        "  sel 0|1                LCR SEL (1) or PAL (0)\n"
        "  key HEX                press a front-panel key as if its command had arrived\n"
        "  fault NAME [COUNT]     plan a fault (see Faults)\n"
        "  burst [COUNT]          send COUNT frames at once now (default 20)\n"
        "  unplug                 half a frame, then the socket vanishes\n"
        "  plug                   create the socket again (prints \"ready <path>\")\n"
        "  state                  print \"state function F range R hold H rel R manual M maxmin "
        "X freq F sel S backlight B\"\n"
        "  stats                  print \"stats rx-frames N tx-frames N\"\n"
        "  quit                   remove the socket and exit\n"
        "Printed events: \"ready <path>\", \"host connected\", \"host closed\", \"enable 0|1\",\n"
        "\"config BAUD DATABITS PARITY STOPBITS FLOW\" (report codes), \"purge MASK\",\n"
        "\"rx XX\" for every command frame received (hex code), \"unplugged\".");
}

// All three fill the same commands map. A later registration under a name already present replaces
// the earlier handler.
void Simulator::registerCommands()
{
    registerMeterCommands();
    registerSignalCommands();
    registerLinkCommands();
}

void Simulator::registerMeterCommands()
{
    commands[QStringLiteral("function")] = [this](const QStringList& a) -> QString {
        int code = 0;
        int range = 0;
        // The || chain is evaluated left to right, so a.at(1) is read only when exactly two
        // arguments exist. When RANGE is omitted it stays 0. Whether the code and range exist is
        // decided by meter.setFunction.
        if (a.isEmpty() || a.size() > 2 || !toInt(a.at(0), code) ||
            (a.size() == 2 && !toInt(a.at(1), range)))
            return QStringLiteral("usage: function CODE [RANGE]");
        return meter.setFunction(code, range) ? QString() : QStringLiteral("no such function");
    };
    commands[QStringLiteral("range")] = [this](const QStringList& a) -> QString {
        int range;
        // Exactly one integer is accepted. Checking it against the current function is left to
        // meter.setRange.
        if (a.size() != 1 || !toInt(a.at(0), range))
            return QStringLiteral("usage: range RANGE");
        return meter.setRange(range) ? QString() : QStringLiteral("no such range");
    };
    commands[QStringLiteral("rate")] = [this](const QStringList& a) -> QString {
        bool ok = false;
        // With the wrong argument count, ok stays false, so the 0.0 is never applied. "rate 0"
        // parses and stops the stream through setRate. setRate runs isValidRate first, so NaN or
        // out-of-range values are refused before the timer is touched.
        const double rate = a.size() == 1 ? a.at(0).toDouble(&ok) : 0.0;
        return ok && setRate(rate) ? QString() : QStringLiteral("usage: rate FPS, ") + rateHelp();
    };
    commands[QStringLiteral("id")] = [this](const QStringList& a) -> QString {
        // The arguments were split with SkipEmptyParts in handleLine, so runs of spaces come back
        // as single spaces. "id" with no text sets an empty identification.
        meter.setIdText(a.join(QLatin1Char(' ')));
        return QString();
    };
}

void Simulator::registerSignalCommands()
{
    commands[QStringLiteral("freq")] = [this](const QStringList& a) -> QString {
        int f;
        // Only the parsing is checked here. Whether 0, 1 or 2 is accepted is up to
        // setTestFrequency.
        return a.size() == 1 && toInt(a.at(0), f) && meter.setTestFrequency(f)
                   ? QString()
                   : QStringLiteral("usage: freq 0|1|2");
    };
    commands[QStringLiteral("sel")] = [this](const QStringList& a) -> QString {
        int on;
        // Only 0 or 1 is accepted. Any other integer is refused rather than being read as true.
        if (a.size() != 1 || !toInt(a.at(0), on) || on < 0 || on > 1)
            return QStringLiteral("usage: sel 0|1");
        meter.setSel(on);
        return QString();
    };
    commands[QStringLiteral("key")] = [this](const QStringList& a) -> QString {
        int code;
        // The argument is parsed as hex, so "key 4A" presses 0x4A. The bound check runs before the
        // quint8 cast, so 14A or a negative value is refused instead of being cut down to one
        // byte.
        if (a.size() != 1 || !toInt(a.at(0), code, 16) || code < 0 || code > 0xFF)
            return QStringLiteral("usage: key HEX");
        return meter.press(quint8(code)) ? QString() : QStringLiteral("no such key");
    };
    commands[QStringLiteral("fault")] = [this](const QStringList& a) -> QString {
        int count = 0;
        // This handler only parses. With one argument the fault's default count is used. Whether
        // the name exists and the count is in range is left to FaultPlan, and a refusal for either
        // reason gives the same message.
        if (a.isEmpty() || a.size() > 2 || (a.size() == 2 && !toInt(a.at(1), count)))
            return QStringLiteral("usage: fault NAME [COUNT]");
        const bool added = a.size() == 1 ? faults.addDefault(a.at(0)) : faults.add(a.at(0), count);
        return added ? QString() : QStringLiteral("no such fault, or COUNT not 1 to 100000");
    };
    commands[QStringLiteral("burst")] = [this](const QStringList& a) -> QString {
        int count = 20;
        // COUNT defaults to 20. "burst 0" and "burst 10001" fail the bounds and are refused.
        if (a.size() > 1 || (a.size() == 1 && !toInt(a.at(0), count)) || count < 1 || count > 10000)
            return QStringLiteral("usage: burst [COUNT]");
        // The stream timer silently skips a tick when no host is streaming; this command instead
        // reports the reason.
        if (!bridge.isStreaming())
            return QStringLiteral("no host with the UART enabled");
        sendBurst(count);
        return QString();
    };
}

void Simulator::registerLinkCommands()
{
    commands[QStringLiteral("unplug")] = [this](const QStringList&) -> QString {
        // Unplugging is refused while the bridge is not listening. Otherwise unplugNow sends half
        // a frame before the socket goes away.
        if (!bridge.isListening())
            return QStringLiteral("already unplugged");
        unplugNow();
        return QString();
    };
    commands[QStringLiteral("plug")] = [this](const QStringList&) -> QString {
        if (bridge.isListening())
            return QStringLiteral("already plugged in");
        QString error;
        // The reason that listen writes into error becomes the command's refusal text as it
        // stands.
        if (!bridge.listen(socketPath(), &error))
            return error;
        say(QStringLiteral("ready %1").arg(socketPath()));
        return QString();
    };
    commands[QStringLiteral("state")] = [this](const QStringList&) -> QString {
        say(meter.stateLine());
        return QString();
    };
    commands[QStringLiteral("stats")] = [this](const QStringList&) -> QString {
        say(QStringLiteral("stats rx-frames %1 tx-frames %2").arg(rxFrames).arg(txFrames));
        return QString();
    };
    commands[QStringLiteral("quit")] = [this](const QStringList&) -> QString {
        // The handler only emits. handleLine prints "ok quit" after this handler returns, so after
        // the emit has been delivered to any directly connected slot.
        emit quitRequested();
        return QString();
    };
}
