// SPDX-License-Identifier: MIT
#include "backlogstore.h"

#include <QFile>
#include <QMutexLocker>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File: the magic, then records. Record: body length and CRC-32 of the body (both 32-bit
// little endian), then the body: kind, key length (16-bit little endian), key, data.
constexpr char Magic[] = "LXBKLOG1";
// The eight characters of Magic, without the terminating zero the literal adds.
constexpr qint64 MagicLength = 8;
// Body length and CRC, four bytes each.
constexpr int RecordHeader = 8;
// The kind byte and the two bytes of the key length; a body shorter than this cannot be a record.
constexpr int BodyHeader = 3;
constexpr quint32 LongestBody = quint32(1) << 28; // Paho's own limit on a message
// The two record kinds: a Put stores data under its key, a Remove drops whatever the key held
// before it.
constexpr char Put = 'P';
constexpr char Remove = 'R';
// An empty store is cut back only past this, so that a steady trickle does not truncate
// after every message.
constexpr qint64 TruncateEmptyAfterBytes = qint64(64) << 10;

// Each entry is what eight shift-and-xor steps leave of one byte value, so crc32 can take a whole
// byte per table lookup.
std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
        table[i] = c;
    }
    return table;
}

// Starts from all ones and inverts the result, so empty data gives 0; the table is built once, on
// the first call.
quint32 crc32(const char* data, qint64 length)
{
    static const std::array<quint32, 256> table = makeCrcTable();
    quint32 c = 0xFFFFFFFFU;
    for (qint64 i = 0; i < length; ++i)
        c = table[(c ^ quint8(data[i])) & 0xFFU] ^ (c >> 8U);
    return c ^ 0xFFFFFFFFU;
}

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void putLe32(char* at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xFFU);
}

quint32 le32(const char* at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(quint8(at[i])) << (8 * i);
    return value;
}

// Builds header and body in one buffer. Negative part lengths count as zero. For key "c-1" and
// parts of 2 and 3 bytes the record is recordBytes(3, 5) = 19 bytes, with body length 11 and a CRC
// over those 11 bytes only. The key length takes two bytes, so callers keep keys at most 0xFFFF
// long.
QByteArray makeRecord(char kind, const QByteArray& key, int count, const char* const* parts,
                      const int* lengths)
{
    qint64 dataLength = 0;
    for (int i = 0; i < count; ++i)
        dataLength += qMax(lengths[i], 0);
    // Left uninitialized because every byte is written below: the header by putLe32, the body by
    // the key and part copies, whose lengths add up to the size.
    QByteArray record(int(BacklogStore::recordBytes(key.size(), dataLength)), Qt::Uninitialized);
    char* body = record.data() + RecordHeader;
    body[0] = kind;
    body[1] = char(key.size() & 0xFF);
    body[2] = char((key.size() >> 8) & 0xFF);
    std::memcpy(body + BodyHeader, key.constData(), size_t(key.size()));
    char* at = body + BodyHeader + key.size();
    for (int i = 0; i < count; ++i) {
        if (lengths[i] > 0)
            std::memcpy(at, parts[i], size_t(lengths[i]));
        at += qMax(lengths[i], 0);
    }
    const int bodyLength = record.size() - RecordHeader;
    putLe32(record.data(), quint32(bodyLength));
    putLe32(record.data() + 4, crc32(body, bodyLength));
    return record;
}

// One record as scan reports it; dataOffset is an absolute position in the file and recordLength
// includes the header.
struct Scanned
{
    char kind = 0;
    QByteArray key;
    qint64 dataOffset = 0;
    int dataLength = 0;
    qint64 recordLength = 0;
};

