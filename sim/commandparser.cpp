// SPDX-License-Identifier: MIT
#include "commandparser.h"

#include "meterframe.h"

namespace {
// A line of garbage must not grow the buffer without end.
constexpr int MaxPending = 1024;
} // namespace

QList<CommandParser::Command> CommandParser::feed(const QByteArray& bytes)
{
    pending.append(bytes);
    if (pending.size() > MaxPending)
        pending = pending.right(MaxPending);
    QList<Command> out;
    while (takeFrame(out)) {
    }
    return out;
}

// Consumes one frame or some garbage; returns false when more bytes are needed.
bool CommandParser::takeFrame(QList<Command>& out)
{
    const int start = pending.indexOf(QByteArray("\xAB\xCD", 2));
    if (start < 0) {
        // Keep a trailing 0xAB: its 0xCD may come with the next bytes.
        pending =
            pending.endsWith(MeterFrame::Sync1) ? QByteArray(1, MeterFrame::Sync1) : QByteArray();
        return false;
    }
    pending.remove(0, start);
    if (pending.size() < 3)
        return false;
    const int n = quint8(pending.at(2));
    if (n < 3 || n > MeterFrame::MaxLength) {
        pending.remove(0, 2); // not a frame start after all
        return true;
    }
    if (pending.size() < n + 3)
        return false;
    const QByteArray frame = pending.left(n + 3);
    const quint16 sum = MeterFrame::checksum(frame, n + 1);
    const quint16 given = quint16((quint8(frame.at(n + 1)) << 8) | quint8(frame.at(n + 2)));
    if (sum != given) {
        pending.remove(0, 2); // resynchronise on the bytes after this sync pair
        return true;
    }
    pending.remove(0, n + 3);
    out.append({quint8(frame.at(3)), frame.mid(4, n - 3)});
    return true;
}
