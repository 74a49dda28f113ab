// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Decides what one udev event on the hidraw subsystem means for the open bridge. Pure, so the
// rules can be checked without a netlink socket.
class HotplugFilter
{
public:
    enum class Event
    {
        None,
        Arrival,
        Removed
    };

    // action: udev's "add"/"remove"/...; devNode: the event's /dev/hidrawN; vid/pid: the USB
    // parent's idVendor/idProduct (lower-case hex, empty on "remove", where sysfs is gone);
    // openedPath: device path of the open bridge, empty while closed.
    static Event translate(const QString& action, const QString& devNode, const QString& vid,
                           const QString& pid, const QString& openedPath);
};
