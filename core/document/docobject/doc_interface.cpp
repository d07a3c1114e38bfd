// The document interface part of the document object: its companions, the
// model's creation, activation, pages, rendering, modified state, unit,
// statistics and notifications. The object operations are in
// doc_operations.cpp.
#include "doc_interface.h"

#include "doc_links.h"
#include "model/doc_page_internal.h"
#include "doc_unknown.h"
#include "kmf/document/guideline.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/units.h"
#include "kmf/interfaces/view.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/library.h"
#include "win/com_object.h"
#include "win/metafile.h"
#include "win/com.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// String ids of the undo steps.
constexpr UINT kUndoDeletePage = 2233;

// Packs a string id into a pointer, the form UndoStartTracking takes besides a real name: id 2233
// becomes the pointer value 0x8B9. The result must not be read as a string.
const char* DocStringId(UINT id)
{
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}

// The unit in force until CreateModel is given another one; GetUnit looks it up in the unit
// collection.
constexpr CLSID kMillimetreUnit = {0x83D40FBF, 0x18B7, 0x11D2, {0x9F, 0xDB, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60}};

// The reserved companion object of every document; its operations have no
// known caller.
struct IMorReservedObject : IUnknown {
    STDMETHOD(Reserved1)(LONG_PTR) PURE;
    STDMETHOD(Reserved2)(LONG_PTR) PURE;
    STDMETHOD(Reserved3)(LONG_PTR) PURE;
    STDMETHOD(Reserved4)(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) PURE;
    STDMETHOD(Reserved5)(LONG_PTR, LONG_PTR, LONG_PTR) PURE;
};

