// SPDX-License-Identifier: MIT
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

// The same folder reached through links (a merged /usr, a linked prefix) compares equal.
QString canonicalDir(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

} // namespace

OptionsFile::OptionsFile(const QString& programFolder, const QString& userConfigDir,
                         const QString& installedFolder)
    : programDir(programFolder), programFile(programFolder + QStringLiteral("/options.ini")),
      userFile(userConfigDir + QStringLiteral("/options.ini")), installedDir(installedFolder)
{
}

OptionsFile OptionsFile::forApplication()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return OptionsFile(QCoreApplication::applicationDirPath(), config + QStringLiteral("/lx5310"),
                       QStringLiteral(LX_INSTALLED_PROGRAM_DIR));
}

bool OptionsFile::isInstalled() const
{
    return !installedDir.isEmpty() && canonicalDir(programDir) == canonicalDir(installedDir);
}

bool OptionsFile::usesProgramDir() const
{
    if (isInstalled())
        return false;
    const QFileInfo file(programFile);
    if (file.exists())
        return file.isFile() && writable(programFile);
    return writable(file.absolutePath());
}

QString OptionsFile::readPath() const
{
    // An installed program never reads a file left in its folder: it would be someone else's.
    if (isInstalled())
        return userFile;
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
