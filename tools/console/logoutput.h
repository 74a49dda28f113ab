// SPDX-License-Identifier: MIT
#pragma once

#include "journalfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

class QSocketNotifier;

// Where the logger's CSV goes: a file, or standard output, a pipe or a FIFO. A file is locked
// while the logger writes it (a second logger is refused), replaced only once it is ours, and
// never through a symbolic link unless forced; its rows are written at once. For a pipe the rows
// wait in memory until the reader takes them, so a reader that stalls never blocks the event
// loop: the logger still stops on a signal or at its deadline. Every write into a pipe is
// whole lines of at most PIPE_BUF bytes, so the reader never gets half a row.
//
//   LogOutput output;
//   if (!output.open(path, header, force)) fail(output.errorString());
//   output.append(line);
//   ...
//   if (!output.drain(500)) report(output.unwrittenLines());
class LogOutput : public QObject
{
    Q_OBJECT
public:
    explicit LogOutput(QObject* parent = nullptr);
    ~LogOutput() override;

    // "-" is standard output. force: replace the file a symbolic link points to.
    bool open(const QString& path, const QByteArray& header, bool force);
    // false when the lines cannot be written (a full disk, or a reader that took nothing for
    // too long); errorString() says why.
    bool append(const QByteArray& lines);
    // Puts a file's rows on the disk; nothing to do for a pipe.
    bool sync();
    // Writes what waits for the reader, for at most waitMs; true when nothing is left.
    bool drain(int waitMs);
    // Lines that wait for the reader.
    qint64 unwrittenLines() const;
    // The rows go to a terminal, where the meter's text must not act as control characters.
    bool isTerminal() const;

    // errno of the last failure; EWOULDBLOCK: another program holds the file.
    int error() const;
    QString errorString() const;

    // What may wait for a stalled reader: hours of readings, never all memory.
    static constexpr int MaxWaiting = 8 * 1024 * 1024;

signals:
    // Waiting rows could not be written later (a broken pipe, a device error).
    void failed();

private slots:
    void slotWritable();

private:
    bool writeWaiting();
    int waitingChunk() const;
    bool streamFail(int errorNumber);

    JournalFile file;
    bool stream = false; // rows wait in `waiting` and go out as the reader takes them
    int fd = -1;
    QByteArray waiting;
    QSocketNotifier* notifier = nullptr;
    int streamError = 0;
};