class CReservedObject final : public KvComObject<CReservedObject, KvIids<IMorReservedObject, IID_IMorReservedObject>> {
public:
    STDMETHODIMP Reserved1(LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved2(LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved3(LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4(LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5(LONG_PTR, LONG_PTR, LONG_PTR) override { return E_NOTIMPL; }
};

// Gives out a companion with a reference that the caller must release. An empty holder still
// answers S_OK with a null pointer, so callers have to test the pointer as well as the result.
template <class I>
HRESULT Hand(I* held, I** out)
{
    if (!out) return E_INVALIDARG;
    *out = held;
    if (held) held->AddRef();
    return S_OK;
}

// A layer made on one page by the model's creation.
bool AppendLayer(CDocPage* page, const char* name, DWORD flags)
{
    CDocLayer* layer = new (std::nothrow) CDocLayer;
    if (!layer) return false;
    // Until a node exists the layer belongs to this function, so a failed Init or a failed node
    // creation both end in the release below. Afterwards the layer is reached through its node and
    // is not released here.
    CStdNode* node = layer->Init() ? KDBECreateNode(layer, 0) : nullptr;
    if (!node) {
        layer->Release();
        return false;
    }
    layer->SetName(CKString(name));
    layer->SetFlags(flags);
    CStdServer* layers = page->GetLayerServer();
    // Attached behind the last layer, so that CreateModel, which does this page by page, gives the
    // new layer the top end of the list on each of them.
    layers->Attach(node, layers->GetLast());
    return true;
}

} // namespace

// ---- settings ---------------------------------------------------------------------

namespace kmf::doc {

// Fills the settings a document has before its model exists. Lengths are in thousandths of a
// millimetre: the page of 210000 by 297000 is A4 upright.
void InitDefaultSettings(tagDOCUMENTSETTINGS* s)
{
    *s = tagDOCUMENTSETTINGS{};
    s->cbSize = kDocumentSettingsSize;
    s->dwDisplay = 0x0E51;
    s->dwMarks = 0x3FF;
    s->clsidUnit = kMillimetreUnit;
    s->paper.nType = 0;
    s->paper.crValue = 0xFFFFFF;
    // Margins are signed offsets from the page edges, in the order left, top, right, bottom. Right
    // and bottom are negative because ApplyMargins adds all four, and only a negative offset moves
    // those edges inwards.
    s->nMargins[0] = 5000;
    s->nMargins[1] = 5000;
    s->nMargins[2] = -5000;
    s->nMargins[3] = -5000;
    s->nSnapRange = 10;
    s->dwGrid = 5;
    s->nGridStepX = 10000;
    s->nGridStepY = 10000;
    s->nGridDots = 1;
    s->nGridLines = 1;
    // No layer is active until CreateModel makes the base layer and activates layer 0.
    s->nActiveLayer = -1;
    s->dwLastWord = kSettingsLastWord;
    ApplyPageSize(s, 210000, 297000, nullptr, nullptr);
}

// Derives everything that depends on the page size: desk, page rectangle and absolute origin, then
// carries them to the model, its paint server and the margin guidelines. The settings part works
// without a model.
void ApplyPageSize(tagDOCUMENTSETTINGS* s, LONG width, LONG height, CKWDoc* model, XMorDocument* document)
{
    s->nPageWidth = width;
    s->nPageHeight = height;
    LONG deskWidth = kDeskWidth;
    LONG deskHeight = kDeskHeight;
    // One side over the limit enlarges both sides of the desk, which keeps its proportions. A page
    // exactly as large as the desk does not enlarge it.
    if (width > kDeskWidth || height > kDeskHeight) {
        deskWidth *= 10;
        deskHeight *= 10;
    }
    s->rcDesk = RECT{0, 0, deskWidth, deskHeight};
    // Centres the page on the desk. Right and bottom are taken from left and top, not halved
    // themselves, so the size stays exact when the difference is odd: with 5 left over, left is 2
    // and right is 2 + width.
    s->rcPage.left = (deskWidth - width) / 2;
    s->rcPage.top = (deskHeight - height) / 2;
    s->rcPage.right = s->rcPage.left + width;
    s->rcPage.bottom = s->rcPage.top + height;
    // The user's origin is kept relative to the corner of the page, so its desk position must be
    // worked out again whenever the page rectangle moves.
    s->nAbsOriginX = s->rcPage.left + s->nOriginX;
    s->nAbsOriginY = s->rcPage.top + s->nOriginY;
    s->dwLastWord = kSettingsLastWord;
    if (!model) return;
    model->SetPageGeometry(s->rcPage, deskWidth, deskHeight);
    // The server obtained from the model is given back through PaintServerRelease once it has the
    // new origin.
    if (CPaintServer* server = model->GetPaintServer()) {
        const POINT origin{s->nAbsOriginX, s->nAbsOriginY};
        const KMFDOCNEIGHBOURS& views = kmf::DocNeighbours();
        views.PaintServerSetOrigin(server, &origin);
        views.PaintServerRelease(server);
    }
    // Comes last because the margins are measured from the page rectangle set above.
    ApplyMargins(s, model, document);
}

// Moves the margin guidelines of the master page to fit the settings. It does nothing without a
// model or a master page.
void ApplyMargins(const tagDOCUMENTSETTINGS* s, CKWDoc* model, XMorDocument* document)
{
    CDocPage* master = model ? PageOf(model->GetMasterPage()) : nullptr;
    if (!master) return;
    const RECT& page = s->rcPage;
    // For a page rectangle of 0, 0, 210000, 297000 and the default margins, this gives left 5000,
    // top 5000, right 205000 and bottom 292000.
    const LONG left = page.left + s->nMargins[0];
    const LONG top = page.top + s->nMargins[1];
    const LONG right = page.right + s->nMargins[2];
    const LONG bottom = page.bottom + s->nMargins[3];
    // The margin lines in the order the model made them.
    const tagMORGUIDELINE lines[4] = {
        {GUIDELINE_HORIZONTAL | GUIDELINE_BOUNDED, top, left, right},
        {GUIDELINE_BOUNDED, right, top, bottom},
        {GUIDELINE_HORIZONTAL | GUIDELINE_BOUNDED, bottom, right, left},
        {GUIDELINE_BOUNDED, left, bottom, top},
    };
    CGuidelineList* guides = master->GetGuidelines();
    // The first four guidelines of the master page are taken to be the margin lines, matched to
    // the table by position alone.
    CStdNode* node = KDBEGetFirstNode(guides);
    for (int i = 0; i < 4 && node; ++i, node = KDBEGetNextNode(node)) {
        CGuideline* line = guides->GuidelineOf(node);
        // The first line that is not bounded ends the loop, so a document made without margin
        // guidelines keeps its ordinary guidelines where they are.
        if (!line || !line->IsBounded()) break;
        tagMORDOCNOTIFY record{};
        record.cbSize = sizeof record;
        // For guideline notifications pObject carries the list node, not an object's data block;
        // the cast only fits it into the field.
        record.pObject = reinterpret_cast<tagOBJECTDATA*>(node);
        // Sent while the line still has its old position; the second notification follows once the
        // new one is set, so a listener can deal with both places.
        if (document) document->Notify(DOCNOTIFY_GUIDELINE_MOVING, &record);
        line->SetParams(&lines[i]);
        if (document) document->Notify(DOCNOTIFY_GUIDELINE_MOVED, &record);
    }
}

} // namespace kmf::doc

// ---- the part and its companions ------------------------------------------------------

XMorDocument::XMorDocument() : m_pOwner(nullptr), m_pModel(nullptr), m_paperView{}
{
    kmf::doc::InitDefaultSettings(&m_settings);
}

// The holders release in the reverse order of their declaration.
XMorDocument::~XMorDocument()
{
    m_undo.Release();
    m_reserved.Release();
    m_namedViews.Release();
    m_styles.Release();
    m_selection.Release();
    m_ui.Release();
    m_layers.Release();
    m_pageGuidelines.Release();
}

// Second stage of construction, since the companions are handed this interface. The owner is
// stored first because the interface's own methods work through it, as does the host query below.
void XMorDocument::SetOwner(CDocUnknown* owner)
{
    m_pOwner = owner;
    const KMFDOCLINKS& links = kmf::DocLinks();
    // Each creator writes straight into its holder. After a failure the pointer is set to null, so
    // that whatever the creator left there is not taken for an object and released later.
    if (FAILED(links.CreatePageGuidelines(this, &m_pageGuidelines.m_p))) m_pageGuidelines.m_p = nullptr;
    if (FAILED(links.CreateVirtualLayers(this, &m_layers.m_p))) m_layers.m_p = nullptr;
    if (FAILED(links.CreateNamedViews(this, &m_namedViews.m_p))) m_namedViews.m_p = nullptr;
    if (CReservedObject* reserved = new (std::nothrow) CReservedObject) m_reserved = reserved;
    if (FAILED(links.CreateUndoManager(this, &m_undo.m_p))) m_undo.m_p = nullptr;

    // Classes not served yet leave their holder empty.
    auto create = [](REFCLSID clsid, REFIID iid, void** out) {
        if (FAILED(KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out))) *out = nullptr;
    };
    create(CLSID_CStyleTable, IID_IMorStyleTable, reinterpret_cast<void**>(&m_styles.m_p));
    create(CLSID_CUIManager, IID_IMorUIManager, reinterpret_cast<void**>(&m_ui.m_p));
    create(CLSID_CSelection, IID_IMorSelection, reinterpret_cast<void**>(&m_selection.m_p));

    if (m_ui.m_p) {
        // The host is optional: Init is given null when the owner does not offer that interface.
        // The reference from the query is held only across the call.
        IUnknown* host = nullptr;
        if (FAILED(m_pOwner->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host)))) host = nullptr;
        m_ui->Init(static_cast<IMorDocument*>(this), nullptr, host);
        if (host) host->Release();
    }
}

