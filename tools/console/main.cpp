#include "consolelogger.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("lx5310-console");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Prints the LX5310's device ID and readings from the first CP2110 bridge found.");
    parser.addHelpOption();
    QCommandLineOption rate("rate", "Sample interval in milliseconds (default 500).", "ms", "500");
    QCommandLineOption count("count", "Exit after this many readings (0: run until closed).", "n",
                             "0");
    QCommandLineOption seconds("seconds", "Exit after this many seconds (0: no limit).", "s", "0");
    parser.addOptions({rate, count, seconds});
    parser.process(app);

    ConsoleLogger logger(QCoreApplication::applicationDirPath() + "/SLABHIDtoUART",
                         parser.value(rate).toInt(), parser.value(count).toInt());
    if (!logger.start())
        return 1;
    if (const int s = parser.value(seconds).toInt(); s > 0)
        QTimer::singleShot(s * 1000, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
