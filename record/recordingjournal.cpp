// SPDX-License-Identifier: MIT
#include "recordingjournal.h"

#include "journalwriter.h"
#include "reading.h"

#include <QDateTime>
#include <QMetaObject>
#include <QStandardPaths>

RecordingJournal::RecordingJournal(QObject* parent) : RecordingJournal(defaultFolder(), parent) {}

RecordingJournal::RecordingJournal(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder)
{
    // The writer thread's news is posted to this object's thread; the writer is stopped before
    // this object goes, and Qt drops what is still posted to a deleted object.
    JournalWriter::Callbacks callbacks;
    callbacks.writing = [this](const QString& path) {
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the posted functor
        QMetaObject::invokeMethod(
            this, [this, path] { announceFile(path); }, Qt::QueuedConnection);
    };
    callbacks.failed = [this](const QString& message) {
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): Qt owns the posted functor
        QMetaObject::invokeMethod(
            this, [this, message] { announceError(message); }, Qt::QueuedConnection);
    };
    writer.reset(new JournalWriter(folder_, std::move(callbacks)));
}

RecordingJournal::~RecordingJournal()
{
    writer.reset();
}

QString RecordingJournal::defaultFolder()
{
    // Named after the program: the window's application name is a single blank.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/lx5310/recordings");
}

void RecordingJournal::setEnabled(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    writer->setEnabled(on);
    if (!on)
        emit sigJournalFile(QString());
}

void RecordingJournal::startPage()
{
    writer->startPage(QDateTime::currentDateTime());
}

void RecordingJournal::append(const Reading& reading)
{
    if (enabled)
        writer->append(Reading(reading));
}

// News from before the journal was turned off is stale by the time it arrives.
void RecordingJournal::announceFile(const QString& path)
{
    if (enabled)
        emit sigJournalFile(path);
}

void RecordingJournal::announceError(const QString& message)
{
    if (enabled)
        emit sigJournalError(message);
}
