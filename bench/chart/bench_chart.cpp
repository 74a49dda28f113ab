// Trend chart costs on a 1000 x 600 chart (offscreen platform): a frame-and-curve redraw after
// an added point, a mouse move that rebuilds only the indicator layer, and the heap per point.
#include "chartline.h"
#include "chartpoint.h"
#include "dmmchart.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

namespace {
const QString unit = QStringLiteral("V");
const QVariant function = QVariant(QStringLiteral("DCV"));

// Readings as the main window builds them: a fresh value text joined with a shared unit.
ChartPoint* reading(double value, const QDateTime& time)
{
    return new ChartPoint(value, QString("%1 %2").arg(QString::number(value, 'f', 4), unit), time,
                          function);
}

double sample(int i, bool noisy, QRandomGenerator& random)
{
    const double slow = 5 * std::sin(i * 0.0005);
    return noisy ? slow + 4 * (random.generateDouble() - 0.5) : slow + 0.001 * (i % 7);
}

std::unique_ptr<DMMChart> makeChart(int points, bool noisy)
{
    auto chart = std::make_unique<DMMChart>();
    chart->resize(1000, 600);
    chart->show();
    // repaint() paints nothing until the platform has exposed the window.
    while (!chart->windowHandle() || !chart->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QRandomGenerator random(1);
    const QDateTime start = QDateTime::currentDateTime();
    for (int i = 0; i < points; ++i)
        chart->addPoint(reading(sample(i, noisy, random), start.addMSecs(i * 500)), 0);
    chart->repaint();
    return chart;
}

void frameAndCurveRedraw(benchmark::State& state)
{
    auto chart = makeChart(int(state.range(0)), state.range(1) != 0);
    const QDateTime time = QDateTime::currentDateTime();
    for (auto _ : state) {
        chart->addPoint(reading(1.5, time), 0);
        chart->repaint();
    }
    state.counters["points"] = double(chart->line(0)->pointCount());
}
BENCHMARK(frameAndCurveRedraw)
    ->ArgNames({"points", "noisy"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

void mouseMoveIndicator(benchmark::State& state)
{
    auto chart = makeChart(1000000, true);
    int x = 100;
    for (auto _ : state) {
        x = x == 100 ? 700 : 100; // always onto another point
        const QPoint pos(x, 300);
        QMouseEvent event(QEvent::MouseMove, pos, chart->mapToGlobal(pos), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart.get(), &event);
        chart->repaint();
    }
}
BENCHMARK(mouseMoveIndicator)->Unit(benchmark::kMillisecond);

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap held by the stored points, counted by the allocator; includes the container's slack.
void memoryPerPoint(benchmark::State& state)
{
    const int points = int(state.range(0));
    double perPoint = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        {
            DMMChart chart;
            QRandomGenerator random(2);
            const QDateTime start = QDateTime::currentDateTime();
            for (int i = 0; i < points; ++i)
                chart.addPoint(reading(sample(i, true, random), start.addMSecs(i * 500)), 0);
            perPoint = double(heapInUse() - before) / points;
        }
    }
    state.counters["bytes_per_point"] = perPoint;
}
BENCHMARK(memoryPerPoint)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
