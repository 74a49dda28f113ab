#include "localtimezone.h"
#include "mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QTextCodec>

int main(int argc, char** argv)
{
    // Before anything reads the clock: every reading is time-stamped in local time.
    pinLocalTimeZone();
    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/plugins"));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication::setOrganizationName(QStringLiteral("ORVEX"));
    QCoreApplication::setApplicationName(QStringLiteral("%1 %2").arg(QString(), QString()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/image/app.ico")));
    int result = 0;
    {
        MainWindow window;
        window.show();
        // For unattended logging: connect as soon as the loop runs, as a click on Connect would.
        if (QCoreApplication::arguments().contains(QStringLiteral("--connect"))) {
            QMetaObject::invokeMethod(&window, "connectWhenPresent", Qt::QueuedConnection);
        }
        result = QApplication::exec();
    }
    return result;
}
