// SPDX-License-Identifier: MIT
#include "metermodel.h"

#include "functiontable.h"
#include "meterframe.h"

#include <cmath>

namespace {
constexpr quint8 IdType = 0x00;
constexpr quint8 MeasurementType = 0x02;
// The meter sends its status nibbles as ASCII-like bytes; the receiver masks the high nibble.
constexpr char NibbleBase = 0x30;
// A code one past the table: what a newer firmware might send.
constexpr quint8 UnknownFunctionCode = FunctionTable::FunctionCount;
} // namespace

MeterModel::MeterModel(quint32 seed) : rng(seed ? seed : 1) {}

bool MeterModel::setFunction(int newCode, int newRange)
{
    if (!FunctionTable::isValid(newCode, newRange))
        return false;
    // changeFunction() clamps the old range and resets the display modes; the checked new range
    // then replaces it.
    changeFunction(newCode);
    range = newRange;
    return true;
}

bool MeterModel::setRange(int newRange)
{
    if (!FunctionTable::isValid(code, newRange))
        return false;
    range = newRange;
    return true;
}

bool MeterModel::setTestFrequency(int freqCode)
{
    if (freqCode < 0 || freqCode > 2)
        return false;
    testFrequency = freqCode;
    return true;
}

// A new function starts afresh: the display modes belong to the old reading.
void MeterModel::changeFunction(int newCode)
{
    code = newCode;
    // Keeps the range when the new function has it, otherwise takes its highest: Res at range 5
    // switched to Short-Test, which has one range, lands on range 0.
    range = qMin(range, FunctionTable::rangeCount(code) - 1);
    hold = rel = manual = false;
    maxMin = 0;
}

int MeterModel::selectNext() const
{
    // The Select key's cycle: AC/DC and the current, temperature and frequency pairs swap, Res,
    // Short-Test and Diode rotate, and the inductor and capacitor families jump to each other's
    // base.
    switch (code) {
    case 0:
        return 1;
    case 1:
        return 0;
    case 2:
        return 5;
    case 5:
        return 2;
    case 3:
        return 6;
    case 6:
        return 3;
    case 4:
        return 7;
    case 7:
        return 4;
    case 8:
        return 9;
    case 9:
        return 10;
    case 10:
        return 8;
    case 11:
    case 12:
    case 13:
        return 14;
    case 14:
    case 15:
    case 16:
        return 11;
    case 19:
        return 20;
    case 20:
        return 19;
    case 21:
        return 22;
    case 22:
        return 21;
    default:
        return code; // hFE and SCR have no partner
    }
}

bool MeterModel::press(quint8 key)
{
    const bool cap = code >= 14 && code <= 16;
    const bool inductor = code >= 11 && code <= 13;
    switch (key) {
    case Hold:
        hold = !hold;
        break;
    case BackLight:
        backLight = !backLight;
        break;
    case Select:
        changeFunction(selectNext());
        break;
    case ManualRange:
        manual = true;
        // Manual ranging steps up and wraps: Res at range 5 of 6 goes back to 0.
        range = (range + 1) % FunctionTable::rangeCount(code);
        break;
    case AutoRange:
        manual = false;
        break;
    case MaxMin:
        // The first press seeds both extremes from the last shown value; after that, presses
        // alternate between showing the maximum (1) and the minimum (2).
        if (maxMin == 0)
            maxSeen = minSeen = lastShown;
        maxMin = maxMin == 1 ? 2 : 1;
        break;
    case ExitMaxMin:
        maxMin = 0;
        break;
    case Rel:
        rel = !rel;
        // The reference is taken on every press, also when relative mode is switched off.
        relRef = lastShown;
        break;
    case DValue:
        if (cap)
            changeFunction(15);
        break;
    case QValue:
        if (inductor)
            changeFunction(12);
        break;
    case RValue:
        if (cap || inductor)
            changeFunction(cap ? 16 : 13);
        break;
    case ExitDqr:
        if (cap || inductor)
            changeFunction(cap ? 14 : 11);
        break;
    default:
        return false;
    }
    return true;
}

QByteArray MeterModel::idFrame() const
{
    // Capped so the length byte, text size plus 3, stays within MaxLength: at most 124 bytes.
    QByteArray text = idText.toUtf8().left(MeterFrame::MaxLength - 3);
    return MeterFrame::build(IdType, text);
}

double MeterModel::uniform()
{
    // A linear congruential step; bits 8 to 23 of the state give a value from 0 to 1 inclusive.
    rng = rng * 1103515245u + 12345u;
    return double((rng >> 8) & 0xFFFF) / 65535.0;
}

