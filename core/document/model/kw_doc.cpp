// The document model CKWDoc: construction, pages, objects, the modified
// state, notifications, and the object walk with its hit test and bounds.
#include "kmf/document/kw_doc.h"

#include "doc_links.h"
#include "kmf/document/doc_page.h"
#include "docobject/doc_unknown.h"
#include "kmf/document/guideline.h"
#include "kmf/document/abs_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/library.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>

namespace {

// String 2232 "Add Page", the name of the undo step of a new page.
constexpr UINT kUndoAddPage = 2232;

// Packs the number into the pointer itself, as MAKEINTRESOURCE does. The result points at no text
// and must not be dereferenced.
const char* StringId(UINT id)
{
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
}

// Locks of the node database only count references: they keep the servers
// alive over a change, they exclude no thread (the views are held off).
class ServerLock {
public:
    ServerLock(CStdServer* server, bool write) : m_server(server)
    {
        if (!m_server) return;
        if (write)
            KDBELockForWrite(m_server);
        else
            KDBELockForRead(m_server);
    }
    ~ServerLock()
    {
        if (m_server) KDBEUnlock(m_server);
    }
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;

private:
    CStdServer* m_server;
};

// A copy of a master layer for a new page: flags and name, no objects.
CStdNode* CopyLayer(const CDocLayer* master)
{
    CDocLayer* layer = new (std::nothrow) CDocLayer;
    if (!layer) return nullptr;
    if (!layer->Init()) {
        layer->Release();
        return nullptr;
    }
    // Only the flags in the mask are taken over; the tag of the master layer is not copied.
    layer->SetFlags(master->GetFlags() & DOCLAYER_FLAGS_MASK);
    layer->SetName(master->GetName());
    CStdNode* node = KDBECreateNode(layer, 0);
    if (!node) layer->Release();
    return node;
}

CAbsObject* ObjectOf(CStdNode* node)
{
    return node ? static_cast<CAbsObject*>(node->m_pData) : nullptr;
}

// Only the all-zero rectangle counts as empty: 5, 5, 5, 5 has no area but is not empty here.
bool IsEmptyRect(const RECT* r)
{
    return !r || (r->left == 0 && r->top == 0 && r->right == 0 && r->bottom == 0);
}

} // namespace

// ---- construction ---------------------------------------------------------------

CKWDoc::CKWDoc(CDocUnknown* owner, unsigned long pageCount, int marginGuidelines)
    : CObjBase(), m_pMapper(nullptr), m_pUIManager(nullptr), m_pfnModified(nullptr), m_nModifiedContext(0),
      m_pPaintServer(nullptr), m_pOwner(owner), m_bModified(0), m_bNew(1),
      m_pszComment(nullptr), m_sheetUnit{}, m_rcPage{}, m_pUserUnit(nullptr), m_pPageServer(nullptr),
      m_pPaletteServer(nullptr), m_nActivePalette(0)
{
    const KMFDOCNEIGHBOURS& views = kmf::DocNeighbours();
    m_pUserUnit = views.CreateUserUnit(1);
    m_pPageServer = KDBECreateServer(0);
    m_pPaletteServer = KDBECreateServer(0);

    tagDOCUMENTSETTINGS defaults;
    const tagDOCUMENTSETTINGS* settings = &defaults;
    if (m_pOwner)
        settings = &m_pOwner->Document().Settings();
    else
        kmf::doc::InitDefaultSettings(&defaults);
    // 25400 units to the inch make one unit a thousandth of a millimetre, so a desk 210000 wide is
    // 210 mm.
    m_sheetUnit.nUnitsPerInch = 25400;
    m_sheetUnit.nWidth = std::labs(settings->rcDesk.right - settings->rcDesk.left);
    m_sheetUnit.nHeight = std::labs(settings->rcDesk.bottom - settings->rcDesk.top);
    m_rcPage = settings->rcPage;

    // The first page made becomes the master page and comes on top of pageCount: a pageCount of 3
    // gives four nodes, and GetPageCount then returns 3.
    AddPage(nullptr, 0);
    for (unsigned long i = 0; i < pageCount; ++i) AddPage(nullptr, 0);

    m_pMapper = views.CreateMapper(&m_sheetUnit, m_pUserUnit);
    m_pPaintServer = views.PaintServerCreate(this);

    if (marginGuidelines)
        if (CDocPage* master = PageOf(GetMasterPage())) {
            // The margins are signed offsets added to each edge: a right edge of 210000 with a
            // margin of -10000 puts the line at 200000.
            const LONG left = m_rcPage.left + settings->nMargins[0];
            const LONG top = m_rcPage.top + settings->nMargins[1];
            const LONG right = m_rcPage.right + settings->nMargins[2];
            const LONG bottom = m_rcPage.bottom + settings->nMargins[3];
            CGuidelineList* guides = master->GetGuidelines();
            guides->AddHorizontalMarginLine(top, left, right);
            guides->AddVerticalMarginLine(right, top, bottom);
            guides->AddHorizontalMarginLine(bottom, right, left);
            guides->AddVerticalMarginLine(left, bottom, top);
        }

    // Fetched last: Notify does nothing while this pointer is null, so the pages added above are
    // not announced.
    m_pUIManager = KmfGetGlobalUIManager(FALSE);
}

