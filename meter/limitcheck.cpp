// SPDX-License-Identifier: MIT
#include "limitcheck.h"

#include "reading.h"
#include "unitscale.h"

#include <algorithm>
#include <cmath>

namespace {

// Far below the meter's resolution (6000 counts), far above a double's rounding.
constexpr double RelativeTolerance = 1e-9;

bool nearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= RelativeTolerance * std::max(std::fabs(a), std::fabs(b));
}

std::optional<double> finiteOnly(std::optional<double> limit)
{
    if (limit && !std::isfinite(*limit))
        return std::nullopt;
    return limit;
}

} // namespace

LimitCheck::LimitCheck(std::optional<double> lower, std::optional<double> upper)
    : lower_(finiteOnly(lower)), upper_(finiteOnly(upper))
{
}

LimitCheck::Verdict LimitCheck::check(double baseValue) const
{
    if (!std::isfinite(baseValue))
        return Verdict::Unknown;
    if (lower_ && baseValue < *lower_ && !nearlyEqual(baseValue, *lower_))
        return Verdict::Below;
    if (upper_ && baseValue > *upper_ && !nearlyEqual(baseValue, *upper_))
        return Verdict::Above;
    return Verdict::Inside;
}

LimitCheck::Verdict LimitCheck::check(const Reading& reading) const
{
    if (!isSet())
        return Verdict::Inside;
    const std::optional<UnitScale> scale =
        reading.hasItem ? UnitScale::parse(reading.unit) : std::nullopt;
    if (!scale || reading.error)
        return Verdict::Unknown;
    if (reading.overload)
        return checkOverload(reading, scale->toBase(double(reading.range)));
    if (!reading.hasNumber)
        return Verdict::Unknown;
    return check(scale->toBase(reading.value));
}

bool LimitCheck::isOutside(const Reading& reading) const
{
    const Verdict verdict = check(reading);
    return verdict == Verdict::Below || verdict == Verdict::Above;
}

// An overload is only known to lie at or beyond the range's full scale. It is surely outside
// when the full scale itself is: above an upper limit (or, negative, below a lower limit).
// Otherwise the true value could be inside, and the overload is left unmarked.
LimitCheck::Verdict LimitCheck::checkOverload(const Reading& reading, double fullScale) const
{
    const double edge = reading.negative ? -fullScale : fullScale;
    const Verdict verdict = check(edge);
    if (verdict == Verdict::Above && !reading.negative)
        return Verdict::Above;
    if (verdict == Verdict::Below && reading.negative)
        return Verdict::Below;
    return Verdict::Unknown;
}

LimitCheck LimitCheck::inUnit(const QString& unitText) const
{
    const std::optional<UnitScale> scale = UnitScale::parse(unitText);
    if (!scale)
        return LimitCheck();
    auto scaled = [&scale](std::optional<double> limit) -> std::optional<double> {
        return limit ? std::optional<double>(scale->fromBase(*limit)) : std::nullopt;
    };
    return LimitCheck(scaled(lower_), scaled(upper_));
}

QString LimitCheck::toSetting(std::optional<double> limit)
{
    limit = finiteOnly(limit);
    return limit ? QString::number(*limit, 'g', 17) : QString();
}

std::optional<double> LimitCheck::fromSetting(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool LimitCheck::operator==(const LimitCheck& other) const
{
    return lower_ == other.lower_ && upper_ == other.upper_;
}