double MeterModel::sample()
{
    ++tick;
    const double fs = FunctionTable::fullScale(code, range);
    // Noise spans ±0.1 % of full scale. DC functions swing through zero with 35 % of full scale,
    // e.g. ±210 on a 600 range; others vary ±3 % around the typical value.
    const double noise = (uniform() - 0.5) * 0.002 * fs;
    if (FunctionTable::isSigned(code) && code != 19) // DC drifts through zero
        return 0.35 * fs * std::sin(double(tick) / 40.0) + noise;
    const double base = FunctionTable::typicalValue(code, range);
    return base * (1.0 + 0.03 * std::sin(double(tick) / 7.0)) + noise * 0.1;
}

double MeterModel::displayed(double raw)
{
    // Hold freezes the display and skips max/min tracking; relative mode is applied first, so the
    // extremes are of the adjusted values.
    if (hold)
        return lastShown;
    double v = rel ? raw - relRef : raw;
    if (maxMin) {
        maxSeen = qMax(maxSeen, v);
        minSeen = qMin(minSeen, v);
        v = maxMin == 1 ? maxSeen : minSeen;
    }
    lastShown = v;
    return v;
}

QByteArray MeterModel::valueText(const Shown& s) const
{
    if (s.error)
        return QByteArray(" Err  ");
    if (s.overload)
        return s.negative ? QByteArray("- OL  ") : QByteArray("  OL  ");
    const int dec = FunctionTable::decimals(code, range);
    QByteArray digits = QByteArray::number(std::fabs(s.value), 'f', dec);
    // Always six bytes: a sign or space, then the digits right-justified to five, e.g. 2.52 with 3
    // decimals gives " 2.520"; the OL and Err texts are six bytes too.
    return (s.negative ? QByteArray("-") : QByteArray(" ")) + digits.rightJustified(5, ' ');
}

QByteArray MeterModel::statusBytes(const Shown& s) const
{
    const int dec = FunctionTable::decimals(code, range);
    // The 0.001 treats range 0 of the voltage functions as millivolts: 210 there is 0.21 V and not
    // high voltage, while 210 on range 3 is.
    const bool hv = FunctionTable::isVoltage(code) && !s.overload &&
                    std::fabs(s.value) * (range == 0 ? 0.001 : 1.0) >= 30.0;
    const int b14 = (hold ? 1 : 0) | (hv ? 2 : 0) | (s.overload ? 4 : 0) | (s.negative ? 8 : 0);
    const int b15 = (rel ? 1 : 0) | (manual ? 2 : 0) | (s.error ? 4 : 0);
    // On overload the decimal point position, at most 3, goes into bits 2 and 3, since the OL text
    // carries no digits.
    const int b16 =
        (maxMin == 2 ? 1 : 0) | (maxMin == 1 ? 2 : 0) | (s.overload ? (qMin(dec, 3) << 2) : 0);
    const int b17 = FunctionTable::isLcr(code) ? (testFrequency | (sel ? 4 : 0)) : 0;
    // Diode and SCR: bit 0 a conducting junction, bit 1 an open one.
    const int b18 = FunctionTable::isDiodeLike(code) ? (s.overload ? 2 : 1) : 0;
    QByteArray out;
    for (int nibble : {b14, b15, b16, b17, b18})
        out.append(char(NibbleBase | nibble));
    return out;
}

QByteArray MeterModel::nextFrame(Special special)
{
    Shown s;
    s.value = displayed(sample());
    const double fs = FunctionTable::fullScale(code, range);
    s.overload = special == Special::Overload || std::fabs(s.value) >= fs;
    s.error = special == Special::Error;
    s.negative = s.value < 0 && (FunctionTable::isSigned(code) || rel);
    QByteArray payload;
    // Payload offsets follow the frame's: code at 4, range digit at 5, value text at 6 to 11, two
    // filler bytes, status nibbles at 14 to 18; 15 payload bytes make n = 18.
    payload.append(char(special == Special::UnknownFunction ? UnknownFunctionCode : code));
    payload.append(char('0' + range));
    payload.append(valueText(s));
    payload.append(NibbleBase).append(NibbleBase); // offsets 12, 13: unused
    payload.append(statusBytes(s));
    return MeterFrame::build(MeasurementType, payload);
}

QString MeterModel::stateLine() const
{
    return QStringLiteral("state function %1 range %2 hold %3 rel %4 manual %5 maxmin %6 "
                          "freq %7 sel %8 backlight %9")
        .arg(code)
        .arg(range)
        .arg(int(hold))
        .arg(int(rel))
        .arg(int(manual))
        .arg(maxMin)
        .arg(testFrequency)
        .arg(int(sel))
        .arg(int(backLight));
}