// Returns a view into this object, refilled from the settings at each call. Writing to it does not
// change the paper, and a pointer kept from an earlier call shows the values of the latest one.
tagCOLORDATALITE* XMorDocument::PaperColor()
{
    m_paperView.type = static_cast<DWORD>(m_settings.paper.nType) & 0xFFu;
    m_paperView.value = m_settings.paper.crValue;
    m_paperView.palette = nullptr;
    return &m_paperView;
}

// Only the low byte of the type is kept, so 0x102 is stored as 2, matching what PaperColor gives
// back. No notification is sent and the model is not marked as modified.
void XMorDocument::SetPaperColor(DWORD type, DWORD value)
{
    m_settings.paper.nType = static_cast<INT>(type & 0xFFu);
    m_settings.paper.crValue = value;
    m_settings.paper.dwPalette = 0;
}

// Null until the owner has a model. Once found, the pointer is kept and the owner is not asked
// again.
CKWDoc* XMorDocument::Model()
{
    if (!m_pModel && m_pOwner) m_pModel = m_pOwner->Model();
    return m_pModel;
}

// Without an owner or a tool host the event goes nowhere, but a pending batch is still sent off
// first.
void XMorDocument::Notify(int code, void* record)
{
    // The objects a batch inserted are heard of before anything after them.
    if (code != DOCNOTIFY_OBJECT_INSERTED) SendBatchedInsertions();
    // Borrowed: whoever changes the document holds it while it does.
    if (IUnknown* host = m_pOwner ? m_pOwner->ToolHost() : nullptr) KmfToolSendEvent(host, nullptr, code, record);
}

