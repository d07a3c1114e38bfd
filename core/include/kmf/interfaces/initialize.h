// IMorInitialize: an object that answers it gets Initialize called once
// after KmfCreateInstance or a class factory of the library made it.
#pragma once

#include "win/unknwn.h"

struct IMorInitialize : IUnknown {
    STDMETHOD(Initialize)() PURE;
};
