// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QHash>
#include <QObject>
#include <QWidget>

// Counts the paint events and layout requests each watched widget receives.
class EventCounter : public QObject
{
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        else if (event->type() == QEvent::LayoutRequest)
            ++layouts[watched];
        return false;
    }
    QHash<QObject*, int> paints;
    QHash<QObject*, int> layouts;
};
