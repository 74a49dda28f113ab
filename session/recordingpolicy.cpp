// SPDX-License-Identifier: MIT
#include "recordingpolicy.h"

#include "dmmdata.h"
#include "rangeitem.h"

RecordingPolicy::Verdict RecordingPolicy::consider(const DmmData& data, bool skipRepeat)
{
    Verdict verdict;
    const RangeItem* item = data.item();
    // A reading with no item gets an empty function name and code 255, the same as the starting
    // value of lastFunctionCode_.
    const QString function = item ? item->function : QString();
    const uint8_t code = item ? item->code : 255;
    // With skipping off, isNew stays false; admits() ignores it in that case.
    if (skipRepeat)
        verdict.isNew = repeats.isNew(data.valueText(), function);
    // This is tested for every reading, skipping or not.
    verdict.clearFirst = code != lastFunctionCode_;
    lastFunctionCode_ = code;
    return verdict;
}

bool RecordingPolicy::recordable(const DmmData& data)
{
    return !data.isHold();
}

bool RecordingPolicy::admits(const Verdict& verdict, bool skipRepeat, qint64 recorded, qint64 limit)
{
    // For example, with limit 100, a count of 99 admits and a count of 100 does not.
    return (!skipRepeat || verdict.isNew) && recorded < limit;
}
