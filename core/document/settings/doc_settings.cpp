// The settings accessors of the document model: each reads or writes one
// parameter of a system layer through the document's layer interface, so
// that a change made here goes the way of any other (notifications, view
// bits); the comment is the model's own.
#include "docobject/doc_unknown.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"

#include <cstdlib>
#include <cstring>

namespace {

// Turns the model's settings calls into reads and writes of numbered parameters on system layers;
// the codes below are the ones LayerParams receives. The parameter calls end in Params, which
// fetches the layer interface for that one call and releases it again. Without an owner or that
// interface a write is dropped silently and a read gives 0. The origin getter, the paper colour
// and the grid record bypass this path and go to the document directly, and the comment is a heap
// string held by the model.
enum : int {
    kShown = 1,
    kPrinted = 2,
    kLocked = 3,
    kSnap = 4,
    kGridType = 5,
    kGridStepX = 6,
    kSnapRange = 11,
    kAbsoluteOrigin = 18,
};

// The layer interface of the model's document, with a reference, or null.
IMorVirtualLayers* LayersOf(CDocUnknown* owner)
{
    if (!owner) return nullptr;
    IMorDocument* document = nullptr;
    if (FAILED(owner->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return nullptr;
    IMorVirtualLayers* layers = nullptr;
    // Whatever a failed call left in the pointer must not reach Params, which would call through
    // it.
    if (FAILED(document->GetVirtualLayers(&layers))) layers = nullptr;
    // Only the document's reference is dropped; the one on the layer interface passes to the
    // caller.
    document->Release();
    return layers;
}

// The two arrays run in parallel, count entries each, and set picks the direction. The outcome is
// not reported, so a reader presets its values to have something defined when nothing is written.
void Params(CDocUnknown* owner, BOOL set, int layer, const int* codes, LONG_PTR* values, int count)
{
    if (IMorVirtualLayers* layers = LayersOf(owner)) {
        layers->LayerParams(set, layer, codes, values, count);
        layers->Release();
    }
}

} // namespace

// The pointer must lead to a whole LONG_PTR, not an int, which is too small on 64-bit Windows. The
// address of the one code serves as an array of length 1.
void CKWDoc::SetLayerParam(int layer, int code, void* values)
{
    Params(m_pOwner, TRUE, layer, &code, static_cast<LONG_PTR*>(values), 1);
}

// Without the layer interface the caller's value stays untouched, so it has to be initialised
// beforehand.
void CKWDoc::GetLayerParam(int layer, int code, void* values)
{
    Params(m_pOwner, FALSE, layer, &code, static_cast<LONG_PTR*>(values), 1);
}

namespace {

// A getter's value: what the layer interface wrote, 0 when it wrote none.
LONG_PTR Get(CKWDoc* model, int layer, int code)
{
    LONG_PTR value = 0;
    model->GetLayerParam(layer, code, &value);
    return value;
}

void Set(CKWDoc* model, int layer, int code, LONG_PTR value)
{
    model->SetLayerParam(layer, code, &value);
}

} // namespace

void CKWDoc::SetOrigin(POINT& origin)
{
    // This parameter's value is the address of the point, not a number, so the point must live
    // until the call returns.
    Set(this, LAYER_PAGE_FRAME, kAbsoluteOrigin, reinterpret_cast<LONG_PTR>(&origin));
}

POINT CKWDoc::GetOrigin()
{
    // Read straight from the settings, so the origin is available even without the layer
    // interface; only a missing owner gives (0, 0).
    if (!m_pOwner) return POINT{0, 0};
    const tagDOCUMENTSETTINGS& s = m_pOwner->Document().Settings();
    return POINT{s.nAbsOriginX, s.nAbsOriginY};
}

void CKWDoc::SetMPVisible(int visible)
{
    Set(this, LAYER_MASTER_PAGE, kShown, visible);
}
int CKWDoc::GetMPVisible()
{
    return static_cast<int>(Get(this, LAYER_MASTER_PAGE, kShown));
}
int CKWDoc::GetMPPrintable()
{
    return static_cast<int>(Get(this, LAYER_MASTER_PAGE, kPrinted));
}
void CKWDoc::SetGridType(unsigned int type)
{
    Set(this, LAYER_GRID, kGridType, static_cast<LONG_PTR>(type));
}
unsigned int CKWDoc::GetGridType()
{
    return static_cast<unsigned int>(Get(this, LAYER_GRID, kGridType));
}
// The 0 is a fixed answer and does not tell whether the change took effect.
int CKWDoc::SetGridVisible(int visible)
{
    Set(this, LAYER_GRID, kShown, visible);
    return 0;
}
// The flag comes back as its stored bit, not as 1: after SetGridVisible(1) this reads 0x8. Callers
// should test for non-zero.
int CKWDoc::GetGridVisible()
{
    return static_cast<int>(Get(this, LAYER_GRID, kShown));
}
void CKWDoc::SetGridSnap(int snap)
{
    Set(this, LAYER_GRID, kSnap, snap);
}
int CKWDoc::GetGridSnap()
{
    return static_cast<int>(Get(this, LAYER_GRID, kSnap));
}

// Both steps travel in one call, x under code 6 and y under code 7.
void CKWDoc::SetGridStep(int x, int y)
{
    static const int codes[2] = {kGridStepX, kGridStepX + 1};
    LONG_PTR values[2] = {x, y};
    Params(m_pOwner, TRUE, LAYER_GRID, codes, values, 2);
}
void CKWDoc::SetGridStep(POINT step)
{
    SetGridStep(step.x, step.y);
}
void CKWDoc::GetGridStep(int& x, int& y)
{
    static const int codes[2] = {kGridStepX, kGridStepX + 1};
    // These zeros reach x and y when nothing is read, so both outputs are set in either case.
    LONG_PTR values[2] = {0, 0};
    Params(m_pOwner, FALSE, LAYER_GRID, codes, values, 2);
    x = static_cast<int>(values[0]);
    y = static_cast<int>(values[1]);
}

int CKWDoc::SetGLVisible(int visible)
{
    Set(this, LAYER_GUIDELINES, kShown, visible);
    return 0;
}
int CKWDoc::GetGLVisible()
{
    return static_cast<int>(Get(this, LAYER_GUIDELINES, kShown));
}
int CKWDoc::SetGLLock(int locked)
{
    Set(this, LAYER_GUIDELINES, kLocked, locked);
    return 0;
}
int CKWDoc::GetGLLock()
{
    return static_cast<int>(Get(this, LAYER_GUIDELINES, kLocked));
}
void CKWDoc::SetGLSnap(int snap)
{
    Set(this, LAYER_GUIDELINES, kSnap, snap);
}
int CKWDoc::GetGLSnap()
{
    return static_cast<int>(Get(this, LAYER_GUIDELINES, kSnap));
}
void CKWDoc::SetGLSnapRange(int range)
{
    Set(this, LAYER_GUIDELINES, kSnapRange, range);
}
int CKWDoc::GetGLSnapRange()
{
    return static_cast<int>(Get(this, LAYER_GUIDELINES, kSnapRange));
}
int CKWDoc::SetMPGLVisible(int visible)
{
    Set(this, LAYER_MASTER_GUIDELINES, kShown, visible);
    return 0;
}
int CKWDoc::GetMPGLVisible()
{
    return static_cast<int>(Get(this, LAYER_MASTER_GUIDELINES, kShown));
}

// Null is ignored and does not clear the comment. The copy is complete before the old string is
// freed, so a text that came from GetComment may be passed back in.
void CKWDoc::SetComment(char* text)
{
    if (!text) return;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return; // the old comment stays
    std::memcpy(copy, text, length + 1);
    std::free(m_pszComment);
    m_pszComment = copy;
}

// The string still belongs to the model, and the next successful SetComment frees it.
char* CKWDoc::GetComment()
{
    return m_pszComment;
}

tagCOLORDATALITE* CKWDoc::GetPaperColor()
{
    return m_pOwner ? m_pOwner->Document().PaperColor() : nullptr;
}

// Points into the live settings record, so later changes to the grid show through it.
tagGRIDDATA* CKWDoc::GetGridData()
{
    return m_pOwner ? GridDataOf(&m_pOwner->Document().Settings()) : nullptr;
}
