// SPDX-License-Identifier: MIT
// lx5310-sim: a virtual LX5310 behind a virtual CP2110 bridge, for demonstrations, for people
// without the meter at hand, and for the tests.
#include "consolereader.h"
#include "faultplan.h"
#include "functiontable.h"
#include "hiduart_virtual.h"
#include "signalwatcher.h"
#include "simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <climits>
#include <cstdio>

namespace {
QString defaultDir()
{
    char buf[PATH_MAX];
    // A nonzero result leaves the string empty, which parseOptions() refuses as a bad value unless
    // --dir was given.
    return hiduart_virtual_dir(buf, sizeof buf) == 0 ? QString::fromLocal8Bit(buf) : QString();
}

// One line per function: its code, name and range digits.
QString functionList()
{
    QString out = QStringLiteral("Functions (code: name, range digits):\n");
    // Each line shows the highest range digit, rangeCount - 1, with the code right-aligned in two
    // columns, e.g. "   1: DC, 0..4".
    for (int code = 0; code < FunctionTable::FunctionCount; ++code)
        out += QStringLiteral("  %1: %2, 0..%3\n")
                   .arg(code, 2)
                   .arg(FunctionTable::name(code))
                   .arg(FunctionTable::rangeCount(code) - 1);
    return out;
}

enum class Parsed
{
    Run,
    Help,
    Version,
    Usage,   // a command line that does not parse: unknown option, missing value, stray word
    BadValue // an option value out of range
};

// Fills o from the command line and returns what main() should do; for Help, Usage and BadValue,
// text holds the message to print. The defaults shown in the help come from o's own values, so o
// must arrive holding the simulator's defaults.
Parsed parseOptions(const QStringList& args, SimOptions& o, QString* text)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Virtual LX5310 bench multimeter behind a virtual CP2110 bridge.\n"
                       "Scenario: --function CODE (0..22) with --range DIGIT (0..6) picks one "
                       "row of the meter's function/range table; --rate sets the pace.\n\n") +
        functionList() + QStringLiteral("\n") + FaultPlan::help() + QStringLiteral("\n\n") +
        Simulator::commandHelp() +
        QStringLiteral("\n\nExit codes: 0 quit, 1 the socket or its folder cannot be used, 2 a bad "
                       "option value, 64 a command line that does not parse."));
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption version({"v", "version"}, "Show the version.");
    p.addOptions({
        help,
        version,
        {"dir",
         "Folder of the virtual bridges (default: $HIDUART_VIRTUAL_DIR, "
         "$XDG_RUNTIME_DIR/hiduart-virtual or /tmp/hiduart-virtual-<uid>).",
         "dir"},
        {"name", "Socket name without .sock; also the bridge's serial string.", "name", o.name},
        {"id", "Identification text the meter reports.", "text", o.id},
        {"function", "Function code 0..22 (1 = DC volts).", "code", QString::number(o.function)},
        {"range", "Range digit 0..6.", "digit", QString::number(o.range)},
        {"rate", "Measurement frames per second; 0 sends only on request.", "fps", "3"},
        {"fault", "Fault to inject, NAME[:COUNT]; repeatable.", "fault"},
        {"seed", "Seed of the simulated signal.", "n", QString::number(o.seed)},
    });
    // A parse error and a stray positional word are both usage errors; the help text is appended
    // so the accepted options are shown.
    if (!p.parse(args) || !p.positionalArguments().isEmpty()) {
        const QString why =
            p.positionalArguments().isEmpty()
                ? p.errorText()
                : QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        *text = why + QStringLiteral("\n\n") + p.helpText();
        return Parsed::Usage;
    }
    // Help wins over version and over any bad value, because values are checked only after these
    // two.
    if (p.isSet(help)) {
        *text = p.helpText();
        return Parsed::Help;
    }
    if (p.isSet(version))
        return Parsed::Version;
    o.dir = p.isSet("dir") ? p.value("dir") : defaultDir();
    o.name = p.value("name");
    o.id = p.value("id");
    o.faults = p.values("fault");
    bool okF = false;
    bool okR = false;
    bool okRate = false;
    bool okSeed = false;
    o.function = p.value("function").toInt(&okF);
    o.range = p.value("range").toInt(&okR);
    o.rate = p.value("rate").toDouble(&okRate);
    o.seed = p.value("seed").toUInt(&okSeed);
    // Rate and faults are checked first so their messages can name the offending value; the
    // remaining values share one generic message.
    if (!okRate || !Simulator::isValidRate(o.rate)) {
        *text = QStringLiteral("bad --rate: %1 (%2)").arg(p.value("rate"), Simulator::rateHelp());
        return Parsed::BadValue;
    }
    for (const QString& fault : qAsConst(o.faults)) {
        // Each --fault is tried on a throwaway plan only to validate it; the strings themselves
        // stay in o.faults for the simulator.
        if (!FaultPlan().add(fault)) {
            *text = QStringLiteral("bad --fault: %1 (NAME[:COUNT], COUNT 1 to 100000; see --help)")
                        .arg(fault);
            return Parsed::BadValue;
        }
    }
    // The name is the socket's file name without .sock, so a slash in it is refused.
    if (!okF || !okR || !okSeed || o.dir.isEmpty() || o.name.isEmpty() ||
        o.name.contains(QLatin1Char('/'))) {
        *text = QStringLiteral("bad option value (see --help)");
        return Parsed::BadValue;
    }
    return Parsed::Run;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lx5310-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LX_VERSION));
    SimOptions options;
    QString error;
    // Exit codes follow the help text: 0 for help and version, 64 for a usage error, 2 for a bad
    // value and, below, 1 when the socket cannot be set up.
    switch (parseOptions(QCoreApplication::arguments(), options, &error)) {
    case Parsed::Help:
        (void)std::fputs(qPrintable(error), stdout);
        return 0;
    case Parsed::Version:
        (void)std::printf("lx5310-sim %s\n", LX_VERSION);
        return 0;
    case Parsed::Usage:
        (void)std::fprintf(stderr, "lx5310-sim: %s", qPrintable(error));
        return 64;
    case Parsed::BadValue:
        (void)std::fprintf(stderr, "lx5310-sim: %s\n", qPrintable(error));
        return 2;
    case Parsed::Run:
        break;
    }
    // The simulator is built only once the options have passed every check; start() reports why
    // the socket or its folder could not be used.
    Simulator sim(options);
    if (!sim.start(&error)) {
        (void)std::fprintf(stderr, "lx5310-sim: %s\n", qPrintable(error));
        return 1;
    }
    SignalWatcher unixSignals;
    ConsoleReader console;
    QObject::connect(&console, &ConsoleReader::lineRead, &sim, &Simulator::handleLine);
    QObject::connect(&console, &ConsoleReader::inputRefused, &sim, &Simulator::inputRefused);
    // Queued, so the quit is delivered by the event loop after the slot that emitted quitRequested
    // has returned.
    QObject::connect(&sim, &Simulator::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&unixSignals, &SignalWatcher::quitRequested, &app, &QCoreApplication::quit);
    // sim is declared before the signal watcher and the console, so it is destroyed after them,
    // once exec() has returned.
    return QCoreApplication::exec(); // the simulator's destructor removes the socket
}
