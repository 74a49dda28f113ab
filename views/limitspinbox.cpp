// SPDX-License-Identifier: MIT
#include "limitspinbox.h"

#include "unitscale.h"

#include <QRegularExpression>
#include <cmath>

namespace {
constexpr double Largest = 1e12; // past every full scale of the meter (60 MΩ, 20 MHz)
constexpr int Decimals = 15;     // keeps picofarads (1e-12) with digits to spare
constexpr int ShownDigits = 12;

// What may stand in the box while typing: a sign, digits, a point, an exponent, a prefix.
const QRegularExpression& partialNumber()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*[+-]?[0-9]*\\.?[0-9]*([eE][+-]?[0-9]*)?\\s*[pnu\u00B5\u03BCmkMG]?\\s*$"));
    return pattern;
}
} // namespace

LimitSpinBox::LimitSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setDecimals(Decimals);
    setRange(-Largest, Largest);
    setValue(0.0);
}

LimitSpinBox::~LimitSpinBox() = default;

std::optional<double> LimitSpinBox::parse(const QString& text)
{
    QString number = text.trimmed();
    int exponent = 0;
    if (!number.isEmpty()) {
        if (const std::optional<int> prefix = UnitScale::prefixExponent(number.back())) {
            exponent = *prefix;
            number.chop(1);
            number = number.trimmed();
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return UnitScale::scaled(value, exponent);
}

QString LimitSpinBox::textFromValue(double value) const
{
    return QString::number(value == 0.0 ? 0.0 : value, 'g', ShownDigits);
}

double LimitSpinBox::valueFromText(const QString& text) const
{
    return parse(text).value_or(value());
}

QValidator::State LimitSpinBox::validate(QString& text, int& pos) const
{
    if (!partialNumber().match(text).hasMatch())
        return QValidator::Invalid;
    const std::optional<double> value = parse(text);
    if (!value || *value < minimum() || *value > maximum())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}
