#include "minmaxindex.h"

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

MinMaxIndex::Range MinMaxIndex::range(int first, int last) const
{
    Range r = empty();
    int lo = first;
    int hi = last + 1; // exclusive
    // Whole groups of 16 are read one level up; only the ragged ends are read here.
    while (lo < hi && (lo & (fan - 1)) != 0)
        take(r, values[lo++]);
    while (lo < hi && (hi & (fan - 1)) != 0)
        take(r, values[--hi]);
    lo >>= fanShift;
    hi >>= fanShift;
    for (size_t level = 0; lo < hi; ++level) {
        const ChunkedArray<Pair>& pairs = levels[level];
        while (lo < hi && (lo & (fan - 1)) != 0)
            take(r, pairs[lo++]);
        while (lo < hi && (hi & (fan - 1)) != 0)
            take(r, pairs[--hi]);
        lo >>= fanShift;
        hi >>= fanShift;
    }
    return r;
}

size_t MinMaxIndex::bytes() const
{
    size_t n = values.capacityBytes();
    for (const ChunkedArray<Pair>& pairs : levels)
        n += pairs.capacityBytes();
    return n;
}
