// SPDX-License-Identifier: MIT
#include "udevmonitor.h"

#include <QSocketNotifier>
#include <libudev.h>

namespace {
// Turns a possibly null string from libudev into a QString. Null gives an empty QString, which is
// how a missing vid or pid stays empty.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}
} // namespace

UdevMonitor::UdevMonitor(QObject* parent) : QObject(parent)
{
    context = udev_new();
    // Without a context, monitor stays null, so isActive() is false and no notifier is made.
    if (!context)
        return;
    monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0 || udev_monitor_get_fd(monitor) < 0) {
        // The context is kept on this path; the destructor releases it.
        if (monitor)
            udev_monitor_unref(monitor);
        monitor = nullptr;
        return;
    }
    // The notifier fires whenever the monitor's descriptor has data, and receiveAll() drains it.
    socketNotifier = new QSocketNotifier(udev_monitor_get_fd(monitor), QSocketNotifier::Read, this);
    connect(socketNotifier, &QSocketNotifier::activated, this, [this] { receiveAll(); });
}

UdevMonitor::~UdevMonitor()
{
    delete socketNotifier;
    if (monitor)
        udev_monitor_unref(monitor);
    if (context)
        udev_unref(context);
}

void UdevMonitor::receiveAll()
{
    // Takes every queued event for one notification, stopping when libudev returns null. Each
    // device is released right after it has been reported.
    while (udev_device* device = udev_monitor_receive_device(monitor)) {
        report(device);
        udev_device_unref(device);
    }
}

void UdevMonitor::report(udev_device* device)
{
    QString vid;
    QString pid;
    // The parent belongs to the child device: no unref.
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
        vid = text(udev_device_get_sysattr_value(usb, "idVendor"));
        pid = text(udev_device_get_sysattr_value(usb, "idProduct"));
    }
    emit hidrawEvent(text(udev_device_get_action(device)), text(udev_device_get_devnode(device)),
                     vid, pid);
}
