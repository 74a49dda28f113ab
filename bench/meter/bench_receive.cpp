// SPDX-License-Identifier: MIT
// The receive path of the LX5310 driver over a long stream of measurement frames, in reads of
// 29 bytes (the most 9600 baud brings in one 30 ms poll) and of 1024 bytes (a full bridge read).
//
//   GateClosed:  frames are assembled, checked and dropped at the sample gate.
//   EveryRecord: every frame becomes a record, emitted and deleted by the receiver.
//
// Goals on one core: 10,000,000 frames/s through the closed gate, 300,000 records/s, and a
// cost per frame that does not grow with the stream (compare the stream lengths).

#include "benchreadings.h"
#include "dmmdata.h"
#include "localtimezone.h"
#include "lx5310.h"
#include "serialdev.h"

#include <QCoreApplication>
#include <QList>
#include <QTimerEvent>
#include <benchmark/benchmark.h>

namespace {

using benchreadings::BenchDev;
using benchreadings::measurementFrame;

QList<QByteArray> chunks(int frames, int chunkSize)
{
    QByteArray stream;
    for (int i = 0; i < frames; ++i)
        stream += measurementFrame(i);
    QList<QByteArray> list;
    for (int i = 0; i < stream.size(); i += chunkSize)
        list.append(stream.mid(i, chunkSize));
    return list;
}

void run(benchmark::State& state, bool everyRecord)
{
    const int chunkSize = int(state.range(0));
    const int frames = int(state.range(1));
    QList<QByteArray> reads = chunks(frames, chunkSize);
    BenchDev dev;
    LX5310 meter(&dev);
    int64_t records = 0;
    QObject::connect(&meter, &Dmm::display, &meter, [&](DmmData* data) {
        ++records;
        delete data;
        if (everyRecord) {
            // A tick of the sample timer: the next frame passes the gate too.
            QTimerEvent tick(1);
            QCoreApplication::sendEvent(&meter, &tick);
        }
    });
    for (auto _ : state) {
        for (QByteArray& chunk : reads)
            dev.deliver(chunk);
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.SetBytesProcessed(state.iterations() * frames * 21);
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
    state.SetComplexityN(frames);
}

void GateClosed(benchmark::State& state)
{
    run(state, false);
}

void EveryRecord(benchmark::State& state)
{
    run(state, true);
}

void streamArgs(benchmark::internal::Benchmark* b)
{
    for (int chunk : {29, 1024})
        for (int frames : {1000, 10000, 100000})
            b->Args({chunk, frames});
}

} // namespace

BENCHMARK(GateClosed)->Apply(streamArgs)->ArgNames({"chunk", "frames"});
BENCHMARK(EveryRecord)->Apply(streamArgs)->ArgNames({"chunk", "frames"});

int main(int argc, char** argv)
{
    pinLocalTimeZone(); // the program's own setting: it decides the cost of each time stamp
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
