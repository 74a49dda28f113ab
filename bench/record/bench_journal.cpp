// SPDX-License-Identifier: MIT
// GUI-thread cost of journalling one recorded reading (goal: at most 20 us). The CPU time is
// the calling thread's only; the writer thread's disk work runs beside it.
#include "dmmdata.h"
#include "rangeitem.h"
#include "reading.h"
#include "recordingjournal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

RangeItem volts()
{
    RangeItem item;
    item.function = QStringLiteral("DC");
    item.unit = QStringLiteral(" V");
    item.range = 6;
    return item;
}

std::unique_ptr<DmmData> makeReading(const RangeItem& item)
{
    auto record = std::make_unique<DmmData>(QByteArray("\xAB\xCD", 2));
    record->setItem(&item);
    record->setValueText(QStringLiteral(" 1.234"));
    record->setTime(QDateTime::currentDateTime());
    return record;
}

void BM_JournalAppend(benchmark::State& state)
{
    const RangeItem item = volts();
    const std::unique_ptr<DmmData> reading = makeReading(item);
    const DmmData& record = *reading;

    QTemporaryDir dir;
    RecordingJournal journal(dir.path());
    journal.startPage();
    qint64 number = 0;
    for (auto _ : state)
        journal.append(Reading::fromRecord(record, ++number));
    state.SetItemsProcessed(number);
}
// Fewer rows than the writer's backlog holds, so every append is a real one.
BENCHMARK(BM_JournalAppend)->Iterations(50000)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The same with a page started every 100 readings (a Clear, a function change).
void BM_JournalAppendWithPages(benchmark::State& state)
{
    const RangeItem item = volts();
    const std::unique_ptr<DmmData> reading = makeReading(item);
    const DmmData& record = *reading;

    QTemporaryDir dir;
    RecordingJournal journal(dir.path());
    qint64 number = 0;
    for (auto _ : state) {
        if (number % 100 == 0)
            journal.startPage();
        journal.append(Reading::fromRecord(record, ++number));
    }
    state.SetItemsProcessed(number);
}
BENCHMARK(BM_JournalAppendWithPages)->Iterations(20000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the journal posts its news to the event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
