// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// One CP2110 bridge as the bridge library enumerated it.
struct HidUartDevice
{
    quint32 deviceNum = 0; // the library's 0-based index, passed to HidUart_GetString and _Open
    quint16 vid = 0x10C4;
    quint16 pid = 0xEA80;
    QString serial;
    QString path; // /dev/hidrawN, or a virtual bridge's socket path
};
Q_DECLARE_TYPEINFO(HidUartDevice, Q_MOVABLE_TYPE);