IUnknown* XMorDocument::Outer() const
{
    return m_pOwner;
}

// ---- the model -----------------------------------------------------------------------------

STDMETHODIMP XMorDocument::CreateModel(ULONG pageCount, BOOL baseLayer, BOOL marginGuidelines, const CLSID* unit,
                                       const SIZE* pageSize)
{
    if (Model()) return E_UNEXPECTED; // once per document
    IUnknown* identity = m_pOwner->Identity();
    const KMFDOCLINKS& undo = kmf::DocLinks();
    // Building the model must not become an undo step. The disabling is counted, so each way out
    // from here on has to enable tracking again exactly once.
    undo.UndoDisableTracking(identity);
    CKWDoc* model = new (std::nothrow) CKWDoc(m_pOwner, pageCount, marginGuidelines);
    // The constructor has no result to return, so a missing master page or a short page count is
    // how a failed allocation shows.
    if (!model || !model->GetMasterPage() || model->GetPageCount() != static_cast<int>(pageCount)) {
        if (model) model->Release();
        undo.UndoEnableTracking(identity);
        return E_OUTOFMEMORY;
    }
    model->OInit();
    // The owner and the cached pointer must know the model before the steps below, which reach it
    // through this interface.
    m_pOwner->SetModel(model);
    m_pModel = model;

    if (m_selection.m_p) {
        m_selection->Init(static_cast<IMorDocument*>(this));
        m_selection->Control(SELCTRL_UNHOLD);
    }
    if (baseLayer) {
        static const int codes[4] = {LAYERPARAM_NAME, LAYERPARAM_VISIBLE, LAYERPARAM_PRINTABLE, LAYERPARAM_LOCKED};
        // Runs parallel to codes: the name, passed as a pointer in an integer, then visible,
        // printable and not locked.
        LONG_PTR values[4] = {reinterpret_cast<LONG_PTR>("@#!BASE_LAYER"), 1, 1, 0};
        if (m_layers.m_p) {
            int index = 0;
            m_layers->AddLayer(0, &index, codes, values, 4);
            m_layers->SetActiveLayer(0);
            model->SetDirty(0); // the base layer is no change of the user's
        } else {
            // Without the layer interface the layer is made on every page
            // here, as AddLayer would.
            for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page))
                AppendLayer(PageOf(page), "@#!BASE_LAYER", DOCLAYER_VISIBLE | DOCLAYER_PRINTABLE);
            m_settings.nActiveLayer = 0;
        }
    }
    if (unit) m_settings.clsidUnit = *unit;
    // Applied once the model exists, so that its geometry, the origin and the margin lines follow.
    // Without a size the settings keep the default page.
    if (pageSize) kmf::doc::ApplyPageSize(&m_settings, pageSize->cx, pageSize->cy, model, this);
    undo.UndoEnableTracking(identity);
    return S_OK;
}

// The document becomes the active one before its host gets the keyboard; Deactivate undoes the two
// in the opposite order.
STDMETHODIMP XMorDocument::Activate()
{
    SetActiveDocument(m_pOwner->Identity());
    IMorToolHost* host = nullptr;
    if (SUCCEEDED(m_pOwner->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) && host) {
        kmf::DocNeighbours().keyboardActivateHost(host);
        host->Release();
    }
    return S_OK;
}

STDMETHODIMP XMorDocument::Deactivate()
{
    IMorToolHost* host = nullptr;
    if (SUCCEEDED(m_pOwner->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) && host) {
        kmf::DocNeighbours().keyboardDeactivateHost(host);
        host->Release();
    }
    DeactivateDocument(m_pOwner->Identity());
    return S_OK;
}