// Reads the records of a store file in order and returns where the last whole one ends (0 if
// the file is not a store). A record cut short or damaged ends the scan: it was being written
// when the program stopped.
qint64 scan(QFile& file, const std::function<void(const Scanned&)>& take)
{
    // Shorter than the magic: killed while creating it.
    if (file.size() < MagicLength)
        return -1;
    // Any other first bytes give 0, which load reports as not a store and leaves the file as it
    // is.
    if (file.read(MagicLength) != QByteArray(Magic, MagicLength))
        return 0;
    // The end of the last whole record; only records fully checked move it.
    qint64 end = MagicLength;
    for (;;) {
        // Fewer than eight bytes left: either the clean end of the file or a header cut short.
        const QByteArray header = file.read(RecordHeader);
        if (header.size() < RecordHeader)
            break;
        const quint32 bodyLength = le32(header.constData());
        // The length is checked against the bytes really left before anything is read, so a
        // damaged length cannot make the scan read a huge buffer or past the file.
        if (bodyLength < quint32(BodyHeader) || bodyLength > LongestBody ||
            qint64(bodyLength) > file.size() - end - RecordHeader)
            break;
        const QByteArray body = file.read(bodyLength);
        if (body.size() != int(bodyLength) ||
            crc32(body.constData(), body.size()) != le32(header.constData() + 4))
            break;
        // The 16-bit key length, low byte first, as makeRecord stores it.
        const int keyLength = quint8(body[1]) | (quint8(body[2]) << 8);
        if (BodyHeader + keyLength > body.size() || (body[0] != Put && body[0] != Remove))
            break;
        Scanned record;
        record.kind = body[0];
        record.key = body.mid(BodyHeader, keyLength);
        // For the first record (end 8) with a three-byte key the data starts at 8 + 8 + 3 + 3 =
        // 22.
        record.dataOffset = end + RecordHeader + BodyHeader + keyLength;
        record.dataLength = body.size() - BodyHeader - keyLength;
        record.recordLength = RecordHeader + qint64(bodyLength);
        // Called once per record in file order, so a later record for a key overrides an earlier
        // one.
        take(record);
        end += record.recordLength;
    }
    return end;
}

// Loops over partial writes and retries a write interrupted by a signal; an error or a write of
// nothing returns false.
bool writeAll(int fd, const char* data, qint64 length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= written;
    }
    return true;
}

// pread reads at an absolute offset without moving the file position, so reads do not disturb the
// appends; reaching the end of the file before length bytes returns false.
bool readAt(int fd, char* data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, data, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        length -= got;
        offset += got;
    }
    return true;
}

} // namespace

// A three-byte key with ten bytes of data takes 8 + 3 + 3 + 10 = 24 bytes.
qint64 BacklogStore::recordBytes(int keyLength, qint64 dataLength)
{
    return RecordHeader + BodyHeader + keyLength + dataLength;
}

BacklogStore::~BacklogStore()
{
    // close flushes waiting records before the descriptor goes.
    close();
}

bool BacklogStore::open(const QString& path)
{
    const QMutexLocker lock(&mutex);
    // An open store stays on its file; the path given is ignored.
    if (fd >= 0)
        return true;
    // Set first so that every error message names the file.
    filePath = path;
    error.clear();
    // A rewrite that did not reach its rename left this; the store itself is whole.
    QFile::remove(path + QStringLiteral(".new"));
    const QByteArray name = QFile::encodeName(path);
    // O_APPEND makes each write land at the current end of the file, wherever the position is;
    // 0600 keeps the file to its owner.
    fd = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("cannot open"));
    // Non-blocking, so a second process holding the same file fails at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        fail(busy ? QStringLiteral("in use by another program") : QStringLiteral("cannot lock"));
        ::close(fd);
        fd = -1;
        return false;
    }
    // load reads through its own QFile and uses fd only to truncate and write; on failure the
    // descriptor is closed so that isOpen turns false and errorString holds the reason.
    if (!load()) {
        ::close(fd);
        fd = -1;
        return false;
    }
    return true;
}

