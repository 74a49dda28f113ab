// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

struct ReceiveState;

// Rebuilds the meter's frames from the byte stream of one read. A frame, in both directions:
//
//     AB CD  n  type  payload (n-3 bytes)  sumHi sumLo
//
// n counts the bytes after itself, so a frame is n+3 bytes long; the 16-bit sum covers every
// byte before it. The unfinished tail of a read waits in the device's ReceiveState.
//
//     FrameAssembler assembler(state, chunk);
//     while (assembler.next(frame))
//         handle(frame);
//     assembler.finish();
//
// Every complete frame is taken out before anything is kept, and what is kept is only the start
// of one frame (at most MaxFrameSize - 1 bytes): garbage, stray sync bytes, impossible lengths
// and frames with a wrong sum are skipped while searching, so pending bytes never pile up.
class FrameAssembler
{
public:
    static constexpr uchar Sync1 = 0xAB;
    static constexpr uchar Sync2 = 0xCD;
    static constexpr int HeaderSize = 3; // sync pair and length byte
    static constexpr int MinLength = 3;  // type byte and the two checksum bytes
    static constexpr int MaxLength = 127;
    static constexpr int MaxFrameSize = MaxLength + HeaderSize;

    // The bytes pending in state come before chunk. state must not change until finish().
    FrameAssembler(ReceiveState& state, const QByteArray& chunk);

    // Copies the next complete frame whose sum is right into frame; false when none is left.
    bool next(QByteArray& frame);
    // Keeps the unfinished tail in state for the next read.
    void finish();

    // Sum of the bytes, each unsigned, modulo 65536.
    static quint16 checksum(const char* data, int size);

private:
    ReceiveState& state;
    const QByteArray chunk; // shares the device's bytes, so a nested read cannot pull them away
    const char* data = nullptr;
    int size = 0;
    int pos = 0;           // first byte not consumed
    bool inBuffer = false; // data points into state.buffer rather than into chunk
    int step = 0;          // what the tail waits for: 0 sync, 1 length byte, 2 rest of frame
    int frameLength = -1;
};
