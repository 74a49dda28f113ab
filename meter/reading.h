// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

class DmmData;

// One recorded reading as a plain value, copied out of the driver's record at the moment it is
// recorded. Everything downstream of the recording decision (the journal, the logger's CSV,
// statistics, limits, a broker) takes this copy, so none of them depends on the record's
// lifetime: the window deletes records on Clear, and a writer thread may still hold the row.
//
//   const Reading reading = Reading::fromRecord(*record, rowNumber);
//   if (reading.hasNumber) use(reading.value);   // not for overload and Err
struct Reading
{
    qint64 number = 0; // the table's "No."
    QDateTime time;
    bool hasItem = false; // false: the record had no table row, and function, range, unit are empty
    int functionCode = -1; // the meter's function code; -1 without a table row
    QString function;
    int range = 0;     // full-scale number of the range
    QString valueText; // as the table and the meter's display show it
    QString unit;
    double value = 0.0;     // a stand-in (0 or full scale) unless hasNumber
    bool hasNumber = false; // false for overload and Err
    uint32_t status = 0;    // the meter's status word
    bool overload = false;
    bool negative = false; // of an overload: beyond the negative full scale
    bool error = false;    // the meter shows "Err"
    bool hold = false;
    bool relative = false;
    bool max = false;
    bool min = false;
    bool manualRange = false;
    bool highVoltage = false;

    static Reading fromRecord(const DmmData& record, qint64 number);
    // 2024-05-01T14:03:22.123+02:00: local time with milliseconds and the UTC offset, which
    // Qt's ISO text leaves out for local times; empty for an invalid time.
    static QString isoTime(const QDateTime& time);
};
Q_DECLARE_TYPEINFO(Reading, Q_MOVABLE_TYPE);