CKWDoc::~CKWDoc()
{
    if (IMorUIManager* manager = m_pUIManager) {
        // Cleared before anything else is torn down, which keeps Notify silent from here on.
        m_pUIManager = nullptr;
        reinterpret_cast<IUnknown*>(manager)->Release();
    }
    const KMFDOCNEIGHBOURS& views = kmf::DocNeighbours();
    if (CPaintServer* server = m_pPaintServer) {
        m_pPaintServer = nullptr;
        views.PaintServerRelease(server);
    }
    KDBEDestroyServer(m_pPageServer);
    m_pPageServer = nullptr;
    if (CMapper* mapper = m_pMapper) {
        m_pMapper = nullptr;
        views.ReleaseMapper(mapper);
    }
    if (CUserUnit* unit = m_pUserUnit) {
        m_pUserUnit = nullptr;
        views.DestroyUserUnit(unit);
    }
    KDBEDestroyServer(m_pPaletteServer);
    m_pPaletteServer = nullptr;
    std::free(m_pszComment);
    m_pszComment = nullptr;
}

int CKWDoc::OInit()
{
    return 1;
}

// ---- pages ----------------------------------------------------------------------

CStdNode* CKWDoc::AddPage(CStdNode* reference, int after)
{
    if (!m_pPageServer) return nullptr;
    CDocPage* page = new (std::nothrow) CDocPage;
    if (!page) return nullptr;
    page->SetParent(this);
    // From here the node holds the page: without a node the page itself is released, while a later
    // failure destroys just the node.
    CStdNode* node = page->Init() ? KDBECreateNode(page, 0) : nullptr;
    if (!node) {
        page->Release();
        return nullptr;
    }
    {
        // The locks end with this block, before the undo record and the notification call out of
        // the model.
        ServerLock layers(page->GetLayerServer(), true);
        ServerLock pages(m_pPageServer, true);
        // Null while the server is empty, so the page that becomes the master gets no layers here.
        if (CStdNode* masterNode = KDBEGetFirstNode(m_pPageServer)) {
            // Every master layer or none: a page with fewer layers than the
            // master page would shift every layer index above the gap.
            CStdServer* masterLayers = PageOf(masterNode)->GetLayerServer();
            ServerLock master(masterLayers, false);
            for (CStdNode* from = KDBEGetFirstNode(masterLayers); from; from = KDBEGetNextNode(from)) {
                CStdNode* copy = CopyLayer(LayerOf(from));
                if (!copy) {
                    KDBEDestroyNode(node);
                    return nullptr;
                }
                // Appending keeps the order of the master page, so a new page starts with the same
                // layer at each index.
                page->GetLayerServer()->Attach(copy, page->GetLayerServer()->GetLast());
            }
        }
        // Attach puts the node behind the one it is given, so inserting before a reference means
        // attaching behind its predecessor. With pages master, 1, 2 and reference 2, after 0 gives
        // master, 1, new, 2, and the new page has index 2. No reference and after 0 appends.
        if (after)
            m_pPageServer->Attach(node, reference);
        else
            m_pPageServer->Attach(node, reference ? reference->m_pPrev : m_pPageServer->GetLast());
    }

    // Read after attaching, as the undo record and the notification both carry the final index,
    // with the master page as 0.
    const int index = GetPageNum(node);
    if (IUnknown* owner = m_pOwner ? m_pOwner->Identity() : nullptr) {
        const KMFDOCLINKS& undo = kmf::DocLinks();
        undo.UndoStartTracking(owner, StringId(kUndoAddPage));
        // Recorded only when tracking is on after the start; the stop below runs either way, so
        // the start has its match.
        if (undo.UndoIsTracking(owner)) undo.UndoRecordAddDelPage(owner, static_cast<ULONG>(index), 1);
        undo.UndoStopTracking(owner);
    }
    tagMORDOCNOTIFY record{};
    record.cbSize = sizeof record;
    record.dwKind = MORNOTIFY_PAGE;
    record.nPage = index;
    Notify(PAGE_POSTADD, &record);
    return node;
}

