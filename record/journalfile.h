// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One CSV file that only ever grows by complete lines. A write that fails halfway (disk full,
// file-size limit) is cut back to the end of the last complete line, so a reader never finds a
// half row. Not thread-safe: one thread owns it.
//
//   JournalFile file;
//   if (file.open(path, header, JournalFile::CreateNew) && file.append(lines))
//       file.sync();
class JournalFile
{
public:
    enum Mode
    {
        CreateNew, // fails with EEXIST when the file is there; leaves nothing behind on failure
        Append,    // continues an existing file; a line cut short by a crash is removed first
        Truncate,  // starts the file afresh; refuses (ELOOP) a symbolic link to a regular file
        TruncateThroughLink // starts afresh the file a symbolic link points to, too
    };

    JournalFile() = default;
    ~JournalFile();
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Opens path; an empty file gets the header line first. false with error() set otherwise.
    // A regular file is locked (flock, exclusive) while open: a file another writer holds fails
    // with EWOULDBLOCK, untouched.
    bool open(const QString& path, const QByteArray& header, Mode mode);
    // Writes to standard output instead (nothing to cut back or sync on a pipe).
    bool openStdout(const QByteArray& header);
    void close();
    bool isOpen() const { return fd >= 0; }
    // A regular file (not a pipe, FIFO, terminal or device): lines are cut back and synced.
    bool isRegularFile() const { return regularFile; }
    // The file descriptor, -1 when closed; for a caller that waits until a pipe takes more.
    int handle() const { return fd; }
    QString path() const { return filePath; }

    // Writes complete lines, whole or not at all.
    bool append(const QByteArray& lines);
    // Puts the written lines on the disk (fdatasync).
    bool sync();

    // false when the open file was deleted, or its path now names another file or none.
    bool isStillAtPath() const;

    // errno of the last failure, 0 when none.
    int error() const { return lastError; }
    QString errorString() const;
    // The failure means there is no room (disk full, quota, file-size limit).
    bool outOfSpace() const;

private:
    bool fail(int errorNumber);
    bool writeAll(const char* data, qint64 size);
    bool cutPartialLine();
    static int openLinkTarget(const QByteArray& name);

    int fd = -1;
    bool ownsFd = true;
    bool regularFile = false;
    qint64 committed = 0;   // size of the file up to its last complete line
    bool tailDirty = false; // a failed write left bytes past `committed` that are not cut yet
    int lastError = 0;
    QString filePath;
};
