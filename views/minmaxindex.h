// SPDX-License-Identifier: MIT
#pragma once

#include "chunkedarray.h"

// The values of a chart line, with the smallest and largest value of any index range in
// O(log N): above the values sit levels of (min, max) pairs, each entry covering 16 entries
// of the level below. Appending updates one entry per level, so it is O(log N) too.
//
// NaN values are stored but take no part in the extremes, as no comparison selects them.
//
//   MinMaxIndex v;
//   v.append(3); v.append(-1); v.append(8);
//   MinMaxIndex::Range r = v.range(0, 1); // r.min == -1, r.max == 3
class MinMaxIndex
{
public:
    struct Range
    {
        double min;
        double max;
        // False when the range held no value that compares (all NaN).
        bool valid() const { return min <= max; }
    };

    void append(double value);
    void clear();
    int size() const { return values.size(); }
    double value(int i) const { return values[i]; }
    // Extremes of the values first..last (inclusive), which must lie within [0, size()).
    Range range(int first, int last) const;
    // Extremes of all values, kept as they arrive.
    Range all() const { return total; }
    size_t bytes() const;

private:
    struct Pair
    {
        double min;
        double max;
    };
    static constexpr int fanShift = 4;
    static constexpr int fan = 1 << fanShift;

    static void take(Range& r, double v);
    static void take(Range& r, const Pair& p);
    // The extremes of n entries in a row; NaNs are passed over, as in take().
    static void takeRun(Range& r, const double* v, int n);
    static void takeRun(Range& r, const Pair* p, int n);
    template <typename T>
    static void takeEnds(Range& r, const ChunkedArray<T>& entries, int& lo, int& hi);
    static int roundUp(int i) { return (i + fan - 1) & ~(fan - 1); }
    static int roundDown(int i) { return i & ~(fan - 1); }

    ChunkedArray<double> values;
    // levels[L] covers 16^(L + 1) values per entry.
    std::vector<ChunkedArray<Pair>> levels;
    Range total = empty();

    static Range empty();
};
