// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVector>

// The LX5310's measuring functions and ranges, as the meter sends them in a measurement frame:
// function code 0..22 and range code '0'..'6'. Each range has a full-scale number; the display
// shows four digits, so the decimal places follow from the full-scale number's integer digits.
class FunctionTable
{
public:
    static constexpr int FunctionCount = 23;

    static bool isValid(int code, int range);
    static int rangeCount(int code);
    static double fullScale(int code, int range);
    static int decimals(int code, int range);
    static QString name(int code);

    // Families the meter treats alike.
    static bool isSigned(int code);                  // DC functions and Celsius show a minus sign
    static bool isLcr(int code);                     // 11..16 carry test frequency and SEL/PAL
    static bool isDiodeLike(int code);               // Diode and SCR carry state flags
    static bool isVoltage(int code);                 // AC and DC volts light HV at 30 V and more
    static double typicalValue(int code, int range); // a plausible reading to wander around
};
