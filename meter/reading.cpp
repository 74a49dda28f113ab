// SPDX-License-Identifier: MIT
#include "reading.h"

#include "dmmdata.h"
#include "rangeitem.h"

#include <QLocale>

Reading Reading::fromRecord(const DmmData& record, qint64 number)
{
    Reading row;
    row.number = number;
    row.time = record.time();
    row.valueText = record.valueText();
    row.value = record.value();
    row.hasNumber = record.hasNumber();
    row.status = record.status();
    row.overload = record.isOL();
    row.negative = record.isNegative();
    row.error = record.isErr();
    row.hold = record.isHold();
    row.relative = record.isRel();
    row.max = record.isMax();
    row.min = record.isMin();
    row.manualRange = record.isManualRange();
    row.highVoltage = record.isHV();
    // Without a table row, hasItem stays false, functionCode stays -1 and function, range and unit
    // keep their empty defaults.
    if (const RangeItem* item = record.item()) {
        row.hasItem = true;
        row.functionCode = int(item->code);
        row.function = item->function;
        row.range = item->range;
        row.unit = item->unit;
    }
    return row;
}

QString Reading::isoTime(const QDateTime& time)
{
    // An invalid time yields an empty string rather than a partial timestamp.
    if (!time.isValid())
        return QString();
    // A journal or a dashboard read in another time zone, or across a daylight-saving change,
    // needs the offset.
    const int offset = time.offsetFromUtc();
    // offsetFromUtc is in seconds. For example, -16200 gives 270 minutes, split below into 04 and
    // 30 for the suffix "-04:30".
    const int minutes = qAbs(offset) / 60;
    // The C locale keeps the digits and separators the same whatever the user's locale is.
    return QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) +
           QLatin1Char(offset < 0 ? '-' : '+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
