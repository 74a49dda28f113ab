// SPDX-License-Identifier: MIT
#include "steadyscrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimerEvent>

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
}

SteadyScrollBar::Look SteadyScrollBar::lookNow() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look;
    const QStyle* s = style();
    look.slider =
        s->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    look.addPage =
        s->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, this);
    look.subPage =
        s->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubPage, this);
    look.atMinimum = value() == minimum();
    look.atMaximum = value() == maximum();
    look.empty = minimum() == maximum();
    return look;
}

void SteadyScrollBar::sliderChange(SliderChange change)
{
    // A style that flashes its scroll bars on a change is left to do so.
    const bool steady = (change == SliderRangeChange || change == SliderValueChange) &&
                        paintedOnce && !isSliderDown() &&
                        !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    if (!steady) {
        QScrollBar::sliderChange(change);
        return;
    }
    // A new range comes before the value that keeps the handle at the bottom: the look is
    // judged once both are set, before the next paint.
    if (!checkTimer.isActive())
        checkTimer.start(0, this);
}

void SteadyScrollBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != checkTimer.timerId()) {
        QScrollBar::timerEvent(event);
        return;
    }
    checkTimer.stop();
    if (!(lookNow() == painted))
        update();
}

void SteadyScrollBar::paintEvent(QPaintEvent* event)
{
    painted = lookNow();
    paintedOnce = true;
    QScrollBar::paintEvent(event);
}
