// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

// Messages waiting for the broker, kept on disk in one append-only file: each put and each
// remove is one record, written with a single write(2), so that a killed program loses
// nothing the store took. Opening reads the file back and cuts a torn last record off. The
// file is rewritten with only the live records once dead ones outweigh them, and cut back to
// its header whenever nothing is left waiting. Safe to call from several threads.
//
//   BacklogStore store;
//   if (store.open(folder + "/client.backlog")) {
//       store.put("c-1", payload);
//       store.remove("c-1");               // once the broker has it
//   }
class BacklogStore
{
public:
    // Size of a record holding a key and data of these lengths, header included.
    static qint64 recordBytes(int keyLength, qint64 dataLength);
    // Dead records are kept until they pass this and outweigh the live ones.
    static constexpr qint64 CompactAfterBytes = qint64(1) << 20;

    BacklogStore() = default;
    ~BacklogStore();
    BacklogStore(const BacklogStore&) = delete;
    BacklogStore& operator=(const BacklogStore&) = delete;

    // Creates the file or reads it back; fails if another process has it open.
    bool open(const QString& path);
    void close();
    bool isOpen() const;
    QString errorString() const;

    bool put(const QByteArray& key, const QByteArray& data);
    // The data as the concatenation of count parts.
    bool put(const QByteArray& key, int count, const char* const* parts, const int* lengths);
    bool get(const QByteArray& key, QByteArray* data) const;
    // Removing a key that is not there succeeds.
    bool remove(const QByteArray& key);
    bool contains(const QByteArray& key) const;
    // In the order they were put.
    QList<QByteArray> keys() const;
    bool clear();
    // Flushes to the disk if a waiting record was written since the last flush.
    bool sync();

    qint64 liveBytes() const;
    qint64 fileBytes() const;
    int count() const;

    // The live keys of a store file, read without opening it for writing (another process may
    // have it open).
    static QList<QByteArray> keysIn(const QString& path);

private:
    struct Entry
    {
        qint64 dataOffset = 0; // in the file
        int dataLength = 0;
        qint64 recordLength = 0;
        quint64 order = 0;
    };

    bool load();
    bool appendRecord(const QByteArray& record);
    void dropDeadRecords();
    bool compact();
    bool fail(const QString& what);
    QList<QByteArray> keysInOrder() const;

    mutable QMutex mutex;
    QString filePath;
    int fd = -1;
    QHash<QByteArray, Entry> entries;
    quint64 nextOrder = 0;
    qint64 size = 0; // of the file
    qint64 live = 0; // bytes of live records
    bool unsynced = false;
    QString error;
};
