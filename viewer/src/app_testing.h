// What the viewer's tests reach of its shell and no product code calls: the
// hook run at the end of each viewer dialog's initialisation, through which
// a test answers or inspects the dialog.
#pragma once

#include "mfc/dialog.h"

namespace kpv {

using DialogHook = void (*)(CDialog& dialog, void* context);
// A null hook removes the one set.
void SetDialogHook(DialogHook hook, void* context);

// The slide show's clock in seconds; null goes back to the steady clock.
using SlideClock = double (*)();
void SetSlideClock(SlideClock clock);

} // namespace kpv
