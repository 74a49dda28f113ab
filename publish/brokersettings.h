// SPDX-License-Identifier: MIT
#pragma once

#include "brokeraddress.h"

#include <QString>
#include <QtGlobal>

// Everything needed to reach one broker: where, how to prove who we are, where readings wait
// while it is away, and how much may wait. Filled from the logger's command line or from
// options.ini; checked before the first connect so that a typo is reported at once.
//
//   BrokerSettings settings;
//   settings.address.parse(url, &error);
//   settings.password = BrokerSettings::passwordFromEnvironment();
//   if (!settings.check(&error)) complain(error);
struct BrokerSettings
{
    static constexpr const char* PasswordVariable = "LX5310_MQTT_PASSWORD";
    static constexpr const char* DefaultPrefix = "lx5310";
    static constexpr qint64 DefaultBacklogBytes = qint64(100) * 1024 * 1024;

    BrokerAddress address;
    QString prefix = QString::fromLatin1(DefaultPrefix); // topics: <prefix>/<serial>/...
    QString caFile;   // PEM; empty: the system's trusted authorities
    QString certFile; // client certificate (PEM), optional
    QString keyFile;  // its private key, when not in certFile
    QString username;
    QString password;
    bool insecure = false; // accept a broker certificate that does not verify
    qint64 backlogBytes = DefaultBacklogBytes;
    QString storeDir; // readings waiting for the broker, kept across restarts

    // False, with a message, when a file named here cannot be read or the prefix is unusable.
    bool check(QString* error) const;

    // The first line of a file, without its line end; false with a message when unreadable.
    static bool readPasswordFile(const QString& path, QString* password, QString* error);
    // LX5310_MQTT_PASSWORD, or an empty string.
    static QString passwordFromEnvironment();
    // The prefix without slashes at its ends; empty when it has a wildcard or an empty level.
    static QString cleanPrefix(const QString& prefix);
    // The default folder for waiting readings: <user data>/lx5310/mqtt.
    static QString defaultStoreDir();
};