STDMETHODIMP XMorDocument::GetPageGuidelines(IUnknown** out)
{
    return Hand(m_pageGuidelines.m_p, out);
}
STDMETHODIMP XMorDocument::GetVirtualLayers(IMorVirtualLayers** out)
{
    return Hand(m_layers.m_p, out);
}
STDMETHODIMP XMorDocument::GetStyleTable(IMorStyleTable** out)
{
    return Hand(m_styles.m_p, out);
}
STDMETHODIMP XMorDocument::GetUIManager(IMorUIManager** out)
{
    return Hand(m_ui.m_p, out);
}
STDMETHODIMP XMorDocument::GetSelection(IMorSelection** out)
{
    return Hand(m_selection.m_p, out);
}
STDMETHODIMP XMorDocument::GetNamedViews(IUnknown** out)
{
    return Hand(m_namedViews.m_p, out);
}
STDMETHODIMP XMorDocument::GetReservedObject(IUnknown** out)
{
    return Hand(m_reserved.m_p, out);
}
STDMETHODIMP XMorDocument::GetUndoManager(IMorUndoManager** out)
{
    return Hand(m_undo.m_p, out);
}

// ---- pages ------------------------------------------------------------------------------------

HRESULT XMorDocument::FindPage(int index, CKWDoc** model, CStdNode** node)
{
    *model = Model();
    *node = nullptr;
    // Tells a document without a model (E_UNEXPECTED) from an index that names no page
    // (E_INVALIDARG). The node is null in both cases.
    if (!*model) return E_UNEXPECTED;
    *node = (*model)->GetPage(index);
    return *node ? S_OK : E_INVALIDARG;
}

// The master page has to stay, and so does the last page: at a count of 1 nothing can be removed.
bool XMorDocument::IsRemovable(CKWDoc* model, CStdNode* node)
{
    return node != model->GetMasterPage() && model->GetPageCount() > 1;
}

STDMETHODIMP_(int) XMorDocument::GetPageCount()
{
    CKWDoc* model = Model();
    return model ? model->GetPageCount() : -1;
}

STDMETHODIMP XMorDocument::AddPage(int index)
{
    CKWDoc* model = nullptr;
    CStdNode* node = nullptr;
    const HRESULT hr = FindPage(index, &model, &node);
    if (FAILED(hr)) return hr;
    return model->AddPage(node, 1) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP XMorDocument::InsertPageFromRecord(int index, int* newIndex, const tagMORTRANSPORTHEADER* record)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    // The record is checked before anything changes.
    if (!IsPageRecord(record)) return E_INVALIDARG;
    CStdNode* reference = nullptr;
    // An index of -1 stands for no reference page and reports 0 as the new index. Any other must
    // name an existing page: inserting at 3 reports 4.
    if (index != -1) {
        reference = model->GetPage(index);
        if (!reference) return E_INVALIDARG;
    }
    CStdNode* node = model->AddPage(reference, 1);
    if (!node) return E_OUTOFMEMORY;
    if (newIndex) *newIndex = index + 1;
    PageOf(node)->ReadRecord(record);
    return S_OK;
}

STDMETHODIMP XMorDocument::AddGuidelinesFromRecord(int index, const tagMORTRANSPORTHEADER* record)
{
    CKWDoc* model = nullptr;
    CStdNode* node = nullptr;
    const HRESULT hr = FindPage(index, &model, &node);
    if (FAILED(hr)) return hr;
    return PageOf(node)->GetGuidelines()->ReadRecord(record);
}

// Unlinks a page but does not free it: the caller must destroy the node or keep it for
// RestorePage.
HRESULT XMorDocument::TakePageOut(CKWDoc* model, CStdNode* node, int index)
{
    tagMORDOCNOTIFY record{};
    record.cbSize = sizeof record;
    record.dwKind = MORNOTIFY_PAGE;
    record.nPage = index;
    Notify(DOCNOTIFY_PAGE_REMOVING, &record);
    CStdServer* pages = model->GetPageServer();
    // The write lock covers the unlinking alone. Both notifications are sent outside it, the first
    // while the page is still in the list, the second when it has gone; nPage gives the former
    // index in both.
    KDBELockForWrite(pages);
    KDBERemove(node);
    KDBEUnlock(pages);
    Notify(PAGE_POSTDEL, &record);
    return S_OK;
}

