// SPDX-License-Identifier: MIT
// The window's recording path over long runs.
//
//   Memory:   1,000,000 readings recorded through the driver and the window (record, table row
//             and chart point together); goal at most 512 bytes per reading of RSS growth.
//   Soak:     the virtual meter streams at the link's full rate (about 45 frames/s at 9600
//             baud) into the shown window, points limit 1,000,000, sample rate 500 ms; once with
//             an empty recording and once with 1,000,000 readings already recorded. Goals: a
//             record for every sample tick while frames arrive, and at most 2% of one core.
//             LX_SOAK_SECONDS sets each run's length (default 60; 600 for the ten-minute soak).
//   Table:    one row appended to the shown table and scrolled to, after 10 and 10^6 rows, 45
//             rows a second.
//   Every reading: the same soak with sample rate 0, so that each of the 45 frames a second is
//             recorded, once empty and once after 1,000,000 readings. Goals: at most 3% of one
//             core, and at most 0.5 ms of GUI-thread time per recorded reading.

#include "benchreadings.h"
#include "dmmdata.h"
#include "dmmmodel.h"
#include "localtimezone.h"
#include "lx5310.h"
#include "mainwindow.h"
#include "optionsfile.h"
#include "recordtableview.h"
#include "serialdev.h"
#include "widgetbenchmain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHeaderView>
#include <QPaintEvent>
#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int Million = 1000000;

using benchreadings::BenchDev;
using benchreadings::measurementFrame;

double rssBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

// who: RUSAGE_SELF for the process, RUSAGE_THREAD for the calling (GUI) thread.
double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts what the window repaints and how often its layouts are redone. LX_PAINT_LOG=1 lists
// the widgets painted, most painted first, on standard error.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            ++paints;
            qint64 area = 0;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                area += qint64(rect.width()) * rect.height();
            pixels += area;
            if (log) {
                const QString name = QLatin1String(watched->metaObject()->className()) +
                                     QLatin1Char(' ') + watched->objectName();
                perWidget[name].first += 1;
                perWidget[name].second += area;
            }
        } else if (event->type() == QEvent::LayoutRequest) {
            ++layouts;
        }
        return false;
    }

    void report(qint64 records) const
    {
        if (!log)
            return;
        QList<QPair<qint64, QString>> rows;
        for (auto it = perWidget.begin(); it != perWidget.end(); ++it)
            rows.append({it.value().second, it.key()});
        std::sort(rows.rbegin(), rows.rend());
        for (const auto& [area, name] : rows)
            fprintf(stderr, "%8.2f paints %10.0f px per record  %s\n",
                    double(perWidget[name].first) / double(records), double(area) / double(records),
                    qPrintable(name));
    }

    bool log = qEnvironmentVariableIsSet("LX_PAINT_LOG");
    qint64 paints = 0;
    qint64 pixels = 0;
    qint64 layouts = 0;
    QHash<QString, QPair<qint64, qint64>> perWidget;
};

