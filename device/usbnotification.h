// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <memory>

class CP2110;
class UdevMonitor;
class VirtualBridgeWatcher;

// Reports bridges that arrive and the open bridge's removal, from udev's hidraw events and
// from the folder of virtual bridges. Lives on the GUI thread with its owner.
class USBNotification : public QObject
{
    Q_OBJECT
public:
    // owner: the binding that created this notifier; not a Qt parent, and it outlives us.
    explicit USBNotification(CP2110* owner);
    ~USBNotification() override;

signals:
    void removed();
    void arrival();

private:
    void onHidrawEvent(const QString& action, const QString& devNode, const QString& vid,
                       const QString& pid);
    void onVirtualGone(const QString& path);
    void followOwnerState();

    CP2110* owner;
    std::unique_ptr<UdevMonitor> udevMonitor;
    std::unique_ptr<VirtualBridgeWatcher> virtualBridges;
};
