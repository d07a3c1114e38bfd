// What runs when KMF40 is loaded: the runtime's state is cleared, the later
// subsystems install their services and class constructors, and a library
// loaded into a running Qt application starts itself (lib_init.cpp).
#include "kmf/internal/runtime/neighbour_services.h"

namespace kmf {
void PrepareAtLoad();
void StartIfLoadedLate();
} // namespace kmf

__attribute__((constructor)) static void KmfProcessAttach()
{
    kmf::PrepareAtLoad();
    kmf::InstallSubsystemServices();
    kmf::StartIfLoadedLate();
}