// A window on a private folder with the options of a long logging run.
struct BenchWindow
{
    // withMeter: a virtual meter streaming at the link's full rate is attached first.
    // sampleRate: the sample timer's interval in ms; 0 records every reading.
    explicit BenchWindow(bool withMeter = false, int sampleRate = 500)
    {
        programDir = tmp.filePath(QStringLiteral("program"));
        QDir().mkpath(programDir);
        QDir().mkpath(tmp.filePath(QStringLiteral("virtual")));
        QFile::setPermissions(tmp.filePath(QStringLiteral("virtual")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(tmp.filePath(QStringLiteral("virtual"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
        QSettings settings(programDir + QStringLiteral("/options.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Options/SamplePoints"), Million);
        settings.setValue(QStringLiteral("Options/SampleRate"), sampleRate);
        settings.sync();
        if (withMeter)
            startMeter();
        window = std::make_unique<MainWindow>(QStringLiteral(LX_BRIDGE_LIBRARY),
                                              OptionsFile(programDir, tmp.filePath("user")));
        window->show();
        QApplication::processEvents();
    }

    // Records n readings through a driver of our own, as its display() hands them over.
    // The driver outlives the window: records point into its function/range table.
    void record(int n)
    {
        if (!meter) {
            meter = std::make_unique<LX5310>(&dev);
            QObject::connect(meter.get(), SIGNAL(display(DmmData*)), window.get(),
                             SLOT(slotDisplay(DmmData*)));
        }
        for (int i = 0; i < n; ++i) {
            QByteArray frame = measurementFrame(i);
            dev.deliver(frame);
            QTimerEvent tick(1); // the next frame passes the sample gate too
            QCoreApplication::sendEvent(meter.get(), &tick);
            if (i % 4096 == 0)
                QApplication::processEvents();
        }
        QApplication::processEvents();
    }

    void startMeter()
    {
        sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sim.start(QStringLiteral(LX5310_SIM_PATH),
                  {"--dir", tmp.filePath(QStringLiteral("virtual")), "--rate", "45"});
        QByteArray said;
        while (!said.contains("ready") && sim.waitForReadyRead(5000))
            said += sim.readAllStandardOutput();
    }

    ~BenchWindow()
    {
        window.reset();
        sim.kill();
        sim.waitForFinished();
    }

    BenchDev dev;
    std::unique_ptr<LX5310> meter;
    QTemporaryDir tmp;
    QString programDir;
    QProcess sim;
    std::unique_ptr<MainWindow> window;
};

// LX_BENCH_READINGS overrides the count, for a quick look.
int readings()
{
    return qEnvironmentVariableIsSet("LX_BENCH_READINGS")
               ? qEnvironmentVariableIntValue("LX_BENCH_READINGS")
               : Million;
}

void Memory(benchmark::State& state)
{
    const int n = readings();
    for (auto _ : state) {
        BenchWindow bench;
        bench.record(1000); // pages, caches and fonts settle before measuring
        const double before = rssBytes();
        QElapsedTimer clock;
        clock.start();
        bench.record(n);
        state.counters["us_per_reading"] = clock.nsecsElapsed() / 1000.0 / n;
        const double after = rssBytes();
        state.counters["bytes_per_reading"] = (after - before) / n;
        state.counters["recorded"] = double(bench.window->recordCount());
    }
}

void soak(benchmark::State& state, bool prefilled, int sampleRate = 500)
{
    const int seconds = qEnvironmentVariableIsSet("LX_SOAK_SECONDS")
                            ? qEnvironmentVariableIntValue("LX_SOAK_SECONDS")
                            : 60;
    for (auto _ : state) {
        BenchWindow bench(true, sampleRate);
        if (prefilled)
            bench.record(Million - seconds * 50); // room left for this run's readings
        const qint64 before = bench.window->recordCount();

        QAction* connect = bench.window->findChild<QAction*>(QStringLiteral("actConnect"));
        connect->trigger();
        QElapsedTimer settle;
        settle.start();
        while (!connect->isChecked() && settle.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50); // a few seconds at most

        const qint64 start = bench.window->recordCount();
        PaintCounter painted;
        qApp->installEventFilter(&painted);
        const double cpu0 = cpuSeconds();
        const double gui0 = cpuSeconds(RUSAGE_THREAD);
        QElapsedTimer clock;
        clock.start();
        // The program's own event loop, idle between events as it is in use.
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed = clock.elapsed() / 1000.0;
        const double cpu = cpuSeconds() - cpu0;
        const double gui = cpuSeconds(RUSAGE_THREAD) - gui0;
        const qint64 recorded = bench.window->recordCount() - start;
        qApp->removeEventFilter(&painted);
        bench.window->close();
        const double perRecord = recorded > 0 ? 1.0 / double(recorded) : 0.0;
        state.counters["paints_per_record"] = double(painted.paints) * perRecord;
        state.counters["kpx_per_record"] = double(painted.pixels) / 1000.0 * perRecord;
        state.counters["layouts_per_record"] = double(painted.layouts) * perRecord;
        painted.report(recorded);

        state.counters["cpu_percent"] = 100.0 * cpu / elapsed;
        state.counters["gui_ms_per_record"] = recorded > 0 ? 1000.0 * gui / double(recorded) : 0;
        if (sampleRate > 0)
            state.counters["ticks"] = elapsed * 1000.0 / sampleRate;
        state.counters["records"] = double(recorded);
        state.counters["prefilled"] = double(before);
    }
}

void Soak(benchmark::State& state)
{
    soak(state, false);
}

void SoakAfterMillion(benchmark::State& state)
{
    soak(state, true);
}

void SoakEveryReading(benchmark::State& state)
{
    soak(state, false, 0);
}

void SoakEveryReadingAfterMillion(benchmark::State& state)
{
    soak(state, true, 0);
}

// One row appended to the shown table and scrolled to, after 10 or 10^6 rows: the view's
// share of a recorded reading.
void TableAppend(benchmark::State& state)
{
    const int prefill = int(state.range(0));
    static const RangeItem item{1, '1', QStringLiteral("DC"), QStringLiteral(" V"), 6};
    auto make = [](int n) {
        auto* d = new DmmData(QByteArray{});
        d->setItem(&item);
        d->setValueText(QString::number(n % 1000 / 1000.0, 'f', 3));
        d->setTime(QDateTime::currentDateTime());
        return d;
    };
    for (auto _ : state) {
        DMMModel model(0, 10000);
        RecordTableView view;
        view.verticalHeader()->hide();
        view.setModel(&model);
        for (int i = 0; i < prefill; ++i)
            model.appendRecord(make(i));
        view.resize(400, 300);
        view.show();
        view.scrollToBottom();
        QApplication::processEvents();
        // At the meter's full rate, 45 a second: a view that shows appended rows in groups
        // pays for each group within the run, not after it.
        const double t0 = cpuSeconds(RUSAGE_THREAD);
        for (int i = 0; i < 300; ++i) {
            model.appendRecord(make(i));
            view.scrollToBottom();
            QEventLoop frame;
            QTimer::singleShot(22, &frame, &QEventLoop::quit);
            frame.exec();
        }
        state.counters["ms_per_append"] = (cpuSeconds(RUSAGE_THREAD) - t0) / 300 * 1000;
    }
}

} // namespace

BENCHMARK(Memory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Soak)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SoakAfterMillion)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SoakEveryReading)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SoakEveryReadingAfterMillion)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(TableAppend)->Arg(10)->Arg(Million)->Iterations(1);

int main(int argc, char** argv)
{
    pinLocalTimeZone();
    return widgetbench::run(argc, argv);
}
