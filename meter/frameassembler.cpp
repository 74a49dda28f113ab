// SPDX-License-Identifier: MIT
#include "frameassembler.h"

#include "receivestate.h"

#include <cstring>

namespace {
// Room for a 1024-byte read of the bridge behind a pending frame start, kept between reads.
constexpr int BufferReserve = 2048;
} // namespace

FrameAssembler::FrameAssembler(ReceiveState& state, const QByteArray& chunk)
    : state(state), chunk(chunk)
{
    if (state.buffer.isEmpty()) {
        // The usual case after a frame boundary: read straight from the chunk.
        data = this->chunk.constData();
        size = this->chunk.size();
        return;
    }
    if (state.buffer.capacity() < BufferReserve)
        state.buffer.reserve(BufferReserve);
    state.buffer.append(chunk);
    data = state.buffer.constData();
    size = state.buffer.size();
    inBuffer = true;
}

bool FrameAssembler::next(QByteArray& frame)
{
    for (;;) {
        // Sync: the first 0xCD that follows an 0xAB. A 0xCD without one is dropped with
        // everything before it.
        const void* found = std::memchr(data + pos, Sync2, size_t(size - pos));
        if (!found) {
            // Only a last byte 0xAB can still start a frame.
            pos = (pos < size && uchar(data[size - 1]) == Sync1) ? size - 1 : size;
            step = 0;
            frameLength = -1;
            return false;
        }
        const int cd = int(static_cast<const char*>(found) - data);
        if (cd == pos || uchar(data[cd - 1]) != Sync1) {
            pos = cd + 1;
            continue;
        }
        pos = cd - 1;
        const int available = size - pos;
        if (available < HeaderSize) {
            step = 1;
            frameLength = -1;
            return false;
        }
        const int length = uchar(data[pos + 2]);
        if (length < MinLength || length > MaxLength) {
            // No frame of ours has that length: this pair was not a frame start.
            pos += 2;
            continue;
        }
        const int frameSize = length + HeaderSize;
        if (available < frameSize) {
            step = 2;
            frameLength = length;
            return false;
        }
        const char* start = data + pos;
        const int sum = (uchar(start[frameSize - 2]) << 8) | uchar(start[frameSize - 1]);
        if (checksum(start, frameSize - 2) != sum) {
            // A corrupt length byte must not swallow the good frames behind it.
            pos += 2;
            continue;
        }
        frame.resize(frameSize); // reuses the caller's buffer when it is not shared
        std::memcpy(frame.data(), start, size_t(frameSize));
        pos += frameSize;
        return true;
    }
}

void FrameAssembler::finish()
{
    state.step = step;
    state.frameLength = frameLength;
    if (!inBuffer) {
        if (pos < size) {
            if (state.buffer.capacity() < BufferReserve)
                state.buffer.reserve(BufferReserve);
            state.buffer.append(data + pos, size - pos);
        }
        return;
    }
    if (state.buffer.capacity() > 2 * BufferReserve) {
        // After an unusually large read: keep the tail, not the memory.
        state.buffer = QByteArray(data + pos, size - pos);
        return;
    }
    state.buffer.remove(0, pos);
}

quint16 FrameAssembler::checksum(const char* data, int size)
{
    unsigned sum = 0;
    for (int i = 0; i < size; ++i)
        sum += uchar(data[i]);
    return quint16(sum);
}
