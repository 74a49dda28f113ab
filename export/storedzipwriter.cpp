// SPDX-License-Identifier: MIT
#include "storedzipwriter.h"

#include <QFile>
#include <limits>
#include <zlib.h>

namespace {
constexpr quint32 localSignature = 0x04034b50;
constexpr quint32 centralSignature = 0x02014b50;
constexpr quint32 endSignature = 0x06054b50;
constexpr quint16 version = 20;                      // 2.0: folders and stored entries
// DOS date bits: years since 1980 from bit 9, the month from bit 5, the day in the low five.
constexpr quint16 dosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01, the format's first day
// Offsets and sizes in the classic format are 32-bit, so no offset or size may pass this.
constexpr qint64 limit = std::numeric_limits<quint32>::max();

// Zip fields are little-endian: 0x0201 goes out as 01 02.
void put16(QByteArray& out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void put32(QByteArray& out, quint32 value)
{
    put16(out, quint16(value & 0xFFFF));
    put16(out, quint16(value >> 16));
}
} // namespace

bool StoredZipWriter::create(const QString& fileName)
{
    // An existing file is removed first and all entry state reset, so a writer can be reused for a
    // new archive.
    QFile::remove(fileName);
    entries.clear();
    inEntry = false;
    failed = false;
    return file.create(fileName);
}

QByteArray StoredZipWriter::localHeader(const Entry& entry)
{
    // 30 fixed bytes, then the name; stored data makes the compressed and uncompressed sizes the
    // same value.
    QByteArray header;
    put32(header, localSignature);
    put16(header, version);
    put16(header, 0); // flags
    put16(header, 0); // stored
    put16(header, 0); // time
    put16(header, dosDate);
    put32(header, entry.crc);
    put32(header, entry.size);
    put32(header, entry.size);
    put16(header, quint16(entry.name.size()));
    put16(header, 0); // extra field
    header.append(entry.name);
    return header;
}

bool StoredZipWriter::beginEntry(const QByteArray& name)
{
    // The entry's offset must fit 32 bits and its name the 16-bit length field, and only one entry
    // may be open at a time.
    if (failed || inEntry || file.written() > limit || name.size() > 0xFFFF)
        return false;
    Entry entry;
    entry.name = name;
    entry.offset = quint32(file.written());
    // zlib's crc32 with no data gives the initial value that write() accumulates from.
    entry.crc = quint32(crc32(0, nullptr, 0));
    entries.push_back(entry);
    inEntry = true;
    entrySize = 0;
    // The header goes out now with size 0 and the empty checksum; endEntry() rewrites it in place,
    // its length unchanged because the name is the same.
    failed = !file.write(localHeader(entry));
    return !failed;
}

bool StoredZipWriter::write(const QByteArray& data)
{
    if (failed || !inEntry)
        return false;
    Entry& entry = entries.back();
    entry.crc = quint32(
        crc32(entry.crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    entrySize += data.size();
    // Once set, failed makes every later call refuse.
    failed = entrySize > limit || !file.write(data);
    return !failed;
}

bool StoredZipWriter::endEntry()
{
    if (failed || !inEntry)
        return false;
    inEntry = false;
    Entry& entry = entries.back();
    entry.size = quint32(entrySize);
    failed = !file.writeAt(entry.offset, localHeader(entry));
    return !failed;
}

bool StoredZipWriter::finish(CheckedFile::Durability durability)
{
    // The end record counts entries in 16 bits, so more than 65,535 cannot be listed.
    if (failed || inEntry || !file.isOpen() || file.written() > limit || entries.size() > 0xFFFF)
        return false;
    const auto directoryOffset = quint32(file.written());
    QByteArray directory;
    for (const Entry& entry : entries) {
        // 46 fixed bytes per entry, then the name, pointing back to the entry's local header.
        put32(directory, centralSignature);
        put16(directory, version); // made by
        put16(directory, version); // needed
        put16(directory, 0);       // flags
        put16(directory, 0);       // stored
        put16(directory, 0);       // time
        put16(directory, dosDate);
        put32(directory, entry.crc);
        put32(directory, entry.size);
        put32(directory, entry.size);
        put16(directory, quint16(entry.name.size()));
        put16(directory, 0); // extra field
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, entry.offset);
        directory.append(entry.name);
    }
    const auto directorySize = quint32(directory.size());
    // The 22-byte end record follows the directory and gives its size and offset, which readers
    // use to find it.
    put32(directory, endSignature);
    put16(directory, 0); // this disk
    put16(directory, 0); // the directory's disk
    put16(directory, quint16(entries.size()));
    put16(directory, quint16(entries.size()));
    put32(directory, directorySize);
    put32(directory, directoryOffset);
    put16(directory, 0); // comment
    // The whole archive, end record included, must stay within 32-bit range.
    if (file.written() + directory.size() > limit || !file.write(directory))
        return false;
    return file.commit(durability);
}
