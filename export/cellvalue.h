// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

// How the spreadsheet application stores a value written into a cell: as typed input is
// converted. A text that reads as a number in the C locale (blanks around it allowed) becomes a
// number, one that reads as a time of day ("14:05", "14:05:09", "14:05:09.250") a time, an
// empty text clears the cell, and everything else stays text exactly as given, blanks
// included. Numbers given as numbers stay numbers.
//
//     CellValue v = CellValue::fromInput(QStringLiteral("  1.234"));
//     v.kind == CellValue::Number; v.text == "1.234";
//     CellValue::fromInput(QStringLiteral(" OL ")).kind == CellValue::Text;
struct CellValue
{
    enum Kind : unsigned char
    {
        Empty,
        Number, // text: the number as written, blanks removed (a valid xsd:double)
        Time,   // text: "h:mm:ss[.fff]" as written, blanks removed
        Text,   // text: unchanged
    };

    Kind kind = Empty;
    QString text;

    static CellValue fromInput(const QVariant& input);
    static CellValue fromText(const QString& input);
    // What fromText() makes of `input` without a copy of it: the kind, and the part of `input`
    // the value keeps (`from`, `length`: blanks around a number or a time removed).
    static Kind classify(const QString& input, int* from, int* length);
    // What reading the cell's value gives back: a double, a QTime, a QString, or nothing.
    QVariant value() const;
    // A time as seconds since midnight; -1 for anything else.
    double secondsOfDay() const;
    // A Time's stored text ("h:mm", "h:mm:ss" or "h:mm:ss.fff", UTF-8) as a fraction of a
    // day, the way spreadsheets hold a time; for writers that read the stored bytes.
    static double dayFraction(const char* time, int size);
};
