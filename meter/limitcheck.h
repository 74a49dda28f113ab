// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <optional>

struct Reading;

// Optional lower and upper limits in the base unit of the current function (V, A, Ω, F, Hz,
// ...). A reading is scaled to that unit by its own unit text before it is compared, so a
// limit of 1.5 V and a reading "1600 mV" compare as 1.6 V > 1.5 V. A reading equal to a limit
// is inside; "equal" forgives the last bits that the decimal scaling may round differently.
//
//   LimitCheck limits(1.5, std::nullopt);     // only a lower limit
//   if (limits.isOutside(reading)) ...         // mark the row
class LimitCheck
{
public:
    enum class Verdict
    {
        Inside,
        Below,
        Above,
        Unknown // no number to compare: "Err", an unknown unit, an overload not surely outside
    };

    LimitCheck() = default;
    // A limit that is not a finite number counts as not set.
    LimitCheck(std::optional<double> lower, std::optional<double> upper);

    std::optional<double> lower() const { return lower_; }
    std::optional<double> upper() const { return upper_; }
    bool isSet() const { return lower_.has_value() || upper_.has_value(); }
    // The limits in a unit of the function, as a chart of the readings draws them ("mV": 1.5
    // becomes 1500); none when the unit is not one we can scale.
    LimitCheck inUnit(const QString& unitText) const;

    Verdict check(double baseValue) const;
    Verdict check(const Reading& reading) const;
    bool isOutside(const Reading& reading) const;

    // options.ini form of one limit: empty when not set, else the number in full precision.
    static QString toSetting(std::optional<double> limit);
    static std::optional<double> fromSetting(const QString& text);

    bool operator==(const LimitCheck& other) const;
    bool operator!=(const LimitCheck& other) const { return !(*this == other); }

private:
    Verdict checkOverload(const Reading& reading, double fullScale) const;

    std::optional<double> lower_;
    std::optional<double> upper_;
};
