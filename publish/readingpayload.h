#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

struct Reading;

// The JSON object published for one recorded reading, compact, UTF-8:
//
//   {"row":12,"time":"2026-12-13T05:01:02.345+01:00","function":"DC","range":6,
//    "value":1.234,"unit":"V","text":"1.234","status":0,
//    "flags":{"overload":false,"error":false,"hold":false,"rel":false,"max":false,
//             "min":false,"manual":false,"hv":false}}
//
// "value" is null for an overload or Err, where the display shows no number.
//
//   const QByteArray json = ReadingPayload::json(Reading::fromRecord(record, row));
class ReadingPayload
{
public:
    static QByteArray json(const Reading& reading);
    // Local time with milliseconds and the UTC offset, ISO 8601; empty for an invalid time.
    static QString isoTime(const QDateTime& time);
};
