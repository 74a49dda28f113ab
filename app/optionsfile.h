#pragma once

#include <QString>

// Where options.ini lives and the names of its keys, in one place.
//
// The file sits beside the program. When that folder cannot be written (the program installed
// under a system prefix) every option would be lost at each exit, so the file then lives in
// the user's configuration folder instead, with the same group and keys; a copy beside the
// program still serves as the starting values until the user's own file exists.
class OptionsFile
{
public:
    static constexpr const char* Group = "Options";
    static constexpr const char* Geometry = "Geometry";
    static constexpr const char* MainState = "MainState";
    static constexpr const char* LeftState = "LeftState";
    static constexpr const char* SamplePoints = "SamplePoints";
    static constexpr const char* SampleRate = "SampleRate";
    static constexpr const char* SkipRepeat = "SkipRepeat";
    static constexpr const char* Reconnect = "Reconnect";   // bool, true when missing
    static constexpr const char* Journal = "Journal";       // bool, true when missing
    static constexpr const char* LowerLimit = "LowerLimit"; // number in base unit, empty: none
    static constexpr const char* UpperLimit = "UpperLimit";
    // The broker readings are published to (mqtt://host[:port] or mqtts://...); none when
    // empty. The prefix is lx5310 and the backlog 100 MB when missing; the password comes
    // from MqttPasswordFile, else from $LX5310_MQTT_PASSWORD, never from this file.
    static constexpr const char* MqttUrl = "MqttUrl";
    static constexpr const char* MqttPrefix = "MqttPrefix";
    static constexpr const char* MqttBacklogMB = "MqttBacklogMB";
    static constexpr const char* MqttCaFile = "MqttCaFile";
    static constexpr const char* MqttCertFile = "MqttCertFile";
    static constexpr const char* MqttKeyFile = "MqttKeyFile";
    static constexpr const char* MqttUser = "MqttUser";
    static constexpr const char* MqttPasswordFile = "MqttPasswordFile";
    static constexpr const char* MqttInsecure = "MqttInsecure"; // bool: accept an unverified one

    // Resolves the paths for a program folder and a per-user configuration folder.
    OptionsFile(const QString& programDir, const QString& userConfigDir);
    // For the running program: its own folder and the user's configuration folder.
    static OptionsFile forApplication();

    QString readPath() const;
    QString writePath() const;
    bool usesProgramDir() const;

private:
    QString programFile;
    QString userFile;
};
