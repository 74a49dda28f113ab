// SPDX-License-Identifier: MIT
#include "printlayout.h"

#include <QtGlobal>
#include <climits>
#include <cmath>

PrintLayout::PrintLayout(int pageWidth, int pageHeight, int lineHeight, qint64 totalRows,
                         const QVector<int>& weights)
    : width(pageWidth), sideMargin(pageWidth / 20), rowPitch(lineHeight + lineHeight / 2)
{
    // Title band (3 pitches), header row and page-number row take five pitches.
    perPage = rowPitch > 0 ? qMax(1, (pageHeight - 5 * rowPitch) / rowPitch) : 1;
    const qint64 rows = qMax<qint64>(0, totalRows);
    pages = int(qMin<qint64>(rows / perPage + (rows % perPage ? 1 : 0), INT_MAX));
    widths = shareWidth(pageWidth - 2 * sideMargin, weights);
}

// Negative weights count as 0; when no weight is positive the columns share the width equally.
QVector<int> PrintLayout::shareWidth(int width, const QVector<int>& weights)
{
    if (weights.isEmpty())
        return {};
    qint64 sum = 0;
    for (int weight : weights)
        sum += qMax(0, weight);
    const double unit = double(qMax(0, width)) / double(sum > 0 ? sum : weights.size());
    QVector<int> result;
    result.reserve(weights.size());
    for (int weight : weights)
        result.append(int(std::trunc((sum > 0 ? qMax(0, weight) : 1) * unit)));
    return result;
}
