// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A broker as the user writes it, mqtt://host[:port] or mqtts://host[:port], checked once and
// turned into the form the MQTT library takes. A user name or password in the URL is refused:
// a command line is visible to every user through ps.
//
//   BrokerAddress address;
//   QString error;
//   if (!address.parse(QStringLiteral("mqtts://broker.lab:8883"), &error)) complain(error);
//   connectTo(address.libraryUri());   // "ssl://broker.lab:8883"
class BrokerAddress
{
public:
    static constexpr int PlainPort = 1883;
    static constexpr int TlsPort = 8883;

    // False, with a message for the user, when the URL is not a broker address we can use.
    bool parse(const QString& url, QString* error);

    bool isValid() const { return !hostName.isEmpty(); }
    bool tls() const { return secure; }
    QString host() const { return hostName; }
    int port() const { return portNumber; }
    // tcp://host:port or ssl://host:port; IPv6 hosts in brackets.
    QString libraryUri() const;
    // mqtt://host:port or mqtts://host:port, with the default port filled in.
    QString url() const;

private:
    QString hostName;
    int portNumber = 0;
    bool secure = false;
};
