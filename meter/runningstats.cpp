// SPDX-License-Identifier: MIT
#include "runningstats.h"

#include <cmath>

void RunningStats::add(double value)
{
    if (!std::isfinite(value))
        return;
    // The first value becomes the shift and seeds min and max, so every later value is accumulated
    // relative to it.
    if (count_ == 0) {
        shift_ = value;
        min_ = value;
        max_ = value;
    }
    ++count_;
    min_ = std::fmin(min_, value);
    max_ = std::fmax(max_, value);
    const double x = value - shift_;
    const double delta = x - shiftedMean_;
    shiftedMean_ += delta / double(count_);
    // This is Welford's step: it multiplies the deviations from the old and the new mean.
    // variance() divides the sum by count_ - 1.
    sumSquares_ += delta * (x - shiftedMean_);
}

double RunningStats::variance() const
{
    return count_ > 1 ? sumSquares_ / double(count_ - 1) : 0.0;
}

double RunningStats::stddev() const
{
    return std::sqrt(variance());
}
