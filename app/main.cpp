// SPDX-License-Identifier: MIT
#include "localtimezone.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QTextCodec>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int ExitUsage = 64; // EX_USAGE, as the logger answers a bad command line

const char* const Usage =
    "Usage: lx5310 [--connect] [Qt options]\n"
    "Live readout, recording, trend chart and export for the LX5310 bench multimeter.\n"
    "\n"
    "Options:\n"
    "  --connect   connect to the first bridge at start, or as soon as one is attached\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Qt's own options are taken as well, for example -platform NAME, -style NAME,\n"
    "-qwindowgeometry WxH+X+Y, -reverse.\n"
    "\n"
    "Options are kept in options.ini beside the program, or in\n"
    "~/.config/lx5310/options.ini for an installed program. See lx5310(1).\n";

// What the command line asks for, read before anything opens a display.
struct CommandLine
{
    enum Action
    {
        Run,
        Help,
        Version,
        Bad
    };
    Action action = Run;
    bool connect = false;
    const char* reason = nullptr;
    const char* offending = nullptr;
};

// Qt's own options (QGuiApplication, QApplication, the xcb platform), with one or two dashes.
bool isQtOption(const char* name, bool* takesValue)
{
    static const char* const withValue[] = {"platform",
                                            "platformpluginpath",
                                            "platformtheme",
                                            "plugin",
                                            "qwindowgeometry",
                                            "geometry",
                                            "qwindowtitle",
                                            "title",
                                            "qwindowicon",
                                            "icon",
                                            "session",
                                            "style",
                                            "stylesheet",
                                            "display",
                                            "name",
                                            "visual",
                                            "im"};
    static const char* const flags[] = {"reverse", "widgetcount", "nograb",
                                        "dograb",  "sync",        "testability"};
    // Taken as -option=value only.
    static const char* const joined[] = {"style=", "stylesheet=", "qmljsdebugger="};
    const auto is = [name](const char* option) { return std::strcmp(name, option) == 0; };
    const auto startsWith = [name](const char* option) {
        return std::strncmp(name, option, std::strlen(option)) == 0;
    };
    *takesValue = std::any_of(std::begin(withValue), std::end(withValue), is);
    return *takesValue || std::any_of(std::begin(flags), std::end(flags), is) ||
           std::any_of(std::begin(joined), std::end(joined), startsWith);
}

// A plain scan of argv: QCommandLineParser would need an application object first, and the
// QApplication wants a display before it returns.
CommandLine readCommandLine(int argc, char** argv)
{
    CommandLine line;
    const auto refuse = [&line](const char* reason, const char* arg) {
        line.action = CommandLine::Bad;
        line.reason = reason;
        line.offending = arg;
        return line;
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0' || (arg[1] == '-' && arg[2] == '\0'))
            return refuse("unexpected argument", arg);
        const char* name = arg + (arg[1] == '-' ? 2 : 1);
        bool takesValue = false;
        if (std::strcmp(name, "help") == 0 || std::strcmp(arg, "-h") == 0) {
            line.action = CommandLine::Help;
            return line;
        }
        if (std::strcmp(name, "version") == 0) {
            line.action = CommandLine::Version;
            return line;
        }
        if (std::strcmp(arg, "--connect") == 0)
            line.connect = true;
        else if (!isQtOption(name, &takesValue))
            return refuse("unknown option", arg);
        else if (takesValue && ++i >= argc)
            return refuse("missing value of", arg);
    }
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine line = readCommandLine(argc, argv);
    switch (line.action) {
    case CommandLine::Help:
        (void)std::fputs(Usage, stdout);
        return 0;
    case CommandLine::Version:
        (void)std::printf("lx5310 %s\n", LX_VERSION);
        return 0;
    case CommandLine::Bad:
        (void)std::fprintf(stderr, "lx5310: %s %s\n\n%s", line.reason, line.offending, Usage);
        return ExitUsage;
    case CommandLine::Run:
        break;
    }

    // Before anything reads the clock: every reading is time-stamped in local time.
    pinLocalTimeZone();
    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/plugins"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication::setOrganizationName(QStringLiteral("ORVEX"));
    QCoreApplication::setApplicationName(QStringLiteral("%1 %2").arg(QString(), QString()));
    QCoreApplication::setApplicationVersion(QStringLiteral(LX_VERSION));
    // The blank application name gives an empty title; the display name fills it, and the
    // desktop file name lets a Wayland compositor match the window to its menu entry.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("LX5310 Multimeter"));
    QGuiApplication::setDesktopFileName(QStringLiteral(LX_APP_ID));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/image/app.ico")));
    int result = 0;
    {
        MainWindow window;
        window.show();
        // For unattended logging: connect as soon as the loop runs, as a click on Connect would.
        if (line.connect)
            QMetaObject::invokeMethod(&window, "connectWhenPresent", Qt::QueuedConnection);
        result = QApplication::exec();
    }
    return result;
}
