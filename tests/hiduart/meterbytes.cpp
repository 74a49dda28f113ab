// SPDX-License-Identifier: MIT
#include "meterbytes.h"

namespace meterbytes {

namespace {
quint16 sum(const QByteArray& bytes, int count)
{
    quint16 s = 0;
    // The casts keep the sum at 16 bits, wrapping past 0xFFFF.
    for (int i = 0; i < count; ++i)
        s = quint16(s + quint8(bytes.at(i)));
    return s;
}
} // namespace

QByteArray frame(quint8 type, const QByteArray& payload)
{
    QByteArray f("\xAB\xCD", 2);
    // The length byte counts the type, the payload and the two checksum bytes. For example, type
    // 0x10 with no payload gives AB CD 03 10, whose sum 0xAB + 0xCD + 0x03 + 0x10 = 0x018B appends
    // 01 8B.
    f.append(char(payload.size() + 3)).append(char(type)).append(payload);
    const quint16 s = sum(f, f.size());
    return f.append(char(s >> 8)).append(char(s & 0xFF));
}

QByteArray command(quint8 code)
{
    return frame(code, QByteArray(1, '\0'));
}

bool checksumOk(const QByteArray& f)
{
    // Six bytes is a frame with an empty payload, and the size must equal the length byte plus 3
    // exactly.
    if (f.size() < 6 || f.size() != quint8(f.at(2)) + 3)
        return false;
    const quint16 given = quint16((quint8(f.at(f.size() - 2)) << 8) | quint8(f.at(f.size() - 1)));
    return sum(f, f.size() - 2) == given;
}

bool split(const QByteArray& bytes, QList<QByteArray>* frames)
{
    int off = 0;
    while (off < bytes.size()) {
        // Stops at the first bad frame, and frames appended before it stay in the list.
        if (bytes.size() - off < 3 || quint8(bytes[off]) != 0xAB || quint8(bytes[off + 1]) != 0xCD)
            return false;
        const int len = quint8(bytes[off + 2]) + 3;
        if (off + len > bytes.size() || !checksumOk(bytes.mid(off, len)))
            return false;
        frames->append(bytes.mid(off, len));
        off += len;
    }
    return true;
}

} // namespace meterbytes
