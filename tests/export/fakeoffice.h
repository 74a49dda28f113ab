// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

// Stand-ins for soffice: shell scripts that take the same arguments and misbehave on purpose.
namespace fakeoffice {

// Writes an executable script `name` in `dir` running `body` under /bin/sh; returns its path.
inline QString writeScript(const QString& dir, const QString& name, const QByteArray& body)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

// Shell lines that find the --outdir and the input file among soffice's arguments.
inline QByteArray parseArguments()
{
    return "out=''; src=''; prev=''\n"
           "for a in \"$@\"; do\n"
           "  [ \"$prev\" = --outdir ] && out=\"$a\"\n"
           "  prev=\"$a\"; src=\"$a\"\n"
           "done\n"
           "base=$(basename \"$src\"); base=${base%.*}\n";
}

// Writes `content` (printf format) as the converted file, as a working soffice would.
inline QByteArray writeOutput(const QByteArray& printfContent)
{
    return parseArguments() + "printf '" + printfContent + "' > \"$out/$base.xls\"\n";
}

// The OLE2 signature that opens every .xls, as printf escapes.
inline QByteArray ole2Magic()
{
    return "\\320\\317\\021\\340\\241\\261\\032\\341";
}

} // namespace fakeoffice
