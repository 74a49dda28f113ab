// SPDX-License-Identifier: MIT
// The link with nothing faked, timed: CP2110 on our bridge library, reaching an lx5310-sim
// process, with LX5310 decoding. Goals: a frame reaches display() within two polling periods
// (60 ms) at the 99th percentile; streaming at the meter's pace costs at most 1% of one core.
#include "cp2110.h"
#include "dmmdata.h"
#include "lx5310.h"
#include "readthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

// One virtual meter in a private folder, with the binding and driver connected to it.
class Link
{
public:
    explicit Link(const QStringList& simArgs)
    {
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(dir.path()));
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(QStringLiteral(LX5310_SIM_PATH), QStringList{"--dir", dir.path()} + simArgs);
        QByteArray out;
        while (!out.contains("ready ") && sim.waitForReadyRead(5000))
            out += sim.readAllStandardOutput();
        dev.reset(new CP2110(QStringLiteral(LX_BRIDGE_LIBRARY)));
        dmm.reset(new LX5310(dev.get()));
        dmm->setSampleRate(0); // every frame becomes a record
        QObject::connect(dmm.get(), &Dmm::display, [this](DmmData* data) {
            ++displayed;
            delete data;
        });
        ok = out.contains("ready ") && dev->open();
    }
    ~Link()
    {
        if (dev)
            dev->close();
        sim.write("quit\n");
        if (!sim.waitForFinished(5000))
            sim.kill();
    }

    void send(const char* line)
    {
        sim.write(line);
        sim.waitForBytesWritten(1000);
    }
    // Runs the event loop until display() has fired `count` times in all, or `ms` passed.
    // A real event loop, so that waiting costs no CPU of its own.
    bool waitForDisplays(long count, int ms)
    {
        if (displayed >= count)
            return true;
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        const QMetaObject::Connection done = QObject::connect(
            dmm.get(), &Dmm::display, &loop,
            [&] {
                if (displayed >= count)
                    loop.quit();
            },
            Qt::QueuedConnection);
        timeout.start(ms);
        loop.exec();
        QObject::disconnect(done);
        return displayed >= count;
    }
    // Runs the event loop for `ms` milliseconds.
    static void runFor(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QTemporaryDir dir;
    QProcess sim;
    std::unique_ptr<CP2110> dev;
    std::unique_ptr<LX5310> dmm;
    long displayed = 0;
    bool ok = false;
};

double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// From asking the meter for one frame to its display(): includes the simulator's command
// handling, so it is an upper bound on frame-to-display latency.
void BM_FrameToDisplayLatency(benchmark::State& state)
{
    Link link({"--rate", "0"});
    if (!link.ok) {
        state.SkipWithError("virtual meter did not start");
        return;
    }
    // The identification exchange comes first; let it settle.
    link.waitForDisplays(1, 300);
    std::vector<double> latencies;
    std::mt19937 random(5310);
    std::uniform_int_distribution<int> phase(0, int(ReadThread::PollIntervalMs));
    for (auto _ : state) {
        // Frames come at any moment relative to the 30 ms poll: start at a random phase.
        Link::runFor(phase(random));
        const long before = link.displayed;
        QElapsedTimer timer;
        timer.start();
        link.send("burst 1\n");
        if (!link.waitForDisplays(before + 1, 2000)) {
            state.SkipWithError("no display() within 2 s");
            return;
        }
        const double ms = double(timer.nsecsElapsed()) * 1e-6;
        latencies.push_back(ms);
        state.SetIterationTime(ms * 1e-3);
    }
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[size_t(q * double(latencies.size() - 1))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencies.back();
}
BENCHMARK(BM_FrameToDisplayLatency)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// CPU of this process (binding, bridge library, read thread and driver; no window) while the
// meter streams at its own pace. The simulator runs in its own process and is not counted.
void BM_StreamingCpu(benchmark::State& state)
{
    Link link({"--rate", "3"});
    if (!link.ok) {
        state.SkipWithError("virtual meter did not start");
        return;
    }
    link.waitForDisplays(2, 3000);
    for (auto _ : state) {
        const long before = link.displayed;
        const double cpu0 = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Link::runFor(10000);
        const double cpu = processCpuSeconds() - cpu0;
        const double seconds = double(wall.nsecsElapsed()) * 1e-9;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = 100.0 * cpu / seconds;
        state.counters["displays"] = double(link.displayed - before);
    }
}
BENCHMARK(BM_StreamingCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
