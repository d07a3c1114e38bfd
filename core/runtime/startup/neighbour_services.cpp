// The table of the neighbour services and its defaults (see
// kmf/internal/runtime/neighbour_services.h), and the exported senders of the tool
// events, which call the table.
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/runtime/kw_palette.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/runtime/library.h"
#include "kmf/internal/runtime/missing_service.h"
#include "kmf/internal/runtime/tool_addins.h"
#include "win/thread.h"

#include <cstddef>
#include <cstring>

namespace {

// Keeps one live table of function pointers through which the runtime calls services that other
// subsystems supply. The table starts out filled with defaults, most of which report the service
// and return a neutral result or E_NOTIMPL. KmfInstallNeighbourServices lays a caller's entries
// over the live table, KeepInstalledServices takes a snapshot of it, and a later install with null
// puts that snapshot back. Because empty entries are skipped on install, callers use Neighbours()
// without testing a pointer.
constexpr const char* kToolHost = "selection, tool host and data exchange";
constexpr const char* kDocument = "document model and undo";

HRESULT DefaultToolInfraInit()
{
    // The add-ins are loaded even without the keyboard hooks, and their result decides the start:
    // KmfInit undoes itself when this fails.
    KMF_SERVICE_MISSING("toolInfraInit (keyboard hooks)", kToolHost);
    return LoadToolAddIns();
}

void DefaultToolInfraDone()
{
    // Also runs after a failed DefaultToolInfraInit, because KmfInit marks the tools as up before
    // it calls the init entry.
    UnloadToolAddIns();
}

// No filter can be registered without the filter manager, so there is none
// to release.
void DefaultFilterMgrDone()
{
    KMF_SERVICE_MISSING("filterMgrDone", kToolHost);
}

HRESULT DefaultFilterMgrRegister(void*, void*)
{
    KMF_SERVICE_MISSING("filterMgrRegister", kToolHost);
    return E_NOTIMPL;
}

HRESULT DefaultFilterMgrDescribe(int, unsigned, unsigned, char*, unsigned*)
{
    KMF_SERVICE_MISSING("filterMgrDescribe", kToolHost);
    return E_NOTIMPL;
}

HRESULT DefaultFilterMgrLookup(void*, void*)
{
    KMF_SERVICE_MISSING("filterMgrLookup", kToolHost);
    return E_NOTIMPL;
}

HRESULT DefaultFilterMgrEnumerate(KmfFilterTest, tagMorFilterSource*, void*, void*)
{
    KMF_SERVICE_MISSING("filterMgrEnumerate", kToolHost);
    return E_NOTIMPL;
}

// The dispatch of tool events is the tool host's (core/exchange/toolhost).
HRESULT DefaultToolSendEvent(IUnknown*, IUnknown*, int, void*)
{
    KMF_SERVICE_MISSING("KmfToolSendEvent", kToolHost);
    return E_NOTIMPL;
}

HRESULT DefaultToolSendEventToDocument(IUnknown*, IUnknown*, int, void*)
{
    KMF_SERVICE_MISSING("KmfToolSendEventToDocument", kToolHost);
    return E_NOTIMPL;
}

HRESULT DefaultNotifyAppHelp(int code, void* record)
{
    // Accepts only the main thread and codes 400 to 599: 443 passes, while 399 and 600 give
    // E_UNEXPECTED.
    if (GetCurrentThreadId() != KmfGetMainThreadId() || code < 400 || code > 599) return E_UNEXPECTED;
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    if (!service) return E_FAIL;
    const HRESULT hr = service->Notify(nullptr, code, record);
    // Gives back the reference that KmfGetStockClassObject handed out.
    service->Release();
    return hr;
}

IUnknown* DefaultShortcutTableGet()
{
    KMF_SERVICE_MISSING("shortcutTableGet", kToolHost);
    return nullptr;
}

void DefaultLoadSystemLayerNames()
{
    KMF_SERVICE_MISSING("LoadSystemLayerNames", kDocument);
}

HRESULT DefaultUndoDisableTracking(IUnknown*)
{
    KMF_SERVICE_MISSING("KmfUndoDisableTracking", kDocument);
    return E_NOTIMPL;
}

HRESULT DefaultUndoEnableTracking(IUnknown*)
{
    KMF_SERVICE_MISSING("KmfUndoEnableTracking", kDocument);
    return E_NOTIMPL;
}

void DefaultDocCreateDefaultPalette(IUnknown*)
{
    KMF_SERVICE_MISSING("KmfDocCreateDefaultPalette", kDocument);
}

CStdServer* DefaultGetActivePaletteServerNR()
{
    KMF_SERVICE_MISSING("KmfGetActivePaletteServerNR", kDocument);
    return nullptr;
}

CKWPalette* DefaultGetActivePaletteNR()
{
    KMF_SERVICE_MISSING("KmfGetActivePaletteNR", kDocument);
    return nullptr;
}

// The values are positional, so their order must follow the members of KMFNEIGHBOURSERVICES.
// ReportNeighbourDefaults also compares against this table to tell which entries were never
// replaced.
constexpr KMFNEIGHBOURSERVICES kDefaults{
    sizeof(KMFNEIGHBOURSERVICES),
    &DefaultToolInfraInit,
    &DefaultToolInfraDone,
    &DefaultFilterMgrDone,
    &DefaultFilterMgrRegister,
    &DefaultFilterMgrDescribe,
    &DefaultFilterMgrLookup,
    &DefaultFilterMgrEnumerate,
    &DefaultToolSendEvent,
    &DefaultToolSendEventToDocument,
    &DefaultNotifyAppHelp,
    &DefaultShortcutTableGet,
    &DefaultLoadSystemLayerNames,
    &DefaultUndoDisableTracking,
    &DefaultUndoEnableTracking,
    &DefaultDocCreateDefaultPalette,
    &DefaultGetActivePaletteServerNR,
    &DefaultGetActivePaletteNR,
    &::UninstallPalettes, // the runtime's own
};

// Constant-initialised, so that it is complete before any code of the
// library runs.
constinit KMFNEIGHBOURSERVICES g_services = kDefaults;
// The defaults with what the subsystems installed when the library was
// loaded: what a reset puts back.
constinit KMFNEIGHBOURSERVICES g_installed = kDefaults;

// clang-format off
#define KMF_NEIGHBOUR_ENTRIES(X) \
    X(toolInfraInit) \
    X(toolInfraDone) \
    X(filterMgrDone) \
    X(filterMgrRegister) \
    X(filterMgrDescribe) \
    X(filterMgrLookup) \
    X(filterMgrEnumerate) \
    X(KmfToolSendEvent) \
    X(KmfToolSendEventToDocument) \
    X(uiNotifyAppHelp) \
    X(shortcutTableGet) \
    X(LoadSystemLayerNames) \
    X(KmfUndoDisableTracking) \
    X(KmfUndoEnableTracking) \
    X(KmfDocCreateDefaultPalette) \
    X(KmfGetActivePaletteServerNR) \
    X(KmfGetActivePaletteNR) \
    X(UninstallPalettes)
// clang-format on

// Every entry of the table is in the list above.
#define KMF_COUNT(entry) +1
// Expands to 0 +1 +1 and so on, one for each listed entry, 18 in all.
constexpr size_t kEntryCount = 0 KMF_NEIGHBOUR_ENTRIES(KMF_COUNT);
#undef KMF_COUNT
// Stops the build when a member is added to the structure but not to the list. Measuring from the
// first entry's offset takes in any padding after cbSize: with 8-byte pointers and an offset of 8,
// 8 + 18 * 8 = 152. The order of entries is not checked.
static_assert(offsetof(KMFNEIGHBOURSERVICES, toolInfraInit) + kEntryCount * sizeof(void (*)()) ==
              sizeof(KMFNEIGHBOURSERVICES));

} // namespace

