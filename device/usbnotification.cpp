// SPDX-License-Identifier: MIT
#include "usbnotification.h"

#include "cp2110.h"
#include "hotplugfilter.h"
#include "udevmonitor.h"
#include "virtualbridgewatcher.h"

#include <QDir>

// Both watchers are owned through unique_ptr rather than as Qt children. A null owner still lets
// arrivals through, but removals can never fire, since there is no open path to match.
USBNotification::USBNotification(CP2110* owner)
    : owner(owner), udevMonitor(new UdevMonitor), virtualBridges(new VirtualBridgeWatcher)
{
    connect(udevMonitor.get(), &UdevMonitor::hidrawEvent, this,
            [this](const QString& action, const QString& devNode, const QString& vid,
                   const QString& pid) { onHidrawEvent(action, devNode, vid, pid); });
    connect(virtualBridges.get(), &VirtualBridgeWatcher::socketAdded, this,
            [this](const QString&) { emit arrival(); });
    connect(virtualBridges.get(), &VirtualBridgeWatcher::socketRemoved, this,
            [this](const QString& path) { onVirtualGone(path); });
    connect(virtualBridges.get(), &VirtualBridgeWatcher::socketDead, this,
            [this](const QString& path) { onVirtualGone(path); });
    if (owner) {
        connect(owner, &SerialDev::opened, this, [this] { followOwnerState(); });
        connect(owner, &SerialDev::closed, this, [this] { followOwnerState(); });
        // Run once here, so probing matches the owner's state at construction as well as after
        // later opens and closes.
        followOwnerState();
    }
}

USBNotification::~USBNotification() = default;

void USBNotification::onHidrawEvent(const QString& action, const QString& devNode,
                                    const QString& vid, const QString& pid)
{
    // With no owner, or a closed bridge, openedPath is empty, so translate can only yield Arrival
    // or None.
    const QString openedPath = owner ? owner->openedPath() : QString();
    switch (HotplugFilter::translate(action, devNode, vid, pid, openedPath)) {
    case HotplugFilter::Event::Arrival:
        emit arrival();
        break;
    case HotplugFilter::Event::Removed:
        emit removed();
        break;
    case HotplugFilter::Event::None:
        break;
    }
}

// Both a removed socket file and a dead listener land here. The owner's path is cleaned before
// comparing, because the watcher reports cleaned paths: "/x//m.sock" matches "/x/m.sock".
void USBNotification::onVirtualGone(const QString& path)
{
    if (!owner || owner->openedPath().isEmpty())
        return;
    if (QDir::cleanPath(owner->openedPath()) == path)
        emit removed();
}

// Only an open virtual bridge needs probing; the binding's opened() and closed() say when.
void USBNotification::followOwnerState()
{
    // setProbedPath ignores paths outside the virtual folder, so an open real bridge such as a
    // /dev node stops probing too.
    virtualBridges->setProbedPath(owner->isOpened() ? owner->openedPath() : QString());
}
