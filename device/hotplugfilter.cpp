// SPDX-License-Identifier: MIT
#include "hotplugfilter.h"

HotplugFilter::Event HotplugFilter::translate(const QString& action, const QString& devNode,
                                              const QString& vid, const QString& pid,
                                              const QString& openedPath)
{
    if (devNode.isEmpty())
        return Event::None;
    if (action == QLatin1String("add")) {
        const bool bridge = vid.compare(QLatin1String("10c4"), Qt::CaseInsensitive) == 0 &&
                            pid.compare(QLatin1String("ea80"), Qt::CaseInsensitive) == 0;
        return bridge ? Event::Arrival : Event::None;
    }
    // Only the bridge we hold matters: unplugging a mouse must not disconnect the meter.
    if (action == QLatin1String("remove") && !openedPath.isEmpty() && devNode == openedPath)
        return Event::Removed;
    return Event::None;
}
