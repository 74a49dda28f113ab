// SPDX-License-Identifier: MIT
#include "uartline.h"

bool UartLine::matchesMeter() const
{
    // The fields are compared as report codes, not literal values. Data bits code 3 with parity 0
    // and stop bits 0 is the only combination, at 9600 baud, that passes the bytes through
    // unchanged.
    return cfg.baud == 9600 && cfg.dataBits == 3 && cfg.parity == 0 && cfg.stopBits == 0;
}

QString UartLine::describe() const
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(cfg.baud)
        .arg(cfg.dataBits)
        .arg(cfg.parity)
        .arg(cfg.stopBits)
        .arg(cfg.flowControl);
}

QByteArray UartLine::garble(const QByteArray& bytes, quint32& count) const
{
    if (matchesMeter())
        return bytes;
    // The key is derived from the configuration and forced odd. For the power-on 115200/3/0/0:
    // 1152 ^ 48 = 0x4B0, OR 1 gives 0x4B1, and the cast keeps 0xB1.
    const quint8 key =
        quint8(((cfg.baud / 100) ^ (cfg.dataBits << 4) ^ (cfg.parity << 2) ^ cfg.stopBits) | 0x01);
    QByteArray out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // count lives in the line and persists across calls, one per direction. Dropping every
        // fifth byte therefore spans calls: a 4-byte call then a 6-byte call loses the second
        // call's first byte.
        if (++count % 5 == 0)
            continue; // a framing error swallows the byte
        const quint8 b = quint8(c);
        out.append(char(quint8((b << 1) | (b >> 7)) ^ key));
    }
    return out;
}
