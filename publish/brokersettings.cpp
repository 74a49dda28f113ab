// SPDX-License-Identifier: MIT
#include "brokersettings.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// An empty path means the option is unset and passes; otherwise the file is only opened, not read.
bool readable(const QString& path, const char* what, QString* error)
{
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return true;
    if (error)
        *error = QStringLiteral("Cannot read the %1 %2: %3")
                     .arg(QLatin1String(what), path, file.errorString());
    return false;
}

} // namespace

bool BrokerSettings::check(QString* error) const
{
    if (!address.isValid()) {
        if (error)
            *error = QStringLiteral("No broker URL.");
        return false;
    }
    if (cleanPrefix(prefix).isEmpty()) {
        if (error)
            *error = QStringLiteral("The topic prefix \"%1\" cannot be used: it must not be "
                                    "empty or hold +, #, or an empty level.")
                         .arg(prefix);
        return false;
    }
    // Verification options are refused without TLS instead of being ignored.
    if (!address.tls() && (!caFile.isEmpty() || !certFile.isEmpty() || insecure)) {
        if (error)
            *error = QStringLiteral("TLS options need an mqtts:// broker URL.");
        return false;
    }
    if (!keyFile.isEmpty() && certFile.isEmpty()) {
        if (error)
            *error = QStringLiteral("A client key needs its client certificate.");
        return false;
    }
    if (!password.isEmpty() && username.isEmpty()) {
        if (error)
            *error = QStringLiteral("A broker password needs a user name.");
        return false;
    }
    if (backlogBytes <= 0) {
        if (error)
            *error = QStringLiteral("The broker backlog must be at least 1 MB.");
        return false;
    }
    // The && stops at the first unreadable file, so the message names that one.
    return readable(caFile, "CA file", error) && readable(certFile, "client certificate", error) &&
           readable(keyFile, "client key", error);
}

bool BrokerSettings::readPasswordFile(const QString& path, QString* password, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read the password file %1: %2")
                         .arg(path, file.errorString());
        return false;
    }
    // Only the first line is read, and a longer one is cut at the limit; an empty file gives an
    // empty password and still succeeds.
    QByteArray line = file.readLine(4096);
    // Strips any run of CR and LF, so a "\r\n" line end goes too.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromUtf8(line);
    return true;
}

QString BrokerSettings::passwordFromEnvironment()
{
    return qEnvironmentVariable(PasswordVariable);
}

// " /lab/meters/ " becomes "lab/meters". The ends are stripped before the "//" check, so "lab//"
// is accepted as "lab" while "lab//x" and "lab/+" give an empty string.
QString BrokerSettings::cleanPrefix(const QString& prefix)
{
    QString clean = prefix.trimmed();
    while (clean.startsWith(QLatin1Char('/')))
        clean.remove(0, 1);
    while (clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    if (clean.contains(QLatin1Char('+')) || clean.contains(QLatin1Char('#')) ||
        clean.contains(QLatin1String("//")) || clean.contains(QChar(0)))
        return QString();
    return clean;
}

QString BrokerSettings::defaultStoreDir()
{
    // The platform's per-user data folder, for example ~/.local/share on Linux.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/lx5310/mqtt");
}
