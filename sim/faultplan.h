// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Faults waiting to be injected into the frames the meter sends. Frame faults spoil the next
// `count` frames; "burst" sends `count` frames at once; "unplug" pulls the cable mid-frame after
// `count` more frames.
class FaultPlan
{
public:
    static QStringList names();
    static QString help();

    // Adds "name" or "name:count"; returns false for an unknown name or a bad count.
    bool add(const QString& nameAndCount);
    // A fault with its default count.
    bool addDefault(const QString& name);
    // count: 1 to 100000 frames; anything else is refused, as in "name:count".
    bool add(const QString& name, int count);

    // Takes one pending frame fault for the next frame ("" when none), in a fixed order.
    QString takeFrameFault();
    // Takes a pending burst size (0 when none).
    int takeBurst();
    // Counts one frame towards a planned unplug; true when the cable is to be pulled now.
    bool unplugDue();

private:
    QHash<QString, int> pending;
    int burst = 0;
    int unplugAfter = -1;
};
