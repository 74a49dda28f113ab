// SPDX-License-Identifier: MIT
#include "consolelogger.h"
#include "loggeroptions.h"
#include "signalexit.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("lx5310-console");
    QCoreApplication::setApplicationVersion(QStringLiteral(LX_VERSION));

    LoggerOptions options;
    // Every result but Run returns here, before any bridge or output is opened.
    switch (options.parse(QCoreApplication::arguments())) {
    case LoggerOptions::ShowHelp:
        QTextStream(stdout) << options.helpText;
        return ConsoleLogger::Done;
    case LoggerOptions::ShowVersion:
        QTextStream(stdout) << "lx5310-console " << QCoreApplication::applicationVersion()
                            << Qt::endl;
        return ConsoleLogger::Done;
    case LoggerOptions::Usage:
        // A usage error goes to standard error, followed by the full help, and exits with 64.
        QTextStream(stderr) << "lx5310-console: " << options.error << "\n\n"
                            << options.helpText << Qt::flush;
        return ConsoleLogger::BadUsage;
    case LoggerOptions::Run:
        break;
    }

    ConsoleLogger logger(QCoreApplication::applicationDirPath() + "/SLABHIDtoUART", options);
    // Listing returns before SignalExit exists, so SIGINT during it keeps its default action.
    if (options.list)
        return logger.listBridges();
    // Declared after the logger, so it is destroyed first and the handlers are reset before the
    // logger goes away.
    SignalExit signalExit;
    QObject::connect(&signalExit, SIGNAL(stopRequested()), &logger, SLOT(slotStop()));
    const int code = logger.start();
    // Only Running enters the event loop; any other code from start() is the exit code.
    return code == ConsoleLogger::Running ? QCoreApplication::exec() : code;
}
