// SPDX-License-Identifier: MIT
#pragma once

#include <QRgb>

// One row of the plot as the curve renderer composes it: the curve's colour where a column's
// span holds the row, the background elsewhere. Composing is most of a full redraw, so there
// are two builds of the same loop, and the wide one is taken where the processor has it.
//
//   RowComposer::compose(row, spanTop, spanBottom, width, y, Qt::white, qRgb(255, 0, 0));
class RowComposer
{
public:
    // Empty spans have top > bottom.
    static void compose(QRgb* row, const int* top, const int* bottom, int n, int y, QRgb background,
                        QRgb rgb);
    // Each build, for the tests; wide falls back to narrow where it cannot run.
    static void composeNarrow(QRgb* row, const int* top, const int* bottom, int n, int y,
                              QRgb background, QRgb rgb);
    static void composeWide(QRgb* row, const int* top, const int* bottom, int n, int y,
                            QRgb background, QRgb rgb);
    static bool wideAvailable();
};
