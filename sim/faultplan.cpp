// SPDX-License-Identifier: MIT
#include "faultplan.h"

namespace {
// The order of this list is the order takeFrameFault() hands faults out in; burst and unplug are
// kept apart because they are counted differently.
const QStringList frameFaults = {"corrupt", "checksum", "unknown", "overload", "error", "control"};
constexpr int DefaultBurst = 20;
constexpr int DefaultUnplugAfter = 5;
constexpr int MaxCount = 100000;
} // namespace

QStringList FaultPlan::names()
{
    return frameFaults + QStringList{"burst", "unplug"};
}

QString FaultPlan::help()
{
    return QStringLiteral(
        "Faults (NAME[:COUNT]):\n"
        "  corrupt    junk bytes before the frame and a damaged value byte\n"
        "  checksum   the frame's checksum off by one\n"
        "  unknown    a function code outside the table\n"
        "  overload   an overload reading (OL, decimal point position, sign)\n"
        "  error      an error reading (Err)\n"
        "  control    value characters no display shows: a clear-screen escape and a line\n"
        "             break, with a correct checksum\n"
        "  burst      COUNT frames at once (default 20)\n"
        "  unplug     after COUNT frames (default 5): half a frame, then the socket vanishes\n"
        "Frame faults spoil the next COUNT frames (default 1). COUNT is a number of frames,\n"
        "1 to 100000; leave it out for the default.");
}

bool FaultPlan::add(const QString& nameAndCount)
{
    // One part means a bare name and two mean name:count; "a:b:c" is refused, and "name:" fails
    // because an empty count does not parse as a number.
    const QStringList parts = nameAndCount.split(QLatin1Char(':'));
    if (parts.size() > 2)
        return false;
    if (parts.size() == 1)
        return addDefault(parts.at(0));
    bool ok = false;
    const int count = parts.at(1).toInt(&ok);
    return ok && add(parts.at(0), count);
}

bool FaultPlan::addDefault(const QString& name)
{
    if (name == QLatin1String("burst"))
        return add(name, DefaultBurst);
    if (name == QLatin1String("unplug"))
        return add(name, DefaultUnplugAfter);
    return add(name, 1);
}

bool FaultPlan::add(const QString& name, int count)
{
    if (!names().contains(name) || count < 1 || count > MaxCount)
        return false;
    // Bursts and frame faults add up across calls, capped at MaxCount, while a new unplug count
    // replaces the previous one.
    if (name == QLatin1String("burst"))
        burst = qMin(burst + count, MaxCount);
    else if (name == QLatin1String("unplug"))
        unplugAfter = count;
    else
        pending[name] = qMin(pending.value(name) + count, MaxCount);
    return true;
}

QString FaultPlan::takeFrameFault()
{
    // One fault per frame, first in list order: with corrupt:2 and checksum pending, the frames
    // get corrupt, corrupt, then checksum.
    for (const QString& name : frameFaults) {
        auto it = pending.find(name);
        if (it != pending.end() && it.value() > 0) {
            if (--it.value() == 0)
                pending.erase(it);
            return name;
        }
    }
    return QString();
}

int FaultPlan::takeBurst()
{
    const int n = burst;
    burst = 0;
    return n;
}

bool FaultPlan::unplugDue()
{
    // unplugAfter counts down from COUNT: with 5, five calls return false and the sixth returns
    // true, after which it stays at -1 until add() plans another.
    if (unplugAfter < 0)
        return false;
    if (unplugAfter == 0) {
        unplugAfter = -1;
        return true;
    }
    --unplugAfter;
    return false;
}
