// SPDX-License-Identifier: MIT
#include "calcconverter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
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

// Writing the .xls, soffice spends about a third of its time in glibc's malloc and free
// (consolidating the heap its load left behind); with tcmalloc or jemalloc preloaded a million
// readings convert in about 3 s less. Used when installed, in the folders where Qt's own
// libraries live or the usual ones.
QString fastAllocator()
{
    const QStringList names = {QStringLiteral("libtcmalloc_minimal.so.4"),
                               QStringLiteral("libjemalloc.so.2")};
    const QStringList folders = {QLibraryInfo::location(QLibraryInfo::LibrariesPath),
                                 QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib")};
    for (const QString& name : names) {
        for (const QString& folder : folders) {
            const QFileInfo library(QDir(folder).filePath(name));
            if (library.isFile())
                return library.absoluteFilePath();
        }
    }
    return QString();
}

QProcessEnvironment officeEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Whatever someone preloads already (a sanitizer's runtime, a debugging malloc) stays alone.
    static const QString allocator = fastAllocator();
    if (!allocator.isEmpty() && environment.value(QStringLiteral("LD_PRELOAD")).isEmpty())
        environment.insert(QStringLiteral("LD_PRELOAD"), allocator);
    return environment;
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

CalcConverter::CalcConverter(const QString& program, QObject* parent)
    : QObject(parent), program(program)
{
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &CalcConverter::timedOut);
}

CalcConverter::~CalcConverter()
{
    stopProcess();
}

QString CalcConverter::convert(const QString& inputFile)
{
    if (!launch(inputFile, false))
        return QString();
    deadline.stop();
    const bool ended = process->waitForFinished(qMax(1, timeoutMs));
    const bool normal = ended && process->exitStatus() == QProcess::NormalExit;
    stopProcess();
    return normal ? result() : QString();
}

bool CalcConverter::start(const QString& inputFile)
{
    return launch(inputFile, true);
}

bool CalcConverter::launch(const QString& inputFile, bool signalled)
{
    cancel();
    work = std::make_unique<QTemporaryDir>();
    const QString outDir = work->filePath(QStringLiteral("out"));
    if (!work->isValid() || !QDir().mkpath(outDir)) {
        work.reset();
        return false;
    }
    expected =
        QDir(outDir).filePath(QFileInfo(inputFile).completeBaseName() + QStringLiteral(".xls"));
    const QString profile = work->filePath(QStringLiteral("profile"));
    process = std::make_unique<GroupLeaderProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProgram(program);
    process->setProcessEnvironment(officeEnvironment());
    process->setArguments({QStringLiteral("-env:UserInstallation=") +
                               QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                           QStringLiteral("--headless"), QStringLiteral("--norestore"),
                           QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"),
                           QStringLiteral("xls:MS Excel 97"), QStringLiteral("--outdir"), outDir,
                           inputFile});
    connect(process.get(), &QProcess::started, this,
            [this] { leader = process ? process->processId() : 0; });
    // Connected before the start, as a failure to start may be told from within start(); queued,
    // so that finished() never comes from within start(), and tagged, so that a report of a
    // conversion cancelled since is ignored.
    if (signalled) {
        const quint64 run = ++runs;
        connect(
            process.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this, run] {
                if (run == runs)
                    processEnded();
            },
            Qt::QueuedConnection);
        connect(
            process.get(), &QProcess::errorOccurred, this,
            [this, run](QProcess::ProcessError error) {
                if (run == runs && error == QProcess::FailedToStart)
                    processEnded();
            },
            Qt::QueuedConnection);
    }
    process->start(QIODevice::NotOpen);
    deadline.start(qMax(1, timeoutMs));
    return true;
}

void CalcConverter::processEnded()
{
    if (!process)
        return;
    const bool normal = process->state() == QProcess::NotRunning &&
                        process->error() != QProcess::FailedToStart &&
                        process->exitStatus() == QProcess::NormalExit;
    stopProcess(Later);
    emit finished(normal ? result() : QString());
}

void CalcConverter::timedOut()
{
    if (!process)
        return;
    stopProcess();
    emit finished(QString());
}

// Nothing soffice left behind may outlive the conversion. From within the process's own
// signal it may not be deleted at once.
void CalcConverter::stopProcess(Deletion deletion)
{
    deadline.stop();
    if (!process)
        return;
    process->disconnect(this);
    if (leader <= 0)
        leader = process->processId();
    killGroup(leader);
    leader = 0;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000); // after SIGKILL: only the reaping
    }
    if (deletion == Later)
        process.release()->deleteLater();
    else
        process.reset();
}

void CalcConverter::cancel()
{
    ++runs;
    stopProcess();
    work.reset();
    expected.clear();
}

QString CalcConverter::result() const
{
    QFile xls(expected);
    if (!xls.open(QIODevice::ReadOnly) || !isExcel97(xls.read(ole2Magic.size())))
        return QString();
    return expected;
}
