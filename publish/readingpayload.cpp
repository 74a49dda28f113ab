// SPDX-License-Identifier: MIT
#include "readingpayload.h"

#include "reading.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>

QByteArray ReadingPayload::json(const Reading& reading)
{
    const QJsonObject flags{{QStringLiteral("overload"), reading.overload},
                            {QStringLiteral("error"), reading.error},
                            {QStringLiteral("hold"), reading.hold},
                            {QStringLiteral("rel"), reading.relative},
                            {QStringLiteral("max"), reading.max},
                            {QStringLiteral("min"), reading.min},
                            {QStringLiteral("manual"), reading.manualRange},
                            {QStringLiteral("hv"), reading.highVoltage}};
    const bool number = reading.hasNumber && std::isfinite(reading.value);
    const QJsonObject object{
        {QStringLiteral("row"), double(reading.number)},
        {QStringLiteral("time"), isoTime(reading.time)},
        {QStringLiteral("function"), reading.function},
        {QStringLiteral("range"), reading.range},
        {QStringLiteral("value"), number ? QJsonValue(reading.value) : QJsonValue()},
        {QStringLiteral("unit"), reading.unit.trimmed()},
        {QStringLiteral("text"), reading.valueText.trimmed()},
        {QStringLiteral("status"), double(reading.status)},
        {QStringLiteral("flags"), flags}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString ReadingPayload::isoTime(const QDateTime& time)
{
    if (!time.isValid())
        return QString();
    // Qt's ISO text leaves the offset out for local times; a dashboard in another zone needs it.
    const int offset = time.offsetFromUtc();
    const int minutes = qAbs(offset) / 60;
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
