// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

struct udev;
struct udev_monitor;
struct udev_device;
class QSocketNotifier;

// Listens to udev's hidraw events (after udev rules ran, so nodes and permissions exist).
// When the monitor cannot be created it stays inert and says nothing.
class UdevMonitor : public QObject
{
    Q_OBJECT
public:
    explicit UdevMonitor(QObject* parent = nullptr);
    ~UdevMonitor() override;

    bool isActive() const { return monitor != nullptr; }

signals:
    // vid/pid of the USB parent, lower-case hex; empty when unknown (always so on "remove").
    void hidrawEvent(const QString& action, const QString& devNode, const QString& vid,
                     const QString& pid);

private:
    void receiveAll();
    void report(udev_device* device);

    struct udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    QSocketNotifier* socketNotifier = nullptr; // child
};
