// SPDX-License-Identifier: MIT
// End-to-end cost of exporting and printing a long recording: 10^4, 10^5 and 10^6 readings to
// an .xls through LibreOffice, and to a PDF through the table printer; "SaveAs" alone by the
// file handed to LibreOffice (.xlsx or flat ODS). Goals: 10^6 readings to
// .xls in at most 15 s, LibreOffice included, with at most 150 MB of this process's memory
// above the recording's own ("peakMB": the peak resident size during the export less the size
// before it). Run one case per process for the memory figures of the larger cases to be its own.
// Runs on the offscreen platform unless another one is chosen.
#include "benchreadings.h"
#include "calcconverter.h"
#include "dmmdata.h"
#include "dmmmodel.h"
#include "rangeitem.h"
#include "rowsnapshot.h"
#include "tableprinter.h"
#include "widgetbenchmain.h"
#include "workbookdata.h"
#include "workbooksaver.h"
#include "xlsexporter.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {
using benchreadings::makeRecord;

// A recording of `count` readings, half a second apart, in pages of 10,000 rows as the main
// window keeps them.
struct Recording
{
    std::vector<std::unique_ptr<DMMModel>> pages;
    QList<QAbstractItemModel*> models;

    explicit Recording(int count)
    {
        const int pageSize = 10000;
        const QDateTime start = QDateTime::currentDateTime();
        for (int n = 0; n < count; ++n) {
            if (n % pageSize == 0) {
                pages.push_back(std::make_unique<DMMModel>(int(pages.size()), pageSize));
                models.append(pages.back().get());
            }
            pages.back()->appendRecord(makeRecord(n, start));
        }
    }
};

qint64 statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The peak resident size from now on, above the size now.
class PeakMemory
{
public:
    PeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // resets the peak to the current size
        baseKb = statusKb("VmRSS:");
    }
    double aboveMb() const { return double(statusKb("VmHWM:") - baseKb) / 1024.0; }

private:
    qint64 baseKb = 0;
};

