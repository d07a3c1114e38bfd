// The progress control (IMorProgress): drives the progress bar (item 4) and
// the status text (item 5) of the application's command group after a delay,
// splits work into weighted parts and reports a cancel request.
#pragma once

#include "win/unknwn.h"

struct IMorProgress : IUnknown {
    // 1 when the user asked to cancel (the cancel event, or Escape), else 0.
    // fraction may be null; text is a text, a string id up to 0xFFFF, or null.
    STDMETHOD_(int, SetProgress)(const float* fraction, const char* text, LONG_PTR reserved) PURE;
    STDMETHOD_(int, Show)(int on) PURE;
    // Splits the current part into count parts (weights, or equal ones).
    STDMETHOD_(int, BeginSubRange)(int count, const float* weights, int keepText) PURE;
    // 0, or 1 when there is no part to move on to.
    STDMETHOD_(int, EndSubRange)() PURE;
    // milliseconds -1 cancels a pending delay, 0 means 150; 1 when refused.
    STDMETHOD_(int, SetDelay)(int milliseconds, int waitCursor) PURE;
};
