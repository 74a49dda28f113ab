// SPDX-License-Identifier: MIT
#include "localtimezone.h"

#include <QByteArray>
#include <QtGlobal>

void pinLocalTimeZone()
{
    // An empty TZ still counts as set, so it is left unchanged too.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
}
