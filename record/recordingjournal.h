// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <memory>

struct Reading;
class JournalWriter;

// Write-through journal of the recording. Every recorded reading is appended, as it is recorded,
// to a CSV file in a folder: one file per table page, named after the page's start
// ("2024-05-01_14-03-22.csv"), with the table's columns plus the full date-time and the number.
// The calling (GUI) thread only copies the reading into a queue; a writer thread appends
// complete lines and syncs them four times a second, so a crash or power loss costs at most the
// last half second, never a half row.
//
//   RecordingJournal journal;          // AppDataLocation + "/recordings"
//   journal.startPage();               // at start-up and after every Clear
//   journal.append(reading);           // for every recorded reading
//
// When the folder or the disk fails, sigJournalError() says so once; rows are kept and written
// when writing works again, and sigJournalFile() then names the file again.
class RecordingJournal : public QObject
{
    Q_OBJECT
public:
    explicit RecordingJournal(QObject* parent = nullptr);
    explicit RecordingJournal(const QString& folder, QObject* parent = nullptr);
    // Writes what is still queued before it returns.
    ~RecordingJournal() override;

    // QStandardPaths::GenericDataLocation + "/lx5310/recordings".
    static QString defaultFolder();
    QString folder() const { return folder_; }

    // Off: appends are ignored and the file is closed. On again: the current page's file goes on.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }

    // The readings appended from now on go into a new file.
    void startPage();
    // The reading's number is its row's "No.".
    void append(const Reading& reading);

signals:
    // The file being written, once it has its first rows and again after a failure ended;
    // empty when the journal was turned off.
    void sigJournalFile(QString path);
    // Writing failed (folder unwritable, disk full); sent once until writing works again.
    void sigJournalError(QString message);

private:
    void announceFile(const QString& path);
    void announceError(const QString& message);

    const QString folder_;
    bool enabled = true;
    std::unique_ptr<JournalWriter> writer; // last: its thread calls back into the members above
};
