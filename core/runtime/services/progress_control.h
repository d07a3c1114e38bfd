// The progress control with its clock and UI manager given, so that the
// delay and the bar sequences can be driven without waiting.
#pragma once

#include "kmf/interfaces/progress.h"

struct IMorUIManager;

namespace kmf {

struct ProgressClock {
    DWORD (*now)();
    void (*sleep)(DWORD milliseconds);
};

// A new control with one reference. ui (may be null) gets a reference of the
// control; clock null uses GetTickCount and Sleep.
HRESULT NewProgressControl(IMorProgress** out, HANDLE cancelEvent, IMorUIManager* ui, const ProgressClock* clock);

} // namespace kmf
