// SPDX-License-Identifier: MIT
#pragma once

// The main() of a benchmark program that needs widgets: offscreen unless the caller chose a
// platform, then Google Benchmark's usual run.
//
//   int main(int argc, char** argv) { return widgetbench::run(argc, argv); }

#include <QApplication>
#include <benchmark/benchmark.h>

namespace widgetbench {

inline int run(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace widgetbench
