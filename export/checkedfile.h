// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// A file that is either written whole or not at all. Every write is checked to the last byte
// (a full disk shows as a short write, then an error) and the data reach the disk (fsync)
// before the file counts as written. createBeside() writes a new file in the target's folder
// and commit() renames it over the target, so a failed or abandoned write keeps an older file
// of that name untouched.
//
//     CheckedFile file;
//     if (!file.createBeside(target) || !file.write(bytes) || !file.commit())
//         ...; // nothing changed at target; file.errorString() says why
class CheckedFile
{
public:
    CheckedFile() = default;
    ~CheckedFile();
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // A new hidden file next to `target`, to be renamed over it by commit().
    bool createBeside(const QString& target);
    // A new file at `path` itself (which must not exist); commit() leaves it there.
    bool create(const QString& path);

    bool isOpen() const { return fd >= 0; }
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    // Overwrites bytes written before (a header whose sizes are known only afterwards); the
    // next write() still goes to the end.
    bool writeAt(qint64 offset, const QByteArray& data);
    qint64 written() const { return bytesWritten; }

    // What is written so far, to disk now: a long file synced as it grows leaves little for
    // commit() to wait for.
    bool sync();
    // Syncs (unless told not to: a scratch file read at once by another program needs only
    // to be complete), closes and, for createBeside(), renames over the target. False when any
    // write failed or came back short; the file is then removed.
    enum class Durability
    {
        Synced,
        Complete
    };
    bool commit(Durability durability = Durability::Synced);
    // Closes and removes what was written.
    void discard();

    QString path() const { return filePath; }
    QString errorString() const { return error; }

private:
    bool open(const QString& path);
    bool fail(int errorNumber);

    int fd = -1;
    QString filePath;
    QString targetPath;
    qint64 bytesWritten = 0;
    bool failed = false;
    QString error;
};
