// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct Reading;

// The JSON object published for one recorded reading: compact UTF-8, keys in alphabetical
// order, "value" null for an overload or Err (the display shows no number there), the unit
// and display text without the padding the table uses:
//
//   {"flags":{"error":false,"hold":false,"hv":false,"manual":false,"max":false,"min":false,
//    "overload":false,"rel":false},"function":"DC","range":6,"row":12,"status":12336,
//    "text":"1.234","time":"2026-12-13T05:01:02.345+01:00","unit":"V","value":1.234}
//
//   const QByteArray json = ReadingPayload::json(Reading::fromRecord(record, row));
class ReadingPayload
{
public:
    static QByteArray json(const Reading& reading);
};
