// SPDX-License-Identifier: MIT
#pragma once

#include "mqttcommandline.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The logger's command line, checked: a value that is not a number, or out of range, is refused
// with a message instead of being taken as 0.
struct LoggerOptions
{
    QString output = QStringLiteral("-"); // CSV file, "-" for standard output
    qint64 count = 0;                     // readings to write; 0: no limit
    double seconds = 0.0;                 // how long to log; 0: no limit
    int rateMs = 500;                     // sample interval; 0: every reading that arrives
    bool skipRepeat = false;
    QString serial;     // the bridge with this serial number; empty: the first one
    bool list = false;  // only list the bridges
    bool force = false; // replace the file a symbolic link given as output points to
    // --mqtt and its companions; a bad broker setting is reported at start, with its own code
    MqttCommandLine mqtt;

    enum Result
    {
        Run,
        ShowHelp,
        ShowVersion,
        Usage // bad command line; `error` says why
    };
    // args includes the program name, as QCoreApplication::arguments() has it.
    Result parse(const QStringList& args);
    QString error;
    QString helpText;
};