bool BacklogStore::load()
{
    // Rebuilt from the file alone, so nothing from a previous open survives.
    entries.clear();
    nextOrder = 0;
    live = 0;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read"));
    // Each record first drops the key's earlier entry and its live bytes; a Put then adds it again
    // with a new order, so a key put twice counts once and moves to the end.
    const qint64 end = scan(file, [this](const Scanned& record) {
        const auto it = entries.find(record.key);
        if (it != entries.end()) {
            live -= it->recordLength;
            entries.erase(it);
        }
        if (record.kind == Put) {
            entries.insert(record.key, Entry{record.dataOffset, record.dataLength,
                                             record.recordLength, nextOrder++});
            live += record.recordLength;
        }
    });
    // Taken after the scan so it can be compared with the end of the last whole record.
    const qint64 fileLength = file.size();
    file.close();
    if (end == 0)
        return fail(QStringLiteral("is not a backlog store"));
    // A file shorter than the magic, including the empty file the open just created, is made into
    // a new store.
    if (end < 0) { // new
        if (::ftruncate(fd, 0) != 0 || !writeAll(fd, Magic, MagicLength))
            return fail(QStringLiteral("cannot write"));
        size = MagicLength;
        return true;
    }
    // Cutting off the torn tail makes the next append follow the last whole record, where a later
    // scan will find it.
    if (end < fileLength && ::ftruncate(fd, off_t(end)) != 0)
        return fail(QStringLiteral("cannot cut off a torn record"));
    size = end;
    return true;
}

void BacklogStore::close()
{
    const QMutexLocker lock(&mutex);
    if (fd < 0)
        return;
    // An empty store needs no flush: its file says nothing is waiting with or without the last
    // records.
    if (unsynced && !entries.isEmpty())
        ::fdatasync(fd);
    ::close(fd);
    fd = -1;
    // filePath and the last error survive a close.
    entries.clear();
    live = 0;
    size = 0;
    unsynced = false;
}

bool BacklogStore::isOpen() const
{
    const QMutexLocker lock(&mutex);
    return fd >= 0;
}

QString BacklogStore::errorString() const
{
    const QMutexLocker lock(&mutex);
    return error;
}

bool BacklogStore::fail(const QString& what)
{
    // errno is saved before building the message, which could change it.
    const int code = errno;
    // Gives "<path> <what>: <system message>"; it returns false so callers can write return
    // fail(...). Callers hold the mutex.
    error = QStringLiteral("%1 %2: %3").arg(filePath, what, qt_error_string(code));
    return false;
}

bool BacklogStore::put(const QByteArray& key, const QByteArray& data)
{
    // One part holding all of the data.
    const char* parts[] = {data.constData()};
    const int lengths[] = {data.size()};
    return put(key, 1, parts, lengths);
}

bool BacklogStore::put(const QByteArray& key, int count, const char* const* parts,
                       const int* lengths)
{
    // The key length must fit the record's two bytes, and an empty key is refused.
    if (key.isEmpty() || key.size() > 0xFFFF)
        return false;
    // Built before taking the lock, so copying the data does not hold up other threads.
    const QByteArray record = makeRecord(Put, key, count, parts, lengths);
    const QMutexLocker lock(&mutex);
    if (fd < 0)
        return false;
    // The file end, where the O_APPEND write will put this record.
    const qint64 at = size;
    if (!appendRecord(record))
        return false;
    // A put over an existing key leaves the old record in the file as dead bytes.
    const auto it = entries.find(key);
    if (it != entries.end())
        live -= it->recordLength;
    // Appended at 8 with key "c-1" and five bytes of data, the entry gets data offset 8 + 8 + 3 +
    // 3 = 22, data length 19 - 14 = 5 and record length 19.
    entries.insert(key, Entry{at + RecordHeader + BodyHeader + key.size(),
                              record.size() - int(recordBytes(key.size(), 0)), record.size(),
                              nextOrder++});
    live += record.size();
    // Marks the record for the next sync or close to flush.
    unsynced = true;
    return true;
}

