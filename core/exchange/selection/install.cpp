// The selection's share of the library: its class row.
#include "kmf/exchange/selection_install.h"

#include "kmf/guids.h"
#include "kmf/internal/runtime/class_constructors.h"
#include "win/debug.h"

namespace kmf {

void InstallSelectionClasses()
{
    static const ClassConstructorEntry kClasses[] = {
        {&CLSID_CSelection, &NewSelection},
    };
    if (!InstallClassConstructors(kClasses, sizeof kClasses / sizeof kClasses[0]))
        OutputDebugStringA("KMF40: the class rows refused the selection\n");
}

} // namespace kmf
