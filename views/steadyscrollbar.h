// SPDX-License-Identifier: MIT
#pragma once

#include <QBasicTimer>
#include <QRect>
#include <QScrollBar>

// A scroll bar that repaints only when it would look different. A table that grows by a row
// dozens of times a second changes its scroll bar's range and value each time, and a plain
// QScrollBar repaints itself and, as it is not opaque, every widget beneath it; with many
// rows its handle does not move by a pixel for thousands of them. Here a new range or value
// repaints the bar only if the handle or the pages moved, or an end was reached or left,
// judged once the event that changed them is done.
//
//   view->setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical));
class SteadyScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // What the style draws from: the parts' places and whether either end is reached.
    struct Look
    {
        QRect slider;
        QRect addPage;
        QRect subPage;
        bool atMinimum = false;
        bool atMaximum = false;
        bool empty = false;
        bool operator==(const Look& o) const
        {
            return slider == o.slider && addPage == o.addPage && subPage == o.subPage &&
                   atMinimum == o.atMinimum && atMaximum == o.atMaximum && empty == o.empty;
        }
    };
    Look lookNow() const;

    Look painted;
    bool paintedOnce = false;
    QBasicTimer checkTimer;
};
