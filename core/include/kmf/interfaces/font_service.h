// IMorFontService as far as the library's start-up calls it: its first own
// operation adds a font provider. The font service's own subsystem extends
// the interface after this operation, in its slot order.
#pragma once

#include "win/unknwn.h"

struct IMorFontService : IUnknown {
    STDMETHOD(AddProvider)(REFCLSID provider) PURE;
};
