// Transformations and copies: a matrix, a perspective or the cleared
// transformations applied to the selected objects, a parameter change
// offered to each, and copies made the way pasted data is made: the
// objects' own records sent through the document's data transfer into its
// command processor, one placement record before each top-level object.
#include "selection.h"

#include "curve_records.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/progress.h"
#include "kmf/interfaces/record_sink.h"
#include "kmf/interfaces/record_sink_adapter.h"
#include "kmf/interfaces/transform.h"
#include "kmf/runtime/progress.h"
#include "kmf/internal/geometry/transform_path.h"

#include <cstdlib>

using namespace kmf::sel;

namespace {

// The transfer parameter that selects what the command processor makes.
constexpr int kTransferSelectMade = 1;

// The placement record sent before each top-level object: the page and the
// layer its copy goes to.
struct PlacementRecord {
    tagMORTRANSPORTHEADER head;
    LONG nPage;
    LONG nLayer;
};
// The record is sent as raw bytes and states its own size in the header: 28 bytes of header, the
// page at 28, the layer at 32, 36 bytes in all. A field added, widened or moved stops the build
// here.
static_assert(sizeof(PlacementRecord) == 36 && offsetof(PlacementRecord, nPage) == 28 &&
              offsetof(PlacementRecord, nLayer) == 32);

// The objects' record writers send into this sink; it passes every record
// on to the data transfer and answers for the document, whose styles the
// writers pack.
class TransferSink final : public KmfRecordSinkAdapter {
public:
    // Both pointers are borrowed without a reference, so a sink must not outlive the transfer and
    // document it was given. CopySelection() keeps it on the stack for one run.
    TransferSink(IMorDataTransfer* transfer, IMorDocument* document) : m_transfer(transfer), m_document(document) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // Only a query for the document interface is diverted, and the reference handed out is
        // then one on the document, not on the sink. A query without an out pointer falls through
        // to the adapter.
        if (out && iid == IID_IMorDocument) return m_document->QueryInterface(iid, out);
        return KmfRecordSinkAdapter::QueryInterface(iid, out);
    }
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR flags, void* context) override
    {
        return m_transfer->TransferRecord(record, flags, context);
    }

private:
    IMorDataTransfer* m_transfer;
    IMorDocument* m_document;
};

} // namespace

// ---- transformations ---------------------------------------------------------------------------

HRESULT CSelection::TransformSelection(const tagTRANSFORMMATRIX2D* matrix, bool aroundCentre, const POINT* origin,
                                       bool repaint)
{
    // Applies one matrix to each top-level object of the selection, optionally about a pivot. It
    // opens no undo step itself: Transform(), Duplicate() and MultipleCopy() do that around it.
    if (!Ready()) return E_UNEXPECTED;
    if (!matrix) return E_INVALIDARG;
    if (Empty()) return S_FALSE;
    BeginChange();
    // A copy, because the pivot is worked into it below and the caller's matrix is const.
    tagTRANSFORMMATRIX2D m = *matrix;
    if (aroundCentre || origin) {
        POINT pivot{0, 0};
        if (aroundCentre) {
            const RECT& b = m_info.rcBounds;
            // Half the width is rounded down: left 100 and right 305 give 100 + 205 / 2 = 202.
            pivot.x = b.left + std::abs(b.right - b.left) / 2;
            pivot.y = b.top + std::abs(b.bottom - b.top) / 2;
        }
        if (origin) {
            // With aroundCentre the origin is an offset from the centre; without it the pivot
            // started at 0,0, so the origin is the pivot itself.
            pivot.x += origin->x;
            pivot.y += origin->y;
        }
        tagTRANSFORMMATRIX2D there{}, back{};
        // The matrix is wrapped as move the pivot to 0,0, transform, move back, so the pivot stays
        // where it is. Scaling by 2 about x = 200 takes 250 to 50, then 100, then 300. Swapping
        // the two combinations would shift the result.
        mtMakeOffsetMatrix(&there, &back, -pivot.x, -pivot.y);
        mtCombineTransformMatrix2D(&m, &there, &m);
        mtCombineTransformMatrix2D(&m, &m, &back);
    }
    HoldViews();
    HoldRecompute();
    HRESULT hr = S_OK;
    // The loop stops at the first object that fails; objects before it keep their new shape. That
    // is why the releases, Recompute() and EndChange() below run on failure too.
    for (Entry* e = FirstEntry(); e && SUCCEEDED(hr); e = NextTop(e)) hr = ItemOf(e)->pObject->Transform(&m);
    ReleaseRecompute();
    ReleaseViews();
    // Has to be read before Recompute(), which brings m_info up to date with the moved objects.
    const RECT before = m_info.rcOuterBounds;
    Recompute();
    if (repaint) Repaint(before, m_info.rcOuterBounds);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_TRANSFORM);
    // Other success codes an object returns are folded into S_OK, so S_FALSE from here means an
    // empty selection.
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::Transform(const tagTRANSFORMMATRIX2D* matrix)
{
    if (!Ready()) return E_UNEXPECTED;
    if (!matrix) return E_INVALIDARG;
    if (Empty()) return S_FALSE;
    // TransformSelection() repeats the checks above, but they are needed here first: otherwise a
    // refused call would still open an undo step.
    StartUndo(kUndoTransform);
    const HRESULT hr = TransformSelection(matrix, false, nullptr, true);
    StopUndo();
    return hr;
}

