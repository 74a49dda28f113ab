// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>

// One row of the meter's function/range table. The driver owns every row; records point to them.
struct RangeItem
{
    uint8_t code = 0;      // function code as the meter sends it (0..22)
    uint8_t rangeCode = 0; // ASCII digit '0'..'6'
    QString function;      // "DC", "Res", "Cap-R", ...
    QString unit;          // " V", "mV", "kΩ"; one-symbol units carry a leading space
    int32_t range = 0;     // full-scale number of the range in that unit
};
