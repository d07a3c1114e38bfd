// The defaults of the links to the later parts of the document model
// (doc_links.h) and their installation.
#include "doc_links.h"
#include "kmf/internal/document/link_installers.h"

#include "kmf/internal/runtime/missing_service.h"

#include <cstddef>

namespace {

// Holds the table of function pointers through which the document model reaches its undo manager
// and the companions of a document. The table starts as a copy of a constant table of defaults;
// installers write single entries over it, and callers read the table in force through DocLinks.
// An entry that still equals its constant default counts as not installed, which is how the report
// finds it. One macro list of the entries drives the installing, the report and the size check, so
// the three stay in step.
constexpr const char* kUndo = "undo manager and records";
constexpr const char* kParts = "document model, later parts";

HRESULT DefaultCreateUndoManager(IMorDocument*, IMorUndoManager** out)
{
    KMF_SERVICE_MISSING("CUndoManager", kUndo);
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

// Without an undo manager nothing is tracked: callers then change the
// document directly, as they do while tracking is disabled.
int DefaultUndoIsTracking(IUnknown*)
{
    return 0;
}

HRESULT DefaultUndoStartTracking(IUnknown*, const char*)
{
    KMF_SERVICE_MISSING("KmfUndoStartTracking", kUndo);
    return E_NOTIMPL;
}

HRESULT DefaultUndoStopTracking(IUnknown*)
{
    KMF_SERVICE_MISSING("KmfUndoStopTracking", kUndo);
    return E_NOTIMPL;
}

HRESULT DefaultUndoDisableTracking(IUnknown*)
{
    KMF_SERVICE_MISSING("KmfUndoDisableTracking", kUndo);
    return E_NOTIMPL;
}

HRESULT DefaultUndoEnableTracking(IUnknown*)
{
    KMF_SERVICE_MISSING("KmfUndoEnableTracking", kUndo);
    return E_NOTIMPL;
}

// Records are made only while tracking, which the defaults never do.
HRESULT DefaultUndoRecordAddDelPage(IUnknown*, ULONG, int)
{
    // S_FALSE passes a FAILED test as a success although no record was made, so a caller must ask
    // UndoIsTracking before it relies on the record having done the work.
    return S_FALSE;
}

HRESULT DefaultUndoRecordData(IUnknown*, tagOBJECTDATA*, int)
{
    return S_FALSE;
}

HRESULT DefaultUndoRecord4Point(IUnknown*, tagOBJECTDATA*, POINT*)
{
    return S_FALSE;
}

void DefaultUndoCloseHistory(IMorUndoManager*)
{
    KMF_SERVICE_MISSING("UndoCloseHistory", kUndo);
}

HRESULT DefaultCreatePageGuidelines(IMorDocument*, IUnknown** out)
{
    KMF_SERVICE_MISSING("page guidelines", kParts);
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT DefaultCreateVirtualLayers(IMorDocument*, IMorVirtualLayers** out)
{
    KMF_SERVICE_MISSING("virtual layers", kParts);
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT DefaultCreateNamedViews(IMorDocument*, IUnknown** out)
{
    KMF_SERVICE_MISSING("named views", kParts);
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

// Filled by position, so the order must follow the members of KMFDOCLINKS. The stop, disable and
// enable entries share one signature, and the compiler would accept them swapped.
constexpr KMFDOCLINKS kDefaultLinks{
    sizeof(KMFDOCLINKS),         &DefaultCreateUndoManager,   &DefaultUndoIsTracking,     &DefaultUndoStartTracking,
    &DefaultUndoStopTracking,    &DefaultUndoDisableTracking, &DefaultUndoEnableTracking, &DefaultUndoRecordAddDelPage,
    &DefaultUndoRecordData,      &DefaultUndoRecord4Point,    &DefaultUndoCloseHistory,   &DefaultCreatePageGuidelines,
    &DefaultCreateVirtualLayers, &DefaultCreateNamedViews,
};

// Initialised at compile time, so an installer that runs while the library loads cannot have its
// entries overwritten by a later initialisation.
constinit KMFDOCLINKS g_links = kDefaultLinks;

#define KMF_DOC_LINK_ENTRIES(X)                                                                                        \
    X(CreateUndoManager)                                                                                               \
    X(UndoIsTracking)                                                                                                  \
    X(UndoStartTracking)                                                                                               \
    X(UndoStopTracking)                                                                                                \
    X(UndoDisableTracking)                                                                                             \
    X(UndoEnableTracking)                                                                                              \
    X(UndoRecordAddDelPage)                                                                                            \
    X(UndoRecordData)                                                                                                  \
    X(UndoRecord4Point)                                                                                                \
    X(UndoCloseHistory)                                                                                                \
    X(CreatePageGuidelines)                                                                                            \
    X(CreateVirtualLayers)                                                                                             \
    X(CreateNamedViews)

#define KMF_DOC_COUNT(entry) +1
// The list expands to 0 +1 +1 and so on, 13 in all. A member added to the table but not to the
// list makes the sizes differ and stops the build.
static_assert(offsetof(KMFDOCLINKS, CreateUndoManager) + (0 KMF_DOC_LINK_ENTRIES(KMF_DOC_COUNT)) * sizeof(void (*)()) ==
              sizeof(KMFDOCLINKS));
#undef KMF_DOC_COUNT

} // namespace

namespace kmf {

const KMFDOCLINKS& DocLinks()
{
    return g_links;
}

// Entries merge: several installers can each bring their own few, and what one leaves out keeps
// its present value.
void InstallDocLinks(const KMFDOCLINKS* links)
{
    if (!links) {
        g_links = kDefaultLinks;
        return;
    }
// An entry is read only if it lies wholly within cbSize. With 8-byte pointers, a cbSize of 16
// covers CreateUndoManager (8 + 8) but not UndoIsTracking (16 + 8).
#define KMF_DOC_INSTALL(entry)                                                                                         \
    if (offsetof(KMFDOCLINKS, entry) + sizeof links->entry <= links->cbSize && links->entry)                           \
        g_links.entry = links->entry;
    KMF_DOC_LINK_ENTRIES(KMF_DOC_INSTALL)
#undef KMF_DOC_INSTALL
}

// Puts back every entry, whichever installer set it.
void RemoveDocLinks()
{
    InstallDocLinks(nullptr);
}

void ReportDocLinkDefaults(MissingReport report, void* context)
{
#define KMF_DOC_REPORT_LINK(entry)                                                                                     \
    if (g_links.entry == kDefaultLinks.entry) report("document links", #entry, context);
    KMF_DOC_LINK_ENTRIES(KMF_DOC_REPORT_LINK)
#undef KMF_DOC_REPORT_LINK
}

} // namespace kmf
