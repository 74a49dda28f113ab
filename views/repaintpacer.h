// SPDX-License-Identifier: MIT
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Holds a window's repaints to at most one per interval. Recording every reading of the meter
// changes the readout, the statistics, the table and the chart dozens of times a second, each
// change with a repaint of its own; held, the changes that come meanwhile are painted in one
// pass. Whatever is asked first after a quiet spell is painted at once, and mouse or keyboard
// input lifts the hold, so the window still answers the user without delay. A repaint() within
// the window is held alike; the window's exposure and resizing are painted by Qt directly.
//
//   RepaintPacer pacer(mainWindow, 50); // at most 20 repaints a second while readings stream
class RepaintPacer : public QObject
{
    Q_OBJECT
public:
    RepaintPacer(QWidget* window, int intervalMs);

    int interval() const { return intervalMs; }
    bool holding() const { return held.isActive(); }

signals:
    // A repaint goes ahead now: what waits for the window's pace (rows, chart points) can be
    // brought up to date, so that this repaint shows it with everything else.
    void repainting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    bool paceRepaint();
    void followHandle();
    void release();

    QPointer<QWidget> window;
    QPointer<QWindow> handle;
    QElapsedTimer sinceRepaint;
    QBasicTimer held;
    int intervalMs;
    bool releasing = false;
};
