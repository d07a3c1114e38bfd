// The virtual layers of a document: ordinary layers kept alike on every
// page, the system layers as views of the settings record, the active
// layer, detaching for undo and update batches.
#include "virtual_layers.h"

#include "docobject/doc_interface.h"
#include "doc_links.h"
#include "model/doc_page_internal.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "undo/undo_records.h"
#include "kmf/guids.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/library.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace kmf::layers {

namespace {

// Keeps a document's ordinary layers alike on the master page and the pages after it, and presents
// negative layer numbers as fields of the document's settings record. Ordinary layers are indexed
// from 0 at the bottom; lookups read the master page, while changes walk the pages. LayerParams
// sends each code to GetParam, SetOrdinary or SetSystem. Adding, moving and detaching hold the
// views during the change, send notifications and then shift the active index so that it suits the
// new order. A detached layer belongs to its record until ReinsertLayer or FreeDetachedLayer
// consumes it.
enum : int {
    kNotifyUnit = 400,
    kNotifyParamsSetting = 401,
    kNotifyParamsSet = 402,
    kNotifyActiveLayer = 403,
    kNotifyLayerAdded = 404,
    kNotifyLayerRemoving = 405,
    kNotifyLayerRemoved = 406,
    kNotifyLayerMoving = 407,
    kNotifyLayerMoved = 408,
    kNotifyLayersChanged = 409,
    kNotifyOrigin = 441,
};

constexpr UINT kUndoAddLayer = 2204;
constexpr UINT kUndoDeleteLayer = 2226;
constexpr UINT kUndoMoveLayer = 2225;

// View draw-state bits of the system layers.
constexpr DWORD kViewFrame = 0x10;
constexpr DWORD kViewGuides = 0x800;
constexpr DWORD kViewMasterGuides = 0x1000;
constexpr DWORD kViewMaster = 0x10000;
// Multiplying the grid type by this unit puts it under the mask: type 1 gives 0x200 and type 3
// gives 0x600.
constexpr DWORD kViewGridUnit = 0x200;
constexpr DWORD kViewGridMask = 0x600;
// Entry i belongs to bit i of the marks word. The last value breaks the run of shifts, so a table
// is needed.
constexpr DWORD kMarkViewBits[5] = {0x20, 0x40, 0x80, 0x100, 0x2000};

// The grid word packs three things: 0xD means type 1, snapping on and grid shown.
constexpr DWORD kGridTypeMask = 0x3;
constexpr DWORD kGridSnap = 0x4;
constexpr DWORD kGridShown = 0x8;

// The id travels in the pointer's own value, so 2204 becomes the address 2204. The result must not
// be read as a string.
char* StringId(UINT id)
{
    return reinterpret_cast<char*>(static_cast<uintptr_t>(id));
}

using IndexNotify = tagMORLAYERNOTIFY;
// For a move the numbers are the old and the final index; for a change of the active layer they
// are the new and the previous one.
struct PairNotify {
    DWORD cbSize;
    DWORD dwKind;
    LONG nFirst;
    LONG nSecond;
};
using ParamsNotify = tagMORLAYERPARAMSNOTIFY;

// Walks the list from the bottom, so the cost grows with the index. A negative index or one past
// the end gives null.
CStdNode* LayerAt(CStdServer* layers, int index)
{
    if (index < 0) return nullptr;
    CStdNode* node = KDBEGetFirstNode(layers);
    for (int i = 0; node && i < index; ++i) node = KDBEGetNextNode(node);
    return node;
}

CStdServer* LayersOf(CStdNode* page)
{
    return PageOf(page)->GetLayerServer();
}

// The master page's count stands for the other pages too, which holds as long as they have the
// same layers. The master page must exist.
int LayerCount(CKWDoc* model)
{
    return static_cast<int>(KDBEGetCount(LayersOf(model->GetMasterPage())));
}

// The display text of a name: a reserved name shows its translation.
const char* DisplayName(const char* name)
{
    const char* text = nullptr;
    if (name && GetReservedName(name, &text) == S_OK && text) return text;
    return name;
}

// The settings bit behind the flags of a system layer (0: none).
DWORD DisplayBit(int layer, int code)
{
    switch (code) {
    case LAYERPARAM_VISIBLE:
        switch (layer) {
        case LAYER_PAGE_FRAME: return DOCDISP_FRAME_SHOWN;
        case LAYER_PREPRESS_MARKS: return DOCDISP_MARKS_SHOWN;
        case LAYER_MASTER_PAGE: return DOCDISP_MASTER_SHOWN;
        case LAYER_MASTER_GUIDELINES: return DOCDISP_MASTERGUIDES_SHOWN;
        case LAYER_GUIDELINES: return DOCDISP_GUIDES_SHOWN;
        default: return 0;
        }
    case LAYERPARAM_PRINTABLE:
        switch (layer) {
        case LAYER_PAGE_FRAME: return DOCDISP_FRAME_PRINTED;
        case LAYER_PREPRESS_MARKS: return DOCDISP_MARKS_PRINTED;
        case LAYER_MASTER_PAGE: return DOCDISP_MASTER_PRINTED;
        default: return 0;
        }
    case LAYERPARAM_LOCKED:
        return layer == LAYER_MASTER_GUIDELINES ? DOCDISP_MASTERGUIDES_LOCKED
               : layer == LAYER_GUIDELINES      ? DOCDISP_GUIDES_LOCKED
                                                : 0;
    case LAYERPARAM_SNAP:
        return layer == LAYER_MASTER_GUIDELINES ? DOCDISP_MASTERGUIDES_SNAP
               : layer == LAYER_GUIDELINES      ? DOCDISP_GUIDES_SNAP
                                                : 0;
    default: return 0;
    }
}

// Translates mark bits to view bits one by one: marks 0x5 give 0x20 and 0x80, together 0xA0. Bits
// above the fifth are ignored.
DWORD MarkViewBits(DWORD marks)
{
    DWORD bits = 0;
    for (int i = 0; i < 5; ++i)
        if (marks & (1u << i)) bits |= kMarkViewBits[i];
    return bits;
}

// The view bits a shown system layer gives.
DWORD ShownViewBits(int layer, const tagDOCUMENTSETTINGS& s)
{
    switch (layer) {
    case LAYER_PAGE_FRAME: return kViewFrame;
    case LAYER_PREPRESS_MARKS: return MarkViewBits(s.dwMarks);
    case LAYER_MASTER_PAGE: return kViewMaster;
    case LAYER_MASTER_GUIDELINES: return kViewMasterGuides;
    case LAYER_GUIDELINES: return kViewGuides;
    case LAYER_GRID: return (s.dwGrid & kGridTypeMask) * kViewGridUnit;
    default: return 0;
    }
}

// The grid keeps its shown flag in the grid word, the other system layers in the display word.
bool IsShown(int layer, const tagDOCUMENTSETTINGS& s)
{
    return layer == LAYER_GRID ? (s.dwGrid & kGridShown) != 0 : (s.dwDisplay & DisplayBit(layer, 1)) != 0;
}

// Which codes a system layer knows; read-only ones are code 0 and 19-21.
bool SystemSupports(int layer, int code)
{
    if (code == LAYERPARAM_NAME) return true;
    // For codes 1 to 4 the bit table decides: the master page has no lock bit, so code 3 is
    // unsupported there. The grid is left to the switch because its flags are not in that table.
    if (code >= 1 && code <= 4 && layer != LAYER_GRID) return DisplayBit(layer, code) != 0;
    switch (layer) {
    case LAYER_GRID: return code == 1 || code == 4 || (code >= 5 && code <= 9);
    case LAYER_PREPRESS_MARKS: return code == 10;
    case LAYER_MASTER_GUIDELINES:
    case LAYER_GUIDELINES: return code == 11;
    case LAYER_PAGE_FRAME: return code >= 13 && code <= 21;
    default: return false;
    }
}

bool SystemReadOnly(int layer, int code)
{
    return code == LAYERPARAM_NAME || (layer == LAYER_PAGE_FRAME && code >= 19 && code <= 21);
}

} // namespace

