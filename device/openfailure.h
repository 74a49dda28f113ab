// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Why a bridge would not open, in words for the user, from the bridge library's status of the
// failed open. Busy and hung look the same to the library; a refused permission differs for a
// real bridge (its node's permissions, fixed by the udev rule) and a virtual one (served to
// another program or user).
//
//   if (!device->open())
//       statusBar()->showMessage(OpenFailure::text(device->lastOpenStatus(), isRealBridge));
class OpenFailure
{
public:
    static QString text(int status, bool realBridge);
    // Real bridges are hidraw nodes; virtual ones are sockets elsewhere.
    static bool isRealBridgePath(const QString& path);
};
