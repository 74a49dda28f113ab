// SPDX-License-Identifier: MIT
#include "meterframe.h"

QByteArray MeterFrame::build(quint8 type, const QByteArray& payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + 6);
    frame.append(Sync1).append(Sync2);
    // The length byte counts type, payload and the two checksum bytes: a 2-byte payload gives 5,
    // and the whole frame is n + 3 = 8 bytes.
    frame.append(char(payload.size() + 3));
    frame.append(char(type));
    frame.append(payload);
    const quint16 sum = checksum(frame, frame.size());
    frame.append(char(sum >> 8)).append(char(sum & 0xFF));
    return frame;
}

quint16 MeterFrame::checksum(const QByteArray& bytes, int count)
{
    quint32 sum = 0;
    // The sum wraps to 16 bits, and count is clipped to the array's size.
    for (int i = 0; i < count && i < bytes.size(); ++i)
        sum += quint8(bytes.at(i));
    return quint16(sum);
}
