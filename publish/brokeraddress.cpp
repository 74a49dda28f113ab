// SPDX-License-Identifier: MIT
#include "brokeraddress.h"

#include <QUrl>

namespace {

// IPv6 addresses hold colons and go in brackets so the port stays separate: "::1" becomes "[::1]".
QString hostPart(const QString& host)
{
    return host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
}

} // namespace

bool BrokerAddress::parse(const QString& url, QString* error)
{
    *this = BrokerAddress();
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return fail(QStringLiteral("The broker URL is empty."));
    // StrictMode makes QUrl refuse invalid characters instead of repairing them.
    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")))
        return fail(QStringLiteral("Not a broker URL: %1 (use mqtt://host:port or "
                                   "mqtts://host:port)")
                        .arg(trimmed));
    if (!parsed.userInfo().isEmpty())
        return fail(QStringLiteral("The broker URL must not hold a user name or password: "
                                   "give them as options (the password from a file or the "
                                   "environment)."));
    if (parsed.host().isEmpty())
        return fail(QStringLiteral("The broker URL has no host name: %1").arg(trimmed));
    if (!parsed.path().isEmpty() && parsed.path() != QLatin1String("/"))
        return fail(QStringLiteral("The broker URL must not have a path: %1").arg(trimmed));
    if (parsed.hasQuery() || parsed.hasFragment())
        return fail(
            QStringLiteral("The broker URL must not have a query or fragment: %1").arg(trimmed));
    secure = scheme == QLatin1String("mqtts");
    const int port = parsed.port(secure ? TlsPort : PlainPort);
    if (port <= 0 || port > 65535)
        return fail(QStringLiteral("The broker URL has no valid port: %1").arg(trimmed));
    portNumber = port;
    hostName = parsed.host();
    return true;
}

QString BrokerAddress::libraryUri() const
{
    // The library's schemes: ssl for TLS, tcp otherwise.
    return QStringLiteral("%1://%2:%3")
        .arg(secure ? QStringLiteral("ssl") : QStringLiteral("tcp"), hostPart(hostName))
        .arg(portNumber);
}

QString BrokerAddress::url() const
{
    // The user's form again, now always with a port.
    return QStringLiteral("%1://%2:%3")
        .arg(secure ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), hostPart(hostName))
        .arg(portNumber);
}