void exportXls(benchmark::State& state)
{
    const Recording recording(int(state.range(0)));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("readings.xls"));
    XlsExporter exporter;
    double peak = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        if (exporter.exportModels(recording.models, file) != XlsExporter::Result::Saved)
            state.SkipWithError("export failed (is libreoffice-calc-nogui installed?)");
        peak = qMax(peak, memory.aboveMb());
    }
    state.counters["bytes"] = double(QFile(file).size());
    state.counters["peakMB"] = peak;
}
BENCHMARK(exportXls)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// As the window runs it: start(), then the event loop until finished(). "longestGapMs" is the
// longest the event loop went without turning (a 5 ms timer's longest wait).
void exportXlsAsync(benchmark::State& state)
{
    const Recording recording(int(state.range(0)));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("readings.xls"));
    XlsExporter exporter;
    double peak = 0;
    qint64 longestGap = 0;
    qint64 stepStart[3] = {-1, -1, -1};
    qint64 total = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        QEventLoop loop;
        XlsExporter::Result result = XlsExporter::Result::SaveFailed;
        QObject::connect(&exporter, &XlsExporter::finished, &loop, [&](XlsExporter::Result r) {
            result = r;
            loop.quit();
        });
        QElapsedTimer clock;
        qint64 last = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGap = qMax(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        // When each step began: the rows sent, LibreOffice's input file, the conversion.
        QObject::connect(&exporter, &XlsExporter::progress, &loop,
                         [&](XlsExporter::Step step, qint64, qint64) {
                             const int index = int(step);
                             if (stepStart[index] < 0)
                                 stepStart[index] = clock.elapsed();
                         });
        clock.start();
        tick.start(5);
        exporter.start(recording.models, file);
        loop.exec();
        total = clock.elapsed();
        if (result != XlsExporter::Result::Saved)
            state.SkipWithError("export failed (is libreoffice-calc-nogui installed?)");
        peak = qMax(peak, memory.aboveMb());
    }
    state.counters["bytes"] = double(QFile(file).size());
    state.counters["peakMB"] = peak;
    state.counters["longestGapMs"] = double(longestGap);
    // Wall time of each step: rows sent, input file written, conversion and copy.
    state.counters["rowsMs"] = double(stepStart[1] - stepStart[0]);
    state.counters["fileMs"] = double(stepStart[2] - stepStart[1]);
    state.counters["convertMs"] = double(total - stepStart[2]);
}
BENCHMARK(exportXlsAsync)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// "SaveAs" alone, by the file LibreOffice is handed. Arg 0: rows; arg 1: 0 .xlsx, 1 flat ODS,
// 2 .xlsb (what the export uses). The workbook is filled as the export fills it, sheets of 65,536
// rows with a header each.
void saveWorkbook(benchmark::State& state)
{
    const Recording recording(int(state.range(0)));
    const RowSnapshot rows = RowSnapshot::fromModels(recording.models);
    WorkbookData book;
    int sheet = 0;
    int row = XlsExporter::sheetRows;
    for (qint64 r = 0; r < rows.rowCount(); ++r) {
        if (row == XlsExporter::sheetRows) {
            ++sheet;
            row = 1;
            for (int c = 0; c < XlsExporter::headers().size(); ++c)
                book.sheet(sheet)->setCell(1, c + 1,
                                           CellValue::fromText(XlsExporter::headers().at(c)));
        }
        ++row;
        for (int c = 0; c < rows.columnCount(r); ++c)
            book.sheet(sheet)->setCell(row, c + 1, CellValue::fromText(rows.cell(r, c)));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("readings.xls"));
    double peak = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        WorkbookSaver saver(book, CalcConverter::findProgram(), 600000);
        const WorkbookSaver::Input inputs[] = {
            WorkbookSaver::Input::Xlsx, WorkbookSaver::Input::FlatOds, WorkbookSaver::Input::Xlsb};
        saver.setInput(inputs[state.range(1)]);
        if (!saver.save(file))
            state.SkipWithError("save failed (is libreoffice-calc-nogui installed?)");
        peak = qMax(peak, memory.aboveMb());
    }
    state.counters["bytes"] = double(QFile(file).size());
    state.counters["peakMB"] = peak;
}
BENCHMARK(saveWorkbook)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100000, 2})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The copy of the rows an asynchronous export takes at the click, on the GUI thread.
void snapshotRows(benchmark::State& state)
{
    const Recording recording(int(state.range(0)));
    double peak = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        const RowSnapshot rows = RowSnapshot::fromModels(recording.models);
        benchmark::DoNotOptimize(rows.rowCount());
        peak = qMax(peak, memory.aboveMb());
    }
    state.counters["peakMB"] = peak;
}
BENCHMARK(snapshotRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same without LibreOffice: the snapshot, the cell-by-cell automation calls and the flat
// ODS file. The stand-in converter writes nothing, so the save fails by design at the very end.
void exportWithoutOffice(benchmark::State& state)
{
    const Recording recording(int(state.range(0)));
    QTemporaryDir dir;
    const QString office = dir.filePath(QStringLiteral("soffice"));
    QFile script(office);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    XlsExporter exporter;
    exporter.setOfficeProgram(office);
    double peak = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        exporter.exportModels(recording.models, dir.filePath(QStringLiteral("readings.xls")));
        peak = qMax(peak, memory.aboveMb());
    }
    state.counters["peakMB"] = peak;
}
BENCHMARK(exportWithoutOffice)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Arg 0: rows; arg 1: 0 screen resolution (the preview), 1 high resolution (a real printer).
void printPdf(benchmark::State& state)
{
    const Recording recording(int(state.range(0)));
    PrintColumn columns[6] = {{"No.", QRect(), 1},      {"Time", QRect(), 2},
                              {"Function", QRect(), 3}, {"Range", QRect(), 2},
                              {"Value", QRect(), 2},    {"Unit", QRect(), 2}};
    QList<PrintColumn*> list;
    for (PrintColumn& column : columns)
        list.append(&column);
    QTemporaryDir dir;
    const QString file = qEnvironmentVariableIsSet("LX_BENCH_PDF")
                             ? qEnvironmentVariable("LX_BENCH_PDF")
                             : dir.filePath(QStringLiteral("readings.pdf"));
    double peak = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        QPrinter printer(state.range(1) ? QPrinter::HighResolution : QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        TablePrinter table(recording.models);
        table.setTitle(QStringLiteral("Test Data"));
        table.setColumns(list);
        table.slotPaintRequested(&printer);
        peak = qMax(peak, memory.aboveMb());
    }
    state.counters["bytes"] = double(QFile(file).size());
    state.counters["peakMB"] = peak;
}
BENCHMARK(printPdf)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    return widgetbench::run(argc, argv);
}
