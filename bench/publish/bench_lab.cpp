// SPDX-License-Identifier: MIT
// A lab on one machine: N virtual meters at the link's full rate, one lx5310-console --mqtt
// per meter, one local mosquitto and one subscriber. Reports, per logger, CPU (goal: at most
// 1% of one core) and resident memory with its growth over the run (goal: flat over 10
// minutes), and the latency from the logger's decoding of a frame (the reading's time stamp)
// to the subscriber (goal: p99 under 100 ms). The bridge's 30 ms read poll comes before the
// time stamp and is not in the figure.
//
//   bench_lab --meters=10 --seconds=60         # a short run
//   bench_lab --meters=50 --seconds=600        # the 10-minute memory run
//   bench_lab --store=/dev/shm/lab             # the broker backlog on a tmpfs
//   bench_lab --no-mqtt                        # the loggers alone, for comparison
//   bench_lab --rate=500                       # the loggers' default sample interval
//   bench_lab --console=/other/build/bin/lx5310-console   # another build's logger, for A/B
#include "processcpu.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// 9600 baud, 8N1, 21-byte frames: 45.7 a second. The logger's 30 ms read poll with --rate 0
// lets about 33 of them a second through.
constexpr int FramesPerSecond = 46;
constexpr int SettleSeconds = 3;

int meters = 10;
int seconds = 60;
QString storeRoot; // empty: in the run's temporary folder
bool publish = true;
int rateMs = 0; // the loggers' sample interval; 0: every reading
QString consolePath = QStringLiteral(LX5310_CONSOLE_PATH);

double residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0.0;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0.0;
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool waitForOutput(QProcess& process, const QByteArray& text, int timeoutMs)
{
    QByteArray seen;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        seen += process.readAll();
        if (seen.contains(text))
            return true;
        process.waitForReadyRead(100);
    }
    return false;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void BM_Lab(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString bridges = dir.filePath("bridges");
    QDir().mkpath(bridges);
    QFile::setPermissions(bridges, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(bridges));

    const int port = freePort();
    QFile config(dir.filePath("mosquitto.conf"));
    config.open(QIODevice::WriteOnly);
    QTextStream(&config) << "listener " << port << " 127.0.0.1\nallow_anonymous true\n"
                         << "user " << getpwuid(getuid())->pw_name << "\n"
                         << "max_queued_messages 100000\nlog_dest stderr\n";
    config.close();
    QProcess broker;
    broker.setProcessChannelMode(QProcess::MergedChannels);
    broker.start(QStringLiteral(LX_MOSQUITTO), {"-c", config.fileName()});
    if (!waitForOutput(broker, "running", 5000)) {
        state.SkipWithError("mosquitto did not start");
        return;
    }
    QProcess subscriber;
    subscriber.start(QStringLiteral("stdbuf"),
                     {"-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", QString::number(port), "-t",
                      "lx5310/+/reading", "-q", "1", "-F", "%U %p"});
    subscriber.waitForStarted(5000);

    std::vector<std::unique_ptr<QProcess>> sims, loggers;
    for (int i = 0; i < meters; ++i) {
        auto sim = std::make_unique<QProcess>();
        sim->start(QStringLiteral(LX5310_SIM_PATH),
                   {"--dir", bridges, "--name", QStringLiteral("m%1").arg(i), "--rate",
                    QString::number(FramesPerSecond)});
        if (!waitForOutput(*sim, "ready", 5000)) {
            state.SkipWithError("a virtual meter did not start");
            return;
        }
        sims.push_back(std::move(sim));
    }
    const QString url = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
    for (int i = 0; i < meters; ++i) {
        auto logger = std::make_unique<QProcess>();
        logger->setStandardErrorFile(QProcess::nullDevice());
        QStringList args{"--serial", QStringLiteral("m%1").arg(i),
                         "--rate",   QString::number(rateMs),
                         "--output", dir.filePath(QStringLiteral("m%1.csv").arg(i))};
        if (publish)
            args << "--mqtt" << url << "--mqtt-store"
                 << (storeRoot.isEmpty() ? dir.filePath("store") : storeRoot);
        logger->start(consolePath, args);
        logger->waitForStarted(5000);
        loggers.push_back(std::move(logger));
    }
    QThread::sleep(SettleSeconds); // connected and streaming

    for (auto _ : state) {
        std::vector<double> cpuBefore, rssBefore;
        for (const auto& logger : loggers) {
            cpuBefore.push_back(cpuSeconds(logger->processId()));
            rssBefore.push_back(residentKb(logger->processId()));
        }
        const double brokerCpuBefore = cpuSeconds(broker.processId());
        // Lines still in the pipe from before are left out by their time stamp.
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        QByteArray partial;
        std::vector<double> latencies;
        const QDeadlineTimer deadline(qint64(seconds) * 1000);
        while (!deadline.hasExpired()) {
            subscriber.waitForReadyRead(100);
            partial += subscriber.readAll();
            int end;
            while ((end = partial.indexOf('\n')) >= 0) {
                const QByteArray line = partial.left(end);
                partial.remove(0, end + 1);
                const int space = line.indexOf(' ');
                const double received = line.left(space).toDouble();
                const QDateTime stamped = QDateTime::fromString(
                    QJsonDocument::fromJson(line.mid(space + 1)).object().value("time").toString(),
                    Qt::ISODateWithMs);
                if (stamped.isValid() && received > 0 && stamped.toMSecsSinceEpoch() >= start)
                    latencies.push_back(received * 1000.0 - double(stamped.toMSecsSinceEpoch()));
            }
        }
        double cpuMean = 0.0, cpuMax = 0.0, rssMean = 0.0, growthMax = 0.0, rssStartMean = 0.0;
        for (size_t i = 0; i < loggers.size(); ++i) {
            const double cpu =
                100.0 * (cpuSeconds(loggers[i]->processId()) - cpuBefore[i]) / seconds;
            cpuMean += cpu / double(loggers.size());
            cpuMax = std::max(cpuMax, cpu);
            const double rss = residentKb(loggers[i]->processId());
            rssMean += rss / double(loggers.size());
            rssStartMean += rssBefore[i] / double(loggers.size());
            growthMax = std::max(growthMax, rss - rssBefore[i]);
        }
        state.SetIterationTime(seconds);
        state.counters["meters"] = meters;
        state.counters["msgs_per_s"] = double(latencies.size()) / seconds;
        state.counters["msgs_per_s_per_meter"] = double(latencies.size()) / seconds / meters;
        state.counters["cpu_pct_mean"] = cpuMean;
        state.counters["cpu_pct_max"] = cpuMax;
        state.counters["broker_cpu_pct"] =
            100.0 * (cpuSeconds(broker.processId()) - brokerCpuBefore) / seconds;
        state.counters["lat_p50_ms"] = percentile(latencies, 0.50);
        state.counters["lat_p90_ms"] = percentile(latencies, 0.90);
        state.counters["lat_p99_ms"] = percentile(latencies, 0.99);
        state.counters["lat_max_ms"] = percentile(latencies, 1.0);
        state.counters["rss_start_mean_kb"] = rssStartMean;
        state.counters["rss_mean_kb"] = rssMean;
        state.counters["rss_growth_max_kb"] = growthMax;
        state.counters["load_avg_1min"] = loadAverage(); // the machine is shared
    }
    for (auto& logger : loggers)
        stopProcess(*logger);
    for (auto& sim : sims) {
        sim->write("quit\n");
        if (!sim->waitForFinished(5000))
            stopProcess(*sim);
    }
    stopProcess(subscriber);
    stopProcess(broker);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Our own flags first; the rest is Google Benchmark's.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith("--meters="))
            meters = std::clamp(arg.mid(9).toInt(), 1, 500);
        else if (arg.startsWith("--seconds="))
            seconds = std::clamp(arg.mid(10).toInt(), 1, 3600);
        else if (arg.startsWith("--store="))
            storeRoot = arg.mid(8); // e.g. a tmpfs, to tell the disk's share
        else if (arg.startsWith("--rate="))
            rateMs = std::clamp(arg.mid(7).toInt(), 0, 60000);
        else if (arg.startsWith("--console="))
            consolePath = arg.mid(10);
        else if (arg == "--no-mqtt")
            publish = false; // the loggers alone, for comparison
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::RegisterBenchmark(QStringLiteral("BM_Lab/meters:%1/seconds:%2/rate:%3%4")
                                     .arg(meters)
                                     .arg(seconds)
                                     .arg(rateMs)
                                     .arg(publish ? "" : "/no-mqtt")
                                     .toUtf8()
                                     .constData(),
                                 BM_Lab)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
