// SPDX-License-Identifier: MIT
#pragma once

#include "dmmdata.h"
#include "lx5310.h"

#include <QByteArray>
#include <QObject>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Frames as the meter sends them, built here independently of the driver's own code.
namespace meterframes {

inline QByteArray frame(uint8_t type, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.append(char(0xAB)).append(char(0xCD)).append(char(payload.size() + 3)).append(char(type));
    bytes.append(payload);
    unsigned sum = 0;
    for (char c : bytes)
        sum += uint8_t(c);
    bytes.append(char((sum >> 8) & 0xFF)).append(char(sum & 0xFF));
    return bytes;
}

// A measurement: function and range code, six value characters (byte 8 is text[2], whose bit 0
// the sample gate reads), the five status bytes 14 to 18, and `extra` unused bytes before the sum.
inline QByteArray measurement(uint8_t function, char range, const char (&text)[7],
                              std::array<uint8_t, 5> status = {}, int extra = 0)
{
    QByteArray payload;
    payload.append(char(function)).append(range).append(text, 6).append(2, '\0');
    for (uint8_t b : status)
        payload.append(char(b));
    payload.append(extra, '\x55');
    return frame(0x02, payload);
}

// DC 60 V range; byte 8 is '.' (bit 0 clear) in " 1.234" and '1' (bit 0 set) in " 11.23".
inline QByteArray dc(bool gate = false)
{
    return gate ? measurement(1, '2', " 11.23") : measurement(1, '2', " 1.234");
}

inline QByteArray identification(const QByteArray& text)
{
    return frame(0x00, text);
}

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Collects the records a driver emits and owns them.
struct Records
{
    explicit Records(LX5310& meter)
    {
        QObject::connect(&meter, &Dmm::display, &meter,
                         [this](DmmData* data) { list.emplace_back(data); });
    }
    int size() const { return int(list.size()); }
    DmmData& last() const { return *list.back(); }
    std::vector<std::unique_ptr<DmmData>> list;
};

} // namespace meterframes
