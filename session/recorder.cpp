// SPDX-License-Identifier: MIT
#include "recorder.h"

#include "recordingjournal.h"

// The journal is a child, so it is destroyed with the Recorder. Its two signals are passed on
// unchanged.
Recorder::Recorder(const QString& journalFolder, QObject* parent)
    : QObject(parent), journal(new RecordingJournal(journalFolder, this))
{
    connect(journal, &RecordingJournal::sigJournalFile, this, &Recorder::journalFile);
    connect(journal, &RecordingJournal::sigJournalError, this, &Recorder::journalError);
}

Recorder::~Recorder() = default;

bool Recorder::journalEnabled() const
{
    return journal->isEnabled();
}

void Recorder::setJournalEnabled(bool on)
{
    journal->setEnabled(on);
}

void Recorder::startPage()
{
    journal->startPage();
}

void Recorder::record(const DmmData& data, qint64 rowNumber)
{
    // One Reading is built, written to the journal first, and then emitted, so every consumer sees
    // the same values.
    const Reading reading = Reading::fromRecord(data, rowNumber);
    journal->append(reading);
    emit recorded(reading);
}