STDMETHODIMP CSelection::Perspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3,
                                     const POINT* d0, const POINT* d1, const POINT* d2, const POINT* d3)
{
    if (!Ready()) return E_UNEXPECTED;
    // All eight points are required. They go unchanged to each top-level object, so the whole
    // selection follows one mapping.
    if (!s0 || !s1 || !s2 || !s3 || !d0 || !d1 || !d2 || !d3) return E_INVALIDARG;
    if (Empty()) return S_FALSE;
    StartUndo(kUndoPerspective);
    BeginChange();
    // Saved before any object changes, so that Repaint() receives the bounds from both sides of
    // the change.
    const RECT before = m_info.rcOuterBounds;
    HoldViews();
    HoldRecompute();
    HRESULT hr = S_OK;
    for (Entry* e = FirstEntry(); e && SUCCEEDED(hr); e = NextTop(e))
        hr = ItemOf(e)->pObject->ApplyPerspective(s0, s1, s2, s3, d0, d1, d2, d3);
    ReleaseRecompute();
    ReleaseViews();
    Recompute();
    if (SUCCEEDED(hr)) Repaint(before, m_info.rcOuterBounds);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_PERSPECTIVE);
    StopUndo();
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::ClearTransformations()
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    BeginChange();
    const RECT before = m_info.rcOuterBounds;
    HoldViews();
    // The undo step opens inside the view hold here, and so it closes again before ReleaseViews().
    StartUndo(kUndoClearTransforms);
    HoldRecompute();
    HRESULT hr = S_OK;
    for (Entry* e = FirstEntry(); e && SUCCEEDED(hr); e = NextTop(e)) hr = ItemOf(e)->pObject->ClearTransformations();
    ReleaseRecompute();
    StopUndo();
    ReleaseViews();
    Recompute();
    if (SUCCEEDED(hr)) Repaint(before, m_info.rcOuterBounds);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_CLEAR_TRANSFORMS);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::ApplyParameters(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e)
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    // The same two variables are passed to each object, so the values left after the last one
    // decide whether a change is announced and what is repainted.
    int changed = 0;
    RECT repaint{};
    bool applied = false;
    HoldRecompute();
    // Unlike the transformations, this walks the list entry by entry with dsDListNext() instead of
    // NextTop().
    for (Entry* entry = FirstEntry(); entry; entry = dsDListNext(entry, nullptr)) {
        // The five integers are a packed argument list: a, d and e are narrowed to int, b passes
        // at full width, and c must hold an IMorUIManager pointer.
        const HRESULT hr =
            ItemOf(entry)->pObject->OnUICommand(static_cast<int>(a), b, reinterpret_cast<IMorUIManager*>(c),
                                                static_cast<int>(d), static_cast<int>(e), &changed, &repaint);
        if (FAILED(hr)) {
            // The release after the loop is not reached on this way out, so the hold has to be
            // undone here.
            ReleaseRecompute();
            return hr;
        }
        // One object answering S_OK is enough for the whole call to return S_OK; the others may
        // decline with S_FALSE.
        if (hr == S_OK) applied = true;
    }
    ReleaseRecompute();
    // Independent of applied: an object can accept the command and leave changed at 0, in which
    // case the call returns S_OK but announces and repaints nothing.
    if (changed) {
        BeginChange();
        Recompute();
        EndChange(SELCHANGE_PARAMETERS);
        Repaint(RECT{}, repaint);
    }
    return applied ? S_OK : S_FALSE;
}

// ---- copies -------------------------------------------------------------------------------------