// One write, so that a kill leaves the record whole or torn at the end, never interleaved.
bool BacklogStore::appendRecord(const QByteArray& record)
{
    // size follows the file end only after a complete write.
    if (writeAll(fd, record.constData(), record.size())) {
        size += record.size();
        return true;
    }
    // Reported first so the message carries the write's errno, not the truncate's.
    fail(QStringLiteral("cannot write"));
    // A short write (a full disk) must not leave half a record for the next one to follow.
    if (::ftruncate(fd, off_t(size)) != 0)
        fail(QStringLiteral("cannot cut off a short write"));
    return false;
}

// The data is read from the file at the entry's offset; *data is left untouched on any failure.
bool BacklogStore::get(const QByteArray& key, QByteArray* data) const
{
    const QMutexLocker lock(&mutex);
    const auto it = entries.constFind(key);
    if (fd < 0 || it == entries.constEnd())
        return false;
    QByteArray read(it->dataLength, Qt::Uninitialized);
    if (!readAt(fd, read.data(), read.size(), it->dataOffset))
        return false;
    *data = read;
    return true;
}

bool BacklogStore::remove(const QByteArray& key)
{
    const QMutexLocker lock(&mutex);
    if (fd < 0)
        return false;
    const auto it = entries.find(key);
    // Nothing to remove: no record is written.
    if (it == entries.end())
        return true;
    // The Remove record has no data, recordBytes(key size, 0) bytes, and counts as dead from the
    // start.
    if (!appendRecord(makeRecord(Remove, key, 0, nullptr, nullptr)))
        return false;
    live -= it->recordLength;
    entries.erase(it);
    // Only remove reclaims space; put never triggers a cut or a rewrite.
    dropDeadRecords();
    return true;
}

// Runs with the mutex held, after a remove.
void BacklogStore::dropDeadRecords()
{
    if (entries.isEmpty()) {
        // Nothing waits: the header alone says the same, whether or not the cut lands.
        if (size > TruncateEmptyAfterBytes && ::ftruncate(fd, off_t(MagicLength)) == 0) {
            size = MagicLength;
            unsynced = false;
        }
        return;
    }
    // Everything past the magic that is not live. With size 3 MiB + 8 and 1 MiB live, dead is 2
    // MiB: past CompactAfterBytes and above live, so the file is rewritten; with 5 MiB live it is
    // kept.
    const qint64 dead = size - MagicLength - live;
    if (dead > CompactAfterBytes && dead > live)
        compact(); // on failure the store goes on as it was
}

// Writes the live records to a new file and renames it over the store: a kill at any point
// leaves either the old file or the new one whole.
bool BacklogStore::compact()
{
    // The same name open removes, so a rewrite cut short by a kill is discarded on the next start.
    const QString newPath = filePath + QStringLiteral(".new");
    const QByteArray name = QFile::encodeName(newPath);
    // O_TRUNC empties a leftover file of that name before the copy.
    const int out =
        ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0)
        return fail(QStringLiteral("cannot rewrite"));
    // Locked before it takes the name, so that no other program can open it in between.
    bool ok = ::flock(out, LOCK_EX | LOCK_NB) == 0;
    // Copying in put order keeps the records in the new file sorted by order, as the old one had
    // them.
    const QList<QByteArray> order = keysInOrder();
    QHash<QByteArray, Entry> moved;
    // Where the next record starts in the new file.
    qint64 at = MagicLength;
    // Records are gathered in memory behind the magic and written in chunks.
    QByteArray chunk(Magic, MagicLength);
    for (const QByteArray& key : order) {
        // A failed lock or read stops the copy; the cleanup below runs.
        if (!ok)
            break;
        const Entry entry = entries.value(key);
        const int start = chunk.size();
        chunk.resize(start + int(entry.recordLength));
        // The record start from its data offset: data at 22 with a three-byte key gives 22 - 3 - 3
        // - 8 = 8.
        const qint64 recordStart = entry.dataOffset - BodyHeader - key.size() - RecordHeader;
        // The whole record is copied as it is, header and CRC included, so it stays valid in the
        // new file.
        ok = readAt(fd, chunk.data() + start, entry.recordLength, recordStart);
        // The data keeps the same distance from its record's start, now counted from at.
        moved.insert(key, Entry{at + (entry.dataOffset - recordStart), entry.dataLength,
                                entry.recordLength, entry.order});
        at += entry.recordLength;
        // Writing once a chunk reaches CompactAfterBytes bounds the memory the copy takes.
        if (chunk.size() >= CompactAfterBytes) {
            ok = ok && writeAll(out, chunk.constData(), chunk.size());
            chunk.clear();
        }
    }
    // The new file is flushed before the rename, so that whichever name is found after a kill
    // holds whole data.
    ok = ok && writeAll(out, chunk.constData(), chunk.size()) && ::fdatasync(out) == 0 &&
         ::rename(name.constData(), QFile::encodeName(filePath).constData()) == 0;
    // On failure the old descriptor and entries stay in use and the partial file is removed.
    if (!ok) {
        fail(QStringLiteral("cannot rewrite"));
        ::close(out);
        QFile::remove(newPath);
        return false;
    }
    ::close(fd);
    // The new descriptor carries the lock taken at its open.
    fd = out;
    entries = moved;
    // live stays as it was: the same records moved.
    size = at;
    // The new file was flushed before the rename.
    unsynced = false;
    return true;
}