namespace kmf {

// The reference is to the live table, so later installs show through it.
const KMFNEIGHBOURSERVICES& Neighbours()
{
    return g_services;
}

void KeepInstalledServices()
{
    // Until this runs, a reset goes back to the plain defaults.
    g_installed = g_services;
}

void ReportNeighbourDefaults(MissingReport report, void* context)
{
// The two names left out have defaults that do the real work, so finding them in place is no gap.
#define KMF_REPORT(entry)                                                                                              \
    if (g_services.entry == kDefaults.entry && std::strcmp(#entry, "uiNotifyAppHelp") != 0 &&                          \
        std::strcmp(#entry, "UninstallPalettes") != 0)                                                                 \
        report("neighbour services", #entry, context);
    KMF_NEIGHBOUR_ENTRIES(KMF_REPORT)
#undef KMF_REPORT
}

} // namespace kmf

// Entries are copied one by one, so the caller's table may be a local variable and may set just a
// few of them, as InstallRuntimeServices does. A later install overrides an earlier one entry by
// entry.
void KmfInstallNeighbourServices(const KMFNEIGHBOURSERVICES* services)
{
    if (!services) {
        g_services = g_installed;
        return;
    }
    // An entry counts when the caller's table reaches past it and sets it.
#define KMF_INSTALL(entry)                                                                                             \
    if (offsetof(KMFNEIGHBOURSERVICES, entry) + sizeof services->entry <= services->cbSize && services->entry)         \
        g_services.entry = services->entry;
    // The size test comes before the read, so a shorter table from a caller is never read past its
    // cbSize; entries beyond it keep their current value.
    KMF_NEIGHBOUR_ENTRIES(KMF_INSTALL)
#undef KMF_INSTALL
}

HRESULT KmfToolSendEvent(IUnknown* host, IUnknown* sender, int event, void* data)
{
    // Goes through the table at each call, so a newly installed sender takes effect at once; until
    // then the default answers E_NOTIMPL.
    return kmf::Neighbours().KmfToolSendEvent(host, sender, event, data);
}

HRESULT KmfToolSendEventToDocument(IUnknown* document, IUnknown* sender, int event, void* data)
{
    return kmf::Neighbours().KmfToolSendEventToDocument(document, sender, event, data);
}
