// SPDX-License-Identifier: MIT
#pragma once

#include "limitcheck.h"
#include "reading.h"
#include "recordingpolicy.h"

#include <QObject>
#include <QString>

class DmmData;
class RecordingJournal;

// Where a recorded reading goes once the window has decided to record it: copied once into a
// Reading, written to the journal, and handed to every other consumer through recorded() (the
// statistics, a broker). Also keeps what the decision and the consumers share: the recording
// rule's memory, the limits, and whether the journal is on.
//
//   Recorder recorder(RecordingJournal::defaultFolder());
//   connect(&recorder, &Recorder::recorded, statsPanel, &StatsPanel::addReading);
//   recorder.startPage();                        // at start-up and after every Clear
//   recorder.record(*data, rowNumber);           // for every recorded reading
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(const QString& journalFolder, QObject* parent = nullptr);
    ~Recorder() override;

    RecordingPolicy& policy() { return policy_; }
    const LimitCheck& limits() const { return limits_; }
    void setLimits(const LimitCheck& limits) { limits_ = limits; }
    bool journalEnabled() const;
    void setJournalEnabled(bool on);

    // A new table page: the journal goes on in a new file.
    void startPage();
    void record(const DmmData& data, qint64 rowNumber);

signals:
    void recorded(const Reading& reading);
    // The journal's file in use, or its trouble (see RecordingJournal).
    void journalFile(const QString& path);
    void journalError(const QString& message);

private:
    RecordingPolicy policy_;
    LimitCheck limits_;        // in the function's base unit
    RecordingJournal* journal; // a child
};
