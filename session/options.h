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
    // The broker the window publishes to; the password comes from MqttPasswordFile, else from
    // $LX5310_MQTT_PASSWORD, never from this file.
    static constexpr const char* MqttUrlKey = "MqttUrl";
    static constexpr const char* MqttPrefixKey = "MqttPrefix";
    static constexpr const char* MqttBacklogMBKey = "MqttBacklogMB";
    static constexpr const char* MqttCaFileKey = "MqttCaFile";
    static constexpr const char* MqttCertFileKey = "MqttCertFile";
    static constexpr const char* MqttKeyFileKey = "MqttKeyFile";
    static constexpr const char* MqttUserKey = "MqttUser";
    static constexpr const char* MqttPasswordFileKey = "MqttPasswordFile";
    static constexpr const char* MqttInsecureKey = "MqttInsecure"; // accept an unverified broker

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

    QString mqttUrl; // empty: no broker
    QString mqttPrefix = QStringLiteral("lx5310");
    double mqttBacklogMB = 100.0; // kept on disk while the broker is away, at most
    QString mqttCaFile;
    QString mqttCertFile;
    QString mqttKeyFile;
    QString mqttUser;
    QString mqttPasswordFile;
    bool mqttInsecure = false;
};