CVirtualLayers::CVirtualLayers(XMorDocument* document) : m_document(document), m_updates(0) {}

void CVirtualLayers::Notify(int code, void* record)
{
    // During an update batch the codes 401 to 409 are dropped, not queued; BeginEndUpdate sends a
    // single 409 when the batch ends. Codes 400 and 441 still go through.
    if (m_updates != 0 && code >= kNotifyParamsSetting && code <= kNotifyLayersChanged) return;
    m_document->Notify(code, record);
}

// Calls come in pairs, true before the page lists change and false after, so no path may return
// between them. Without a views interface the call does nothing.
void CVirtualLayers::HoldViews(bool off)
{
    IMorDocumentViews* views = nullptr;
    if (FAILED(m_document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))) || !views) return;
    views->CommandAllViews(nullptr, off ? VIEWCMD_HANDS_OFF : VIEWCMD_RESTORE, nullptr);
    views->Release();
}

void CVirtualLayers::ViewBits(DWORD bits, bool set)
{
    // Callers may pass 0, as for grid type 0 or an unchanged set of marks.
    if (!bits) return;
    IMorDocumentViews* views = nullptr;
    if (FAILED(m_document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))) || !views) return;
    if (set)
        views->SetDrawStateBits(bits);
    else
        views->ClearDrawStateBits(bits);
    views->Release();
}

void CVirtualLayers::RedrawAll()
{
    IMorDocumentViews* views = nullptr;
    if (FAILED(m_document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))) || !views) return;
    views->RedrawAll();
    views->Release();
}

// ---- ordinary layers --------------------------------------------------------------------

