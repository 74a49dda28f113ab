// SPDX-License-Identifier: MIT
#pragma once

#include "brokersettings.h"

#include <QCommandLineOption>
#include <QString>

class QCommandLineParser;

// The logger's broker options: added to its parser, read back into broker settings. A bad
// URL or an unreadable file is kept as an error for the logger to report with its own exit
// code, so the rest of the command line is parsed as before.
//
//   MqttCommandLine mqtt;
//   mqtt.addTo(parser);
//   parser.parse(args);
//   mqtt.read(parser);
//   if (mqtt.enabled() && !mqtt.error.isEmpty()) fail(mqtt.error);
class MqttCommandLine
{
public:
    MqttCommandLine();

    void addTo(QCommandLineParser& parser) const;
    void read(const QCommandLineParser& parser);

    bool enabled() const { return given; }
    BrokerSettings settings;
    double waitSeconds = 10.0; // for the broker at start; 0: start at once
    QString error;             // empty: the settings are usable

private:
    QCommandLineOption url, prefix, ca, cert, key, user, passwordFile, insecure, backlog, store,
        wait;
    bool given = false;
};