bool BacklogStore::contains(const QByteArray& key) const
{
    const QMutexLocker lock(&mutex);
    return entries.contains(key);
}

QList<QByteArray> BacklogStore::keys() const
{
    const QMutexLocker lock(&mutex);
    return keysInOrder();
}

// Callers hold the mutex. A QHash has no order of its own, so keys are sorted by the counter each
// put assigns.
QList<QByteArray> BacklogStore::keysInOrder() const
{
    QList<QByteArray> keys = entries.keys();
    std::sort(keys.begin(), keys.end(), [this](const QByteArray& a, const QByteArray& b) {
        return entries.value(a).order < entries.value(b).order;
    });
    return keys;
}

bool BacklogStore::clear()
{
    const QMutexLocker lock(&mutex);
    if (fd < 0)
        return false;
    // Everything waiting is thrown away; the header alone is a valid empty store.
    if (::ftruncate(fd, off_t(MagicLength)) != 0)
        return fail(QStringLiteral("cannot clear"));
    entries.clear();
    size = MagicLength;
    live = 0;
    // An empty store needs no flush.
    unsynced = false;
    return true;
}

bool BacklogStore::sync()
{
    int target = -1;
    {
        const QMutexLocker lock(&mutex);
        // Nothing written since the last flush, or nothing waiting, needs no flush.
        if (fd < 0 || !unsynced || entries.isEmpty())
            return true;
        // Cleared before flushing, so a put during the flush marks the store again.
        unsynced = false;
        target = fd;
    }
    // Outside the lock, so that the library's threads do not wait for the disk. A rewrite
    // may close this descriptor meanwhile; it flushed its own file before the rename.
    return ::fdatasync(target) == 0 || errno == EBADF;
}

qint64 BacklogStore::liveBytes() const
{
    const QMutexLocker lock(&mutex);
    return live;
}

qint64 BacklogStore::fileBytes() const
{
    const QMutexLocker lock(&mutex);
    return size;
}

int BacklogStore::count() const
{
    const QMutexLocker lock(&mutex);
    return entries.size();
}

// Opened read-only and without the lock, so it works while another process holds the store; a
// missing file, a file that is not a store or a torn tail gives only what whole records show.
QList<QByteArray> BacklogStore::keysIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QHash<QByteArray, quint64> order;
    quint64 next = 0;
    // Replayed as in load: a later Put moves a key to the end, a Remove drops it.
    scan(file, [&order, &next](const Scanned& record) {
        order.remove(record.key);
        if (record.kind == Put)
            order.insert(record.key, next++);
    });
    QList<QByteArray> keys = order.keys();
    std::sort(keys.begin(), keys.end(),
              [&order](const QByteArray& a, const QByteArray& b) { return order[a] < order[b]; });
    return keys;
}