STDMETHODIMP CVirtualLayers::AddLayer(int after, int* newIndex, const int* codes, LONG_PTR* values, int count)
{
    CKWDoc* model = m_document->Model();
    if (!model) return E_UNEXPECTED;
    const bool found = after >= 0 && after < LayerCount(model);
    // Every layer is made before any is attached: a page never has one
    // layer more than the others.
    std::vector<CStdNode*> made;
    for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page)) {
        CDocLayer* layer = new (std::nothrow) CDocLayer;
        CStdNode* node = layer && layer->Init() ? KDBECreateNode(layer, 0) : nullptr;
        // A layer that got no node is released directly. The nodes made for earlier pages are
        // destroyed together with their layers, and no page has been touched yet.
        if (!node) {
            if (layer) layer->Release();
            for (CStdNode* n : made) KDBEDestroyNode(n);
            return E_OUTOFMEMORY;
        }
        layer->SetTag(-1);
        made.push_back(node);
    }
    HoldViews(true);
    size_t i = 0;
    // This walk takes the pages in the same order as the one above, so made[i] belongs to page i.
    for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page), ++i) {
        CStdServer* layers = LayersOf(page);
        layers->Attach(made[i], found ? LayerAt(layers, after) : nullptr);
    }
    const int index = found ? after + 1 : 0;
    // The parameters can be set only now, because LayerParams finds the layer by its index in the
    // page lists.
    if (count > 0 && codes && values) LayerParams(TRUE, index, codes, values, count);
    if (newIndex) *newIndex = index;
    HoldViews(false);
    m_document->SetModified(TRUE);
    IndexNotify added{sizeof added, 0, index};
    Notify(kNotifyLayerAdded, &added);
    // Layers at or above the new index have moved up by one, and the active index follows: with 2
    // active and a layer added at 1, it becomes 3. The layer must be attached by now, since
    // SetActiveLayer checks against the new count.
    const int active = m_document->Settings().nActiveLayer;
    if (active >= index) SetActiveLayer(active + 1);
    IUnknown* identity = m_document;
    KmfUndoStartTracking(identity, StringId(kUndoAddLayer));
    // The last argument tells the kinds of step apart: 1 for an addition, 0 in DeleteLayer.
    if (KmfUndoIsTracking(identity)) KmfUndoRecord_AddDelLayer(identity, index, 1);
    KmfUndoStopTracking(identity);
    return S_OK;
}

STDMETHODIMP CVirtualLayers::FindOrAddLayer(int position, int* index, tagMORLAYERRECORD* record)
{
    CKWDoc* model = m_document->Model();
    if (!model) return E_UNEXPECTED;
    if (!record || !index) return E_INVALIDARG;
    // The name's offset counts from the address of dwFlags, not from the start of the record.
    const char* name = reinterpret_cast<const char*>(&record->dwFlags) + record->dwName;
    const LONG source = record->nValue;
    // A source index of 0 or more is replaced by -1 in the caller's record. The search still runs
    // for it and for -1; a value below -1 skips the search, so a new layer is added even if the
    // name exists.
    if (source >= 0) record->nValue = -1;
    if (source >= -1) {
        // Both sides are compared by display text, so a reserved name also matches its
        // translation.
        const char* wanted = DisplayName(name);
        CStdServer* layers = LayersOf(model->GetMasterPage());
        int i = 0;
        for (CStdNode* node = KDBEGetFirstNode(layers); node; node = KDBEGetNextNode(node), ++i) {
            const char* have = DisplayName(LayerOf(node)->GetName());
            if (have && wanted && std::strcmp(have, wanted) == 0) {
                *index = i;
                return S_OK;
            }
        }
    }
    static const int codes[4] = {LAYERPARAM_NAME, LAYERPARAM_VISIBLE, LAYERPARAM_PRINTABLE, LAYERPARAM_LOCKED};
    LONG_PTR values[4] = {reinterpret_cast<LONG_PTR>(name), (record->dwFlags & DOCLAYER_VISIBLE) ? 1 : 0,
                          (record->dwFlags & DOCLAYER_PRINTABLE) ? 1 : 0, (record->dwFlags & DOCLAYER_LOCKED) ? 1 : 0};
    int made = -1;
    const HRESULT hr = AddLayer(position, &made, codes, values, 4);
    if (SUCCEEDED(hr)) {
        const int tagCode = LAYERPARAM_TAG;
        LONG_PTR none = -1;
        LayerParams(TRUE, made, &tagCode, &none, 1);
    }
    *index = made;
    return hr;
}

// Called once the layer is gone, because SetActiveLayer checks the new count. With 3 active,
// removing 1 or 3 gives 2. With 0 active, removing 0 leaves the index at 0, now the next layer up.
void CVirtualLayers::AdjustActiveAfterRemoval(int removed)
{
    const int active = m_document->Settings().nActiveLayer;
    if (removed < active)
        SetActiveLayer(active - 1);
    else if (removed == active)
        SetActiveLayer(active > 0 ? active - 1 : 0);
}

STDMETHODIMP CVirtualLayers::DeleteLayer(int index)
{
    CKWDoc* model = m_document->Model();
    if (!model) return E_UNEXPECTED;
    if (index < 0) return E_INVALIDARG;
    IUnknown* identity = m_document;
    KmfUndoStartTracking(identity, StringId(kUndoDeleteLayer));
    HRESULT hr = S_OK;
    // With tracking on, a successful record takes the place of the removal below. Without
    // tracking, or when recording fails, the layer is detached and destroyed here, with no way
    // back. An index that is too high is refused by DetachLayer.
    if (!KmfUndoIsTracking(identity) || FAILED(KmfUndoRecord_AddDelLayer(identity, index, 0))) {
        void* detached = nullptr;
        hr = DetachLayer(index, &detached);
        if (SUCCEEDED(hr)) {
            FreeDetachedLayer(detached);
            m_document->SetModified(TRUE);
        }
    }
    KmfUndoStopTracking(identity);
    return hr;
}

