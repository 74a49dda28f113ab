#include "calcconverter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <signal.h>
#include <unistd.h>

namespace {
const QByteArray ole2Magic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// soffice is a script that starts oosplash, which starts soffice.bin: put them all in a process
// group of their own so that a time-out can end every one of them, not only the script.
class GroupLeaderProcess : public QProcess
{
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

void killGroup(qint64 leader)
{
    if (leader > 0)
        ::kill(-pid_t(leader), SIGKILL);
}
} // namespace

QString CalcConverter::findProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

bool CalcConverter::isUsableProgram(const QString& program)
{
    const QFileInfo info(program);
    return !program.isEmpty() && info.isFile() && info.isExecutable();
}

bool CalcConverter::isExcel97(const QByteArray& data)
{
    return data.startsWith(ole2Magic);
}

CalcConverter::CalcConverter(const QString& program) : program(program) {}

QByteArray CalcConverter::toExcel97(const QString& fodsFile) const
{
    QTemporaryDir work;
    if (!work.isValid())
        return QByteArray();
    const QString outDir = work.filePath(QStringLiteral("out"));
    if (!QDir().mkpath(outDir) || !run(work.filePath(QStringLiteral("profile")), outDir, fodsFile))
        return QByteArray();
    QFile xls(
        QDir(outDir).filePath(QFileInfo(fodsFile).completeBaseName() + QStringLiteral(".xls")));
    if (!xls.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray data = xls.readAll();
    return isExcel97(data) ? data : QByteArray();
}

bool CalcConverter::run(const QString& profileDir, const QString& outDir,
                        const QString& fodsFile) const
{
    GroupLeaderProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.setStandardOutputFile(QProcess::nullDevice());
    soffice.setProgram(program);
    soffice.setArguments({QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(profileDir).toString(QUrl::FullyEncoded),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"),
                          QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"),
                          QStringLiteral("--outdir"), outDir, fodsFile});
    soffice.start(QIODevice::NotOpen);
    if (!soffice.waitForStarted())
        return false;
    const qint64 leader = soffice.processId();
    if (!soffice.waitForFinished(qMax(1, timeoutMs))) {
        killGroup(leader);
        soffice.waitForFinished(5000);
        return false;
    }
    // Nothing soffice left behind may outlive the conversion.
    killGroup(leader);
    return soffice.exitStatus() == QProcess::NormalExit;
}
