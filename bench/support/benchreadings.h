// SPDX-License-Identifier: MIT
#pragma once

// Readings for the benchmarks: measurement frames as the meter sends them, a device that hands
// them to a driver, and records as the driver makes them.

#include "dmmdata.h"
#include "rangeitem.h"
#include "serialdev.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace benchreadings {

class BenchDev : public SerialDev
{
public:
    int write(const QByteArray&) override { return 0; }
    void readData() override {}
    void deliver(QByteArray& chunk) { emit read(chunk); }
};

// DC 60 V, value " d.ddd": byte 8 is the '.', so the gate bit stays clear.
inline QByteArray measurementFrame(int n)
{
    QByteArray f = QByteArray::fromHex("ABCD1202") + QByteArray("\x01"
                                                                "2");
    f += ' ';
    f += char('0' + n % 10);
    f += '.';
    f += QByteArray::number(100 + n % 900);
    f += QByteArray(2, '\0') + QByteArray::fromHex("0000000000");
    unsigned sum = 0;
    for (char c : f)
        sum += uint8_t(c);
    f += char(sum >> 8);
    f += char(sum & 0xFF);
    return f;
}

inline const RangeItem& millivolts()
{
    static const RangeItem item = [] {
        RangeItem r;
        r.function = QStringLiteral("DC");
        r.unit = QStringLiteral("mV");
        r.range = 600;
        return r;
    }();
    return item;
}

// Reading n of a run that started at `start`, half a second apart.
inline DmmData* makeRecord(int n, const QDateTime& start)
{
    auto* record = new DmmData(QByteArray(19, '\x01'));
    record->setStatus(0);
    record->setItem(&millivolts());
    record->setValueText(QString::number(n % 6000 / 10.0, 'f', 1).rightJustified(6));
    record->setTime(start.addMSecs(qint64(n) * 500));
    return record;
}

} // namespace benchreadings
