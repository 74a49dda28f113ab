// SPDX-License-Identifier: MIT
#include "minmaxindex.h"

#include <algorithm>
#include <limits>

MinMaxIndex::Range MinMaxIndex::empty()
{
    const double inf = std::numeric_limits<double>::infinity();
    return Range{inf, -inf};
}

void MinMaxIndex::take(Range& r, double v)
{
    if (v < r.min)
        r.min = v;
    if (v > r.max)
        r.max = v;
}

void MinMaxIndex::take(Range& r, const Pair& p)
{
    if (p.min < r.min)
        r.min = p.min;
    if (p.max > r.max)
        r.max = p.max;
}

void MinMaxIndex::takeRun(Range& r, const double* v, int n)
{
    double lo = r.min;
    double hi = r.max;
    for (int i = 0; i < n; ++i) {
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
    r.min = lo;
    r.max = hi;
}

void MinMaxIndex::takeRun(Range& r, const Pair* p, int n)
{
    double lo = r.min;
    double hi = r.max;
    for (int i = 0; i < n; ++i) {
        lo = p[i].min < lo ? p[i].min : lo;
        hi = p[i].max > hi ? p[i].max : hi;
    }
    r.min = lo;
    r.max = hi;
}

void MinMaxIndex::append(double value)
{
    values.append(value);
    take(total, value);
    const int index = values.size() - 1;
    int below = values.size(); // entries of the level under the one at hand
    for (size_t level = 0;; ++level) {
        if (level == levels.size()) {
            // A level starts when the one below completes its first group of 16.
            if (below < fan)
                break;
            Range first = empty();
            for (int i = 0; i < fan; ++i) {
                if (level == 0)
                    take(first, values[i]);
                else
                    take(first, levels[level - 1][i]);
            }
            levels.emplace_back();
            levels.back().append(Pair{first.min, first.max});
            below = 1;
            continue;
        }
        ChunkedArray<Pair>& pairs = levels[level];
        const int entry = index >> (fanShift * int(level + 1));
        if (entry == pairs.size()) {
            const Range none = empty(); // a NaN must not seed the pair
            pairs.append(Pair{none.min, none.max});
        }
        Pair& p = pairs[entry];
        if (value < p.min)
            p.min = value;
        if (value > p.max)
            p.max = value;
        below = pairs.size();
    }
}

void MinMaxIndex::clear()
{
    values.clear();
    std::vector<ChunkedArray<Pair>>().swap(levels);
    total = empty();
}

// Reads entries lo..hi (exclusive) of one level that are not whole groups of 16, then turns
// lo and hi into the indices of the whole groups one level up. A ragged end lies within one
// group, so within one chunk: a plain run of memory.
template <typename T>
void MinMaxIndex::takeEnds(Range& r, const ChunkedArray<T>& entries, int& lo, int& hi)
{
    const int headEnd = std::min(hi, roundUp(lo));
    if (lo < headEnd)
        takeRun(r, &entries[lo], headEnd - lo);
    lo = headEnd;
    const int tailStart = std::max(lo, roundDown(hi));
    if (tailStart < hi)
        takeRun(r, &entries[tailStart], hi - tailStart);
    hi = tailStart;
    lo >>= fanShift;
    hi >>= fanShift;
}

MinMaxIndex::Range MinMaxIndex::range(int first, int last) const
{
    Range r = empty();
    int lo = first;
    int hi = last + 1; // exclusive
    // Whole groups of 16 are read one level up; only the ragged ends are read at each level.
    takeEnds(r, values, lo, hi);
    for (size_t level = 0; lo < hi; ++level)
        takeEnds(r, levels[level], lo, hi);
    return r;
}

size_t MinMaxIndex::bytes() const
{
    size_t n = values.capacityBytes();
    for (const ChunkedArray<Pair>& pairs : levels)
        n += pairs.capacityBytes();
    return n;
}
