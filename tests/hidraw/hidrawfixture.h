// SPDX-License-Identifier: MIT
// Shared steps of the hidraw backend suites: emulated bridges, their logs and one open handle.
#pragma once

#include "fakehid.h"
#include "hiduart.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <memory>

class HidrawFixture
{
protected:
    static constexpr uint16_t Vid = 0x10C4;
    static constexpr uint16_t Pid = 0xEA80;

    // Points the virtual backend at an empty folder, so only the fake's bridges are listed.
    bool isolateFromVirtualBridges();
    // Fresh fake with `count` bridges at /dev/hidraw0.. ; returns the first slot.
    int plugBridges(int count);
    // Enumerates and opens device 0; the handle is closed by closeHandle().
    HID_UART_STATUS openFirst();
    // Closes the handle if one is open; returns false when the library refused.
    bool closeHandle();

    // Sends `bytes` from the bridge as data reports of at most `chunk` bytes, each padded with
    // zeros to `padTo` bytes if shorter; false if dropped.
    static bool receive(int slot, const QByteArray& bytes, int chunk = 63, int padTo = 0);
    static QList<QByteArray> outputReports(int slot);
    static QList<QByteArray> featureReports(int slot);
    static QByteArray lastFeature(int slot);
    // Distinct bytes, so that a lost or doubled report shows.
    static QByteArray pattern(int n, int seed = 0);

    HID_UART_DEVICE handle = nullptr;

private:
    std::unique_ptr<QTemporaryDir> virtualDir;
};
