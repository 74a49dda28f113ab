// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// A unit text of the meter's table split into a decimal prefix and a base symbol: "mV" is
// 10^-3 V, "kΩ" 10^3 Ω, " V" 10^0 V, " " (quality and dissipation factor) has no symbol.
// One function's ranges use different prefixes ("600 mV", "6 V"), so readings compare, and
// add up, only after scaling to the base unit:
//
//   auto scale = UnitScale::parse(reading.item()->unit);   // "mV"
//   double volts = scale->toBase(reading.value());          // 1600 -> 1.6
class UnitScale
{
public:
    // Nothing for a text that is not a known symbol, optionally after one prefix.
    static std::optional<UnitScale> parse(const QString& unitText);
    // The power of ten of a prefix letter: p n u µ m k M G.
    static std::optional<int> prefixExponent(QChar prefix);
    // Scales by an exact power of ten (dividing for small prefixes keeps 1500 mV at 1.5 V).
    static double scaled(double value, int exponent);

    int exponent() const { return exponent_; }
    // The base symbol: "V", "Ω", "Hz", "℃", "" (dimensionless).
    QString symbol() const { return symbol_.toString(); }
    double toBase(double value) const { return scaled(value, exponent_); }
    double fromBase(double baseValue) const { return scaled(baseValue, -exponent_); }

private:
    UnitScale(int exponent, QStringView symbol) : exponent_(exponent), symbol_(symbol) {}

    int exponent_;
    QStringView symbol_; // into a table of literals that lives as long as the program
};
