// SPDX-License-Identifier: MIT
#include "journalwriter.h"

#include "csvformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <cerrno>
#include <chrono>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("RecordingJournal", source);
}

} // namespace

JournalWriter::JournalWriter(const QString& folder, Callbacks callbacks)
    : folder(folder), callbacks(std::move(callbacks))
{
    thread = std::thread(&JournalWriter::run, this);
}

JournalWriter::~JournalWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

void JournalWriter::startPage(const QDateTime& start)
{
    std::lock_guard<std::mutex> lock(mutex);
    ++currentPage;
    currentStart = start;
}

void JournalWriter::append(Reading&& row)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!enabled)
        return;
    if (pendingRows >= MaxBacklogRows)
        return; // the failure that let the backlog grow has been reported
    if (currentPage == 0) { // rows before any startPage() open a page of their own
        currentPage = 1;
        currentStart = QDateTime::currentDateTime();
    }
    if (queue.empty() || queue.back().page != currentPage)
        queue.push_back(Segment{currentPage, currentStart, {}});
    queue.back().rows.append(std::move(row));
    ++pendingRows;
}

void JournalWriter::setEnabled(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    enabled = on;
    if (!on)
        closeRequested = true;
}

void JournalWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait_for(lock, std::chrono::milliseconds(PeriodMs), [this] { return stopping; });
        const bool last = stopping;
        const bool on = enabled;
        const bool close = closeRequested;
        closeRequested = false;
        takeQueue();
        lock.unlock();
        // Turned off, if only for a moment: the file is reopened and announced again when on.
        if (close)
            closeFile();
        int done = writeBacklog(); // rows from before the journal was turned off still go in
        if (!on || last)
            done += dropBacklog();
        if (!on)
            closeFile();
        lock.lock();
        pendingRows -= done;
        if (last)
            return;
    }
}

// Called with the lock held.
void JournalWriter::takeQueue()
{
    while (!queue.empty()) {
        Segment& next = queue.front();
        if (!backlog.empty() && backlog.back().page == next.page)
            backlog.back().rows += next.rows;
        else
            backlog.push_back(std::move(next));
        queue.pop_front();
    }
}

// Writes the backlog in order until the first failure; returns the rows written.
int JournalWriter::writeBacklog()
{
    int written = 0;
    while (!backlog.empty()) {
        const int rows = backlog.front().rows.size();
        if (!writeSegment(backlog.front()))
            break;
        written += rows;
        backlog.pop_front();
    }
    if (dirty && file.isOpen()) {
        if (file.sync()) {
            dirty = false;
        } else {
            reportFileFailure(file.path());
            file.close();
        }
    }
    return written;
}

// The journal was turned off (or is closing): what could not be written is given up.
int JournalWriter::dropBacklog()
{
    int rows = 0;
    for (const Segment& segment : backlog)
        rows += segment.rows.size();
    backlog.clear();
    return rows;
}

void JournalWriter::closeFile()
{
    file.close();
    announcedPath.clear();
    failing = false;
}

bool JournalWriter::writeSegment(Segment& segment)
{
    if (segment.rows.isEmpty())
        return true;
    if (!openPage(segment))
        return false;
    QByteArray lines;
    lines.reserve(segment.rows.size() * 96);
    for (const Reading& row : qAsConst(segment.rows))
        lines += CsvFormat::journalLine(row);
    if (!file.append(lines)) {
        reportFileFailure(file.path());
        file.close(); // reopened next time; that also drops whatever a failed cut left
        return false;
    }
    dirty = true;
    if (failing || announcedPath != pagePath) {
        failing = false;
        announcedPath = pagePath;
        if (callbacks.writing)
            callbacks.writing(pagePath);
    }
    return true;
}

bool JournalWriter::openPage(const Segment& segment)
{
    QString lostPath;
    if (file.isOpen() && filePage == segment.page) {
        if (file.isStillAtPath())
            return true;
        // Someone deleted or moved the file: rows written into it now would be lost unseen.
        lostPath = file.path();
        pagePath.clear();
    }
    file.close();
    if (!QDir().mkpath(folder)) {
        reportFailure(text("The journal cannot create its folder %1. The recording goes on in "
                           "memory; the journal catches up when it can.")
                          .arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    if (pathPage != segment.page) {
        pagePath.clear();
        pathPage = segment.page;
    }
    const QByteArray header = CsvFormat::line(CsvFormat::journalHeader());
    const bool opened = pagePath.isEmpty() ? createPageFile(segment.start)
                                           : file.open(pagePath, header, JournalFile::Append);
    if (!opened) {
        reportFileFailure(pagePath.isEmpty() ? folder : pagePath);
        return false;
    }
    filePage = segment.page;
    if (!lostPath.isEmpty())
        reportLostFile(lostPath);
    return true;
}

void JournalWriter::reportLostFile(const QString& lostPath)
{
    failing = false;
    reportFailure(text("The journal file %1 was deleted or moved while recording; the next "
                       "readings go to a new file, %2.")
                      .arg(QDir::toNativeSeparators(lostPath), QDir::toNativeSeparators(pagePath)));
    announcedPath.clear(); // the new file is named once rows are in it, even under the old name
}

// The page's file is named after the page's start; a second page in the same second gets a
// number after the time instead of taking over the first one's file.
bool JournalWriter::createPageFile(const QDateTime& start)
{
    const QByteArray header = CsvFormat::line(CsvFormat::journalHeader());
    const QString base = folder + QLatin1Char('/') +
                         QLocale::c().toString(start, QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    for (int n = 1; n < 1000; ++n) {
        const QString path =
            n == 1 ? base + QStringLiteral(".csv") : base + QStringLiteral("_%1.csv").arg(n);
        if (file.open(path, header, JournalFile::CreateNew)) {
            pagePath = path;
            return true;
        }
        if (file.error() != EEXIST)
            return false;
    }
    return false;
}

void JournalWriter::reportFailure(const QString& message)
{
    if (failing)
        return;
    failing = true;
    if (callbacks.failed)
        callbacks.failed(message);
}

void JournalWriter::reportFileFailure(const QString& path)
{
    const QString where = QDir::toNativeSeparators(path);
    if (file.outOfSpace()) {
        reportFailure(text("The journal cannot write %1: the disk is full. The recording goes on "
                           "in memory; the journal catches up when there is room again.")
                          .arg(where));
    } else {
        reportFailure(text("The journal cannot write %1: %2. The recording goes on in memory; "
                           "the journal catches up when it can.")
                          .arg(where, file.errorString()));
    }
}
