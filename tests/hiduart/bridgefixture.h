// SPDX-License-Identifier: MIT
#pragma once

#include "simprocess.h"

#include "hiduart.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// What the library tests share: a private virtual-bridge folder per test, simulators started in
// it, and one open device with helpers to read from it.
class BridgeFixture
{
protected:
    static constexpr uint16_t Vid = 0x10C4;
    static constexpr uint16_t Pid = 0xEA80;

    // A fresh folder, made the library's virtual-bridge folder; false if it cannot be made.
    bool setUp();
    // Closes the device and quits the simulators; false when one did not end cleanly.
    bool tearDown();

    SimProcess* startSim(const QStringList& args = {});
    // Opens bridge 0 at 9600 8N1 with the given read time-out; nullptr on any failure.
    HID_UART_DEVICE openFirst(uint32_t readTimeoutMs = 2000);
    // All n bytes in one read, or empty when the read did not succeed.
    QByteArray readExactly(uint32_t n);
    // Polls with reads of `ask` bytes (default: what is still missing) until `total` bytes came
    // or five seconds passed. A read that breaks the rules of the count gives "bad read".
    QByteArray readUntil(int total, uint32_t ask = 0);
    static QByteArray bytesOf(const uint8_t* p, uint32_t n);

    std::unique_ptr<QTemporaryDir> tmp;
    QString dir;
    std::vector<std::unique_ptr<SimProcess>> sims;
    HID_UART_DEVICE dev = nullptr;
};
