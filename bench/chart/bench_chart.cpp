// SPDX-License-Identifier: MIT
// Trend chart costs on a 1000 x 600 widget (offscreen platform), ours and QCustomPlot's on the
// same data in the same run:
// - redraw: frame and curve computed again and shown, the points unchanged (the chart keeps
//   pixels that stay the same); a full redraw of frame and curve, as zooming in and out causes;
//   and one where nothing can be kept, not even the layouts of the label texts (a new font);
// - append: one reading added to a full chart, and the redraw it causes (a live recording);
// - mouse move: the indicator moved to another point and shown;
// - memory: RSS growth and heap per point while a chart fills.
// Data: "quiet" (a slow drift), "noisy" (drift and noise of most of the range) and "full"
// (noise over the full range). QCustomPlot draws with its default adaptive sampling and
// rescales its axes on every append, as our chart does.
#include "chartline.h"
#include "chartpoint.h"
#include "dmmchart.h"
#include "dmmchartprobe.h"
#include "widgetbenchmain.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <cmath>
#include <malloc.h>
#include <memory>
#include <qcustomplot.h>
#include <unistd.h>

namespace {
const QSize chartSize(1000, 600);
const QString unit = QStringLiteral("V");
const QVariant function = QVariant(QStringLiteral("DCV"));
const char* const kindNames[] = {"quiet", "noisy", "full"};

enum Kind
{
    Quiet,
    Noisy,
    Full
};

class Data
{
public:
    explicit Data(Kind kind) : kind(kind), random(1) {}
    double next()
    {
        const double slow = 5 * std::sin(i * 0.0005);
        const double r = random.generateDouble() - 0.5;
        ++i;
        switch (kind) {
        case Quiet:
            return slow + 0.001 * (i % 7);
        case Noisy:
            return slow + 4 * r;
        case Full:
            return 20 * r;
        }
        return 0;
    }

private:
    Kind kind;
    QRandomGenerator random;
    int i = 0;
};

// A reading as the main window builds it: a fresh value text joined with a shared unit.
ChartPoint* reading(double value, const QDateTime& time)
{
    return new ChartPoint(value, QString("%1 %2").arg(QString::number(value, 'f', 4), unit), time,
                          function);
}

void exposed(QWidget& widget)
{
    widget.resize(chartSize);
    widget.show();
    // Nothing is painted until the platform has exposed the window.
    while (!widget.windowHandle() || !widget.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::unique_ptr<DMMChart> makeChart(int points, Kind kind)
{
    auto chart = std::make_unique<DMMChart>();
    exposed(*chart);
    Data data(kind);
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < points; ++i)
        chart->addPoint(reading(data.next(), start.addMSecs(qint64(i) * 500)), 0);
    chart->repaint();
    return chart;
}

std::unique_ptr<QCustomPlot> makePlot(int points, Kind kind)
{
    auto plot = std::make_unique<QCustomPlot>();
    exposed(*plot);
    QCPGraph* graph = plot->addGraph();
    graph->setPen(QPen(Qt::red, 1));
    Data data(kind);
    QVector<double> keys(points);
    QVector<double> values(points);
    for (int i = 0; i < points; ++i) {
        keys[i] = i;
        values[i] = data.next();
    }
    graph->setData(keys, values, true);
    plot->rescaleAxes();
    plot->replot(QCustomPlot::rpImmediateRefresh);
    return plot;
}

void label(benchmark::State& state)
{
    state.SetLabel(kindNames[state.range(1)]);
}

// A resize to the same size is what marks the whole chart for a redraw.
void redrawOurs(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)), Kind(state.range(1)));
    for (auto _ : state) {
        QResizeEvent event(chart->size(), chart->size());
        QApplication::sendEvent(chart.get(), &event);
        chart->repaint();
    }
    label(state);
}

// A redraw where nothing can be kept: the font alternates between two sizes, so the frame is
// painted again and the whole curve drawn from scratch.
void redrawNothingKeptOurs(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)), Kind(state.range(1)));
    QFont fonts[2] = {chart->font(), chart->font()};
    fonts[1].setPixelSize(fonts[0].pixelSize() - 1);
    int turn = 0;
    for (auto _ : state) {
        turn = 1 - turn;
        chart->setFont(fonts[turn]);
        QResizeEvent event(chart->size(), chart->size());
        QApplication::sendEvent(chart.get(), &event);
        chart->repaint();
    }
    label(state);
}

void mouse(DMMChart& chart, QEvent::Type type, const QPoint& plotPos, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    const QPoint pos = DMMChartProbe(chart).plotRect().topLeft() + plotPos;
    QMouseEvent event(type, pos, chart.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&chart, &event);
}