// Both arguments refer to the order before the move: the layer goes directly above the one at
// after, and -1 means the bottom. A layer that already lies there gives S_FALSE, with no
// notification and no change.
HRESULT CVirtualLayers::MoveLayerUntracked(int from, int after)
{
    CKWDoc* model = m_document->Model();
    if (!model) return E_UNEXPECTED;
    if (from < 0 || from == after) return E_INVALIDARG;
    if (after + 1 == from) return S_FALSE;
    if (from >= LayerCount(model)) return E_INVALIDARG;
    // Taking the layer out lowers those above it by one. Moving 1 above 3 therefore ends at 3,
    // while moving 2 above -1 ends at 0.
    const int moved = from > after ? after + 1 : after;
    PairNotify record{sizeof record, 0, from, moved};
    Notify(kNotifyLayerMoving, &record);
    HoldViews(true);
    for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page)) {
        CStdServer* layers = LayersOf(page);
        CStdNode* node = LayerAt(layers, from);
        if (!node) continue; // every page has the master page's layers
        // The target is looked up before the node is taken out, since after counts in the old
        // order.
        CStdNode* target = after >= 0 ? LayerAt(layers, after) : nullptr;
        KDBERemove(node);
        layers->Attach(node, target);
    }
    HoldViews(false);
    m_document->SetModified(TRUE);
    Notify(kNotifyLayerMoved, &record);
    // The same layer stays active, wherever the move put it.
    const int active = m_document->Settings().nActiveLayer;
    // Layers between the old and new place shift by one against the move. Moving 1 to 3 turns an
    // active 2 into 1; moving 2 to 0 turns an active 0 into 1.
    int follows = active;
    if (active == from)
        follows = moved;
    else if (from < active && active <= moved)
        follows = active - 1;
    else if (moved <= active && active < from)
        follows = active + 1;
    if (follows != active) SetActiveLayer(follows);
    return S_OK;
}

STDMETHODIMP CVirtualLayers::MoveLayer(int from, int after)
{
    const HRESULT hr = MoveLayerUntracked(from, after);
    // S_FALSE leaves here as well as failures, so a move that changed nothing makes no undo step.
    if (hr != S_OK) return hr;
    IUnknown* identity = m_document;
    KmfUndoStartTracking(identity, StringId(kUndoMoveLayer));
    if (KmfUndoIsTracking(identity)) kmf::undo::RecordMoveLayer(identity, from, after);
    KmfUndoStopTracking(identity);
    return S_OK;
}

STDMETHODIMP CVirtualLayers::GetLayerRange(int* first, int* last)
{
    CKWDoc* model = m_document->Model();
    if (!model) return E_UNEXPECTED;
    if (first) *first = LAYER_PAGE_FRAME;
    if (last) *last = LayerCount(model) - 1;
    return S_OK;
}

// For an ordinary layer the answer depends on the code alone; the index is not compared with the
// layer count. For a system layer settable means not read-only, so it can be 1 even when the
// result is S_FALSE.
STDMETHODIMP CVirtualLayers::IsParamSupported(int layer, int code, int* settable)
{
    if (!m_document->Model()) return E_UNEXPECTED;
    if (layer < LAYER_PAGE_FRAME) return E_INVALIDARG;
    if (layer >= 0) {
        const bool known = code >= LAYERPARAM_NAME && code <= LAYERPARAM_LOCKED;
        if (settable) *settable = known ? 1 : 0;
        return known ? S_OK : S_FALSE;
    }
    if (settable) *settable = SystemReadOnly(layer, code) ? 0 : 1;
    return SystemSupports(layer, code) ? S_OK : S_FALSE;
}

HRESULT CVirtualLayers::GetParam(int layer, int code, LONG_PTR* value)
{
    CKWDoc* model = m_document->Model();
    if (layer >= 0) {
        // The master page's layer answers for its counterparts, because changes are written to
        // each page.
        CStdNode* node = LayerAt(LayersOf(model->GetMasterPage()), layer);
        if (!node) return E_INVALIDARG;
        CDocLayer* l = LayerOf(node);
        switch (code) {
        case LAYERPARAM_NAME: *value = reinterpret_cast<LONG_PTR>(DisplayName(l->GetName())); return S_OK;
        case LAYERPARAM_VISIBLE: *value = (l->GetFlags() & DOCLAYER_VISIBLE) ? 1 : 0; return S_OK;
        case LAYERPARAM_PRINTABLE: *value = (l->GetFlags() & DOCLAYER_PRINTABLE) ? 1 : 0; return S_OK;
        case LAYERPARAM_LOCKED: *value = (l->GetFlags() & DOCLAYER_LOCKED) ? 1 : 0; return S_OK;
        case LAYERPARAM_TAG: *value = l->GetTag(); return S_OK;
        default: return E_INVALIDARG;
        }
    }
    if (!SystemSupports(layer, code)) return E_INVALIDARG;
    tagDOCUMENTSETTINGS& s = m_document->Settings();
    switch (code) {
    case 0: *value = reinterpret_cast<LONG_PTR>(kmf::doc::SystemLayerName(layer)); return S_OK;
    // System flags come back as the raw bit, not as 1: a shown grid gives 8. Callers must test for
    // non-zero.
    case 1:
        *value = layer == LAYER_GRID ? (s.dwGrid & kGridShown) : (s.dwDisplay & DisplayBit(layer, code));
        return S_OK;
    case 4:
        *value = layer == LAYER_GRID ? (s.dwGrid & kGridSnap) : (s.dwDisplay & DisplayBit(layer, code));
        return S_OK;
    case 2:
    case 3: *value = s.dwDisplay & DisplayBit(layer, code); return S_OK;
    case 5: *value = s.dwGrid & kGridTypeMask; return S_OK;
    case 6: *value = s.nGridStepX; return S_OK;
    case 7: *value = s.nGridStepY; return S_OK;
    case 8: *value = s.nGridDots; return S_OK;
    case 9: *value = s.nGridLines; return S_OK;
    case 10: *value = s.dwMarks; return S_OK;
    case 11: *value = s.nSnapRange; return S_OK;
    // This code, 15 to 19 and 21 return addresses inside the document's live settings. What they
    // point to changes with later edits, and writing through them would bypass SetSystem and its
    // view updates.
    case 13: *value = reinterpret_cast<LONG_PTR>(&s.clsidUnit); return S_OK;
    // A colour with a palette pointer, as callers read it, not the record's
    // 12 bytes.
    case 14: *value = reinterpret_cast<LONG_PTR>(m_document->PaperColor()); return S_OK;
    case 15: *value = reinterpret_cast<LONG_PTR>(&s.nPageWidth); return S_OK;
    case 16: *value = reinterpret_cast<LONG_PTR>(s.nMargins); return S_OK;
    case 17: *value = reinterpret_cast<LONG_PTR>(&s.nOriginX); return S_OK;
    case 18: *value = reinterpret_cast<LONG_PTR>(&s.nAbsOriginX); return S_OK;
    case 19: *value = reinterpret_cast<LONG_PTR>(&s.rcPage); return S_OK;
    case 20: *value = static_cast<LONG_PTR>(s.dwLastWord); return S_OK;
    case 21: *value = reinterpret_cast<LONG_PTR>(&s.rcDesk); return S_OK;
    default: return E_INVALIDARG;
    }
}

