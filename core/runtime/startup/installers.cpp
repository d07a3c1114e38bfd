// The one place where the subsystems built after the runtime hand their
// services to it (kmf/internal/runtime/neighbour_services.h). Start-up runs
// InstallSubsystemServices when the library is loaded; each later subsystem
// adds its installer to the list below.
#include "kmf/internal/runtime/neighbour_services.h"

#include "kmf/runtime/kw_palette.h"

namespace kmf {

namespace {

// The runtime's own entries.
void InstallRuntimeServices()
{
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    services.UninstallPalettes = &::UninstallPalettes;
    KmfInstallNeighbourServices(&services);
}

} // namespace

void InstallSubsystemServices()
{
    InstallRuntimeServices();
    // Still to come, each with its installer here: the document model and
    // undo (subsystem 3), styles, text and fonts (4), rendering and views
    // (5), selection, tool host and data exchange (6).
}

} // namespace kmf
