// SPDX-License-Identifier: MIT
#pragma once

#include "repeatfilter.h"

#include <QString>
#include <cstdint>

class DmmData;

// Decides which readings are recorded, for the window and the headless logger alike.
// The remembered values live for the whole run: Clear, disconnect and reconnect keep them.
//
//   if (!RecordingPolicy::recordable(*data)) return;
//   const RecordingPolicy::Verdict v = policy.consider(*data, dmm->skipRepeat());
//   if (v.clearFirst) clear();
//   if (policy.admits(v, dmm->skipRepeat(), recordCount(), dmm->samplePoints())) record(data);
class RecordingPolicy
{
public:
    struct Verdict
    {
        bool isNew = false;      // differs from the last new reading (only with repeat skipping)
        bool clearFirst = false; // the meter's function changed: start a fresh page
    };

    // Runs the repeat test and notes the function; call once per reading, in order.
    Verdict consider(const DmmData& data, bool skipRepeat);
    // HOLD readings are shown, never recorded, and leave the remembered values alone.
    static bool recordable(const DmmData& data);
    // The gate, with the count taken after any clear the verdict asked for: at most `limit`
    // readings are recorded.
    static bool admits(const Verdict& verdict, bool skipRepeat, qint64 recorded, qint64 limit);

private:
    RepeatFilter repeats;            // the rule the headless logger applies too
    uint8_t lastFunctionCode_ = 255; // no function yet: the first reading clears
};