int CKWDoc::GetPageNum(CStdNode* page)
{
    if (!m_pPageServer || !page) return -1;
    ServerLock lock(m_pPageServer, false);
    const LONGLONG index = KDBEGetAbsIndex(m_pPageServer, page);
    // Keeps the low 32 bits, so an index of -1 comes out as -1 and not as a large number.
    return static_cast<int>(static_cast<ULONGLONG>(index) & 0xFFFFFFFFu);
}

// Index 0 is the master page; the ordinary pages start at 1.
CStdNode* CKWDoc::GetPage(int index)
{
    if (!m_pPageServer || index < 0) return nullptr;
    ServerLock lock(m_pPageServer, false);
    return KDBEGetNode(m_pPageServer, static_cast<LONGLONG>(index));
}

CStdNode* CKWDoc::GetMasterPage()
{
    if (!m_pPageServer) return nullptr;
    ServerLock lock(m_pPageServer, false);
    return KDBEGetFirstNode(m_pPageServer);
}

// Null when the document has only its master page, unlike GetLastPage, which then returns the
// master page.
CStdNode* CKWDoc::GetFirstPage()
{
    CStdNode* master = GetMasterPage();
    if (!master) return nullptr;
    ServerLock lock(m_pPageServer, false);
    return KDBEGetNextNode(master);
}

CStdNode* CKWDoc::GetLastPage()
{
    if (!m_pPageServer) return nullptr;
    ServerLock lock(m_pPageServer, false);
    return KDBEGetLastNode(m_pPageServer);
}

CStdNode* CKWDoc::GetNextPage(CStdNode* page)
{
    if (!page) return nullptr;
    ServerLock lock(m_pPageServer, false);
    return KDBEGetNextNode(page);
}

CStdNode* CKWDoc::GetPrevPage(CStdNode* page)
{
    if (!page || page == GetMasterPage()) return nullptr;
    ServerLock lock(m_pPageServer, false);
    CStdNode* previous = KDBEGetPrevNode(page);
    // Hides the master page: the first ordinary page has no previous page, though the node chain
    // goes on.
    return previous == KDBEGetFirstNode(m_pPageServer) ? nullptr : previous;
}

int CKWDoc::GetPageCount()
{
    if (!m_pPageServer) return 0;
    ServerLock lock(m_pPageServer, false);
    const unsigned count = KDBEGetCount(m_pPageServer);
    // The master page is not counted; the test keeps an empty server from giving -1.
    return count ? static_cast<int>(count) - 1 : 0;
}

CStdServer* CKWDoc::GetPageServer()
{
    return m_pPageServer;
}

// ---- objects ----------------------------------------------------------------------

