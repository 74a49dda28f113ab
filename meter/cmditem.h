// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <cstdint>

// One front-panel command of the meter. The driver owns every item.
struct CmdItem
{
    uint8_t code = 0; // sent in the type position of a command frame
    QString name;     // text of the command's toolbar action
};
