// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Every value options.ini holds, with its key and its default, in one place. A key missing
// from the file, or holding a value that fails its check, gives the default below.
//
//   OptionsStore::Loaded loaded = OptionsStore::load(path);
//   dmm->setSamplePoints(loaded.options.samplePoints);
struct Options
{
    static constexpr const char* Group = "Options";
    static constexpr const char* GeometryKey = "Geometry";
    static constexpr const char* MainStateKey = "MainState";
    static constexpr const char* LeftStateKey = "LeftState";
    static constexpr const char* SamplePointsKey = "SamplePoints";
    static constexpr const char* SampleRateKey = "SampleRate";
    static constexpr const char* SkipRepeatKey = "SkipRepeat";
    static constexpr const char* ReconnectKey = "Reconnect";
    static constexpr const char* JournalKey = "Journal";
    static constexpr const char* LowerLimitKey = "LowerLimit";
    static constexpr const char* UpperLimitKey = "UpperLimit";

    QByteArray geometry;  // QWidget::saveGeometry() of the window; empty: none
    QByteArray mainState; // QSplitter::saveState() of the two panes; empty: none
    QByteArray leftState; // of the left pane's splitter
    int samplePoints = 0; // 0: nothing is recorded until the user sets it
    int sampleRate = 0;   // milliseconds
    bool skipRepeat = false;
    bool reconnect = true;
    bool journal = true;
    std::optional<double> lowerLimit; // in the function's base unit; none: no limit
    std::optional<double> upperLimit;
};
