#include "localtimezone.h"
#include "mainwindow.h"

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
        result = app.exec();
    }
    return result;
}
