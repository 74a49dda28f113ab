// SPDX-License-Identifier: MIT
#pragma once

#include "dmmdata.h"
#include "rangeitem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace recordfixture {

inline RangeItem makeItem(const QString& function, const QString& unit, int range)
{
    RangeItem item;
    item.function = function;
    item.unit = unit;
    item.range = range;
    return item;
}

// DC volts on the 6 V range, as the meter's table has it.
inline const RangeItem& volts()
{
    static const RangeItem item = makeItem(QStringLiteral("DC"), QStringLiteral(" V"), 6);
    return item;
}

inline std::unique_ptr<DmmData> makeRecord(const QString& text, const QDateTime& time,
                                           const RangeItem* item = &volts(), uint32_t status = 0)
{
    std::unique_ptr<DmmData> record(new DmmData(QByteArray("\xAB\xCD", 2)));
    record->setStatus(status);
    record->setItem(item);
    record->setValueText(text);
    record->setTime(time);
    return record;
}

// Limits the size of every file this process writes (RLIMIT_FSIZE) while it lives: a write past
// the limit fails with EFBIG, as on a full disk. SIGXFSZ is ignored meanwhile, or it would end
// the test.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Back to the old limit before the end of the scope: "room again".
    void lift();

private:
    qint64 oldSoft = -1;
    bool active = false;
    void (*oldHandler)(int) = nullptr;
};

// A small tmpfs mounted for the test's lifetime; isMounted() is false where mounting is not
// allowed (no root, no mount namespace).
class SmallDisk
{
public:
    SmallDisk(const QString& mountPoint, int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool isMounted() const { return mounted; }

private:
    QString point;
    bool mounted = false;
};

// Reads a CSV file with Python's csv module (strict), the way a script would; ok is false when
// Python could not parse it.
QList<QStringList> readCsvWithPython(const QString& path, bool* ok);

} // namespace recordfixture
