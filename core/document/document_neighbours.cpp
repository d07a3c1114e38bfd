// The defaults of the services that the document model calls of rendering
// and of the selection, tool host and data exchange
// (kmf/internal/document/document_neighbours.h), and their installation.
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/interfaces/draw_context.h"

#include "kmf/internal/runtime/missing_service.h"

#include <cstddef>

namespace {

// These three names go with each missing-service report below and say which subsystem would have
// supplied the service.
constexpr const char* kText = "styles and text";
constexpr const char* kRender = "rendering and views";
constexpr const char* kExchange = "selection, tool host and data exchange";

// Without the rendering subsystem a document has no list of views: its
// views manager then answers E_UNEXPECTED, as for a document without model.
CPaintServer* DefaultPaintServerCreate(CKWDoc*)
{
    KMF_SERVICE_MISSING("CPaintServer", kRender);
    return nullptr;
}
// Counting references is a no-op because the default creator never returns a server. An installed
// creator therefore needs its own AddRef and Release installed with it, or its references would
// never be dropped.
void DefaultPaintServerAddRef(CPaintServer*) {}
void DefaultPaintServerRelease(CPaintServer*) {}
// Null makes AddPaintOnHWND answer E_OUTOFMEMORY. That path is reached when a server creator is
// installed but this entry is not.
IMorView* DefaultPaintServerAddView(CPaintServer*, HWND, DWORD, const RECT*)
{
    KMF_SERVICE_MISSING("CPaintServer::AddPaintOnHWND", kRender);
    return nullptr;
}
// Hands-off, restore and origin changes have nothing to act on without a server, so they pass
// silently instead of reporting a missing service.
void DefaultPaintServerHandsOff(CPaintServer*, CPaint*) {}
void DefaultPaintServerRestore(CPaintServer*, CPaint*) {}
void DefaultPaintServerSetOrigin(CPaintServer*, const POINT*) {}
// A null first position reads as an empty list: GetFirstView then answers S_FALSE, and ForEachView
// returns S_OK without calling its function.
void* DefaultPaintServerFirstView(CPaintServer*)
{
    return nullptr;
}
// A null next position ends a walk after the current view, so a table that lacks this entry cannot
// make the loop run on.
void* DefaultPaintServerNextView(CPaintServer*, void*)
{
    return nullptr;
}
IMorView* DefaultPaintServerViewAt(CPaintServer*, void*)
{
    return nullptr;
}

// Null is the only failure sign here, so callers have to test the result before they use the unit.
CUserUnit* DefaultCreateUserUnit(unsigned)
{
    KMF_SERVICE_MISSING("CreateUserUnit", kRender);
    return nullptr;
}
// Nothing to free, since the default creator makes no unit. Creator and destroyer should be
// installed as a pair, because this one would leave an installed creator's unit alive.
void DefaultDestroyUserUnit(CUserUnit*) {}
// The destination keeps its old contents. With no return value, the report is the only sign that
// the copy did not happen.
void DefaultCopyUserUnit(CUserUnit*, const CUserUnit*)
{
    KMF_SERVICE_MISSING("CopyUserUnit", kRender);
}
CMapper* DefaultCreateMapper(const CSheetUnit*, CUserUnit*)
{
    KMF_SERVICE_MISSING("CMapper", kRender);
    return nullptr;
}
// Matches DefaultCreateMapper, which never hands out a mapper to release.
void DefaultReleaseMapper(CMapper*) {}

// The device context is left untouched, and the result tells the caller that nothing was drawn.
// The bitmap default below behaves the same way.
HRESULT DefaultRenderToDC(IUnknown*, HDC, const RECT*, const KMFRENDERJOB*)
{
    KMF_SERVICE_MISSING("renderDocumentToDC", kRender);
    return E_NOTIMPL;
}
HRESULT DefaultRenderToBitmaps(IUnknown*, HBITMAP, HBITMAP, const RECT*, const KMFRENDERJOB*)
{
    KMF_SERVICE_MISSING("renderDocumentToBitmaps", kRender);
    return E_NOTIMPL;
}
// The metafile handle and the size are not written, unlike the creators below that clear their
// output. Callers must go by the HRESULT and not read either value after a failure. The enhanced
// metafile default leaves its handle unwritten too.
HRESULT DefaultRenderToMetafile(IUnknown*, HMETAFILE*, SIZE*, const KMFRENDERJOB*)
{
    KMF_SERVICE_MISSING("renderDocumentToMetafile", kRender);
    return E_NOTIMPL;
}
HRESULT DefaultRenderToEnhMetafile(IUnknown*, HENHMETAFILE*, const KMFRENDERJOB*)
{
    KMF_SERVICE_MISSING("renderDocumentToEnhMetafile", kRender);
    return E_NOTIMPL;
}
// Fails before any page is begun: the step procedure is never called and the int output is not
// written.
HRESULT DefaultRenderPrint(IUnknown*, HDC, const tagDEVICETYPE*, const void*, LONG_PTR, KmfRenderStepProc, void*, int*)
{
    KMF_SERVICE_MISSING("renderPrintDocument", kRender);
    return E_NOTIMPL;
}

// Drawing helpers return nothing, so a caller goes on as if the line were drawn; the report is the
// only trace. The same holds for the vertical line and the fill preview.
void DefaultHorizontalDottedLine(HDC, int, int, int, int, COLORREF)
{
    KMF_SERVICE_MISSING("HorizontalDottedLine", kRender);
}
void DefaultVerticalDottedLine(HDC, int, int, int, int, COLORREF)
{
    KMF_SERVICE_MISSING("VerticalDottedLine", kRender);
}
void DefaultDrawFillPreview(IMorMapper*, HDC, RECT, const tagMORFILLSTYLEDATA*, short, IMorColorTransform*)
{
    KMF_SERVICE_MISSING("DrawFillPreview", kRender);
}
// Without a list a text object's bounds stay empty.
HRESULT DefaultCreateStyledOutlineList(IMorStyledOutlineList** out, IUnknown*)
{
    KMF_SERVICE_MISSING("outlineSetCreate", kRender);
    // Cleared so that a caller testing the pointer instead of the result does not pick up an
    // uninitialised value.
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

// A document without a tool host sends its notifications nowhere; one
// without a data-transfer part answers no IMorDataTransfer.
HRESULT DefaultCreateToolHostPart(IUnknown*, IUnknown** inner)
{
    KMF_SERVICE_MISSING("CToolHost", kExchange);
    // The document's constructor clears its own pointer on failure as well, and its later steps
    // test that pointer for null, so a document is still created without the part.
    if (inner) *inner = nullptr;
    return E_NOTIMPL;
}
// Silent because the default creator makes no host, so there are no tools to release. The
// document's teardown calls this entry only when it holds a tool host part.
void DefaultReleaseToolHostTools(IUnknown*) {}
HRESULT DefaultCreateDataTransferPart(IUnknown*, IUnknown** inner)
{
    KMF_SERVICE_MISSING("document data transfer", kExchange);
    // With no part, the document's QueryExtra finds no interface to return for
    // IID_IMorDataTransfer.
    if (inner) *inner = nullptr;
    return E_NOTIMPL;
}
void DefaultKeyboardActivateHost(IMorToolHost*)
{
    KMF_SERVICE_MISSING("keyboardActivateHost", kExchange);
}
void DefaultKeyboardDeactivateHost(IMorToolHost*)
{
    KMF_SERVICE_MISSING("keyboardDeactivateHost", kExchange);
}
// The record is neither read nor passed to the command processor, so a refused import leaves the
// document as it was.
HRESULT DefaultImportMetafileRecord(IMorCommandProcessor*, tagMORTRANSPORTHEADER*, DWORD, void*)
{
    KMF_SERVICE_MISSING("metafile import", kExchange);
    return E_NOTIMPL;
}

// Without the styles a record from outside is refused, a pack is never
// written and a text block is never read.
HRESULT DefaultStyleCheckRecord(const void*, UINT, DWORD)
{
    KMF_SERVICE_MISSING("styleCheckRecord", kText);
    return E_NOTIMPL;
}
// Returns 0 and leaves the buffer untouched, as do the four pack defaults below. A caller must not
// treat the buffer as filled after a result of 0.
UINT DefaultStylePackBitmap(void*, UINT, short)
{
    KMF_SERVICE_MISSING("stylePackBitmap", kText);
    return 0;
}
UINT DefaultStylePackPen(void*, UINT, DWORD, DWORD, INT, COLORREF, INT, INT, INT, DWORD, float, float, LONG, LONG,
                         DWORD)
{
    KMF_SERVICE_MISSING("stylePackPen", kText);
    return 0;
}
UINT DefaultStylePackGradientFill(void*, UINT, INT, float, float, float, INT, UINT, const tagFILLSTOP*, DWORD, BOOL)
{
    KMF_SERVICE_MISSING("stylePackGradientFill", kText);
    return 0;
}
UINT DefaultStylePackBitmapFill(void*, UINT, BOOL, INT, INT, LONG, DWORD, BOOL)
{
    KMF_SERVICE_MISSING("stylePackBitmapFill", kText);
    return 0;
}
UINT DefaultStylePackSolidFill(void*, UINT, COLORREF, DWORD, BOOL)
{
    KMF_SERVICE_MISSING("stylePackSolidFill", kText);
    return 0;
}
// No block passes as valid, whatever its contents. Code that validates first therefore stops here
// and does not go on to look up paragraphs or runs.
BOOL DefaultTextDataValidate(const tagMORTEXTDATA*, SIZE_T)
{
    KMF_SERVICE_MISSING("textDataValidate", kText);
    return FALSE;
}
// Null for every index, the same answer that the run lookup below gives, so the result has to be
// tested before it is followed.
tagMORTEXTPARAGRAPH* DefaultTextDataParagraph(tagMORTEXTDATA*, DWORD)
{
    KMF_SERVICE_MISSING("textDataParagraph", kText);
    return nullptr;
}
tagMORTEXTRUN* DefaultTextDataRun(tagMORTEXTDATA*, DWORD, DWORD)
{
    KMF_SERVICE_MISSING("textDataRun", kText);
    return nullptr;
}
// FALSE without looking at the data: no caller is told that a style is empty while the text
// subsystem is absent. The variant below, which takes an object and an index, answers alike.
BOOL DefaultTextIsEmptyStyleData(const tagMORTEXTDATA*)
{
    KMF_SERVICE_MISSING("textIsEmptyStyleData", kText);
    return FALSE;
}
BOOL DefaultTextIsEmptyStyle(IUnknown*, LONG)
{
    KMF_SERVICE_MISSING("textIsEmptyStyle", kText);
    return FALSE;
}
HRESULT DefaultCreateTextEngine(IMorTextEngine** out)
{
    KMF_SERVICE_MISSING("KmfCreateTextEngine", kText);
    // The output is cleared before the failure is returned, so no stale engine pointer is left to
    // be released by mistake.
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

// Without the drawing library the outline is copied, as AddMegaline does.
HRESULT DefaultLendOutline(IMorDrawContext* context, const tagMEGAPPLINE* outline)
{
    return context ? context->AddMegaline(outline) : E_INVALIDARG;
}

// The values are matched to members by position, so their order must be that of the structure.
// Neighbours of the same type, such as PaintServerAddRef and PaintServerRelease or the two dotted
// lines, could be swapped without a compile error. Each service has a function here, which lets
// callers call through the table without testing for null.
constexpr KMFDOCNEIGHBOURS kDefaultNeighbours{
    sizeof(KMFDOCNEIGHBOURS),
    &DefaultPaintServerCreate,
    &DefaultPaintServerAddRef,
    &DefaultPaintServerRelease,
    &DefaultPaintServerAddView,
    &DefaultPaintServerHandsOff,
    &DefaultPaintServerRestore,
    &DefaultPaintServerSetOrigin,
    &DefaultPaintServerFirstView,
    &DefaultPaintServerNextView,
    &DefaultPaintServerViewAt,
    &DefaultCreateUserUnit,
    &DefaultDestroyUserUnit,
    &DefaultCopyUserUnit,
    &DefaultCreateMapper,
    &DefaultReleaseMapper,
    &DefaultRenderToDC,
    &DefaultRenderToBitmaps,
    &DefaultRenderToMetafile,
    &DefaultRenderToEnhMetafile,
    &DefaultRenderPrint,
    &DefaultHorizontalDottedLine,
    &DefaultVerticalDottedLine,
    &DefaultDrawFillPreview,
    &DefaultCreateStyledOutlineList,
    &DefaultCreateToolHostPart,
    &DefaultReleaseToolHostTools,
    &DefaultCreateDataTransferPart,
    &DefaultKeyboardActivateHost,
    &DefaultKeyboardDeactivateHost,
    &DefaultImportMetafileRecord,
    &DefaultStyleCheckRecord,
    &DefaultStylePackBitmap,
    &DefaultStylePackPen,
    &DefaultStylePackGradientFill,
    &DefaultStylePackBitmapFill,
    &DefaultStylePackSolidFill,
    &DefaultTextDataValidate,
    &DefaultTextDataParagraph,
    &DefaultTextDataRun,
    &DefaultTextIsEmptyStyleData,
    &DefaultTextIsEmptyStyle,
    &DefaultCreateTextEngine,
    &DefaultLendOutline,
};

// Filled at compile time, so constructors of static objects in other source files can already call
// through it. Installation overwrites it in place without a lock and so belongs before other
// threads use the services.
constinit KMFDOCNEIGHBOURS g_neighbours = kDefaultNeighbours;

// One list drives the size check, the installation and the report. The names are the structure's
// member names, which is why the two keyboard entries begin in lower case. A new service needs a
// member, a default, its place in kDefaultNeighbours and a line here.
#define KMF_DOC_NEIGHBOUR_ENTRIES(X)                                                                                   \
    X(PaintServerCreate)                                                                                               \
    X(PaintServerAddRef)                                                                                               \
    X(PaintServerRelease)                                                                                              \
    X(PaintServerAddView)                                                                                              \
    X(PaintServerHandsOff)                                                                                             \
    X(PaintServerRestore)                                                                                              \
    X(PaintServerSetOrigin)                                                                                            \
    X(PaintServerFirstView)                                                                                            \
    X(PaintServerNextView)                                                                                             \
    X(PaintServerViewAt)                                                                                               \
    X(CreateUserUnit)                                                                                                  \
    X(DestroyUserUnit)                                                                                                 \
    X(CopyUserUnit)                                                                                                    \
    X(CreateMapper)                                                                                                    \
    X(ReleaseMapper)                                                                                                   \
    X(RenderToDC)                                                                                                      \
    X(RenderToBitmaps)                                                                                                 \
    X(RenderToMetafile)                                                                                                \
    X(RenderToEnhMetafile)                                                                                             \
    X(RenderPrint)                                                                                                     \
    X(HorizontalDottedLine)                                                                                            \
    X(VerticalDottedLine)                                                                                              \
    X(DrawFillPreview)                                                                                                 \
    X(CreateStyledOutlineList)                                                                                         \
    X(CreateToolHostPart)                                                                                              \
    X(ReleaseToolHostTools)                                                                                            \
    X(CreateDataTransferPart)                                                                                          \
    X(keyboardActivateHost)                                                                                            \
    X(keyboardDeactivateHost)                                                                                          \
    X(ImportMetafileRecord)                                                                                            \
    X(StyleCheckRecord)                                                                                                \
    X(StylePackBitmap)                                                                                                 \
    X(StylePackPen)                                                                                                    \
    X(StylePackGradientFill)                                                                                           \
    X(StylePackBitmapFill)                                                                                             \
    X(StylePackSolidFill)                                                                                              \
    X(TextDataValidate)                                                                                                \
    X(TextDataParagraph)                                                                                               \
    X(TextDataRun)                                                                                                     \
    X(TextIsEmptyStyleData)                                                                                            \
    X(TextIsEmptyStyle)                                                                                                \
    X(CreateTextEngine)                                                                                                \
    X(LendOutline)

// Each entry becomes +1, so the list expands to 0 +1 +1 and so on, a constant the assertion can
// use.
#define KMF_DOC_COUNT(entry) +1
// Fails the build when a member is added to the structure but not to the list. With 8-byte
// pointers and the first one at offset 8, the 43 entries give 8 + 43 * 8 = 352 bytes. Starting
// from offsetof takes in padding after the size field. Only the number is checked, not the order.
static_assert(offsetof(KMFDOCNEIGHBOURS, PaintServerCreate) +
                  (0 KMF_DOC_NEIGHBOUR_ENTRIES(KMF_DOC_COUNT)) * sizeof(void (*)()) ==
              sizeof(KMFDOCNEIGHBOURS));
#undef KMF_DOC_COUNT

} // namespace

namespace kmf {

// Hands out the live table, not a snapshot: a reference kept across an installation sees the new
// functions.
const KMFDOCNEIGHBOURS& DocNeighbours()
{
    return g_neighbours;
}

// Lays the given services over the current ones. Entries that are null or beyond the caller's size
// keep what they had, including functions from an earlier installation, so several subsystems can
// each install their own part in turn.
void InstallDocNeighbours(const KMFDOCNEIGHBOURS* services)
{
    // Null is the way back to the defaults, for all entries at once.
    if (!services) {
        g_neighbours = kDefaultNeighbours;
        return;
    }
// An entry is taken only if it ends within the caller's cbSize, and that test comes first so that
// a shorter table is not read past its end. With 8-byte pointers starting at offset 8, a cbSize of
// 24 covers PaintServerCreate (ends at 16) and PaintServerAddRef (24), but not PaintServerRelease
// (32).
#define KMF_DOC_INSTALL(entry)                                                                                         \
    if (offsetof(KMFDOCNEIGHBOURS, entry) + sizeof services->entry <= services->cbSize && services->entry)             \
        g_neighbours.entry = services->entry;
    // The size field is not in the list, so g_neighbours keeps its own full cbSize however short
    // the caller's table was.
    KMF_DOC_NEIGHBOUR_ENTRIES(KMF_DOC_INSTALL)
#undef KMF_DOC_INSTALL
}

// Tells the caller which services still run on their defaults, by comparing function pointers; no
// service is called. After a complete installation nothing is reported.
void ReportDocNeighbourDefaults(MissingReport report, void* context)
{
// The member's name is turned into the reported text, so renaming a member changes the report too.
// LendOutline is also listed while its default is in place, although that default works.
#define KMF_DOC_REPORT(entry)                                                                                          \
    if (g_neighbours.entry == kDefaultNeighbours.entry) report("document neighbours", #entry, context);
    // Reports come in list order, one call for each default, all before this function returns.
    KMF_DOC_NEIGHBOUR_ENTRIES(KMF_DOC_REPORT)
#undef KMF_DOC_REPORT
}

} // namespace kmf
