// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// Count, minimum, maximum, mean and standard deviation of a stream of numbers in O(1) per
// number and O(1) memory, by Welford's update on values shifted by the first one. The shift
// keeps a large common offset (a 1e9 reading with millivolt noise) out of the sums, where it
// would swamp the differences the deviation is made of.
//
//   RunningStats stats;
//   for (double v : values) stats.add(v);
//   stats.mean(); stats.stddev();
class RunningStats
{
public:
    // A value that is not finite is refused, so one bad value cannot poison every result.
    void add(double value);
    void reset() { *this = RunningStats(); }

    qint64 count() const { return count_; }
    // All of these are 0 while count() is 0.
    double min() const { return min_; }
    double max() const { return max_; }
    double span() const { return max_ - min_; }
    double mean() const { return shift_ + shiftedMean_; }
    // Sample variance and deviation (divided by n - 1); 0 below two values.
    double variance() const;
    double stddev() const;

private:
    qint64 count_ = 0;
    double shift_ = 0.0;
    double shiftedMean_ = 0.0;
    double sumSquares_ = 0.0; // sum of squared differences from the running mean
    double min_ = 0.0;
    double max_ = 0.0;
};