HRESULT CVirtualLayers::SetOrdinary(int layer, int code, LONG_PTR* value)
{
    CKWDoc* model = m_document->Model();
    // After the pages are renamed, the value becomes the display text. It is an entry of
    // LayerParams' copied array, so the closing notification carries the shown name.
    if (code == LAYERPARAM_NAME) {
        const char* given = reinterpret_cast<const char*>(*value);
        if (!given) return E_INVALIDARG;
        for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page)) {
            CStdNode* node = LayerAt(LayersOf(page), layer);
            if (!node) return E_INVALIDARG;
            LayerOf(node)->SetName(CKString(given));
        }
        *value = reinterpret_cast<LONG_PTR>(DisplayName(given));
        return S_OK;
    }
    DWORD bit = 0;
    switch (code) {
    case LAYERPARAM_VISIBLE: bit = DOCLAYER_VISIBLE; break;
    case LAYERPARAM_PRINTABLE: bit = DOCLAYER_PRINTABLE; break;
    case LAYERPARAM_LOCKED: bit = DOCLAYER_LOCKED; break;
    case LAYERPARAM_TAG: break;
    default: return E_INVALIDARG;
    }
    for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page)) {
        CStdNode* node = LayerAt(LayersOf(page), layer);
        if (!node) return E_INVALIDARG;
        CDocLayer* l = LayerOf(node);
        // The tag is a number of its own; the other codes turn one flag bit on or off and keep the
        // rest.
        if (code == LAYERPARAM_TAG)
            l->SetTag(static_cast<LONG>(*value));
        else
            l->SetFlags(*value ? (l->GetFlags() | bit) : (l->GetFlags() & ~bit));
    }
    return S_OK;
}