STDMETHODIMP XMorDocument::DeletePage(int index)
{
    CKWDoc* model = nullptr;
    CStdNode* node = nullptr;
    const HRESULT hr = FindPage(index, &model, &node);
    if (FAILED(hr)) return hr;
    if (!IsRemovable(model, node)) return E_FAIL;
    IUnknown* identity = m_pOwner->Identity();
    const KMFDOCLINKS& undo = kmf::DocLinks();
    // Opens the step before tracking is queried, since it is the open step that can make the query
    // answer yes. Stop is called on both paths below.
    undo.UndoStartTracking(identity, DocStringId(kUndoDeletePage));
    // The deletion record takes the page out itself.
    if (!undo.UndoIsTracking(identity) || FAILED(undo.UndoRecordAddDelPage(identity, static_cast<ULONG>(index), 0))) {
        // Reached when nothing is tracked or the record failed. The page is destroyed for good
        // here, since no record holds it.
        TakePageOut(model, node, index);
        KDBEDestroyNode(node);
    }
    undo.UndoStopTracking(identity);
    return S_OK;
}

STDMETHODIMP XMorDocument::DetachPage(int index, tagMORDETACHEDPAGE** block)
{
    if (block) *block = nullptr;
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    if (!block) return E_INVALIDARG;
    CStdNode* node = model->GetPage(index);
    if (!node) return E_INVALIDARG;
    if (!IsRemovable(model, node)) return E_FAIL;
    // The block is made before the page leaves the list, for two reasons: the previous node can
    // only be read while the page is linked, and running out of memory must leave the document
    // unchanged.
    auto* made = new (std::nothrow) tagMORDETACHEDPAGE{node, index, KDBEGetPrevNode(node)};
    if (!made) return E_OUTOFMEMORY;
    // No undo step is recorded. From here the block's holder owns the page and must pass it to
    // RestorePage or FreeDetachedPage.
    TakePageOut(model, node, index);
    *block = made;
    return S_OK;
}

// On success the block is used up and deleted; on an error it stays with the caller.
STDMETHODIMP XMorDocument::RestorePage(tagMORDETACHEDPAGE* block)
{
    if (!block || !block->pPage) return E_INVALIDARG;
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    CStdServer* pages = model->GetPageServer();
    KDBELockForWrite(pages);
    // The remembered neighbour must be in the list again by now, so pages go back in the reverse
    // order of their detaching. If page 3 was detached and then page 2, page 3 remembers page 2's
    // node, and page 2 must return first.
    pages->Attach(block->pPage, block->pPrevious);
    KDBEUnlock(pages);
    // The page number is asked for after attaching, as the page has no place in the list before
    // that.
    kmf::doc::CopyNeighbourLayerSettings(model, model->GetPageNum(block->pPage));
    tagMORDOCNOTIFY record{};
    record.cbSize = sizeof record;
    record.dwKind = MORNOTIFY_PAGE;
    record.nPage = block->nIndex;
    Notify(PAGE_POSTADD, &record);
    delete block;
    return S_OK;
}

// For a detached page that will not return: frees the page together with its block. A block that
// RestorePage accepted is already deleted and must not come here.
STDMETHODIMP XMorDocument::FreeDetachedPage(tagMORDETACHEDPAGE* block)
{
    if (!block) return E_INVALIDARG;
    if (block->pPage) KDBEDestroyNode(block->pPage);
    delete block;
    return S_OK;
}

// ---- rendering ------------------------------------------------------------------------------------

namespace {

// Replaces the low byte and keeps the other bits: 0x1203 with kind 4 becomes 0x1204. The caller's
// own record is changed and stays so after the call.
void SetDeviceClass(tagDEVICETYPE* type, BYTE kind)
{
    type->dwType = (type->dwType & ~0xFFu) | kind;
}

} // namespace

STDMETHODIMP XMorDocument::RenderToDC(HDC dc, void* reserved, const RECT* destination, int page, const RECT* source,
                                      const RECT* reference, HRGN clip, tagDEVICETYPE* deviceType, DWORD flags,
                                      DWORD options, const tagCOLORDATALITE* background, DWORD reserved2, BOOL)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    if (!dc || !destination || !source || !deviceType) return E_INVALIDARG;
    // Values in the reserved parameters are refused, not ignored, so a caller learns that they
    // have no effect.
    if (reserved || reserved2) return E_NOTIMPL;
    if (!model->GetPage(page)) return E_INVALIDARG;
    // The job points to this local colour, so it is valid only during the call. Without a
    // background the job carries null, which keeps "none given" apart from a default colour.
    CColor colour = background ? CColor(static_cast<unsigned char>(background->type), background->value) : CColor();
    const KMFRENDERJOB job{page,    source, reference, clip, deviceType, flags, options, background ? &colour : nullptr,
                           nullptr, nullptr};
    return kmf::DocNeighbours().RenderToDC(m_pOwner->Identity(), dc, destination, &job);
}

