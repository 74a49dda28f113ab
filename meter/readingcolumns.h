// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The recorded-readings table's columns, defined once for every place that shows or writes
// them: the table's own header ("NO."), the header of exported and printed tables ("No."),
// the width a column starts from and its share of a printed page.
//
//   for (int c = 0; c < ReadingColumns::Count; ++c)
//       view->setColumnWidth(c, ReadingColumns::column(c).baseWidth);
class ReadingColumns
{
public:
    struct Column
    {
        const char* tableHeader;
        const char* exportHeader;
        int baseWidth;   // pixels, under a small font
        int printWeight; // relative to the other columns
    };

    static constexpr int Count = 6; // No., Time, Function, Range, Value, Unit
    static const Column& column(int index);
    // The headers of an exported or printed table, in column order.
    static QStringList exportHeaders();
};
