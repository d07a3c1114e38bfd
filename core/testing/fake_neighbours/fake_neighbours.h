// Fakes of neighbour services of the document model and the tool host: the
// system layer names are counted, the tool infrastructure answers as the
// test scripted it. Installed over the library's table, the other entries
// keep what they had; Uninstall puts the library's own table back.
#pragma once

#include "kmf/internal/runtime/neighbour_services.h"

namespace kmf_fake_neighbours {

struct Log {
    int layerNameLoads = 0;
    int toolInfraInits = 0;
    HRESULT toolInfraResult = S_OK; // what the faked toolInfraInit answers
};

inline Log& GetLog()
{
    static Log log;
    return log;
}

// The layer names always; the tool infrastructure only with fakeTools (the
// fake installs no keyboard hooks and loads no add-ins).
inline void Install(bool fakeTools)
{
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    services.LoadSystemLayerNames = [] { ++GetLog().layerNameLoads; };
    if (fakeTools)
        services.toolInfraInit = [] {
            ++GetLog().toolInfraInits;
            return GetLog().toolInfraResult;
        };
    KmfInstallNeighbourServices(&services);
}

// The documents' tool events answered S_OK, as when no tool is in progress;
// the other entries keep what they had.
inline void InstallIdleToolHost()
{
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    services.KmfToolSendEventToDocument = [](IUnknown*, IUnknown*, int, void*) -> HRESULT { return S_OK; };
    KmfInstallNeighbourServices(&services);
}

inline void Uninstall()
{
    KmfInstallNeighbourServices(nullptr);
}

} // namespace kmf_fake_neighbours
