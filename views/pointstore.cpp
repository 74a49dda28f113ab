// SPDX-License-Identifier: MIT
#include "pointstore.h"

#include <cstring>

// Keeps each point as a 32-byte Record, or whole in a side list when it does not fit. append()
// tries encode(), which stores the value text inline and refers to the unit, tag and time zone by
// index into tables that zoneOf(), unitOf() and tagOf() grow. If encode() fails, spill() keeps the
// point in spilled and marks the record with spilledMark, putting the point's index into text.
// time(), label() and tag() ask spilledAt() first and otherwise rebuild the point from the record
// and the tables. clear() empties everything and puts back units' entry 0.
void PointStore::append(const QDateTime& time, const QString& label, const QVariant& tag)
{
    Record r;
    // Zeroed first: encode() may fail after writing some text bytes, and spill() sets only length
    // and the index.
    std::memset(&r, 0, sizeof r);
    if (!encode(time, label, tag, r))
        spill(time, label, tag, r);
    records.append(r);
}

void PointStore::clear()
{
    records.clear();
    spilled = QVector<Spilled>();
    zones = QVector<Zone>();
    units = QVector<QString>{QString()};
    unitIndex = QHash<QString, int>();
    tags = QVector<QVariant>();
    tagIndex = QMultiHash<QString, int>();
    lastTag = -1;
    lastUnit = -1;
}

bool PointStore::encode(const QDateTime& time, const QString& label, const QVariant& tag, Record& r)
{
    // The last space splits value from unit: "1.2345 V" gives text "1.2345" (length 6) and unit
    // "V". A label without a space is all text, with noUnit.
    const int space = label.lastIndexOf(QLatin1Char(' '));
    const int textLength = space < 0 ? label.size() : space;
    // Over 17 characters cannot be inline: the point is spilled.
    if (textLength > inlineText)
        return false;
    for (int i = 0; i < textLength; ++i) {
        const ushort c = label.at(i).unicode();
        // A character outside Latin-1 cannot be one byte: spilled.
        if (c > 0xff)
            return false;
        r.text[i] = char(c);
    }
    const int unit = space < 0 ? int(noUnit) : unitOf(label.mid(space + 1));
    const int tagId = tagOf(tag);
    const int zone = time.isValid() ? zoneOf(time) : int(invalidTime);
    // A full table gives -1 and sends the point to the side list.
    if (unit < 0 || tagId < 0 || zone < 0)
        return false;
    r.length = quint8(textLength);
    r.unit = quint16(unit);
    r.tag = quint16(tagId);
    r.zone = quint16(zone);
    // An invalid time keeps 0 here; the zone field already marks it with invalidTime.
    r.msecs = time.isValid() ? time.toMSecsSinceEpoch() : 0;
    return true;
}

void PointStore::spill(const QDateTime& time, const QString& label, const QVariant& tag, Record& r)
{
    const quint32 index = quint32(spilled.size());
    spilled.append(Spilled{time, label, tag});
    r.length = spilledMark;
    // The 4 bytes of the index fit in the 17 bytes of text.
    std::memcpy(r.text, &index, sizeof index);
}

const PointStore::Spilled* PointStore::spilledAt(const Record& r) const
{
    if (r.length != spilledMark)
        return nullptr;
    quint32 index = 0;
    std::memcpy(&index, r.text, sizeof index);
    return &spilled.at(int(index));
}

int PointStore::zoneOf(const QDateTime& time)
{
    const Qt::TimeSpec timeSpec = time.timeSpec();
    const int offset = timeSpec == Qt::OffsetFromUTC ? time.offsetFromUtc() : 0;
    const QTimeZone zone = timeSpec == Qt::TimeZone ? time.timeZone() : QTimeZone();
    // A linear search, newest zone first; for specs other than Qt::TimeZone the zone is the
    // default QTimeZone, so only spec and offset differ.
    for (int i = zones.size() - 1; i >= 0; --i) {
        const Zone& z = zones.at(i);
        if (z.timeSpec == timeSpec && z.offset == offset && z.zone == zone)
            return i;
    }
    // tableLimit keeps every index below invalidTime, which would otherwise be taken for a null
    // time.
    if (zones.size() >= tableLimit)
        return -1;
    zones.append(Zone{timeSpec, offset, zone});
    return zones.size() - 1;
}

int PointStore::unitOf(const QString& unit)
{
    if (lastUnit >= 0 && units.at(lastUnit) == unit)
        return lastUnit;
    auto it = unitIndex.constFind(unit);
    if (it == unitIndex.constEnd()) {
        if (units.size() >= tableLimit)
            return -1;
        units.append(unit);
        it = unitIndex.insert(unit, units.size() - 1);
    }
    lastUnit = it.value();
    return lastUnit;
}

int PointStore::tagOf(const QVariant& tag)
{
    const auto same = [&](int i) {
        const QVariant& t = tags.at(i);
        // Type and null-ness are checked too, so values of different types that QVariant compares
        // as equal stay separate entries.
        return t.userType() == tag.userType() && t.isNull() == tag.isNull() && t == tag;
    };
    if (lastTag >= 0 && same(lastTag))
        return lastTag;
    // Tags are bucketed by their text; several tags may share one text, and each is checked with
    // same().
    const QString key = tag.toString();
    for (auto it = tagIndex.constFind(key); it != tagIndex.constEnd() && it.key() == key; ++it) {
        if (same(it.value())) {
            lastTag = it.value();
            return lastTag;
        }
    }
    if (tags.size() >= tableLimit)
        return -1;
    tags.append(tag);
    tagIndex.insert(key, tags.size() - 1);
    lastTag = tags.size() - 1;
    return lastTag;
}

QDateTime PointStore::time(int i) const
{
    const Record& r = records[i];
    if (const Spilled* s = spilledAt(r))
        return s->time;
    if (r.zone == invalidTime)
        return QDateTime();
    const Zone& z = zones.at(r.zone);
    if (z.timeSpec == Qt::TimeZone)
        return QDateTime::fromMSecsSinceEpoch(r.msecs, z.zone);
    return QDateTime::fromMSecsSinceEpoch(r.msecs, z.timeSpec, z.offset);
}

QString PointStore::label(int i) const
{
    const Record& r = records[i];
    if (const Spilled* s = spilledAt(r))
        return s->label;
    QString text = QString::fromLatin1(r.text, r.length);
    // Unit index 0 stands for a label without a space, so no space or unit is added back.
    if (r.unit != noUnit)
        text += QLatin1Char(' ') + units.at(r.unit);
    return text;
}

QVariant PointStore::tag(int i) const
{
    const Record& r = records[i];
    if (const Spilled* s = spilledAt(r))
        return s->tag;
    return tags.at(r.tag);
}
