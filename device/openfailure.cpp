// SPDX-License-Identifier: MIT
#include "openfailure.h"

#include "hiduart.h"

QString OpenFailure::text(int status, bool realBridge)
{
    // Maps a failed open's status to one sentence. Statuses not listed here fall to the default,
    // which prints the number as at least two hex digits: 5 gives "0x05", 300 gives "0x12c".
    switch (status) {
    // For a real bridge, an access error means its node's permissions. For a virtual bridge, it
    // means the socket would not serve this program.
    case HID_UART_DEVICE_ACCESS_ERROR:
        if (!realBridge)
            return QStringLiteral("The bridge would not open: it did not answer. Another program "
                                  "may be using it, or another user serves it.");
        return QStringLiteral("The bridge would not open: permission denied (see README, "
                              "\"Permissions for the real meter\").");
    // These five statuses share one message because the library reports a busy bridge and a hung
    // one alike.
    case HID_UART_DEVICE_IO_FAILED:
    case HID_UART_READ_ERROR:
    case HID_UART_WRITE_ERROR:
    case HID_UART_READ_TIMED_OUT:
    case HID_UART_WRITE_TIMED_OUT:
        return QStringLiteral("The bridge would not open: it did not answer. Another program may "
                              "be using it, or it is not responding.");
    case HID_UART_DEVICE_NOT_FOUND:
        return QStringLiteral("The bridge would not open: it went away.");
    default:
        return QStringLiteral("The bridge would not open (status 0x%1).")
            .arg(status, 2, 16, QLatin1Char('0'));
    }
}

bool OpenFailure::isRealBridgePath(const QString& path)
{
    // Only the prefix is checked: any path under /dev/ counts as a real bridge.
    return path.startsWith(QLatin1String("/dev/"));
}