STDMETHODIMP XMorDocument::Print(HDC printer, tagDEVICETYPE* deviceType, void* printOptions, LONG_PTR value, BOOL)
{
    if (!Model()) return E_UNEXPECTED;
    if (!printer || !printOptions) return E_INVALIDARG;
    int sheets = 0;
    return kmf::DocNeighbours().RenderPrint(m_pOwner->Identity(), printer, deviceType, printOptions, value, nullptr,
                                            nullptr, &sheets);
}

STDMETHODIMP XMorDocument::RenderToBitmaps(HBITMAP colourBitmap, HBITMAP mask, const RECT* destination, int page,
                                           const RECT* source, const RECT* reference, HRGN clip,
                                           tagDEVICETYPE* deviceType, DWORD flags, DWORD options,
                                           const tagCOLORDATALITE* background, DWORD reserved, BOOL)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    // Either bitmap may be left out, but not both.
    if ((!colourBitmap && !mask) || !destination || !source || !deviceType) return E_INVALIDARG;
    if (reserved) return E_NOTIMPL;
    if (!model->GetPage(page)) return E_INVALIDARG;
    SetDeviceClass(deviceType, 2);
    CColor colour = background ? CColor(static_cast<unsigned char>(background->type), background->value) : CColor();
    const KMFRENDERJOB job{page,    source, reference, clip, deviceType, flags, options, background ? &colour : nullptr,
                           nullptr, nullptr};
    return kmf::DocNeighbours().RenderToBitmaps(m_pOwner->Identity(), colourBitmap, mask, destination, &job);
}

STDMETHODIMP XMorDocument::RenderToMetafile(METAFILEPICT* out, int page, const RECT* source, const RECT* reference,
                                            HRGN clip, tagDEVICETYPE* deviceType, DWORD flags, DWORD options,
                                            DWORD reserved, BOOL)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    if (!out || !source || !deviceType) return E_INVALIDARG;
    if (reserved) return E_NOTIMPL;
    if (!model->GetPage(page)) return E_INVALIDARG;
    *out = METAFILEPICT{};
    SetDeviceClass(deviceType, 4);
    const KMFRENDERJOB job{page, source, reference, clip, deviceType, flags, options, nullptr, nullptr, nullptr};
    SIZE size{0, 0};
    const HRESULT hr = kmf::DocNeighbours().RenderToMetafile(m_pOwner->Identity(), &out->hMF, &size, &job);
    if (FAILED(hr)) return hr;
    out->mm = 8; // MM_ANISOTROPIC, extents in hundredths of a millimetre
    // Converts thousandths of a millimetre to hundredths and rounds to the nearest: 210000 gives
    // 21000, and 105 gives 10.5, which becomes 11. The product is formed in floating point, where
    // a large page cannot overflow a LONG.
    out->xExt = static_cast<LONG>(size.cx * 2540.0 / 25400.0 + 0.5);
    out->yExt = static_cast<LONG>(size.cy * 2540.0 / 25400.0 + 0.5);
    return hr;
}

STDMETHODIMP XMorDocument::RenderToEnhMetafile(HENHMETAFILE* out, int page, const RECT* source, const RECT* reference,
                                               HRGN clip, tagDEVICETYPE* deviceType, DWORD flags, DWORD options,
                                               DWORD reserved, BOOL)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    if (!out || !source || !deviceType) return E_INVALIDARG;
    if (reserved) return E_NOTIMPL;
    if (!model->GetPage(page)) return E_INVALIDARG;
    SetDeviceClass(deviceType, 5);
    const KMFRENDERJOB job{page, source, reference, clip, deviceType, flags, options, nullptr, nullptr, nullptr};
    // An enhanced metafile carries its bounds and frame in its own header, so no extents are
    // handed back as in RenderToMetafile.
    return kmf::DocNeighbours().RenderToEnhMetafile(m_pOwner->Identity(), out, &job);
}

