// SPDX-License-Identifier: MIT
#pragma once

// The x offsets of a layout's visible points from the plot's left edge, computed on demand
// from the x mapping instead of being stored: point k stands at int(k * xScale + 0.5).
// With a scale that is not negative they never decrease, which the searches rely on.
class ScreenOffsets
{
public:
    ScreenOffsets() = default;
    ScreenOffsets(int count, double xScale) : count_(count), xScale_(xScale) {}

    int size() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    // Offsets are never negative, so adding a half and truncating rounds to nearest, exactly as
    // the curve and the indicator place a point.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    int at(int k) const { return int(k * xScale_ + 0.5); }
    int operator[](int k) const { return at(k); }
    double xScale() const { return xScale_; }

private:
    int count_ = 0;
    double xScale_ = 0.0;
};