// Applies one code to the settings record and brings the views into line where the code needs it.
// Grid steps are only gathered here; LayerParams stores them after its last code.
HRESULT CVirtualLayers::SetSystem(int layer, int code, LONG_PTR value, bool* stepsGiven, LONG* steps)
{
    if (!SystemSupports(layer, code) || SystemReadOnly(layer, code)) return E_INVALIDARG;
    tagDOCUMENTSETTINGS& s = m_document->Settings();
    CKWDoc* model = m_document->Model();
    const bool on = value != 0;
    switch (code) {
    case 1: {
        if (IsShown(layer, s) == on) return S_OK;
        const DWORD bits = ShownViewBits(layer, s);
        if (layer == LAYER_GRID)
            s.dwGrid = on ? (s.dwGrid | kGridShown) : (s.dwGrid & ~kGridShown);
        else
            s.dwDisplay = on ? (s.dwDisplay | DisplayBit(layer, 1)) : (s.dwDisplay & ~DisplayBit(layer, 1));
        ViewBits(bits, on);
        return S_OK;
    }
    case 2:
    case 3:
    case 4:
        // For the grid only code 4 gets this far, since SystemSupports refuses 2 and 3. No view
        // bits change.
        if (layer == LAYER_GRID)
            s.dwGrid = on ? (s.dwGrid | kGridSnap) : (s.dwGrid & ~kGridSnap);
        else
            s.dwDisplay = on ? (s.dwDisplay | DisplayBit(layer, code)) : (s.dwDisplay & ~DisplayBit(layer, code));
        return S_OK;
    case 5: {
        const DWORD type = static_cast<DWORD>(value) & kGridTypeMask;
        // Both type bits are cleared before the new ones are set, or a change from type 3 to 1
        // would leave 0x400 behind. A hidden grid keeps just the stored type.
        if ((s.dwGrid & kGridShown) != 0) {
            ViewBits(kViewGridMask, false);
            ViewBits(type * kViewGridUnit, true);
        }
        s.dwGrid = (s.dwGrid & ~kGridTypeMask) | type;
        return S_OK;
    }
    case 6:
    case 7:
        steps[code - 6] = static_cast<LONG>(value);
        *stepsGiven = true;
        return S_OK;
    case 8: {
        const DWORD type = s.dwGrid & kGridTypeMask;
        // Applies to types 1 and 3, the ones with the low bit set. The view bit goes off before
        // the value changes and on again after it.
        const bool redraw = static_cast<LONG>(value) != s.nGridDots && (s.dwGrid & kGridShown) && (type & 1);
        if (redraw) ViewBits(kViewGridUnit, false);
        s.nGridDots = static_cast<LONG>(value);
        if (redraw) ViewBits(kViewGridUnit, true);
        return S_OK;
    }
    case 9: {
        const bool redraw =
            static_cast<LONG>(value) != s.nGridLines && (s.dwGrid & kGridShown) && (s.dwGrid & kGridTypeMask) >= 2;
        s.nGridLines = static_cast<LONG>(value);
        if (redraw) RedrawAll();
        return S_OK;
    }
    case 10: {
        const DWORD old = s.dwMarks;
        s.dwMarks = static_cast<DWORD>(value);
        // Just the marks that differ are switched. From 0x3 to 0x6, view bit 0x80 goes on and 0x20
        // goes off, while 0x40 is left alone.
        if (s.dwDisplay & DOCDISP_MARKS_SHOWN) {
            ViewBits(MarkViewBits(s.dwMarks & ~old), true);
            ViewBits(MarkViewBits(old & ~s.dwMarks), false);
        }
        return S_OK;
    }
    case 11: s.nSnapRange = static_cast<LONG>(value); return S_OK;
    case 13:
        if (!value) return E_INVALIDARG;
        std::memcpy(&s.clsidUnit, reinterpret_cast<const void*>(value), sizeof s.clsidUnit);
        m_document->Notify(kNotifyUnit, nullptr);
        return S_OK;
    case 14:
        if (!value) return E_INVALIDARG;
        // Type and value only: copying 12 bytes of a colour would store half
        // a palette pointer, and a record colour has no more than 12.
        m_document->SetPaperColor(reinterpret_cast<const DWORD*>(value)[0], reinterpret_cast<const DWORD*>(value)[1]);
        RedrawAll();
        return S_OK;
    case 15: {
        if (!value) return E_INVALIDARG;
        const LONG* size = reinterpret_cast<const LONG*>(value);
        kmf::doc::ApplyPageSize(&s, size[0], size[1], model, m_document);
        RedrawAll();
        return S_OK;
    }
    case 16:
        if (!value) return E_INVALIDARG;
        // The caller's pointer must cover the whole margin array, as its full size is copied.
        std::memcpy(s.nMargins, reinterpret_cast<const void*>(value), sizeof s.nMargins);
        kmf::doc::ApplyMargins(&s, model, m_document);
        return S_OK;
    case 17:
    case 18: {
        if (!value) return E_INVALIDARG;
        const LONG* point = reinterpret_cast<const LONG*>(value);
        const DWORD type = s.dwGrid & kGridTypeMask;
        const bool shown = (s.dwGrid & kGridShown) != 0;
        if (shown && type <= 1) ViewBits(type * kViewGridUnit, false);
        // Code 17 gives the origin relative to the page corner, code 18 on the desk, and both
        // pairs are kept in step. With the page's left edge at 2016320, a relative 1000 is stored
        // as 2017320 on the desk.
        if (code == 17) {
            s.nOriginX = point[0];
            s.nOriginY = point[1];
            s.nAbsOriginX = s.rcPage.left + point[0];
            s.nAbsOriginY = s.rcPage.top + point[1];
        } else {
            s.nAbsOriginX = point[0];
            s.nAbsOriginY = point[1];
            s.nOriginX = point[0] - s.rcPage.left;
            s.nOriginY = point[1] - s.rcPage.top;
        }
        if (shown && type <= 1)
            ViewBits(type * kViewGridUnit, true);
        else if (shown)
            RedrawAll();
        if (CPaintServer* server = model->GetPaintServer()) {
            const POINT origin{s.nAbsOriginX, s.nAbsOriginY};
            // The paint server gets the desk position, whichever code was used, and is released
            // after the call.
            kmf::DocNeighbours().PaintServerSetOrigin(server, &origin);
            kmf::DocNeighbours().PaintServerRelease(server);
        }
        m_document->Notify(kNotifyOrigin, nullptr);
        return S_OK;
    }
    default: return E_INVALIDARG;
    }
}

