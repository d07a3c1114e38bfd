// The tool host's share of the library: its class row, the document's tool
// host part and the senders of tool events.
#include "kmf/exchange/toolhost_install.h"

#include "kmf/exchange/keyboard.h"
#include "kmf/guids.h"
#include "kmf/internal/runtime/tool_addins.h"
#include "kmf/internal/runtime/class_constructors.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/internal/render/view_neighbours.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "tool_host.h"
#include "ui_manager.h"
#include "win/debug.h"

namespace kmf {

namespace {

// Hooks go in before the add-ins are loaded, and a hook failure is returned at once without
// loading any add-in. The add-ins' own result becomes the answer otherwise.
HRESULT ToolInfraInit()
{
    const HRESULT hr = KeyboardInstallHooks();
    if (FAILED(hr)) return hr;
    return LoadToolAddIns();
}

// Undoes ToolInfraInit in reverse order, so the add-ins are unloaded while the hooks and the
// start-up reference on the shortcut table still stand.
void ToolInfraDone()
{
    UnloadToolAddIns();
    KeyboardRemoveHooks();
}

// Hands on the reference that shortcutTableGet added, so the caller has to release it.
IUnknown* ShortcutTableGet()
{
    return shortcutTableGet();
}

void ActivateHost(IMorToolHost* host)
{
    keyboardActivateHost(host);
}

// Drops the HRESULT to fit the slot's signature: a caller cannot tell that the host was not the
// current one.
void DeactivateHost(IMorToolHost* host)
{
    keyboardDeactivateHost(host);
}

} // namespace

void InstallToolHostServices()
{
    static const ClassConstructorEntry kClasses[] = {
        {&CLSID_CToolHost, &NewToolHost},
        {&CLSID_CUIManager, &NewUIManager},
    };
    // A refusal is only written to the debugger; the services, document parts and view entries
    // below are installed all the same.
    if (!InstallClassConstructors(kClasses, sizeof kClasses / sizeof kClasses[0]))
        OutputDebugStringA("KMF40: the class rows refused the tool host and the UI manager\n");

    // Value initialisation leaves any slot not set below null.
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    services.KmfToolSendEvent = &ToolSendEvent;
    services.KmfToolSendEventToDocument = &ToolSendEventToDocument;
    services.toolInfraInit = &ToolInfraInit;
    services.toolInfraDone = &ToolInfraDone;
    services.shortcutTableGet = &ShortcutTableGet;
    KmfInstallNeighbourServices(&services);

    KMFDOCNEIGHBOURS parts{};
    parts.cbSize = sizeof parts;
    parts.CreateToolHostPart = &CreateToolHostPart;
    parts.ReleaseToolHostTools = &ReleaseToolHostTools;
    parts.keyboardActivateHost = &ActivateHost;
    parts.keyboardDeactivateHost = &DeactivateHost;
    InstallDocNeighbours(&parts);

    KMFVIEWNEIGHBOURS views{};
    views.cbSize = sizeof views;
    views.keyboardProcessMessage = &keyboardProcessMessage;
    views.viewDispatchToolMessage = &viewDispatchToolMessage;
    InstallViewNeighbours(&views);
}

} // namespace kmf
