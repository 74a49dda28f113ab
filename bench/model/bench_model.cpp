// SPDX-License-Identifier: MIT
// Cost of the reading table over long logging runs: appends with a live view, cell reads and
// repaints. Runs on the offscreen platform unless another one is chosen.
#include "benchreadings.h"
#include "dmmdata.h"
#include "dmmmodel.h"
#include "rangeitem.h"
#include "reading.h"
#include "statspanel.h"
#include "widgetbenchmain.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {
using benchreadings::makeRecord;

std::vector<DmmData*> makeRecords(int count)
{
    const QDateTime start = QDateTime::currentDateTime();
    std::vector<DmmData*> records;
    records.reserve(size_t(count));
    for (int n = 0; n < count; ++n)
        records.push_back(makeRecord(n, start));
    return records;
}

// The view as the main window builds it.
std::unique_ptr<QTableView> makeView(DMMModel* model)
{
    auto view = std::make_unique<QTableView>();
    view->setModel(model);
    view->horizontalHeader()->setSectionsClickable(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    const int widths[] = {50, 60, 80, 60, 80, 40};
    for (int column = 0; column < 6; ++column)
        view->setColumnWidth(column, widths[column]);
    view->resize(420, 600);
    view->show();
    QApplication::processEvents();
    return view;
}

std::unique_ptr<DMMModel> filledModel(int rows)
{
    auto model = std::make_unique<DMMModel>(0, 10000);
    for (DmmData* record : makeRecords(rows))
        model->appendRecord(record);
    return model;
}

// Appends into a shown view; the event loop gets a turn every 1000 rows so layout and painting
// happen along the way. Scrolling is measured apart (BM_AppendOneAt) since it dominates.
void BM_AppendWithView(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<DMMModel>(0, 10000);
        auto view = makeView(model.get());
        std::vector<DmmData*> records = makeRecords(count);
        state.ResumeTiming();
        for (int n = 0; n < count; ++n) {
            model->appendRecord(records[size_t(n)]);
            if (n % 1000 == 999)
                QApplication::processEvents();
        }
        QApplication::processEvents();
        state.PauseTiming();
        view.reset();
        model.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    // Seconds per append, printed with an SI prefix (u = microseconds).
    state.counters["per_append"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendWithView)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// One append into a view that already shows `rows` rows (steady state of a long run), with
// the main window's scrollToBottom() when the second argument is 1.
void BM_AppendOneAt(benchmark::State& state)
{
    const bool scroll = state.range(1) != 0;
    auto model = filledModel(int(state.range(0)));
    auto view = makeView(model.get());
    view->scrollToBottom();
    QApplication::processEvents();
    const QDateTime start = QDateTime::currentDateTime();
    int n = 0;
    for (auto _ : state) {
        model->appendRecord(makeRecord(n++, start));
        if (scroll)
            view->scrollToBottom();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendOneAt)->ArgsProduct({{100000, 1000000}, {0, 1}})->Unit(benchmark::kMicrosecond);

// data() for one cell, cycling over rows; the column is the argument, 6 = alignment role.
void BM_DataCell(benchmark::State& state)
{
    const int rows = 100000;
    auto model = filledModel(rows);
    const int column = int(state.range(0)) % 6;
    const int role = state.range(0) == 6 ? int(Qt::TextAlignmentRole) : int(Qt::DisplayRole);
    int row = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->data(model->index(row, column), role));
        row = row + 7919 < rows ? row + 7919 : row + 7919 - rows;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DataCell)->DenseRange(0, 6)->Unit(benchmark::kNanosecond);

// The text colour of a cell with limits set: the reading is scaled to volts and judged per call.
void BM_ForegroundCell(benchmark::State& state)
{
    const int rows = 100000;
    auto model = filledModel(rows);
    model->setLimits(LimitCheck(0.1, 0.5));
    int row = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(model->data(model->index(row, 4), Qt::ForegroundRole));
        row = row + 7919 < rows ? row + 7919 : row + 7919 - rows;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ForegroundCell)->Unit(benchmark::kNanosecond);

// One recorded reading into the statistics panel, after the given number of readings: the
// cost must not grow with them (Welford's update and nine label texts).
void BM_StatsPanelAdd(benchmark::State& state)
{
    const int before = int(state.range(0));
    const std::vector<DmmData*> records = makeRecords(1000);
    std::vector<Reading> readings; // the copy the window makes once per recorded reading
    for (const DmmData* record : records)
        readings.push_back(Reading::fromRecord(*record, 0));
    StatsPanel panel;
    panel.setLimits(LimitCheck(0.1, 0.5));
    panel.show();
    for (int n = 0; n < before; ++n)
        panel.addReading(readings[size_t(n % 1000)]);
    size_t n = 0;
    for (auto _ : state) {
        panel.addReading(readings[n]);
        n = n + 1 < readings.size() ? n + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
    qDeleteAll(records);
}
BENCHMARK(BM_StatsPanelAdd)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// What column 1 would cost through QDateTime::toString, for comparison with BM_DataCell/1.
void BM_TimeToString(benchmark::State& state)
{
    const QDateTime time = QDateTime::currentDateTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(time.toString(QStringLiteral("hh:mm:ss")));
}
BENCHMARK(BM_TimeToString)->Unit(benchmark::kNanosecond);

// A full repaint of the visible rows at the end of a long table.
void BM_RepaintAt(benchmark::State& state)
{
    auto model = filledModel(int(state.range(0)));
    auto view = makeView(model.get());
    view->scrollToBottom();
    QApplication::processEvents();
    for (auto _ : state)
        view->viewport()->repaint();
}
BENCHMARK(BM_RepaintAt)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Removing and deleting every record at once, as the clear action does.
void BM_Clear(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = filledModel(count);
        auto view = makeView(model.get());
        state.ResumeTiming();
        model->clearRecords();
        state.PauseTiming();
        view.reset();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Clear)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return widgetbench::run(argc, argv);
}
