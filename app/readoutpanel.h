// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QFrame>
#include <QPixmap>
#include <QTimer>

class Dmm;
class DmmData;
class QLabel;

// The live readout: mirrors the meter's display for every record the driver emits.
// Annunciators and state icons follow every record; the value, function, unit, LCR letters,
// test frequency and circuit mode follow only records without HOLD, so a held reading keeps
// what the meter showed before it was held.
//
// A watchdog greys the panel when no reading came for a while (a meter that stopped sending
// looks live otherwise), and brings it back with the next reading:
//
//   connect(panel, &ReadoutPanel::staleChanged, this, [](bool stale, QDateTime last) { ... });
//   panel->showIndicators(*data);   // every reading restarts the watchdog
class ReadoutPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int DefaultStaleAfterMs = 2000;

    explicit ReadoutPanel(QWidget* parent = nullptr);

    // Annunciators, high-voltage mark, diode/SCR and short-test icons.
    void showIndicators(const DmmData& data);
    // Value, function, unit and LCR letters.
    void showReading(const DmmData& data);
    // Test frequency and SEL/PAL, shown only for the inductance and capacitance functions.
    void showTestConditions(const DmmData& data);

    static QString frequencyText(int testFrequency);

    bool isStale() const { return stale; }
    // The time of the last reading shown; invalid before the first one.
    QDateTime lastReadingTime() const { return lastReading; }
    void setStaleAfter(int ms) { staleTimer.setInterval(ms); }
    int staleAfter() const { return staleTimer.interval(); }
    // The link opened: a meter that never sends turns stale too. The link closed: no more
    // readings are expected, so the watchdog rests and the panel stays as it is.
    // Watches the meter's silence while it is connected.
    void follow(const Dmm* meter);
    void startWatching();
    void stopWatching();
    // The status-bar text for a readout gone stale.
    static QString staleText(const QDateTime& lastReading);

    QLabel* valueLabel;
    QLabel* functionLabel;
    QLabel* unitLabel;
    QLabel* hvLabel;
    QLabel* holdLabel;
    QLabel* relLabel;
    QLabel* autoRangeLabel;
    QLabel* minLabel;
    QLabel* maxLabel;
    QLabel* shortTestLabel;
    QLabel* diodeLabel;
    QLabel* circuitLabel;
    QLabel* freqLabel;
    QLabel* lcLabel;
    QLabel* paramLabel;

signals:
    void staleChanged(bool stale, const QDateTime& lastReading);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createLabels();
    void createLayout();
    QPixmap diodeIcon(const DmmData& data) const;
    void readingArrived(const DmmData& data);
    void setStale(bool value);

    QPixmap diodeIcons[4]; // dio1..dio4, already scaled for the label
    QPixmap shortTestIcon;
    QWidget* valueCell; // holds valueLabel, sized by the grid
    QTimer staleTimer;
    QDateTime lastReading;
    bool stale = false;
};
