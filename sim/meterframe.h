// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// The meter's frames, both directions: AB CD, length n (bytes after it: type, payload and the
// two checksum bytes), type, payload, then the 16-bit byte sum of everything before it, high
// byte first.
class MeterFrame
{
public:
    static constexpr char Sync1 = char(0xAB);
    static constexpr char Sync2 = char(0xCD);
    static constexpr int MaxLength = 127;

    static QByteArray build(quint8 type, const QByteArray& payload);
    static quint16 checksum(const QByteArray& bytes, int count);
};
