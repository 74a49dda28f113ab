// SPDX-License-Identifier: MIT
#pragma once

#include "checkedfile.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Writes a zip archive whose entries are stored, not compressed: what an .xlsx handed straight
// to LibreOffice needs, with no time spent deflating what it inflates a moment later. An entry
// is streamed in pieces; its local header gets its size and checksum once the entry ends, so
// the archive carries no data descriptors. Sizes stay within the classic 4 GB format.
//
//     StoredZipWriter zip;
//     if (!zip.create("/tmp/x/book.xlsx")) ...;
//     zip.beginEntry("xl/workbook.xml");
//     zip.write(part1);
//     zip.write(part2);
//     zip.endEntry();
//     bool written = zip.finish(CheckedFile::Durability::Complete);
class StoredZipWriter
{
public:
    bool create(const QString& fileName);
    bool beginEntry(const QByteArray& name);
    bool write(const QByteArray& data);
    bool endEntry();
    // The central directory; false unless every byte was written.
    bool finish(CheckedFile::Durability durability);
    bool isOpen() const { return file.isOpen(); }
    QString errorString() const { return file.errorString(); }

private:
    struct Entry
    {
        QByteArray name;
        quint32 crc = 0;
        quint32 size = 0;
        quint32 offset = 0;
    };
    static QByteArray localHeader(const Entry& entry);

    CheckedFile file;
    std::vector<Entry> entries;
    bool inEntry = false;
    bool failed = false;
    qint64 entrySize = 0;
};
