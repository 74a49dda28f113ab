// SPDX-License-Identifier: MIT
#pragma once

#include <QVector>

// The arithmetic of a printed table page, in printer device units: side margin, row pitch,
// rows per page, page count and column widths. A page of width W and height H has a title band
// of three row pitches, a header row, R table rows and a page-number row below them.
class PrintLayout
{
public:
    // lineHeight: the body font's line height; weights: the printed columns' shares.
    PrintLayout(int pageWidth, int pageHeight, int lineHeight, qint64 totalRows,
                const QVector<int>& weights);

    int pageWidth() const { return width; }
    int margin() const { return sideMargin; }
    // Row pitch L: one and a half lines.
    int pitch() const { return rowPitch; }
    // At least 1: a page too small for one row still prints one row per page (it runs past the
    // page's bottom edge) instead of dividing by zero.
    int rowsPerPage() const { return perPage; }
    int pageCount() const { return pages; }
    const QVector<int>& columnWidths() const { return widths; }

private:
    static QVector<int> shareWidth(int width, const QVector<int>& weights);

    int width;
    int sideMargin;
    int rowPitch;
    int perPage;
    int pages;
    QVector<int> widths;
};
