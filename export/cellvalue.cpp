// SPDX-License-Identifier: MIT
#include "cellvalue.h"

#include <QStringView>
#include <QTime>
#include <cmath>

namespace {
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int digitsAt(QStringView text, int at)
{
    int end = at;
    while (end < text.size() && isDigit(text.at(end)))
        ++end;
    return end - at;
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits]: what strtod takes in the C locale,
// without its hexadecimal, infinity and NaN forms.
bool readsAsNumber(QStringView text)
{
    int i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    int mantissa = digitsAt(text, i);
    i += mantissa;
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        ++i;
        const int fraction = digitsAt(text, i);
        i += fraction;
        mantissa += fraction;
    }
    if (mantissa == 0)
        return false;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        const int exponent = digitsAt(text, i);
        if (exponent == 0)
            return false;
        i += exponent;
    }
    return i == text.size();
}

// The value of `count` digits at `at`; the caller has checked that they are digits.
int digitValue(QStringView text, int at, int count)
{
    int value = 0;
    for (int i = at; i < at + count; ++i)
        value = value * 10 + (text.at(i).unicode() - '0');
    return value;
}

// h:mm, h:mm:ss or h:mm:ss.f... of a day: hours 0 to 23, one or two digits.
bool readsAsTime(QStringView text)
{
    const int hourDigits = digitsAt(text, 0);
    if (hourDigits < 1 || hourDigits > 2 || digitValue(text, 0, hourDigits) > 23)
        return false;
    int i = hourDigits;
    for (int field = 0; field < 2; ++field) {
        if (i == text.size() && field == 1)
            return true;
        if (i >= text.size() || text.at(i) != QLatin1Char(':') || digitsAt(text, i + 1) != 2 ||
            digitValue(text, i + 1, 2) > 59)
            return false;
        i += 3;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        const int fraction = digitsAt(text, i + 1);
        if (fraction < 1 || fraction > 9)
            return false;
        i += 1 + fraction;
    }
    return i == text.size();
}

// Only the blanks typed input loses: spaces, not other white space.
QStringView withoutBlanks(QStringView text)
{
    int begin = 0;
    int end = int(text.size());
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

CellValue CellValue::fromInput(const QVariant& input)
{
    switch (input.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return {Number, input.toString()};
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = input.toDouble();
        if (std::isfinite(number))
            return {Number, QString::number(number, 'g', 17)};
        return {Text, input.toString()};
    }
    default:
        return fromText(input.toString());
    }
}

CellValue CellValue::fromText(const QString& input)
{
    int from = 0;
    int length = 0;
    const Kind kind = classify(input, &from, &length);
    if (kind == Number || kind == Time)
        return {kind, input.mid(from, length)};
    return {kind, kind == Empty ? QString() : input};
}

CellValue::Kind CellValue::classify(const QString& input, int* from, int* length)
{
    *from = 0;
    *length = input.size();
    if (input.isEmpty())
        return Empty;
    const QStringView bare = withoutBlanks(input);
    Kind kind = Text;
    if (readsAsNumber(bare)) {
        // Beyond what a double holds, typed input stays text rather than turning infinite;
        // without an exponent, fewer than 300 digits always fit (the common case, parsed
        // millions of times in a long export, needs no conversion).
        const bool fits = bare.size() < 300 && !bare.contains(QLatin1Char('e')) &&
                          !bare.contains(QLatin1Char('E'));
        if (fits || std::isfinite(bare.toString().toDouble()))
            kind = Number;
    } else if (readsAsTime(bare)) {
        kind = Time;
    }
    if (kind != Text) {
        *from = int(bare.data() - input.constData());
        *length = int(bare.size());
    }
    return kind;
}

double CellValue::secondsOfDay() const
{
    if (kind != Time)
        return -1;
    const QStringList parts = text.split(QLatin1Char(':'));
    double seconds = parts.value(0).toInt() * 3600.0 + parts.value(1).toInt() * 60.0;
    if (parts.size() > 2)
        seconds += parts.at(2).toDouble();
    return seconds;
}

QVariant CellValue::value() const
{
    switch (kind) {
    case Empty:
        return QVariant();
    case Number:
        return text.toDouble();
    case Time:
        return QTime(0, 0).addMSecs(int(std::lround(secondsOfDay() * 1000)));
    case Text:
        break;
    }
    return text;
}

double CellValue::dayFraction(const char* time, int size)
{
    double seconds = 0;
    double field = 0;
    double scale = 0; // past the decimal point: the place of the next digit
    int colons = 0;
    for (int i = 0; i < size; ++i) {
        const char c = time[i];
        if (c == ':') {
            seconds = (seconds + field) * 60;
            field = 0;
            ++colons;
        } else if (c == '.') {
            scale = 0.1;
        } else if (scale > 0) {
            field += (c - '0') * scale;
            scale /= 10;
        } else {
            field = field * 10 + (c - '0');
        }
    }
    seconds += field;
    if (colons == 1)
        seconds *= 60; // h:mm
    return seconds / 86400;
}
