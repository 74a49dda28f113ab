// SPDX-License-Identifier: MIT
#include "recordfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

namespace recordfixture {

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    struct rlimit limit;
    // If the limits cannot be read, nothing is changed and active stays false.
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    oldSoft = qint64(limit.rlim_cur);
    // The old handler is kept so the destructor can put it back.
    oldHandler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; if setrlimit fails, active stays false and lift() does
    // nothing.
    limit.rlim_cur = rlim_t(bytes);
    active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    // The file size limit is restored before the old SIGXFSZ handler is put back.
    lift();
    signal(SIGXFSZ, oldHandler);
}

void FileSizeLimit::lift()
{
    if (!active)
        return;
    struct rlimit limit;
    // The limits are read again so that the current hard limit is passed back unchanged.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(oldSoft);
    setrlimit(RLIMIT_FSIZE, &limit);
    active = false;
}

SmallDisk::SmallDisk(const QString& mountPoint, int kilobytes) : point(mountPoint)
{
    QDir().mkpath(point);
    // For example, 64 kilobytes gives "size=64k,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
    mounted =
        mount("tmpfs", QFile::encodeName(point).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (mounted)
        umount2(QFile::encodeName(point).constData(), MNT_DETACH);
}

QList<QStringList> readCsvWithPython(const QString& path, bool* ok)
{
    // strict=True makes the csv module raise on malformed quoting; Python then exits nonzero and
    // ok becomes false.
    static const char* const script = "import csv, json, sys\n"
                                      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                      "    rows = list(csv.reader(f, strict=True))\n"
                                      "print(json.dumps(rows))\n";
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path});
    *ok = python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit &&
          python.exitCode() == 0;
    QList<QStringList> rows;
    if (!*ok)
        return rows;
    // The script prints one JSON array of string arrays, one per CSV row; each cell becomes a
    // QString.
    const QJsonArray array = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const QJsonValue& row : array) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

} // namespace recordfixture
