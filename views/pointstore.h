// SPDX-License-Identifier: MIT
#pragma once

#include "chunkedarray.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>
#include <QVariant>
#include <QVector>

// Time, label and tag of a chart line's points, 32 bytes each.
//
// A label is the reading's value text, a space and its unit ("1.2345 V"). The value text is
// kept inline as Latin-1 bytes; the unit, the tag (the function) and the time zone are kept
// once in tables and referred to by number; the time is kept as milliseconds. A point whose
// parts do not fit that shape (a long or non-Latin-1 value text, full tables) is kept whole
// in a side list instead, so every point reads back exactly as it was given.
class PointStore
{
public:
    void append(const QDateTime& time, const QString& label, const QVariant& tag);
    void clear();
    int size() const { return records.size(); }

    // i must lie within [0, size()).
    QDateTime time(int i) const;
    QString label(int i) const;
    QVariant tag(int i) const;

    size_t bytes() const { return records.capacityBytes(); }

private:
    static constexpr int inlineText = 17;
    static constexpr quint8 spilledMark = 0xff;
    static constexpr quint16 noUnit = 0;
    static constexpr quint16 invalidTime = 0xffff;
    static constexpr int tableLimit = 0xfffe;

    struct Record
    {
        qint64 msecs;
        quint16 unit;  // index into units, noUnit for a label without a space
        quint16 tag;   // index into tags
        quint16 zone;  // index into zones, invalidTime for a null time
        quint8 length; // of text, or spilledMark: text holds an index into spilled
        char text[inlineText];
    };
    static_assert(sizeof(Record) == 32, "a point's record must stay compact");

    struct Zone
    {
        Qt::TimeSpec timeSpec;
        int offset;     // seconds east of UTC, for Qt::OffsetFromUTC
        QTimeZone zone; // for Qt::TimeZone
    };
    struct Spilled
    {
        QDateTime time;
        QString label;
        QVariant tag;
    };

    bool encode(const QDateTime& time, const QString& label, const QVariant& tag, Record& r);
    int zoneOf(const QDateTime& time);
    int unitOf(const QString& unit);
    int tagOf(const QVariant& tag);
    void spill(const QDateTime& time, const QString& label, const QVariant& tag, Record& r);
    const Spilled* spilledAt(const Record& r) const;

    ChunkedArray<Record> records;
    QVector<Spilled> spilled;
    QVector<Zone> zones;
    QVector<QString> units{QString()}; // entry 0 stands for no unit
    QHash<QString, int> unitIndex;
    QVector<QVariant> tags;
    QMultiHash<QString, int> tagIndex; // by toString(); type and value checked on lookup
    int lastTag = -1;
    int lastUnit = -1;
};
