// SPDX-License-Identifier: MIT
// The statistics of recorded readings: one reading into ReadingStats (unit scaling, limit
// check, Welford's update) after a short and after a long run. Goal: well under a
// microsecond per reading, the same after 10^6 readings as after 10^3.

#include "dmmdata.h"
#include "rangeitem.h"
#include "reading.h"
#include "readingstats.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {
const RangeItem millivolts{1, '0', QStringLiteral("DC"), QStringLiteral("mV"), 600};
const RangeItem volts{1, '1', QStringLiteral("DC"), QStringLiteral(" V"), 6};

// The statistics take the copy the window makes once per recorded reading.
std::vector<Reading> makeReadings(int count)
{
    std::vector<Reading> readings;
    for (int n = 0; n < count; ++n) {
        DmmData record{QByteArray{}};
        record.setItem(n % 2 ? &volts : &millivolts);
        record.setValueText(n % 2 ? QString::number(1 + n % 5000 / 1000.0, 'f', 3)
                                  : QString::number(n % 6000 / 10.0, 'f', 1));
        readings.push_back(Reading::fromRecord(record, n + 1));
    }
    return readings;
}

void BM_ReadingStatsAdd(benchmark::State& state)
{
    const auto readings = makeReadings(1000);
    ReadingStats stats;
    stats.setLimits(LimitCheck(0.1, 1.5));
    for (int n = 0; n < int(state.range(0)); ++n)
        stats.add(readings[size_t(n % 1000)]);
    size_t n = 0;
    for (auto _ : state) {
        stats.add(readings[n]);
        n = n + 1 < readings.size() ? n + 1 : 0;
    }
    benchmark::DoNotOptimize(stats.values().stddev());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadingStatsAdd)->Arg(1000)->Arg(1000000)->Unit(benchmark::kNanosecond);
} // namespace

BENCHMARK_MAIN();
