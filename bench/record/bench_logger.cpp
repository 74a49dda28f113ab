// SPDX-License-Identifier: MIT
// CPU of lx5310-console logging at the link's full rate (goal: at most 1% of one core).
// 9600 baud, 8N1, 21-byte measurement frames: 960 / 21 = 45.7 frames per second.
#include "processcpu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

constexpr int FramesPerSecond = 46;
constexpr int MeasureSeconds = 20;

void BM_LoggerAtLinkRate(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString bridges = dir.filePath("bridges");
    QDir().mkpath(bridges);
    QFile::setPermissions(bridges, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(bridges));

    QProcess sim;
    sim.start(QStringLiteral(LX5310_SIM_PATH),
              {"--dir", bridges, "--rate", QString::number(FramesPerSecond)});
    sim.waitForStarted();
    while (!sim.readAllStandardOutput().contains("ready") && sim.waitForReadyRead(5000)) {
    }

    QProcess logger;
    logger.start(QStringLiteral(LX5310_CONSOLE_PATH),
                 {"--rate", QString::number(state.range(0)), "--output", dir.filePath("log.csv")});
    logger.waitForStarted();
    QThread::sleep(2); // connected and streaming
    for (auto _ : state) {
        const double before = cpuSeconds(logger.processId());
        QThread::sleep(MeasureSeconds);
        const double used = cpuSeconds(logger.processId()) - before;
        state.SetIterationTime(MeasureSeconds);
        state.counters["cpu_percent"] = 100.0 * used / MeasureSeconds;
    }
    QFile log(dir.filePath("log.csv"));
    log.open(QIODevice::ReadOnly);
    state.counters["rows_per_s"] = double(log.readAll().count('\n') - 1) / (MeasureSeconds + 2);
    logger.terminate();
    logger.waitForFinished();
    sim.write("quit\n");
    sim.waitForFinished();
}
// Sample interval 0 (every reading the driver lets through) and the default 500 ms.
BENCHMARK(BM_LoggerAtLinkRate)
    ->Arg(0)
    ->Arg(500)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
