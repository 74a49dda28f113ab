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
    // JSON has no NaN or infinity, so "value" is null whenever the reading has no number or its
    // value is not finite.
    const bool number = reading.hasNumber && std::isfinite(reading.value);
    const QJsonObject object{
        {QStringLiteral("row"), double(reading.number)},
        {QStringLiteral("time"), Reading::isoTime(reading.time)},
        {QStringLiteral("function"), reading.function},
        {QStringLiteral("range"), reading.range},
        {QStringLiteral("value"), number ? QJsonValue(reading.value) : QJsonValue()},
        {QStringLiteral("unit"), reading.unit.trimmed()},
        {QStringLiteral("text"), reading.valueText.trimmed()},
        {QStringLiteral("status"), double(reading.status)},
        {QStringLiteral("flags"), flags}};
    // QJsonObject keeps its keys sorted, which gives the alphabetical order; Compact leaves out
    // all whitespace.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
