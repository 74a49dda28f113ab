// SPDX-License-Identifier: MIT
#pragma once

#include "elidedlabel.h"

// The window's line with the meter's device ID. The ID is the meter's own text: its controls
// and reordering marks are shown escaped, never obeyed, and a long one is cut with an ellipsis
// while the tooltip keeps the whole of it.
//
//   auto* label = new DeviceIdLabel;
//   label->showId(id);   // " Device ID: LX5310 ..."
//   label->clearId();    // the meter is gone
class DeviceIdLabel : public ElidedLabel
{
    Q_OBJECT
public:
    explicit DeviceIdLabel(QWidget* parent = nullptr);

    void showId(const QString& id);
    void clearId();
};
