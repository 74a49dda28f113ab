// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class DmmData;

// The repeat-skipping rule of the recording: with skipping on, a reading is new when its value
// text or its function name differs from the last new reading's. Only new readings are
// remembered, so a value that comes back after another one counts as new again.
class RepeatFilter
{
public:
    // Whether the reading is new; remembers it when it is.
    bool isNew(const DmmData& record);
    bool isNew(const QString& valueText, const QString& functionName);

private:
    QString lastValueText;
    QString lastFunctionName;
};
