// SPDX-License-Identifier: MIT
#include "windowstatus.h"

#include "connectionkeeper.h"
#include "lx5310.h"
#include "serialdev.h"
#include "readoutpanel.h"
#include "recorder.h"

#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>

namespace {

QLabel* newLabel(const char* name)
{
    // Plain text, so a path or message holding markup characters is shown exactly as written.
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

WindowStatus::WindowStatus(QStatusBar* bar)
    : QObject(bar), bar(bar), journalLabel(newLabel("journalLabel")),
      recordingLabel(newLabel("recordingLabel"))
{
    // The note stays hidden until updateRecordingNote finds a connected meter with no points
    // limit; the two permanent widgets keep the order they were added in, recording note first.
    recordingLabel->hide();
    bar->addPermanentWidget(recordingLabel);
    bar->addPermanentWidget(journalLabel);
}

void WindowStatus::follow(const Recorder* recorder, const ConnectionKeeper* keeper,
                          const ReadoutPanel* readout, const LX5310* meter)
{
    // Kept for updateRecordingNote; until the meter opens or closes, or that slot is called, the
    // note keeps its hidden start.
    dmm = meter;
    connect(dmm, &Dmm::opened, this, &WindowStatus::updateRecordingNote);
    connect(dmm, &Dmm::closed, this, &WindowStatus::updateRecordingNote);
    connect(recorder, &Recorder::journalFile, this, &WindowStatus::showJournalFile);
    connect(recorder, &Recorder::journalError, this, &WindowStatus::showJournalError);
    connect(keeper, &ConnectionKeeper::statusMessage, this, &WindowStatus::showMessage);
    connect(readout, &ReadoutPanel::staleChanged, this, &WindowStatus::showStale);
}

void WindowStatus::showMessage(const QString& text)
{
    if (text.isEmpty())
        bar->clearMessage();
    else
        bar->showMessage(text);
}

void WindowStatus::showJournalFile(const QString& path)
{
    journalLabel->setText(path.isEmpty() ? QString()
                                         : tr("Journal: %1").arg(QFileInfo(path).fileName()));
    journalLabel->setToolTip(path);
    // Cleared only while the bar still shows this very trouble, so a message that replaced it
    // meanwhile survives.
    if (!journalError.isEmpty() && bar->currentMessage() == journalError)
        bar->clearMessage(); // written again: the trouble no longer holds
    // Forgotten even when not cleared, so a later identical message from elsewhere is never taken
    // for it.
    journalError.clear();
}

void WindowStatus::showJournalError(const QString& message)
{
    journalLabel->setText(tr("Journal: not written"));
    journalLabel->setToolTip(message);
    journalError = message;
    bar->showMessage(message);
}

void WindowStatus::journalPageStarted()
{
    journalLabel->clear();
    journalLabel->setToolTip(QString());
}

void WindowStatus::showStale(bool stale, const QDateTime& lastReading)
{
    if (stale)
        bar->showMessage(ReadoutPanel::staleText(lastReading));
    else if (bar->currentMessage().startsWith(ReadoutPanel::staleText(QDateTime())))
        bar->clearMessage(); // only its own text: "Reconnected" and the like stay
}

// While connected with a points limit of 0 the readout follows the meter but nothing is
// recorded: a first start looks broken unless it says so.
void WindowStatus::updateRecordingNote()
{
    // Without follow, dmm is null and the note stays off; a limit of 0 or below while open turns
    // it on.
    showRecordingOff(dmm && dmm->serialDev()->isOpened() && dmm->samplePoints() <= 0);
}

void WindowStatus::showRecordingOff(bool off)
{
    // The text is emptied as well as hidden, so no old note lingers if the label is shown by other
    // means.
    recordingLabel->setText(off ? tr("Recording is off: set the sample points in Option.")
                                : QString());
    recordingLabel->setVisible(off);
}
