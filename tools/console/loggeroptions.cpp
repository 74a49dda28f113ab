// SPDX-License-Identifier: MIT
#include "loggeroptions.h"

#include <QCommandLineParser>
#include <cmath>

namespace {

// Printed at the top of helpText, so it opens both --help and the text shown after a bad command
// line; the codes it lists are the values of ConsoleLogger::ExitCode.
const char* const Description =
    "Logs the LX5310's readings as CSV (the columns of the window's table, then the local\n"
    "date-time with milliseconds and UTC offset, and the numeric value), one line per reading,\n"
    "written as it comes. Messages go to standard error.\n"
    "\n"
    "Exit codes: 0 done (count or duration reached, or SIGINT/SIGTERM), 1 no bridge found,\n"
    "2 bridge lost, 3 the bridge would not open, 4 the output cannot be written (or rows were\n"
    "left that its reader did not take), 5 another program writes the output file,\n"
    "64 bad command line.";

// Refuses text that toLongLong cannot read (empty, a fraction such as "1.5", a number past the
// qint64 range) and any negative count, leaving out unchanged; "0" passes and means no limit.
bool parseCount(const QString& text, qint64& out)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 0)
        return false;
    out = value;
    return true;
}

// Fractions are accepted, so "0.25" logs a quarter of a second; a non-finite result and anything
// above 1e9 seconds are refused, and out keeps its old value.
bool parseSeconds(const QString& text, double& out)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0.0 || value > 1e9)
        return false;
    out = value;
    return true;
}

// Same rule as parseCount, in int range: "0" passes and means every reading.
bool parseRate(const QString& text, int& out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        return false;
    out = value;
    return true;
}

} // namespace

LoggerOptions::Result LoggerOptions::parse(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(Description));
    const QCommandLineOption help({"h", "help"}, "Show this help.");
    const QCommandLineOption versionOpt({"v", "version"}, "Show the version.");
    const QCommandLineOption outputOpt({"o", "output"},
                                       "CSV file to write (replaced; locked while "
                                       "written), - for standard output (default).",
                                       "file", "-");
    const QCommandLineOption countOpt({"n", "count"},
                                      "Stop after this many readings (0: no limit).", "n", "0");
    const QCommandLineOption secondsOpt({"s", "seconds"},
                                        "Stop after this many seconds (0: no limit).", "s", "0");
    const QCommandLineOption rateOpt(
        {"r", "rate"}, "Sample interval in milliseconds (default 500; 0: every reading).", "ms",
        "500");
    const QCommandLineOption skipOpt("skip-repeat",
                                     "Skip a reading whose value and function equal the last "
                                     "one written, as the window's \"Skip repeat\" does.");
    const QCommandLineOption serialOpt("serial", "Use the bridge with this serial number.",
                                       "serial");
    const QCommandLineOption listOpt("list", "List the bridges found (serial number and path).");
    const QCommandLineOption forceOpt("force", "Replace the file that --output names through a "
                                               "symbolic link (refused without it).");
    // The MQTT options join the same parser, so an unknown or misspelt broker option is a usage
    // error like any other.
    parser.addOptions({help, versionOpt, outputOpt, countOpt, secondsOpt, rateOpt, skipOpt,
                       serialOpt, listOpt, forceOpt});
    mqtt.addTo(parser);
    // Taken before parsing, because a Usage result is printed with this help text after the error.
    helpText = parser.helpText();

    if (!parser.parse(args)) {
        error = parser.errorText();
        return Usage;
    }
    // Help and version are answered before any value is checked, so "-h --count x" shows the help
    // rather than refusing the count.
    if (parser.isSet(help))
        return ShowHelp;
    if (parser.isSet(versionOpt))
        return ShowVersion;
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return Usage;
    }
    output = parser.value(outputOpt);
    skipRepeat = parser.isSet(skipOpt);
    serial = parser.value(serialOpt);
    list = parser.isSet(listOpt);
    force = parser.isSet(forceOpt);
    // A broker error is not turned into Usage here: it stays in mqtt.error for the logger to
    // report with its own exit code.
    mqtt.read(parser);
    // Reached with "-o ''"; the option's default "-" applies only when -o is not given at all.
    if (output.isEmpty()) {
        error = QStringLiteral("--output needs a file name, or - for standard output.");
        return Usage;
    }
    // The checks stop at the first bad value, so fields read before it are already set when Usage
    // is returned.
    if (!parseCount(parser.value(countOpt), count)) {
        error = QStringLiteral("--count needs a whole number of readings, 0 or more: %1")
                    .arg(parser.value(countOpt));
        return Usage;
    }
    if (!parseSeconds(parser.value(secondsOpt), seconds)) {
        error = QStringLiteral("--seconds needs a number of seconds, 0 or more: %1")
                    .arg(parser.value(secondsOpt));
        return Usage;
    }
    if (!parseRate(parser.value(rateOpt), rateMs)) {
        error = QStringLiteral("--rate needs a whole number of milliseconds, 0 or more: %1")
                    .arg(parser.value(rateOpt));
        return Usage;
    }
    return Run;
}
