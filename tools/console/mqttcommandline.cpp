// SPDX-License-Identifier: MIT
#include "mqttcommandline.h"

#include <QCommandLineParser>
#include <cmath>

MqttCommandLine::MqttCommandLine()
    : url("mqtt",
          "Also publish every reading to this MQTT broker: mqtt://host[:port] or "
          "mqtts://host[:port] (TLS). Exit codes at start: 10 broker unreachable, 11 user name "
          "or password refused, 12 broker certificate did not verify, 13 bad broker URL or "
          "unreadable broker file.",
          "url"),
      prefix("mqtt-prefix", "Topic prefix (default lx5310): <prefix>/<serial>/reading, status, id.",
             "prefix", BrokerSettings::DefaultPrefix),
      ca("mqtt-ca", "CA certificates (PEM) that sign the broker's certificate.", "file"),
      cert("mqtt-cert", "Client certificate (PEM), for brokers that ask for one.", "file"),
      key("mqtt-key", "Private key of the client certificate, when not in that file.", "file"),
      user("mqtt-user", "User name at the broker.", "name"),
      passwordFile("mqtt-password-file",
                   "File whose first line is the broker password (else the environment "
                   "variable LX5310_MQTT_PASSWORD).",
                   "file"),
      insecure("mqtt-insecure",
               "Accept a broker certificate that does not verify (test brokers only)."),
      backlog("mqtt-backlog-mb",
              "Most megabytes of readings kept on disk while the broker is away (default 100).",
              "mb", "100"),
      store("mqtt-store",
            "Folder for readings waiting for the broker (default "
            "~/.local/share/lx5310/mqtt).",
            "dir"),
      wait("mqtt-wait",
           "Seconds to wait for the broker at start (default 10); 0 starts at once and keeps "
           "the readings until the broker can be reached.",
           "s", "10")
{
}

// read() asks the parser about these options, so they must be added before parser.parse().
void MqttCommandLine::addTo(QCommandLineParser& parser) const
{
    parser.addOptions(
        {url, prefix, ca, cert, key, user, passwordFile, insecure, backlog, store, wait});
}

void MqttCommandLine::read(const QCommandLineParser& parser)
{
    // Without --mqtt every other broker option is ignored and error is left untouched.
    given = parser.isSet(url);
    if (!given)
        return;
    // Each early return below leaves error set and settings only partly filled.
    error.clear();
    if (!settings.address.parse(parser.value(url), &error))
        return;
    settings.prefix = BrokerSettings::cleanPrefix(parser.value(prefix));
    if (settings.prefix.isEmpty())
        settings.prefix = parser.value(prefix); // check() names it
    settings.caFile = parser.value(ca);
    settings.certFile = parser.value(cert);
    settings.keyFile = parser.value(key);
    settings.username = parser.value(user);
    settings.insecure = parser.isSet(insecure);
    settings.storeDir = parser.value(store);
    bool ok = false;
    // Refused below 1 or above 1e6 megabytes, so "1.5" becomes 1572864 bytes and the product
    // always fits in qint64.
    const double megabytes = parser.value(backlog).toDouble(&ok);
    if (!ok || !std::isfinite(megabytes) || megabytes < 1.0 || megabytes > 1e6) {
        error = QStringLiteral("--mqtt-backlog-mb needs a number of megabytes, 1 or more: %1")
                    .arg(parser.value(backlog));
        return;
    }
    settings.backlogBytes = qint64(megabytes * 1024 * 1024);
    // Range 0 to 3600 seconds; 0 starts at once and keeps readings until the broker is reached.
    waitSeconds = parser.value(wait).toDouble(&ok);
    if (!ok || !std::isfinite(waitSeconds) || waitSeconds < 0.0 || waitSeconds > 3600.0) {
        error = QStringLiteral("--mqtt-wait needs a number of seconds from 0 to 3600: %1")
                    .arg(parser.value(wait));
        return;
    }
    // A password file takes precedence over the environment variable.
    if (parser.isSet(passwordFile)) {
        if (!BrokerSettings::readPasswordFile(parser.value(passwordFile), &settings.password,
                                              &error))
            return;
    } else {
        settings.password = BrokerSettings::passwordFromEnvironment();
    }
    // Whatever check() finds wrong is left in error; empty means the settings are usable.
    settings.check(&error);
}
