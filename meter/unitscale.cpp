#include "unitscale.h"

#include <QStringList>
#include <array>
#include <cmath>

namespace {

// Symbols that take a decimal prefix, and those that never do. Ω comes as the Greek capital
// omega (the meter's table) or as the ohm sign; ℃ and ℉ as one character or with a degree sign.
const QString Ohm = QString(QChar(0x03A9));
const QString Celsius = QString(QChar(0x2103));
const QString Fahrenheit = QString(QChar(0x2109));

QString canonicalSymbol(const QString& symbol)
{
    if (symbol == QString(QChar(0x2126)))
        return Ohm;
    if (symbol == QString(QChar(0x00B0)) + QLatin1Char('C'))
        return Celsius;
    if (symbol == QString(QChar(0x00B0)) + QLatin1Char('F'))
        return Fahrenheit;
    return symbol;
}

bool takesPrefix(const QString& symbol)
{
    static const QStringList symbols = {
        QStringLiteral("V"), QStringLiteral("A"), Ohm,
        QStringLiteral("H"), QStringLiteral("F"), QStringLiteral("Hz")};
    return symbols.contains(symbol);
}

bool isPlainSymbol(const QString& symbol)
{
    static const QStringList symbols = {QString(), QString(QChar(0x03B2)), Celsius, Fahrenheit,
                                        QStringLiteral("%")};
    return takesPrefix(symbol) || symbols.contains(symbol);
}

} // namespace

std::optional<UnitScale> UnitScale::parse(const QString& unitText)
{
    const QString text = unitText.trimmed();
    const QString whole = canonicalSymbol(text);
    if (isPlainSymbol(whole))
        return UnitScale(0, whole);
    if (text.size() < 2)
        return std::nullopt;
    const std::optional<int> exponent = prefixExponent(text.at(0));
    const QString rest = canonicalSymbol(text.mid(1));
    if (!exponent || !takesPrefix(rest))
        return std::nullopt;
    return UnitScale(*exponent, rest);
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
