// SPDX-License-Identifier: MIT
#pragma once

#include "readingcolumns.h"

#include <QList>
#include <QString>

struct RangeItem;
class QTableView;

// Column widths of a reading table. The base widths suit a small font; under a larger one a
// column widens to its header and to the widest text it can hold, so that no time, function
// name, range or unit is ever elided.
class TableColumns
{
public:
    static constexpr int Count = ReadingColumns::Count;

    // Per column, the texts whose widths bound it: the widest clock time, every function name,
    // range and unit of the meter's table, the widest value text, the largest row number.
    static QList<QStringList> boundingTexts(const QList<RangeItem*>& rows, int samplePoints);
    static void fit(QTableView* view, const QList<QStringList>& texts);
    // The headers and selection every reading table has: centred, unclickable column headers,
    // whole rows selected, no row header.
    static void prepare(QTableView* view);
};
