// End-to-end cost of exporting and printing a long recording: 10,000 readings to an .xls
// through LibreOffice, and to a PDF through the table printer. Goal: at most 5 s each.
// Runs on the offscreen platform unless another one is chosen.
#include "benchreadings.h"
#include "dmmdata.h"
#include "dmmmodel.h"
#include "rangeitem.h"
#include "tableprinter.h"
#include "widgetbenchmain.h"
#include "xlsexporter.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {
using benchreadings::makeRecord;

// One table page of `count` readings, half a second apart, as the main window records them.
std::unique_ptr<DMMModel> makeModel(int count)
{
    auto model = std::make_unique<DMMModel>(0, 10000);
    const QDateTime start = QDateTime::currentDateTime();
    for (int n = 0; n < count; ++n)
        model->appendRecord(makeRecord(n, start));
    return model;
}

void exportXls(benchmark::State& state)
{
    const auto model = makeModel(int(state.range(0)));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("readings.xls"));
    XlsExporter exporter;
    for (auto _ : state) {
        if (exporter.exportModels({model.get()}, file) != XlsExporter::Result::Saved)
            state.SkipWithError("export failed (is libreoffice-calc-nogui installed?)");
    }
    state.counters["bytes"] = double(QFile(file).size());
}
BENCHMARK(exportXls)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same without LibreOffice: the cell-by-cell automation calls and the flat ODS file. The
// stand-in converter writes nothing, so the save fails by design at the very end.
void exportWithoutOffice(benchmark::State& state)
{
    const auto model = makeModel(int(state.range(0)));
    QTemporaryDir dir;
    const QString office = dir.filePath(QStringLiteral("soffice"));
    QFile script(office);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    XlsExporter exporter;
    exporter.setOfficeProgram(office);
    for (auto _ : state)
        exporter.exportModels({model.get()}, dir.filePath(QStringLiteral("readings.xls")));
}
BENCHMARK(exportWithoutOffice)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: screen resolution (the preview); 1: high resolution (a real printer).
void printPdf(benchmark::State& state)
{
    const auto model = makeModel(10000);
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
    for (auto _ : state) {
        QPrinter printer(state.range(0) ? QPrinter::HighResolution : QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        TablePrinter table({model.get()});
        table.setTitle(QStringLiteral("Test Data"));
        table.setColumns(list);
        table.slotPaintRequested(&printer);
    }
    state.counters["bytes"] = double(QFile(file).size());
}
BENCHMARK(printPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return widgetbench::run(argc, argv);
}