void drag(DMMChart& chart, const QPoint& from, const QPoint& to)
{
    mouse(chart, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(chart, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(chart, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A full redraw as a user causes one: zoomed into the middle half of the points, then out
// again, turn by turn. Frame and curve are painted anew every time; the texts of the labels
// recur, so their layouts are kept.
void redrawZoomOurs(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)), Kind(state.range(1)));
    const QRect plot = DMMChartProbe(*chart).plotRect();
    const QPoint zoomFrom(plot.width() / 4, 10);
    const QPoint zoomTo(3 * plot.width() / 4, plot.height() - 10);
    for (auto _ : state) {
        if (DMMChartProbe(*chart).isZoomed())
            drag(*chart, zoomTo, zoomFrom);
        else
            drag(*chart, zoomFrom, zoomTo);
        chart->repaint();
    }
    label(state);
}

void redrawQcp(benchmark::State& state)
{
    auto plot = makePlot(int(state.range(0)), Kind(state.range(1)));
    for (auto _ : state)
        plot->replot(QCustomPlot::rpImmediateRefresh);
    label(state);
}

void appendOurs(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)), Kind(state.range(1)));
    Data data(Kind(state.range(1)));
    const QDateTime time = QDateTime::currentDateTime();
    for (auto _ : state) {
        chart->addPoint(reading(data.next(), time), 0);
        chart->repaint();
    }
    label(state);
}

void appendQcp(benchmark::State& state)
{
    auto plot = makePlot(int(state.range(0)), Kind(state.range(1)));
    QCPGraph* graph = plot->graph(0);
    Data data(Kind(state.range(1)));
    double key = state.range(0);
    for (auto _ : state) {
        graph->addData(key++, data.next());
        plot->rescaleAxes();
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    label(state);
}

// The move as the event loop delivers it: the handler, then the update it posted, which
// repaints only the old and the new indicator.
void mouseMoveOurs(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)), Kind(state.range(1)));
    int x = 100;
    for (auto _ : state) {
        x = x == 100 ? 700 : 100; // always onto another point
        const QPoint pos(x, 300);
        QMouseEvent event(QEvent::MouseMove, pos, chart->mapToGlobal(pos), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &event);
        QCoreApplication::sendPostedEvents(chart.get(), QEvent::UpdateRequest);
    }
    label(state);
}

// The same with a repaint of the whole widget, as an exposure would cause.
void mouseMoveFullRepaintOurs(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)), Kind(state.range(1)));
    int x = 100;
    for (auto _ : state) {
        x = x == 100 ? 700 : 100;
        const QPoint pos(x, 300);
        QMouseEvent event(QEvent::MouseMove, pos, chart->mapToGlobal(pos), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &event);
        chart->repaint();
    }
    label(state);
}

size_t rssBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? size_t(fields.at(1).toULongLong()) * size_t(sysconf(_SC_PAGESIZE))
                             : 0;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// RSS growth and heap per point while the chart fills; the readings given to addPoint are
// freed by the chart, so what stays is what it keeps.
void memoryOurs(benchmark::State& state)
{
    const int points = int(state.range(0));
    for (auto _ : state) {
        malloc_trim(0);
        const size_t rss = rssBytes();
        const size_t heap = heapInUse();
        DMMChart chart;
        Data data(Noisy);
        const QDateTime start = QDateTime::currentDateTime();
        for (int i = 0; i < points; ++i)
            chart.addPoint(reading(data.next(), start.addMSecs(qint64(i) * 500)), 0);
        state.counters["rss_per_point"] = double(rssBytes() - rss) / points;
        state.counters["heap_per_point"] = double(heapInUse() - heap) / points;
    }
}

void memoryQcp(benchmark::State& state)
{
    const int points = int(state.range(0));
    for (auto _ : state) {
        malloc_trim(0);
        const size_t rss = rssBytes();
        const size_t heap = heapInUse();
        QCustomPlot plot;
        QCPGraph* graph = plot.addGraph();
        Data data(Noisy);
        for (int i = 0; i < points; ++i)
            graph->addData(i, data.next());
        state.counters["rss_per_point"] = double(rssBytes() - rss) / points;
        state.counters["heap_per_point"] = double(heapInUse() - heap) / points;
    }
}

void sizesAndKinds(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"points", "kind"});
    for (int points : {100000, 1000000}) {
        for (int kind : {Quiet, Noisy, Full})
            b->Args({points, kind});
    }
    b->Unit(benchmark::kMillisecond);
}

// Cost of a redraw against N, noisy data.
void scaling(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"points", "kind"});
    for (int points : {10000, 100000, 1000000, 10000000})
        b->Args({points, Noisy});
    b->Unit(benchmark::kMillisecond);
}
} // namespace

// Memory first, while the heap is fresh.
BENCHMARK(memoryOurs)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(memoryQcp)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(redrawOurs)->Apply(sizesAndKinds);
BENCHMARK(redrawNothingKeptOurs)->Apply(sizesAndKinds);
BENCHMARK(redrawZoomOurs)->Apply(sizesAndKinds);
BENCHMARK(redrawQcp)->Apply(sizesAndKinds);
BENCHMARK(appendOurs)->Apply(sizesAndKinds);
BENCHMARK(appendQcp)->Apply(sizesAndKinds);
BENCHMARK(mouseMoveOurs)->Args({1000000, Noisy})->Unit(benchmark::kMillisecond);
BENCHMARK(mouseMoveFullRepaintOurs)->Args({1000000, Noisy})->Unit(benchmark::kMillisecond);
BENCHMARK(redrawOurs)->Name("redrawOursScaling")->Apply(scaling);
BENCHMARK(redrawQcp)->Name("redrawQcpScaling")->Apply(scaling);

int main(int argc, char** argv)
{
    return widgetbench::run(argc, argv);
}