CStdNode* CKWDoc::AddObject(CStdNode*, CStdNode* layer, CAbsObject* object, CStdNode* reference, int after)
{
    // The layer alone decides where the object goes; the page argument is not used.
    if (!layer || !object) return nullptr;
    const KMFDOCNEIGHBOURS& views = kmf::DocNeighbours();
    // Holds the views off during the change. No return may come before PaintServerRestore below,
    // which ends this.
    if (m_pPaintServer) views.PaintServerHandsOff(m_pPaintServer, nullptr);
    // When no node can be made the object is not released and stays with the caller, unlike the
    // guideline in AddGuideline.
    CStdNode* node = KDBECreateNode(object, 0);
    if (node) {
        CStdServer* layers = KDBEGetServer(layer);
        CStdServer* objects = LayerOf(layer)->GetObjectServer();
        ServerLock readLayers(layers, false);
        ServerLock writeObjects(objects, true);
        if (after)
            objects->Attach(node, reference);
        else
            objects->Attach(node, reference ? reference->m_pPrev : objects->GetLast());
        object->SetParent(this);
    }
    if (m_pPaintServer) views.PaintServerRestore(m_pPaintServer, nullptr);
    return node;
}

CStdNode* CKWDoc::AddObject(CStdNode*, CKString, CAbsObject*, CStdNode*, int)
{
    return nullptr;
}

void CKWDoc::DeleteObject2(CStdNode* object, CStdNode*, CStdNode*)
{
    if (!object) return;
    CStdServer* server = KDBEGetServer(object);
    ServerLock lock(server, true);
    KDBERemove(object);
    KDBEDestroyNode(object);
}

CObjBase* CKWDoc::RemoveObject(CStdNode* object, CStdNode*, CStdNode*)
{
    if (!object) return nullptr;
    CStdServer* server = KDBEGetServer(object);
    ServerLock lock(server, true);
    KDBERemove(object);
    CObjBase* data = object->m_pData;
    // Cleared so that destroying the node leaves the object alone; the caller takes it over.
    object->m_pData = nullptr;
    KDBEDestroyNode(object);
    return data;
}

// ---- modified state ---------------------------------------------------------------

int CKWDoc::IsDirty(int includeNew)
{
    return m_bModified || (includeNew && m_bNew) ? 1 : 0;
}

// A change ends the new state, while SetDirty(0) leaves it: a fresh document stays dirty for
// IsDirty(1) but not for IsDirty(0). The callback runs at each call, also when the value is the
// same as before.
void CKWDoc::SetDirty(int modified)
{
    if (modified) m_bNew = 0;
    m_bModified = modified;
    if (m_pfnModified) m_pfnModified(m_bModified, m_nModifiedContext);
}

void CKWDoc::SetModifiedCallback(void (*callback)(int modified, int context), int context)
{
    m_pfnModified = callback;
    m_nModifiedContext = context;
}

// ---- the document object, views, mapper ----------------------------------------------

CPaintServer* CKWDoc::GetPaintServer()
{
    // The caller gets a reference of its own and must give it back through PaintServerRelease.
    if (m_pPaintServer) kmf::DocNeighbours().PaintServerAddRef(m_pPaintServer);
    return m_pPaintServer;
}

CDocUnknown* CKWDoc::GetKWDocIUnknown()
{
    if (m_pOwner) m_pOwner->AddRef();
    return m_pOwner;
}

IUnknown* CKWDoc::GetDocumentObject()
{
    return m_pOwner ? m_pOwner->Identity() : nullptr;
}

// Stores a plain back pointer: no reference is taken here and the destructor releases none, so it
// must be reset before the owner goes away.
void CKWDoc::SetKWDocIUnknown(CDocUnknown* owner)
{
    m_pOwner = owner;
}

CMapper* CKWDoc::GetMapper()
{
    return m_pMapper;
}

CUserUnit* CKWDoc::GetUserUnit()
{
    return m_pUserUnit;
}

void CKWDoc::SetUserUnit(CUserUnit& unit)
{
    // Copies into the model's own unit, so the pointer handed to the mapper at construction stays
    // valid.
    if (m_pUserUnit) kmf::DocNeighbours().CopyUserUnit(m_pUserUnit, &unit);
}

void CKWDoc::SetPageGeometry(const RECT& page, LONG sheetWidth, LONG sheetHeight)
{
    m_rcPage = page;
    m_sheetUnit.nWidth = sheetWidth;
    m_sheetUnit.nHeight = sheetHeight;
}

