// SPDX-License-Identifier: MIT
#include "rowcomposer.h"

namespace {
// The body of both builds, inlined into each so that each vectorises it with its own
// instructions: no branch, and no read of the row.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline))
#endif
inline void
composeRow(QRgb* __restrict row, const int* __restrict top, const int* __restrict bottom, int n,
           int y, QRgb background, QRgb rgb)
{
    // The two comparisons are joined with & rather than &&, so neither is skipped by a branch. An
    // empty span (top > bottom) can never hold y and so gives the background. For example, with
    // top 3 and bottom 5, y = 4 gives rgb and y = 6 gives background.
    for (int i = 0; i < n; ++i)
        row[i] = ((top[i] <= y) & (y <= bottom[i])) ? rgb : background;
}
} // namespace

void RowComposer::composeNarrow(QRgb* __restrict row, const int* __restrict top,
                                const int* __restrict bottom, int n, int y, QRgb background,
                                QRgb rgb)
{
    composeRow(row, top, bottom, n, y, background, rgb);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The target attribute lets this copy of the inlined loop use AVX2 instructions. compose reaches
// it only after wideAvailable() reports support.
__attribute__((target("avx2"))) void RowComposer::composeWide(QRgb* __restrict row,
                                                              const int* __restrict top,
                                                              const int* __restrict bottom, int n,
                                                              int y, QRgb background, QRgb rgb)
{
    composeRow(row, top, bottom, n, y, background, rgb);
}

bool RowComposer::wideAvailable()
{
    // The static local queries the processor once, on the first call, and every later call reuses
    // that answer.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#else
void RowComposer::composeWide(QRgb* row, const int* top, const int* bottom, int n, int y,
                              QRgb background, QRgb rgb)
{
    // Without the AVX2 build, the wide entry runs the narrow loop, so tests can still call both.
    composeNarrow(row, top, bottom, n, y, background, rgb);
}

bool RowComposer::wideAvailable()
{
    return false;
}
#endif

void RowComposer::compose(QRgb* row, const int* top, const int* bottom, int n, int y,
                          QRgb background, QRgb rgb)
{
    // The build is chosen on every call, at the cost of one cached flag read.
    if (wideAvailable())
        composeWide(row, top, bottom, n, y, background, rgb);
    else
        composeNarrow(row, top, bottom, n, y, background, rgb);
}
