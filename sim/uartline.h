// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The serial line between the bridge and the meter. The meter talks 9600 baud, 8 data bits, no
// parity, one stop bit; with any other bridge setting the bytes come out as garbage in both
// directions, the way a mismatched UART samples them: some bytes lost to framing errors, the
// rest with the wrong bits. The damage is deterministic so tests can rely on it.
class UartLine
{
public:
    struct Config
    {
        quint32 baud = 115200; // the bridge's power-on setting, not the meter's
        quint8 dataBits = 3;   // codes as the configuration report carries them
        quint8 parity = 0;
        quint8 flowControl = 0;
        quint8 stopBits = 0;
    };

    const Config& config() const { return cfg; }
    void setConfig(const Config& c) { cfg = c; }
    bool matchesMeter() const;
    QString describe() const;

    // Bytes from the meter as the bridge receives them, and bytes from the bridge as the meter
    // receives them.
    QByteArray toBridge(const QByteArray& bytes) { return garble(bytes, toBridgeCount); }
    QByteArray toMeter(const QByteArray& bytes) { return garble(bytes, toMeterCount); }

private:
    QByteArray garble(const QByteArray& bytes, quint32& count) const;

    Config cfg;
    quint32 toBridgeCount = 0;
    quint32 toMeterCount = 0;
};
