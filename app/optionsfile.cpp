#include "optionsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace {

// access() rather than QFileInfo::isWritable(): it answers for this process, root included.
bool writable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

OptionsFile::OptionsFile(const QString& programDir, const QString& userConfigDir)
    : programFile(programDir + QStringLiteral("/options.ini")),
      userFile(userConfigDir + QStringLiteral("/options.ini"))
{
}

OptionsFile OptionsFile::forApplication()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return OptionsFile(QCoreApplication::applicationDirPath(), config + QStringLiteral("/lx5310"));
}

bool OptionsFile::usesProgramDir() const
{
    const QFileInfo file(programFile);
    if (file.exists())
        return file.isFile() && writable(programFile);
    return writable(file.absolutePath());
}

QString OptionsFile::readPath() const
{
    if (usesProgramDir() || !QFileInfo::exists(userFile))
        return programFile;
    return userFile;
}

QString OptionsFile::writePath() const
{
    if (usesProgramDir())
        return programFile;
    QDir().mkpath(QFileInfo(userFile).absolutePath());
    return userFile;
}
