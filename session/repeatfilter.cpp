// SPDX-License-Identifier: MIT
#include "repeatfilter.h"

#include "dmmdata.h"
#include "rangeitem.h"

bool RepeatFilter::isNew(const DmmData& record)
{
    // A reading with no item is compared by an empty function name.
    return isNew(record.valueText(), record.item() ? record.item()->function : QString());
}

bool RepeatFilter::isNew(const QString& valueText, const QString& functionName)
{
    // A reading is a repeat only when both match: "1.234" in V followed by "1.234" in A is new.
    if (valueText == lastValueText && functionName == lastFunctionName)
        return false;
    lastValueText = valueText;
    lastFunctionName = functionName;
    return true;
}
