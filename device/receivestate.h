// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Frame-assembly state that a meter driver keeps per device. The device owns it and never
// touches it; only the driver reads and resets it, so it survives closing and reopening.
struct ReceiveState
{
    int step = 0;
    int frameLength = -1; // -1: length byte not read yet
    QByteArray buffer;    // received bytes the parser has not consumed
};
