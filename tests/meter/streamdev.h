// SPDX-License-Identifier: MIT
#pragma once

#include "serialdev.h"

#include <QByteArray>
#include <QList>

// A byte-stream device for the meter tests. It records every written frame and emits the chunks
// a test gives it; while open, the read thread's polls deliver what waits in `bridge`, at most
// 1024 bytes per poll, as the CP2110 does.
class StreamDev : public SerialDev
{
public:
    int write(const QByteArray& data) override
    {
        writes.append(data);
        return writeStatus;
    }

    void readData() override
    {
        ++polls;
        if (!isOpened() || bridge.isEmpty())
            return;
        chunk = bridge.left(1024);
        bridge.remove(0, chunk.size());
        emit read(chunk);
    }

    // Emits bytes as one read.
    void feed(const QByteArray& bytes)
    {
        chunk = bytes;
        emit read(chunk);
    }

    // Emits bytes as reads of `size` bytes (the last one shorter).
    void feedInChunks(const QByteArray& bytes, int size)
    {
        for (int i = 0; i < bytes.size(); i += size)
            feed(bytes.mid(i, size));
    }

    QList<QByteArray> writes;
    int writeStatus = 0; // what write() returns; 3 is the bridge's "not open"
    QByteArray bridge;   // bytes the next polls deliver
    int polls = 0;

private:
    QByteArray chunk; // the emitted bytes belong to the device, as with the real one
};
