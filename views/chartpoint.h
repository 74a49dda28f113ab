// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// One reading as the trend chart shows it. Built by the main window from a record; the chart
// line that receives it takes it over.
class ChartPoint
{
public:
    ChartPoint() = default;
    ChartPoint(double value, const QString& label, const QDateTime& time, const QVariant& tag);

    QDateTime time; // shown as "hh:mm:ss"
    double value = 0.0;
    QString label; // value with unit, for the indicator
    QVariant tag;  // shown by the indicator between time and label
};
Q_DECLARE_TYPEINFO(ChartPoint, Q_MOVABLE_TYPE);