STDMETHODIMP CVirtualLayers::LayerParams(BOOL set, int layer, const int* codes, LONG_PTR* values, int count)
{
    CKWDoc* model = m_document->Model();
    if (!model) return E_UNEXPECTED;
    if (layer < LAYER_PAGE_FRAME) return E_INVALIDARG;
    // A count of 0 succeeds before the arrays are checked, so both may be null then.
    if (count <= 0) return S_OK;
    if (!codes || !values) return E_INVALIDARG;
    if (!set) {
        if (layer >= 0 && !LayerAt(LayersOf(model->GetMasterPage()), layer)) return E_INVALIDARG;
        for (int i = 0; i < count; ++i) {
            const HRESULT hr = GetParam(layer, codes[i], &values[i]);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    // Setting works on copies, because SetOrdinary rewrites a name's value and the caller's arrays
    // must stay as they are. Running out of memory becomes a result code instead of an exception
    // leaving the interface method.
    std::vector<int> codeCopy;
    std::vector<LONG_PTR> valueCopy;
    try {
        codeCopy.assign(codes, codes + count);
        valueCopy.assign(values, values + count);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ParamsNotify record{sizeof record, 0, layer, codeCopy.data(), valueCopy.data(), count};
    // From here no path returns early, so this notification is matched by the closing one even
    // when a code fails.
    Notify(kNotifyParamsSetting, &record);
    HRESULT hr = S_OK;
    if (layer >= 0) {
        HoldViews(true);
        if (!LayerAt(LayersOf(model->GetMasterPage()), layer)) hr = E_INVALIDARG;
        for (int i = 0; i < count && SUCCEEDED(hr); ++i) hr = SetOrdinary(layer, codeCopy[i], &valueCopy[i]);
        HoldViews(false);
        m_document->SetModified(TRUE);
    } else {
        tagDOCUMENTSETTINGS& s = m_document->Settings();
        bool stepsGiven = false;
        // Starting from the stored steps lets a caller give just one of them: the other keeps its
        // value.
        LONG steps[2] = {s.nGridStepX, s.nGridStepY};
        for (int i = 0; i < count && SUCCEEDED(hr); ++i)
            hr = SetSystem(layer, codeCopy[i], valueCopy[i], &stepsGiven, steps);
        // Both steps are stored together after the loop, so giving X and Y leads to one grid
        // update, not two. Type 1 is switched off and on around the change, types 2 and 3 redraw
        // everything, and a hidden grid is only stored.
        if (stepsGiven && (steps[0] != s.nGridStepX || steps[1] != s.nGridStepY)) {
            const DWORD type = s.dwGrid & kGridTypeMask;
            const bool shown = (s.dwGrid & kGridShown) != 0;
            if (shown && type == 1) ViewBits(kViewGridUnit, false);
            s.nGridStepX = steps[0];
            s.nGridStepY = steps[1];
            if (shown && type == 1)
                ViewBits(kViewGridUnit, true);
            else if (shown && type >= 2)
                RedrawAll();
        }
    }
    Notify(kNotifyParamsSet, &record);
    return hr;
}

STDMETHODIMP CVirtualLayers::LayerParamsList(BOOL set, const tagMORLAYERPARAMSLIST* list)
{
    if (!list) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (DWORD i = 0; i < list->nCount; ++i) {
        const tagMORLAYERPARAMS& e = list->pEntries[i];
        hr = LayerParams(set, e.nLayer, e.pCodes, e.pValues, static_cast<int>(e.nCount));
        // The first failure ends the list; entries before it stay applied.
        if (FAILED(hr)) return hr;
    }
    return hr;
}

STDMETHODIMP CVirtualLayers::SetActiveLayer(int layer)
{
    CKWDoc* model = m_document->Model();
    if (!model) return E_UNEXPECTED;
    if (layer < LAYER_PAGE_FRAME) return E_INVALIDARG;
    // LayerCount reads the master page without a check, so its absence must be caught first.
    if (!model->GetMasterPage()) return E_FAIL;
    if (layer < 0 || layer >= LayerCount(model)) return E_INVALIDARG;
    tagDOCUMENTSETTINGS& s = m_document->Settings();
    if (s.nActiveLayer == layer) return S_OK;
    // The record takes the previous index before it is overwritten. Choosing the layer that is
    // already active sends nothing, and no undo step is made here.
    PairNotify record{sizeof record, 0, layer, s.nActiveLayer};
    s.nActiveLayer = layer;
    Notify(kNotifyActiveLayer, &record);
    return S_OK;
}

STDMETHODIMP CVirtualLayers::GetActiveLayer(int* layer)
{
    if (!layer) return E_INVALIDARG;
    *layer = m_document->Settings().nActiveLayer;
    return S_OK;
}

STDMETHODIMP CVirtualLayers::GetSettings(tagDOCUMENTSETTINGS* settings)
{
    if (!settings || settings->cbSize != kDocumentSettingsSize) return E_INVALIDARG;
    std::memcpy(settings, &m_document->Settings(), kDocumentSettingsSize);
    return S_OK;
}

STDMETHODIMP CVirtualLayers::SetSettings(const tagDOCUMENTSETTINGS* settings)
{
    if (!settings || settings->cbSize != kDocumentSettingsSize) return E_INVALIDARG;
    CKWDoc* model = m_document->Model();
    if (!model) return E_UNEXPECTED;
    tagDOCUMENTSETTINGS& s = m_document->Settings();
    std::memcpy(&s, settings, kDocumentSettingsSize);
    // The page size is applied again after the copy, so the geometry is worked out for this
    // document. The last word is then set to its fixed value, whatever the caller passed.
    kmf::doc::ApplyPageSize(&s, s.nPageWidth, s.nPageHeight, model, m_document);
    s.dwLastWord = kSettingsLastWord;
    for (int layer = LAYER_PAGE_FRAME; layer <= LAYER_GRID; ++layer) {
        // The earlier marks and grid type are overwritten by now, so the bits they may have set
        // are unknown. Both grid bits and all five mark bits are cleared before the current ones
        // are set.
        const DWORD bits = layer == LAYER_GRID             ? kViewGridMask
                           : layer == LAYER_PREPRESS_MARKS ? MarkViewBits(0x1F)
                                                           : ShownViewBits(layer, s);
        ViewBits(bits, false);
        if (IsShown(layer, s)) ViewBits(ShownViewBits(layer, s), true);
    }
    RedrawAll();
    Notify(kNotifyLayersChanged, nullptr);
    return S_OK;
}

// ---- detaching -------------------------------------------------------------------------

STDMETHODIMP CVirtualLayers::DetachLayer(int index, void** detached)
{
    if (detached) *detached = nullptr;
    CKWDoc* model = m_document->Model();
    if (!model) return E_UNEXPECTED;
    if (!detached || index < 0 || index >= LayerCount(model)) return E_INVALIDARG;
    // The pages are counted first so that memory is obtained before any node is removed; a failure
    // here leaves the document unchanged.
    size_t pages = 0;
    for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page)) ++pages;
    auto* list = new (std::nothrow) DetachedLayer{index, 0, nullptr};
    auto* entries = list ? new (std::nothrow) DetachedLayer::Entry[pages] : nullptr;
    if (!entries) {
        delete list;
        return E_OUTOFMEMORY;
    }
    list->entries = entries;
    IndexNotify record{sizeof record, 0, index};
    Notify(kNotifyLayerRemoving, &record);
    HoldViews(true);
    for (CStdNode* page = model->GetMasterPage(); page; page = model->GetNextPage(page)) {
        CStdServer* layers = LayersOf(page);
        CStdNode* node = LayerAt(layers, index);
        if (!node) continue;
        // The node below is noted before removal, as it is where ReinsertLayer attaches the layer
        // again. It is null for the bottom layer.
        entries[list->count++] = {layers, node, KDBEGetPrevNode(node)};
        KDBERemove(node);
    }
    HoldViews(false);
    Notify(kNotifyLayerRemoved, &record);
    AdjustActiveAfterRemoval(index);
    *detached = list;
    return S_OK;
}

// Puts the nodes back and consumes the record, so the pointer must not be used again. Each node
// goes above its noted neighbour, which has to be in the list still: later layer changes must be
// undone first.
STDMETHODIMP CVirtualLayers::ReinsertLayer(void* detached)
{
    auto* list = static_cast<DetachedLayer*>(detached);
    if (!list) return E_INVALIDARG;
    HoldViews(true);
    for (size_t i = 0; i < list->count; ++i) {
        const DetachedLayer::Entry& e = list->entries[i];
        e.layers->Attach(e.node, e.previous);
    }
    HoldViews(false);
    IndexNotify record{sizeof record, 0, list->index};
    Notify(kNotifyLayerAdded, &record);
    tagDOCUMENTSETTINGS& s = m_document->Settings();
    // The index is written directly, without the active-layer notification. If layer 3 was active
    // when detached, 2 became active and stays so here, since 2 is below 3.
    if (s.nActiveLayer >= list->index) s.nActiveLayer += 1;
    delete[] list->entries;
    delete list;
    return S_OK;
}

// The other end of a detached record: the nodes are destroyed with it, so it must not be used on a
// record already given to ReinsertLayer.
STDMETHODIMP CVirtualLayers::FreeDetachedLayer(void* detached)
{
    auto* list = static_cast<DetachedLayer*>(detached);
    if (!list) return E_INVALIDARG;
    // Destroying the layer node releases the layer and its objects.
    for (size_t i = 0; i < list->count; ++i) KDBEDestroyNode(list->entries[i].node);
    delete[] list->entries;
    delete list;
    return S_OK;
}

// Batches nest: just the outermost end brings the count to 0 and sends the one notification. Each
// end needs its begin, or the count goes below 0 and Notify stays silent.
STDMETHODIMP CVirtualLayers::BeginEndUpdate(BOOL begin)
{
    if (begin) {
        ++m_updates;
    } else if (--m_updates == 0) {
        m_document->Notify(kNotifyLayersChanged, nullptr);
    }
    return S_OK;
}

// ---- helpers -----------------------------------------------------------------------------

int IsPageLayerEmpty(CStdServer* pages, int page, int layer)
{
    // A missing page or layer also gives 0, so 0 does not prove that the layer has objects.
    if (!pages || page < 0) return 0;
    CStdNode* node = KDBEGetFirstNode(pages);
    for (int i = 0; node && i < page; ++i) node = KDBEGetNextNode(node);
    if (!node) return 0;
    CStdNode* l = LayerAt(LayersOf(node), layer);
    if (!l) return 0;
    return KDBEGetCount(LayerOf(l)->GetObjectServer()) == 0 ? 1 : 0;
}

void SetAllLayersTag(IMorVirtualLayers* layers, LONG value)
{
    // System layers are skipped by starting at 0. The initial last of -1 keeps the loop from
    // running if the call leaves it unset.
    int first = 0, last = -1;
    if (!layers || FAILED(layers->GetLayerRange(&first, &last))) return;
    const int code = LAYERPARAM_TAG;
    for (int i = 0; i <= last; ++i) {
        LONG_PTR v = value;
        layers->LayerParams(TRUE, i, &code, &v, 1);
    }
}

HRESULT CreateVirtualLayers(IMorDocument* document, IMorVirtualLayers** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // The cast is unchecked, so the document passed in must really be an XMorDocument.
    return KvQueryNewObject(new (std::nothrow) CVirtualLayers(static_cast<XMorDocument*>(document)),
                            IID_IMorVirtualLayers, reinterpret_cast<void**>(out));
}

} // namespace kmf::layers

#include "kmf/internal/document/link_installers.h"

namespace kmf::layers {

void InstallLayerLinks()
{
    // The record starts zeroed, so apart from its size the layer factory is the one entry filled
    // in.
    KMFDOCLINKS links{};
    links.cbSize = sizeof links;
    links.CreateVirtualLayers = &CreateVirtualLayers;
    kmf::InstallDocLinks(&links);
}

} // namespace kmf::layers