// ---- modified state, unit, page rectangle, statistics ---------------------------------------------

STDMETHODIMP XMorDocument::SetModifiedCallback(KmfModifiedProc callback, int context)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    // The callback is kept by the model, not by this interface, so it can be set only after
    // CreateModel.
    model->SetModifiedCallback(callback, context);
    return S_OK;
}

STDMETHODIMP XMorDocument::SetModified(BOOL modified)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    model->SetDirty(modified);
    return S_OK;
}

STDMETHODIMP XMorDocument::GetUnit(IMorUnit** out)
{
    if (!Model()) return E_UNEXPECTED;
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    auto* units =
        static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
    if (!units) return E_FAIL;
    HRESULT hr = units->FindUnit(&m_settings.clsidUnit, out);
    // A lookup that succeeds without a unit is turned into a failure, so success means that out
    // holds one.
    if (SUCCEEDED(hr) && !*out) hr = E_FAIL;
    units->Release();
    return hr;
}

STDMETHODIMP XMorDocument::GetPageRect(RECT* out)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    if (!out) return E_INVALIDARG;
    *out = model->GetPageRect();
    return S_OK;
}

STDMETHODIMP XMorDocument::GetStatistics(tagMORDOCSTATISTICS* record)
{
    CKWDoc* model = Model();
    if (!model) return E_UNEXPECTED;
    // The size must match exactly; a larger record is refused too. Clearing the record wipes the
    // size, which is why it is written again.
    if (!record || record->cbSize != kDocStatisticsSize) return E_INVALIDARG;
    *record = tagMORDOCSTATISTICS{};
    record->cbSize = kDocStatisticsSize;
    record->nPages = static_cast<DWORD>(model->GetPageCount());
    int first = 0;
    // An empty range of 0 to -1 counts as 0 layers, and 0 to 2 as 3. Without the layer interface
    // the master page's own list is counted instead.
    int last = -1;
    if (m_layers.m_p && SUCCEEDED(m_layers->GetLayerRange(&first, &last)))
        record->nLayers = static_cast<DWORD>(last + 1);
    else
        record->nLayers = KDBEGetCount(PageOf(model->GetMasterPage())->GetLayerServer());
    record->nTypeSlots = kObjectTypeSlots;
    // The walk starts at the master page, so its objects are counted along with those of the other
    // pages. Types outside the table are left out.
    for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page))
        for (CStdNode* layer = KDBEGetFirstNode(PageOf(page)->GetLayerServer()); layer; layer = KDBEGetNextNode(layer))
            for (CStdNode* node = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); node;
                 node = KDBEGetNextNode(node)) {
                const int type = static_cast<CAbsObject*>(node->m_pData)->GetType();
                if (type >= 0 && type < kObjectTypeSlots) ++record->nObjects[type];
            }
    return S_OK;
}

STDMETHODIMP XMorDocument::CommitToolEdits()
{
    return KmfToolSendEventToDocument(m_pOwner->Identity(), nullptr, 14, nullptr);
}

STDMETHODIMP XMorDocument::OnNotify(int code, void* record)
{
    switch (code) {
    case 402:
    case 405:
    case DOCNOTIFY_OBJECTS_DELETING:
    case DOCNOTIFY_OBJECT_CHANGED:
    case DOCNOTIFY_OBJECT_MOVED:
    case PAGE_POSTADD:
    case DOCNOTIFY_PAGE_REMOVING:
        // These changes can affect selected objects, so the selection is told; the codes not
        // listed here do not reach it.
        if (m_selection.m_p) m_selection->OnDocumentNotify(code, record);
        break;
    case DOCNOTIFY_VIEW_ZOOMED: {
        auto* data = static_cast<tagEVVIEWDATA*>(record);
        CKWDoc* model = Model();
        // A record that is too short or has no view is ignored. The answer is S_OK even then, so a
        // notification cannot fail for its sender.
        if (!data || data->cbSize < sizeof(tagEVVIEWDATA) || !data->pView || !model) break;
        int page = -1;
        if (FAILED(data->pView->GetCurrentPage(&page))) break;
        // The zoom is stored with the page the view shows, so each page can keep its own.
        if (CDocPage* target = PageOf(model->GetPage(page))) target->StoreZoomState(data->pView);
        break;
    }
    default: break;
    }
    return S_OK;
}
