// SPDX-License-Identifier: MIT
#pragma once

#include <QDoubleSpinBox>
#include <optional>

// A spin box for a limit in a base unit, which may be as small as picofarads or as large as
// megohms: it shows numbers in their shortest form ("1.5", "4.7e-06") instead of a fixed
// count of decimals, and takes a decimal prefix after the number ("100n", "4.7 u", "2k").
class LimitSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit LimitSpinBox(QWidget* parent = nullptr);
    ~LimitSpinBox() override;

    // A number with an optional prefix letter (p n u µ m k M G); nothing for other text.
    static std::optional<double> parse(const QString& text);

protected:
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
};
