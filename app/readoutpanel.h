#pragma once

#include <QFrame>
#include <QPixmap>

class DmmData;
class QLabel;

// The live readout: mirrors the meter's display for every record the driver emits.
// Annunciators and state icons follow every record; the value, function, unit, LCR letters,
// test frequency and circuit mode follow only records without HOLD, so a held reading keeps
// what the meter showed before it was held.
class ReadoutPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ReadoutPanel(QWidget* parent = nullptr);

    // Annunciators, high-voltage mark, diode/SCR and short-test icons.
    void showIndicators(const DmmData& data);
    // Value, function, unit and LCR letters.
    void showReading(const DmmData& data);
    // Test frequency and SEL/PAL, shown only for the inductance and capacitance functions.
    void showTestConditions(const DmmData& data);

    static QString frequencyText(int testFrequency);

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

private:
    void createLabels();
    void createLayout();
    QPixmap diodeIcon(const DmmData& data) const;

    QPixmap diodeIcons[4]; // dio1..dio4, already scaled for the label
    QPixmap shortTestIcon;
};
