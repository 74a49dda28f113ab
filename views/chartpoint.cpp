// SPDX-License-Identifier: MIT
#include "chartpoint.h"

// Sets each field from the argument of the same name, unchecked.
ChartPoint::ChartPoint(double value, const QString& label, const QDateTime& time,
                       const QVariant& tag)
    : time(time), value(value), label(label), tag(tag)
{
}