HRESULT CSelection::OpenTransfer(IMorDataTransfer** transfer, void** context)
{
    *transfer = nullptr;
    *context = nullptr;
    // On success the caller owns the transfer and its context and gives both back through
    // CloseTransfer(). The transfer is stored in the out parameter only as the last step, so it
    // stays null on each failure.
    IMorDataTransfer* t = nullptr;
    HRESULT hr = m_pDocument->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&t));
    if (FAILED(hr)) return hr;
    if (!t) return E_NOINTERFACE;
    hr = t->CreateMappedContextToDocument(context);
    // Success without a context is turned into a failure, since the later calls all work through
    // the context.
    if (SUCCEEDED(hr) && !*context) hr = E_FAIL;
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    // CopySelection() depends on this setting: it clears the selection before sending records and
    // then transforms whatever is selected.
    t->SetTransferParameter(*context, kTransferSelectMade, 1);
    *transfer = t;
    return S_OK;
}

void CSelection::CloseTransfer(IMorDataTransfer* transfer, void* context)
{
    // The context is freed through the transfer, so this must come before the transfer's own
    // reference goes.
    transfer->FreeTransferContext(context);
    transfer->Release();
}

// Replaces the selection with copies of its objects: list the originals, clear the selection, send
// their records, then transform what is now selected. The caller supplies an open transfer, the
// undo step and the repaint.
HRESULT CSelection::CopySelection(const tagTRANSFORMMATRIX2D* matrix, bool aroundCentre, IMorDataTransfer* transfer,
                                  void* context)
{
    if (Empty()) return S_FALSE;
    std::vector<tagOBJECTDATA> objects;
    // The list must be gathered before ClearAll(), as the loop below works from it and no longer
    // from the selection.
    HRESULT hr = Collect(&objects, true);
    if (FAILED(hr)) return hr;
    const size_t n = objects.size();
    // A display of its own unless an enclosing copy shares one.
    IMorProgress* progress = m_pProgress;
    bool own = false;
    if (!progress && m_nQuiet == 0 && SUCCEEDED(KmfCreateProgressControl(&progress, nullptr)) && progress) {
        own = true;
        progress->SetDelay(0, 1);
        const float zero = 0.0f;
        // The second argument carries the number kTextDuplicating in a pointer, not the address of
        // a string.
        progress->SetProgress(&zero, reinterpret_cast<const char*>(static_cast<ULONG_PTR>(kTextDuplicating)), 0);
        progress->Show(1);
    }
    BeginChange();
    // Without this the originals would still be selected beside the copies, and the matrix at the
    // end would move them too.
    ClearAll();
    HoldViews();
    TransferSink sink(transfer, m_pDocument);
    for (size_t k = 0; k < n && SUCCEEDED(hr); ++k) {
        if (progress) {
            // Counted from one, so four objects report 0.25, 0.5, 0.75 and 1. An empty list never
            // reaches the division.
            const float done = static_cast<float>(k + 1) / static_cast<float>(n);
            progress->SetProgress(&done, nullptr, 0);
        }
        const tagOBJECTDATA& o = objects[k];
        // An object with a group link belongs to a group and is sent without a placement of its
        // own.
        if (!o.pObject->GetGroupLink()) {
            PlacementRecord place{};
            place.head.cbSize = sizeof place;
            place.head.dwKind = 1;
            place.head.nRecordId = -1;
            place.nPage = m_info.nPage;
            place.nLayer = LayerIndexOf(o.pLayerNode);
            hr = transfer->TransferRecord(&place, 0, context);
        }
        // Skipped when the placement was refused, so no object is sent without the page and layer
        // meant for it.
        if (SUCCEEDED(hr)) hr = o.pObject->Export(&sink, context);
    }
    // A null matrix leaves the copies where the originals are. Repainting is left to Duplicate()
    // and MultipleCopy(), which do it once at the end.
    if (SUCCEEDED(hr) && matrix) hr = TransformSelection(matrix, aroundCentre, nullptr, false);
    // A display taken from m_pProgress belongs to the enclosing MultipleCopy() and must not be
    // released here.
    if (own) progress->Release();
    ReleaseViews();
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_DUPLICATE);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::Duplicate(const tagTRANSFORMMATRIX2D* matrix)
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    IMorDataTransfer* transfer = nullptr;
    void* context = nullptr;
    HRESULT hr = OpenTransfer(&transfer, &context);
    if (FAILED(hr)) return hr;
    // Opened only once the transfer is ready, so a failed OpenTransfer() leaves no undo step
    // behind.
    StartUndo(kUndoDuplicate);
    hr = CopySelection(matrix, false, transfer, context);
    CloseTransfer(transfer, context);
    StopUndo();
    // The originals have not moved, so the first rectangle is empty and only the current
    // selection's bounds are given.
    Repaint(RECT{}, m_info.rcOuterBounds);
    return hr;
}

