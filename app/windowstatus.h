// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class ConnectionKeeper;
class LX5310;
class QLabel;
class QStatusBar;
class ReadoutPanel;
class Recorder;

// What the window's status bar says beside the message boxes: passing messages (the
// connection's troubles, "Meter lost"), the journal's file or trouble, and whether anything is
// recorded at all. Each permanent text stays short; the tooltip holds the whole of it.
//
//   WindowStatus status(statusBar());
//   connect(journal, &RecordingJournal::sigJournalFile, &status, &WindowStatus::showJournalFile);
class WindowStatus : public QObject
{
    Q_OBJECT
public:
    explicit WindowStatus(QStatusBar* bar); // a child of the bar
    // Says what these report: the journal's news, the connection's troubles, a silent meter,
    // and a connected meter whose points limit records nothing.
    void follow(const Recorder* recorder, const ConnectionKeeper* keeper,
                const ReadoutPanel* readout, const LX5310* meter);

public slots:
    // An empty text clears the passing message.
    void showMessage(const QString& text);
    // The journal's file in use (empty: none), or its trouble; a file again ends the trouble.
    void showJournalFile(const QString& path);
    void showJournalError(const QString& message);
    // A new page has no file until its first rows are written.
    void journalPageStarted();
    // Again after the points limit changed.
    void updateRecordingNote();
    // The meter has sent nothing since lastReading; false: readings come again.
    void showStale(bool stale, const QDateTime& lastReading);

private:
    void showRecordingOff(bool off);

    QStatusBar* bar;
    const LX5310* dmm = nullptr;
    QLabel* journalLabel;
    QLabel* recordingLabel;
    QString journalError; // the passing message of the journal's last trouble
};
