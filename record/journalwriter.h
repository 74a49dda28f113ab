// SPDX-License-Identifier: MIT
#pragma once

#include "journalfile.h"
#include "reading.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The journal's writer thread. The owner's thread hands rows over under a short lock and never
// waits for the disk; the writer wakes every PeriodMs, appends what has come as complete lines
// to the page's file and syncs it. Rows that cannot be written (folder unwritable, disk full)
// stay queued and are written when it works again, up to MaxBacklogRows. A file deleted or
// moved away while it is written is noticed before the next rows, and a new file takes them.
class JournalWriter
{
public:
    struct Callbacks
    {
        // Both run on the writer thread.
        std::function<void(const QString& path)> writing;   // rows go to this file (again)
        std::function<void(const QString& message)> failed; // once per failure, until it works
    };

    JournalWriter(const QString& folder, Callbacks callbacks);
    // Writes what is queued (one last try), then stops the thread.
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    // The rows appended from now on go into a new file named after `start`.
    void startPage(const QDateTime& start);
    void append(Reading&& row);
    // Off: queued rows get one try, then the file is closed and nothing more is kept.
    void setEnabled(bool on);

    static constexpr int PeriodMs = 250;
    static constexpr int MaxBacklogRows = 100000;

private:
    struct Segment
    {
        quint64 page = 0;
        QDateTime start;
        QVector<Reading> rows;
    };

    void run();
    void takeQueue();
    int writeBacklog();
    int dropBacklog();
    void closeFile();
    bool writeSegment(Segment& segment);
    bool openPage(const Segment& segment);
    bool createPageFile(const QDateTime& start);
    void reportFailure(const QString& message);
    void reportFileFailure(const QString& path);
    void reportLostFile(const QString& lostPath);

    const QString folder;
    const Callbacks callbacks;

    // Shared with the owner's thread, under `mutex`.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Segment> queue;
    quint64 currentPage = 0;
    QDateTime currentStart;
    int pendingRows = 0; // queued here or in the writer's backlog
    bool enabled = true;
    bool closeRequested = false; // turned off since the writer last looked
    bool stopping = false;

    // The writer thread's own.
    std::deque<Segment> backlog;
    JournalFile file;
    quint64 filePage = 0;  // page of the open file
    quint64 pathPage = 0;  // page whose file name is pagePath
    QString pagePath;      // empty until the page's file was created
    QString announcedPath; // the file last reported through `writing`
    bool failing = false;
    bool dirty = false; // written since the last sync
    bool writerEnabled = true;

    std::thread thread; // last: starts once everything above exists
};
