// SPDX-License-Identifier: MIT
#include "unitscale.h"

#include <array>
#include <cmath>

namespace {

struct Symbol
{
    QStringView text;      // as it may be written
    QStringView canonical; // as symbol() gives it
    bool takesPrefix;
};

// Ω comes as the Greek capital omega (the meter's table) or as the ohm sign; ℃ and ℉ as one
// character or with a degree sign. Views of literals: parsing allocates nothing, since the
// table model asks for every painted cell.
const Symbol Symbols[] = {
    {u"V", u"V", true},
    {u"A", u"A", true},
    {u"\u03A9", u"\u03A9", true},
    {u"\u2126", u"\u03A9", true},
    {u"H", u"H", true},
    {u"F", u"F", true},
    {u"Hz", u"Hz", true},
    {u"", u"", false},
    {u"\u03B2", u"\u03B2", false},
    {u"\u2103", u"\u2103", false},
    {u"\u00B0C", u"\u2103", false},
    {u"\u2109", u"\u2109", false},
    {u"\u00B0F", u"\u2109", false},
    {u"%", u"%", false},
};

const Symbol* findSymbol(QStringView text)
{
    for (const Symbol& symbol : Symbols) {
        if (symbol.text == text)
            return &symbol;
    }
    return nullptr;
}

} // namespace

std::optional<UnitScale> UnitScale::parse(const QString& unitText)
{
    const QStringView text = QStringView(unitText).trimmed();
    if (const Symbol* whole = findSymbol(text))
        return UnitScale(0, whole->canonical);
    if (text.size() < 2)
        return std::nullopt;
    const std::optional<int> exponent = prefixExponent(text.front());
    const Symbol* rest = findSymbol(text.mid(1));
    if (!exponent || !rest || !rest->takesPrefix)
        return std::nullopt;
    return UnitScale(*exponent, rest->canonical);
}

std::optional<int> UnitScale::prefixExponent(QChar prefix)
{
    switch (prefix.unicode()) {
    case 'p':
        return -12;
    case 'n':
        return -9;
    case 'u':
    case 0x00B5: // micro sign
    case 0x03BC: // Greek small mu
        return -6;
    case 'm':
        return -3;
    case 'k':
        return 3;
    case 'M':
        return 6;
    case 'G':
        return 9;
    default:
        return std::nullopt;
    }
}

double UnitScale::scaled(double value, int exponent)
{
    // Powers of ten up to 10^22 are exact doubles; the prefixes need at most 10^21 (p to G).
    static const std::array<double, 23> powers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const long long magnitude = exponent < 0 ? -static_cast<long long>(exponent) : exponent;
    const double power = magnitude < static_cast<long long>(powers.size())
                             ? powers[size_t(magnitude)]
                             : std::pow(10.0, double(magnitude));
    return exponent < 0 ? value / power : value * power;
}
