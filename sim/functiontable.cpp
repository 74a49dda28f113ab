// SPDX-License-Identifier: MIT
#include "functiontable.h"

#include <cmath>

namespace {
struct Function
{
    const char* name;
    QVector<double> ranges;
};

// Indexed by function code, so entry i is code i and the 23 rows must stay in step with
// FunctionCount; each row's list index is the range digit.
const QVector<Function>& functions()
{
    static const QVector<Function> table = {
        {"AC", {600, 6, 60, 600, 750}},
        {"DC", {600, 6, 60, 600, 1000}},
        {"ACuA", {600, 6000}},
        {"ACmA", {60, 600}},
        {"ACA", {20}},
        {"DCuA", {600, 6000}},
        {"DCmA", {60, 600}},
        {"DCA", {20}},
        {"Res", {600, 6, 60, 600, 6, 60}},
        {"Short-Test", {600}},
        {"Diode", {6}},
        {"Inductor", {600, 6, 60, 600, 6, 60, 100}},
        {"Inductor-Q", {600, 6, 60, 600, 6, 60, 100}},
        {"Inductor-R", {60, 600, 6, 60, 600, 6}},
        {"Cap", {6, 60, 600, 6, 60, 600, 6}},
        {"Cap-D", {6, 60, 600, 6, 60, 600, 6}},
        {"Cap-R", {60, 600, 6, 60, 600, 6}},
        {"hFE", {1000}},
        {"SCR", {6}},
        {"Temp(C)", {1000}},
        {"Temp(F)", {1832}},
        {"Freq", {600, 6, 60, 600, 6, 20}},
        {"Duty Cycle", {95, 90, 80}},
    };
    return table;
}
} // namespace

bool FunctionTable::isValid(int code, int range)
{
    return code >= 0 && code < FunctionCount && range >= 0 && range < rangeCount(code);
}

int FunctionTable::rangeCount(int code)
{
    return code >= 0 && code < FunctionCount ? functions().at(code).ranges.size() : 0;
}

double FunctionTable::fullScale(int code, int range)
{
    return isValid(code, range) ? functions().at(code).ranges.at(range) : 0.0;
}

int FunctionTable::decimals(int code, int range)
{
    // The four display digits are shared between integer and decimal places: full scale 600 has
    // three integer digits and gets 1 decimal, 6 gets 3, 95 gets 2, and 1000 or 1832 get 0. An
    // invalid code or range gives full scale 0, one digit, so 3 decimals.
    const int intDigits = QString::number(static_cast<int>(fullScale(code, range))).size();
    return qMax(0, 4 - intDigits);
}

QString FunctionTable::name(int code)
{
    return code >= 0 && code < FunctionCount ? QString::fromLatin1(functions().at(code).name)
                                             : QString();
}

bool FunctionTable::isSigned(int code)
{
    // Codes 1, 5, 6 and 7 are the DC functions of the table above, and 19 is Temp(C).
    return code == 1 || code == 5 || code == 6 || code == 7 || code == 19;
}

bool FunctionTable::isLcr(int code)
{
    return code >= 11 && code <= 16;
}

bool FunctionTable::isDiodeLike(int code)
{
    return code == 10 || code == 18;
}

bool FunctionTable::isVoltage(int code)
{
    return code == 0 || code == 1;
}

double FunctionTable::typicalValue(int code, int range)
{
    // Codes without a fixed case get 42 % of full scale, e.g. DC range 1 (full scale 6) gives
    // 2.52; Inductor-Q and Cap-D take 60 % of full scale, capped at a plausible factor.
    const double fs = fullScale(code, range);
    switch (code) {
    case 9:
        return 0.4; // leads shorted
    case 10:
        return 0.62; // silicon junction
    case 12:
        return qMin(fs * 0.6, 12.5); // quality factor of a small coil
    case 15:
        return qMin(fs * 0.6, 0.035); // dissipation factor of a film capacitor
    case 17:
        return 152;
    case 18:
        return 0.75;
    case 19:
        return 23.5;
    case 20:
        return 74.3;
    case 22:
        return 50.0;
    default:
        return fs * 0.42;
    }
}
