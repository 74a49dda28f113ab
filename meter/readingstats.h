// SPDX-License-Identifier: MIT
#pragma once

#include "limitcheck.h"
#include "runningstats.h"
#include "unitscale.h"

#include <QString>
#include <optional>

struct Reading;

// The statistics of the recorded readings of one function: numbers in the function's base
// unit (so readings from several ranges add up), and counts of overloads, "Err" readings and
// readings outside the limits. Overloads and "Err" take no part in the numbers.
//
//   stats.setLimits(limits);
//   stats.add(reading);                       // per recorded Reading, O(1)
//   stats.toCurrentUnit(stats.values().mean()) // shown in the last reading's unit
class ReadingStats
{
public:
    // Applies to the readings added afterwards; to rejudge earlier ones, reset and add again.
    void setLimits(const LimitCheck& limits) { limits_ = limits; }
    const LimitCheck& limits() const { return limits_; }

    // A reading of another function than the ones before starts the statistics over first,
    // as the table does. A reading without its table row is ignored.
    void add(const Reading& reading);
    // Forgets every reading; the limits stay.
    void reset();

    const RunningStats& values() const { return values_; }
    qint64 overloadCount() const { return overloads_; }
    qint64 errorCount() const { return errors_; }
    qint64 outOfLimitsCount() const { return outOfLimits_; }

    // Unit text of the last reading ("mV", "kΩ"), trimmed; empty before the first one.
    QString currentUnit() const { return currentUnit_; }
    // A base-unit number in the last reading's unit.
    double toCurrentUnit(double baseValue) const;
    // The resolution of the latest reading with a number, as digits after the point in the
    // last reading's unit: 3 after "1.234" V; 0 after an overload in mV follows it (0.001 V is
    // 1 mV). 0 before the first number.
    int currentDecimals() const;
    // Digits after the point of a reading's text: "-0.0029" has 4, "1500" and " OL " none.
    static int decimalsOf(const QString& valueText);

private:
    LimitCheck limits_;
    RunningStats values_;
    qint64 overloads_ = 0;
    qint64 errors_ = 0;
    qint64 outOfLimits_ = 0;
    int functionCode_ = -1;
    QString currentUnit_;
    std::optional<UnitScale> currentScale_;
    std::optional<int> resolutionExponent_; // the latest number's step, 10^n of the base unit
};
