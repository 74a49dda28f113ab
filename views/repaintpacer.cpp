// SPDX-License-Identifier: MIT
#include "repaintpacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>
#include <QWindow>

namespace {
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}
} // namespace

RepaintPacer::RepaintPacer(QWidget* window, int intervalMs)
    : QObject(window), window(window), intervalMs(intervalMs)
{
    window->installEventFilter(this);
    followHandle();
}

// The window's repaints come as update requests to the window itself; its input reaches the
// native window first, before any child widget sees it.
bool RepaintPacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window && event->type() == QEvent::UpdateRequest)
        return paceRepaint();
    if (watched == handle && isUserInput(event->type()) && held.isActive())
        release();
    return false;
}

// True when the request is held back: Qt asks no further while one is outstanding, so every
// change until the release is painted by the request posted then.
bool RepaintPacer::paceRepaint()
{
    followHandle();
    const bool due = releasing || !sinceRepaint.isValid() || sinceRepaint.elapsed() >= intervalMs;
    if (due) {
        releasing = false;
        held.stop();
        sinceRepaint.start();
        emit repainting();
        return false;
    }
    if (!held.isActive())
        held.start(int(intervalMs - sinceRepaint.elapsed()), Qt::PreciseTimer, this);
    return true;
}

void RepaintPacer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == held.timerId())
        release();
    else
        QObject::timerEvent(event);
}

void RepaintPacer::release()
{
    held.stop();
    if (!window)
        return;
    releasing = true;
    QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void RepaintPacer::followHandle()
{
    QWindow* now = window ? window->windowHandle() : nullptr;
    if (now == handle)
        return;
    if (handle)
        handle->removeEventFilter(this);
    handle = now;
    if (handle)
        handle->installEventFilter(this);
}
