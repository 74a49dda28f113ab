// SPDX-License-Identifier: MIT
#pragma once

#include "readingstats.h"

#include <QWidget>

class DMMModel;
struct Reading;
class QLabel;

// The small panel of running statistics under the readout: count, minimum, maximum, mean,
// standard deviation and span of the recorded readings, in the unit of the latest one and at
// its resolution (mean and deviation with one digit more), and
// how many were overloads, "Err" or outside the limits. Fed one recorded reading at a time;
// each costs O(1), the table is never rescanned.
//
//   panel->setLimits(limits);          // from the options
//   panel->addReading(reading);        // for every recorded Reading
//   panel->clear();                    // with the table
class StatsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatsPanel(QWidget* parent = nullptr);
    ~StatsPanel() override;

    // A reading of another function starts the figures over first, as the table does.
    void addReading(const Reading& reading);
    void clear();
    // Judges the readings added from now on; recount() rejudges those already shown.
    void setLimits(const LimitCheck& limits);
    // Starts over from the rows of a table: O(rows), for a change of limits, not per reading.
    void recount(const DMMModel& model);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setFiguresSelectable(bool selectable);
    QLabel* addField(int row, int column, const QString& name, const char* objectName);
    void showStats();
    QString withUnit(double baseValue, int decimals) const;

    ReadingStats stats;
    QLabel* countValue;
    QLabel* minValue;
    QLabel* maxValue;
    QLabel* meanValue;
    QLabel* stddevValue;
    QLabel* spanValue;
    QLabel* overloadValue;
    QLabel* errorValue;
    QLabel* outOfLimitsValue;
};