// ---- palettes -------------------------------------------------------------------------

CStdServer* CKWDoc::GetPaletteServer()
{
    return m_pPaletteServer;
}

int CKWDoc::GetActivePalette()
{
    return m_nActivePalette;
}

CKWPalette* CKWDoc::GetPalette(int index)
{
    if (!m_pPaletteServer || index < 0) return nullptr;
    CStdNode* node = KDBEGetNode(m_pPaletteServer, static_cast<LONGLONG>(index));
    return node ? static_cast<CKWPalette*>(node->m_pData) : nullptr;
}

// ---- notifications ----------------------------------------------------------------------

void CKWDoc::Notify(int code, void* record)
{
    if (!m_pUIManager || !m_pOwner) return;
    IUnknown* host = nullptr;
    if (FAILED(m_pOwner->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host))) || !host) return;
    KmfToolSendEvent(host, nullptr, code, record);
    host->Release();
}

int CKWDoc::CountTopLevelObjects(int pageIndex)
{
    CDocPage* page = PageOf(GetPage(pageIndex));
    if (!page) return 0;
    // Linked group members are left out: an unlinked group start with two linked members and one
    // free object count as 2.
    int count = 0;
    for (CStdNode* layer = KDBEGetFirstNode(page->GetLayerServer()); layer; layer = KDBEGetNextNode(layer))
        for (CStdNode* node = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); node; node = KDBEGetNextNode(node))
            if (!ObjectOf(node)->GetGroupLink()) ++count;
    return count;
}

// ---- the object walk ----------------------------------------------------------------------

HRESULT CKWDoc::WalkObjects(CStdNode* page, DWORD flags, KmfObjectPredicate predicate, void* context,
                            CStdNode** layerNode, CStdNode** objectNode)
{
    // Walks the layers from last to first and the objects in each the same way, so the uppermost
    // layer is asked first. S_OK stops at the object the predicate accepted, S_FALSE means none
    // was accepted. With WALK_CONTINUE the two nodes bring the last hit in: after a hit on the
    // fourth of five objects the walk goes on at the third.
    if (!page || !predicate) return E_INVALIDARG;
    const bool continuing = (flags & WALK_CONTINUE) != 0;
    // The two nodes mark a place on one page, so a continued walk cannot begin with the master
    // page as well.
    if (continuing && (!layerNode || !objectNode || !*layerNode || !*objectNode || (flags & WALK_MASTER_FIRST)))
        return E_INVALIDARG;

    CStdNode* master = GetMasterPage();
    // The recursion goes one step deep, since page is then the master. A hit or an error there is
    // final; only S_FALSE goes on to the page itself.
    if ((flags & WALK_MASTER_FIRST) && page != master && master) {
        const HRESULT hr = WalkObjects(master, flags, predicate, context, layerNode, objectNode);
        if (hr != S_FALSE) return hr;
    }

    CStdNode* layer = nullptr;
    CStdNode* startObject = nullptr;
    if (continuing) {
        layer = *layerNode;
        startObject = *objectNode;
    } else {
        layer = KDBEGetLastNode(PageOf(page)->GetLayerServer());
        if (layerNode) *layerNode = nullptr;
    }

    for (; layer; layer = KDBEGetPrevNode(layer)) {
        CDocLayer* data = LayerOf(layer);
        const DWORD layerFlags = data->GetFlags();
        CStdNode* node = nullptr;
        // Starts at the predecessor of the last hit, so that hit is not found again.
        if (startObject && continuing && layer == *layerNode)
            node = KDBEGetPrevNode(startObject);
        else
            node = KDBEGetLastNode(data->GetObjectServer());
        // Cleared even when the layer is skipped below; the layers that follow start at their last
        // object.
        startObject = nullptr;
        if ((flags & WALK_SKIP_LOCKED_LAYERS) && (layerFlags & DOCLAYER_LOCKED)) continue;
        if ((flags & WALK_SKIP_HIDDEN_LAYERS) && !(layerFlags & DOCLAYER_VISIBLE)) continue;
        if ((flags & WALK_SKIP_NONPRINTING) && !(layerFlags & DOCLAYER_PRINTABLE)) continue;

        for (; node; node = KDBEGetPrevNode(node)) {
            CAbsObject* object = ObjectOf(node);
            if (!object) continue;
            if ((flags & WALK_SKIP_LOCKED) && object->IsLocked()) continue;
            if ((flags & WALK_SELECTED_ONLY) && !object->GetSelection()) continue;
            // A group shows up either as its start or as its members: top-level walks drop the
            // linked members, other walks drop the group starts.
            if (flags & WALK_TOP_LEVEL) {
                if (object->GetGroupLink()) continue;
            } else if (object->IsGroupStart()) {
                continue;
            }
            if (predicate(this, object, flags, context)) {
                if (layerNode) *layerNode = layer;
                if (objectNode) *objectNode = node;
                return S_OK;
            }
        }
    }
    // Cleared so that a finished walk cannot be taken up again: WALK_CONTINUE rejects null nodes.
    if (layerNode) *layerNode = nullptr;
    if (objectNode) *objectNode = nullptr;
    return S_FALSE;
}

