#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

class DmmData;

// What the journal keeps of one recorded reading: a plain copy, so that the row can be formatted
// and written on another thread after the record itself has gone (the table may clear it).
struct JournalRow
{
    qint64 number = 0; // the table's "No."
    QDateTime time;
    bool hasItem = false; // false: the record had no table row, and function, range, unit are empty
    QString function;
    int range = 0; // full-scale number of the range
    QString valueText;
    QString unit;
    double value = 0.0;

    static JournalRow fromRecord(const DmmData& record, qint64 number);
};
Q_DECLARE_TYPEINFO(JournalRow, Q_MOVABLE_TYPE);
