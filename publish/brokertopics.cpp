// SPDX-License-Identifier: MIT
#include "brokertopics.h"

#include "brokersettings.h"

// Members are set in declaration order, serialLevel before base; a prefix that cleans to empty
// falls back to the default. Prefix "/lab/" and serial "X1" give base "lab/X1".
BrokerTopics::BrokerTopics(const QString& prefix, const QString& serial)
    : serialLevel(levelOf(serial)), base(BrokerSettings::cleanPrefix(prefix))
{
    if (base.isEmpty())
        base = QString::fromLatin1(BrokerSettings::DefaultPrefix);
    base += QLatin1Char('/') + serialLevel;
}

// "AB/12 3" gives "AB_12_3"; a blank serial gives "unknown".
QString BrokerTopics::levelOf(const QString& serial)
{
    QString level = serial.trimmed();
    for (QChar& c : level)
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#') ||
            c.category() == QChar::Other_Control || c.isSpace())
            c = QLatin1Char('_');
    return level.isEmpty() ? QStringLiteral("unknown") : level;
}