namespace {

struct HitContext {
    const POINT* point;
    int tolerance;
    int code;
};

int HitPredicate(CKWDoc*, CAbsObject* object, DWORD flags, void* context)
{
    auto* hit = static_cast<HitContext*>(context);
    return object->HitTest(hit->point, hit->tolerance, flags, &hit->code) ? 1 : 0;
}

struct BoundsContext {
    IMorStyleTable* styles;
    RECT* bounds2;
    RECT* bounds1;
    RECT* bounds3;
};

// Returns 0 for each object, so the walk runs through the whole page; BOUNDS_UNITE adds each box
// to what the rectangle already holds.
int BoundsPredicate(CKWDoc*, CAbsObject* object, DWORD, void* context)
{
    auto* b = static_cast<BoundsContext*>(context);
    if (b->bounds2) object->GetBounds(b->styles, b->bounds2, BOUNDS_PEN | BOUNDS_UNITE);
    if (b->bounds1) object->GetBounds(b->styles, b->bounds1, BOUNDS_POINTS | BOUNDS_UNITE);
    if (b->bounds3) object->GetBounds(b->styles, b->bounds3, BOUNDS_EXACT | BOUNDS_UNITE);
    return 0;
}

} // namespace

CStdNode* CKWDoc::HitTest(const POINT* point, CStdNode* page, DWORD flags, CStdNode** layerNode, int* hitCode,
                          int tolerance, CStdNode* objectNode)
{
    HitContext hit{point, tolerance, 0};
    CStdNode* layer = layerNode ? *layerNode : nullptr;
    CStdNode* object = objectNode;
    const HRESULT hr = WalkObjects(page, flags, &HitPredicate, &hit, &layer, &object);
    if (hitCode) *hitCode = hit.code;
    // The result decides, not the nodes: on E_INVALIDARG WalkObjects leaves both as they came in,
    // which may be an earlier hit.
    if (layerNode) *layerNode = hr == S_OK ? layer : nullptr;
    return hr == S_OK ? object : nullptr;
}

int CKWDoc::GetPageObjectsBounds(CStdNode* page, DWORD flags, RECT* bounds2, RECT* bounds1, RECT* bounds3)
{
    IMorStyleTable* styles = nullptr;
    if (m_pOwner) m_pOwner->Document().GetStyleTable(&styles);
    // Zeroed before the walk because the predicate only extends them.
    for (RECT* r : {bounds2, bounds1, bounds3})
        if (r) *r = RECT{0, 0, 0, 0};
    BoundsContext context{styles, bounds2, bounds1, bounds3};
    // Groups count through their start and not member by member. With null node pointers
    // WALK_CONTINUE is refused at once, and the rectangles then stay zero.
    WalkObjects(page, flags | WALK_TOP_LEVEL, &BoundsPredicate, &context, nullptr, nullptr);
    if (styles) reinterpret_cast<IUnknown*>(styles)->Release();
    return !IsEmptyRect(bounds2) || !IsEmptyRect(bounds1) || !IsEmptyRect(bounds3) ? 1 : 0;
}
