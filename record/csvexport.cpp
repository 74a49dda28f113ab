// SPDX-License-Identifier: MIT
#include "csvexport.h"

#include "csvformat.h"
#include "journalfile.h"

#include <QAbstractItemModel>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int ChunkBytes = 1 << 16;

bool fail(QString* errorString, const QString& why)
{
    if (errorString)
        *errorString = why;
    return false;
}

// A new file beside the target, so that the final rename stays on one file system.
bool createTemporary(JournalFile& file, const QString& fileName, const QByteArray& header)
{
    for (int n = 0; n < 100; ++n) {
        const QString candidate =
            fileName + QStringLiteral(".%1-%2.part").arg(qint64(getpid())).arg(n);
        if (file.open(candidate, header, JournalFile::CreateNew))
            return true;
        if (file.error() != EEXIST)
            return false;
    }
    return false;
}

} // namespace

// QSaveFile is not used: it reports success for a file that a full disk cut short (a short
// write followed by ENOSPC or EFBIG counts as written). JournalFile treats any short write as
// the failure it is.
bool CsvExport::write(const QString& fileName, const QList<QAbstractItemModel*>& pages,
                      QString* errorString)
{
    JournalFile file;
    if (!createTemporary(file, fileName, CsvFormat::line(CsvFormat::tableHeader())))
        return fail(errorString, file.errorString());
    const QString temporary = file.path();
    const auto abandon = [&] {
        const QString why = file.errorString();
        file.close();
        QFile::remove(temporary);
        return fail(errorString, why);
    };
    QByteArray chunk;
    for (const QAbstractItemModel* page : pages) {
        const int rows = page ? page->rowCount() : 0;
        for (int row = 0; row < rows; ++row) {
            chunk += CsvFormat::line(CsvFormat::modelRow(*page, row));
            if (chunk.size() >= ChunkBytes) {
                if (!file.append(chunk))
                    return abandon();
                chunk.clear();
            }
        }
    }
    if (!file.append(chunk) || !file.sync())
        return abandon();
    file.close();
    if (::rename(QFile::encodeName(temporary).constData(),
                 QFile::encodeName(fileName).constData()) != 0) {
        const QString why = qt_error_string(errno);
        QFile::remove(temporary);
        return fail(errorString, why);
    }
    return true;
}
