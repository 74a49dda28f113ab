// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A one-line plain-text label that never widens its window: a text longer than the label is
// painted cut with an ellipsis, and text() and the tooltip keep the whole of it. For texts that
// come from outside, such as the meter's device ID.
//
//   auto* label = new ElidedLabel;
//   label->setText(longText);          // shown as "Device ID: LX5310 ver…"
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