STDMETHODIMP CSelection::MultipleCopy(IMorTransformPath* steps)
{
    if (!Ready()) return E_UNEXPECTED;
    if (!steps) return E_INVALIDARG;
    if (Empty()) return S_FALSE;
    IMorDataTransfer* transfer = nullptr;
    void* context = nullptr;
    HRESULT hr = OpenTransfer(&transfer, &context);
    if (FAILED(hr)) return hr;
    int count = 0;
    // The count serves the progress display alone. If it can't be read, the copying still runs
    // until Next() stops delivering steps.
    if (FAILED(steps->GetCount(&count)) || count < 0) count = 0;
    IMorProgress* progress = nullptr;
    if (m_nQuiet == 0 && SUCCEEDED(KmfCreateProgressControl(&progress, nullptr)) && progress) {
        progress->SetDelay(0, 1);
        const float zero = 0.0f;
        progress->SetProgress(&zero, reinterpret_cast<const char*>(static_cast<ULONG_PTR>(kTextDuplicating)), 0);
        if (count > 0) progress->BeginSubRange(count, nullptr, 0);
        progress->Show(1);
    }
    IMorProgress* shared = m_pProgress;
    // Lends this display to the CopySelection() calls below, which would otherwise each make their
    // own. The previous pointer is put back before the display is released, so the member never
    // refers to a released one.
    m_pProgress = progress;
    BeginChange();
    Control(SELCTRL_HOLD);
    HoldViews();
    StartUndo(kUndoMultipleCopy);
    RECT repaint = m_info.rcOuterBounds;
    IMorTransform* step = nullptr;
    while (SUCCEEDED(hr) && steps->Next(&step) == S_OK && step) {
        // The matrix is obtained from the step and not freed here, so it is used before the step
        // is released. A step with a null matrix makes no copy.
        tagTRANSFORMMATRIX2D* matrix = nullptr;
        hr = step->GetMatrix(&matrix);
        // Each step copies the copies of the step before.
        if (SUCCEEDED(hr) && matrix) hr = CopySelection(matrix, true, transfer, context);
        step->Release();
        step = nullptr;
        // Gathers the bounds after each step, because each step replaces the selection. Three
        // steps of 10 to the right leave copies at 10, 20 and 30 with only the last selected, yet
        // all must be repainted.
        UniteRect(&repaint, m_info.rcOuterBounds);
        if (progress && count > 0) progress->EndSubRange();
    }
    m_pProgress = shared;
    if (progress) progress->Release();
    CloseTransfer(transfer, context);
    StopUndo();
    ReleaseViews();
    Control(SELCTRL_UNHOLD);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_MULTIPLE_COPY);
    Repaint(RECT{}, repaint);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::MultipleCopyOnCurve(int count, int rotate, int turnStart)
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    // The first selected object serves as the path, and the remaining ones are copied along it.
    const Item* first = ItemOf(FirstEntry());
    IMorObject* object = first->pObject->GetObject();
    if (!object) return S_FALSE;
    if (object->IsDataKindSupported(OBJREC_OUTLINE, 1) != S_OK) {
        object->Release();
        return S_FALSE;
    }
    RecordBuffer curve;
    HRESULT hr = ReadCurveRecord(object, TRUE, &curve);
    object->Release();
    if (FAILED(hr)) return hr;
    // The curve's record and the entry's address are both taken before RemoveObject(), after which
    // the entry can no longer be relied on.
    const tagOBJECTDATA path = AddressOf(first);
    BeginChange();
    hr = RemoveObject(&path);
    // If the path was the only object selected, nothing is left to copy and the call ends with
    // S_OK.
    if (hr == S_OK && !Empty()) {
        const RECT& b = m_info.rcBounds;
        // The centre of the remaining objects, since the bounds are read after the path has left
        // the selection. MultipleCopy() pivots each step about the centre in the same way.
        POINT start{b.left + std::abs(b.right - b.left) / 2, b.top + std::abs(b.bottom - b.top) / 2};
        IMorTransformPath* steps = nullptr;
        hr = mtGetCurveCopyTransformPath(&steps, &start, count, rotate, turnStart, curve.head());
        if (SUCCEEDED(hr) && steps) {
            // MultipleCopy() opens an undo step of its own inside this one, so the two must stay
            // properly nested.
            StartUndo(kUndoCopyOnCurve);
            hr = MultipleCopy(steps);
            StopUndo();
            steps->Release();
        }
    }
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_COPY_ON_CURVE);
    return FAILED(hr) ? hr : S_OK;
}
