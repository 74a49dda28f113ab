// SPDX-License-Identifier: MIT
#include "readingcolumns.h"

namespace {

const ReadingColumns::Column Columns[ReadingColumns::Count] = {
    {"NO.", "No.", 50, 1},     {"Time", "Time", 60, 2},   {"Function", "Function", 80, 3},
    {"Range", "Range", 60, 2}, {"Value", "Value", 80, 2}, {"Unit", "Unit", 40, 2},
};

} // namespace

const ReadingColumns::Column& ReadingColumns::column(int index)
{
    // An out-of-range index is clamped rather than rejected: -1 gives the No. column, and 6 or
    // more gives the Unit column.
    return Columns[qBound(0, index, Count - 1)];
}

QStringList ReadingColumns::exportHeaders()
{
    QStringList headers;
    // The loop walks the whole array, so the list always holds Count headers in column order.
    for (const Column& c : Columns)
        headers << QString::fromLatin1(c.exportHeader);
    return headers;
}
