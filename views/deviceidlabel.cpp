// SPDX-License-Identifier: MIT
#include "deviceidlabel.h"

#include "terminaltext.h"

// Shows the meter's ID, escaped through TerminalText, after a fixed prefix in a fixed-height green
// bold label; the tooltip repeats the same text, and clearId() empties both.
DeviceIdLabel::DeviceIdLabel(QWidget* parent) : ElidedLabel(parent)
{
    setObjectName(QStringLiteral("deviceIdLabel"));
    setStyleSheet(QStringLiteral("Color:green;font-size:15px;font-weight:bold;"));
    setFixedHeight(33);
}

void DeviceIdLabel::showId(const QString& id)
{
    const QString text = QStringLiteral(" Device ID: %1").arg(TerminalText::escaped(id));
    setText(text);
    setToolTip(text);
}

void DeviceIdLabel::clearId()
{
    setText(QString());
    setToolTip(QString());
}
