// The services that the runtime calls of the subsystems built after it, in
// one typed table: what the document model, styles and text, rendering,
// selection, tool host and data exchange, and the tools owe the runtime.
// Library-internal (see kmf/internal/README.md).
//
// Each subsystem installs its entries from its installer, which start-up
// runs from one place (core/assembly/installers.cpp). Until then an
// entry holds its default: where the work is the runtime's own the default
// does it (the help request through the notification service, the palettes'
// shut-down); otherwise the default says once in the debug output which
// service is missing (kmf/internal/runtime/missing_service.h) and answers
// E_NOTIMPL (or null, or nothing for a service without a result). No default
// claims a success it did not have.
#pragma once

#include "kmf/export.h"
#include "kmf/internal/runtime/missing_service.h"
#include "win/unknwn.h"

class CStdServer;
class CKWPalette;
struct tagMorFilterSource;

// The filter test of filterMgrEnumerate: nonzero when a filter record's two
// capability words are of the wanted kind.
using KmfFilterTest = BOOL (*)(DWORD first, DWORD second);

struct KMFNEIGHBOURSERVICES {
    UINT cbSize; // sizeof(KMFNEIGHBOURSERVICES)

    // ---- selection, tool host and data exchange (subsystem 6) ----
    // Installs the keyboard hooks on the main thread, then runs the tool
    // add-in loader (LoadToolAddIns); the first negative result, else the
    // loader's. Default: no hooks (said once), then the loader.
    HRESULT (*toolInfraInit)();
    // Runs UnloadToolAddIns, then removes the keyboard hooks.
    void (*toolInfraDone)();
    // The filter manager: shut-down (releases the registered filters), and
    // the operations that the notification service forwards unchanged.
    void (*filterMgrDone)();
    HRESULT (*filterMgrRegister)(void* a, void* b);
    HRESULT (*filterMgrDescribe)(int dialogKind, unsigned kindMask, unsigned required, char* buffer, unsigned* size);
    HRESULT (*filterMgrLookup)(void* a, void* b);
    HRESULT (*filterMgrEnumerate)(KmfFilterTest test, tagMorFilterSource* source, void* clsids, void* objects);
    // Runs the tool host's event dispatch on the main thread; 1 for a null
    // host. Default: missing.
    HRESULT (*KmfToolSendEvent)(IUnknown* host, IUnknown* sender, int event, void* data);
    // The document's tool host, then KmfToolSendEvent. Default: missing.
    HRESULT (*KmfToolSendEventToDocument)(IUnknown* document, IUnknown* sender, int event, void* data);
    // The help request of KmfInvokeAppHelp. Default: the notification
    // service's Notify on the main thread, for codes 400-599.
    HRESULT (*uiNotifyAppHelp)(int code, void* record);
    // The keyboard-shortcut table with a reference added, or null.
    IUnknown* (*shortcutTableGet)();

    // ---- document model and undo (subsystem 3) ----
    // Names of the six system layers from the resource library.
    void (*LoadSystemLayerNames)();
    HRESULT (*KmfUndoDisableTracking)(IUnknown* document);
    HRESULT (*KmfUndoEnableTracking)(IUnknown* document);
    // Gives a document its default palette when it has none.
    void (*KmfDocCreateDefaultPalette)(IUnknown* document);
    // The active document's palette server and selected palette (no
    // reference added), null without an active document.
    CStdServer* (*KmfGetActivePaletteServerNR)();
    CKWPalette* (*KmfGetActivePaletteNR)();

    // ---- the runtime's own (palettes): its default is the real one ----
    void (*UninstallPalettes)();
};

namespace kmf {

// The table in force: every entry set, to its default or to what was
// installed.
const KMFNEIGHBOURSERVICES& Neighbours();

// Runs the installer of every subsystem that is built, when KMF40 is loaded
// (core/assembly/installers.cpp; not part of the runtime's objects).
void InstallSubsystemServices();
// Remembers the table as the subsystems left it: what a reset restores.
void KeepInstalledServices();
// Reports each entry that still holds a default saying its service is
// missing (the runtime's own defaults are the services themselves).
void ReportNeighbourDefaults(MissingReport report, void* context);

} // namespace kmf

// Copies the entries that services sets (within its cbSize) over the table
// in force; null puts back the defaults and what the subsystems installed.
// Subsystems call it from their installers; tests install their fakes with
// it (the library exports it for them), never a product module.
KMF_CAPI void KmfInstallNeighbourServices(const KMFNEIGHBOURSERVICES* services);
