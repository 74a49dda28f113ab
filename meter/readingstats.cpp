// SPDX-License-Identifier: MIT
#include "readingstats.h"

#include "reading.h"

void ReadingStats::add(const Reading& reading)
{
    if (!reading.hasItem)
        return;
    // A new function code clears the counts and the numbers but keeps the limits. The first
    // reading after reset also passes through here, since -1 matches no meter code.
    if (functionCode_ != reading.functionCode)
        reset();
    functionCode_ = reading.functionCode;
    currentUnit_ = reading.unit.trimmed();
    currentScale_ = UnitScale::parse(reading.unit);

    // The limit count is kept apart from the branches below, so one reading can add to both the
    // limit count and the overload or error count.
    if (limits_.isOutside(reading))
        ++outOfLimits_;
    if (reading.overload)
        ++overloads_;
    else if (!reading.hasNumber)
        ++errors_;
    else { // a unit outside the table cannot be scaled; its numbers are taken as they are
        // Numbers are converted through the unit's scale, so readings from different ranges of one
        // function share a base unit.
        values_.add(currentScale_ ? currentScale_->toBase(reading.value) : reading.value);
        // For example, "1.234" in mV has unit exponent -3 and 3 decimals, which gives -6: a step
        // of 10^-6 base units.
        resolutionExponent_ =
            (currentScale_ ? currentScale_->exponent() : 0) - decimalsOf(reading.valueText);
    }
}

void ReadingStats::reset()
{
    values_.reset();
    overloads_ = 0;
    errors_ = 0;
    outOfLimits_ = 0;
    functionCode_ = -1;
    currentUnit_.clear();
    currentScale_.reset();
    resolutionExponent_.reset();
}

double ReadingStats::toCurrentUnit(double baseValue) const
{
    return currentScale_ ? currentScale_->fromBase(baseValue) : baseValue;
}

int ReadingStats::currentDecimals() const
{
    if (!resolutionExponent_)
        return 0;
    const int unitExponent = currentScale_ ? currentScale_->exponent() : 0;
    // This turns the stored step back into the current unit: step -6 shown in mV (exponent -3)
    // gives 3. A step coarser than the unit clamps to 0.
    return qMax(0, unitExponent - *resolutionExponent_);
}

int ReadingStats::decimalsOf(const QString& valueText)
{
    const int point = valueText.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    int decimals = 0;
    // Only the run of digits directly after the first point is counted, so any text after that run
    // is ignored.
    for (int i = point + 1; i < valueText.size() && valueText.at(i).isDigit(); ++i)
        ++decimals;
    return decimals;
}
