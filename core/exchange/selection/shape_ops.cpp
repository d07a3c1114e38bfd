// Shape operations: objects replaced by curves, curves combined and split,
// the selected objects' records handed out, and weld, trim and intersect
// through the geometry kernel's set operations. Geometry travels as curve
// records (kind 54), checked before it is read.
#include "selection.h"

#include "curve_records.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_setops.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/styles.h"
#include "kmf/render/outline_list.h"
#include "kmf/internal/document/group_walks.h"

#include <memory>
#include <new>

using namespace kmf::sel;

namespace {

// The style kinds of a new curve's four references.
constexpr DWORD kCurveStyleKinds[4] = {STYLEKIND_FILL, STYLEKIND_PEN, STYLEKIND_SHADOW, STYLEKIND_TRANSPARENCY};

// Every style a checked record names gets one use more, or one less.
void CountStyles(IMorStyleTable* styles, const tagMORTRANSPORTHEADER* record, bool add)
{
    // Nothing to count is a quiet no-op, so callers may pass a null style table or a record
    // without references.
    if (!styles || !record || record->nRefs == 0) return;
    // The id table must start past the header and end within cbSize. The 4ull makes the sum 64
    // bits wide, so a huge nRefs cannot wrap round: a table at offset 100 with 3 references needs
    // a cbSize of at least 112. A record that fails is skipped for adding and for releasing alike,
    // which keeps the two balanced.
    if (record->dwRefIds < sizeof(tagMORTRANSPORTHEADER) || record->dwRefIds + 4ull * record->nRefs > record->cbSize)
        return;
    const BYTE* base = reinterpret_cast<const BYTE*>(record);
    for (DWORD i = 0; i < record->nRefs; ++i) {
        LONG id = -1;
        std::memcpy(&id, base + record->dwRefIds + 4 * i, 4);
        // A negative id stands for no style, so there is no use to count.
        if (id < 0) continue;
        if (add)
            styles->AddRefStyle(id);
        else
            styles->ReleaseStyle(id);
    }
}

// Undoes what GetDataPacks built: the style uses first, while the record can still be read, then
// the block, then the array. Null slots are passed over, so a partly filled array may be handed in
// after a failure. The count must be the array's length.
void FreePacks(IMorStyleTable* styles, tagMORTRANSPORTHEADER** packs, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!packs[i]) continue;
        CountStyles(styles, packs[i], false);
        // The blocks were allocated as DWORD arrays and have to be deleted as the same type.
        delete[] reinterpret_cast<DWORD*>(packs[i]);
    }
    delete[] packs;
}

// Owned results of the set operations.
struct Results {
    std::vector<tagMEGAPPLINE*> shapes;
    // Runs however ShapeOperation ends, so shapes finished before a later set operation throws are
    // still freed. A slot may be null.
    ~Results()
    {
        for (tagMEGAPPLINE* m : shapes)
            if (m) Delete(m);
    }
};

// A null shape, one without lines and one whose lines all lack points count as empty alike. A
// single line with a point is enough to make it a shape.
bool IsEmptyShape(const tagMEGAPPLINE* m)
{
    if (!m) return true;
    for (int i = 0; i < m->nLines; ++i)
        if (m->lpLines[i].nPoints > 0) return false;
    return true;
}

} // namespace

// ---- new curves -------------------------------------------------------------------------------

HRESULT CSelection::MakeCurve(const tagOBJECTDATA& where, BOOL after, const tagMEGAPPLINE* geometry, const LONG ids[4],
                              tagOBJECTDATA* out)
{
    // ConvertToCurves and ShapeOperation call this with the views already held, so this hold nests
    // inside theirs and must be paired with its own release.
    HoldViews();
    RecordBuffer record;
    // The ids are matched to kCurveStyleKinds by position, so callers must fill them in the order
    // fill, pen, shadow, transparency.
    HRESULT hr = BuildCurveRecord(geometry, 4, ids, kCurveStyleKinds, &record);
    IMorObject* curve = nullptr;
    if (SUCCEEDED(hr)) hr = NewObject(CLSID_CCurveObject, record.head(), &curve);
    if (SUCCEEDED(hr)) {
        hr = m_pDocument->InsertObject(curve, &where, after, out);
        // The local reference is given up whether or not the insertion succeeded.
        curve->Release();
    }
    ReleaseViews();
    return hr;
}

// ---- curves ---------------------------------------------------------------------------------

STDMETHODIMP CSelection::ConvertToCurves()
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    // The addresses are copied out first, because the loop below works on an emptied selection and
    // deletes objects as it goes.
    std::vector<tagOBJECTDATA> objects;
    HRESULT hr = Collect(&objects, false);
    if (FAILED(hr)) return hr;
    IMorStyledOutlineList* outlines = nullptr;
    hr = outlineSetCreate(&outlines, reinterpret_cast<IUnknown*>(m_pStyles));
    if (FAILED(hr)) return hr;
    if (!outlines) return E_OUTOFMEMORY;
    BeginChange();
    // The old bounds are kept so that the repaint at the end covers both the area left and the
    // area now taken.
    const RECT before = m_info.rcOuterBounds;
    ClearAll();
    HoldViews();
    StartUndo(kUndoToCurves);
    // The summary is worked out once after the loop, when the hold has been released, instead of
    // along the way.
    HoldRecompute();
    for (const tagOBJECTDATA& source : objects) {
        // One list serves all the objects. Without clearing, the outlines of the previous object
        // would be turned into curves again.
        outlines->Clear();
        IMorObject* object = source.pObject->GetObject();
        const HRESULT made = object ? object->Request(OBJREQ_TO_CURVES, outlines) : E_FAIL;
        if (object) object->Release();
        // Only S_OK counts as converted. Any other answer, S_FALSE included, puts the object back
        // into the selection unchanged.
        if (made != S_OK) {
            AddObject(&source); // refused: the object stays as it is
            continue;
        }
        void* at = nullptr;
        outlines->GetFirst(&at);
        for (; at; outlines->GetNext(&at)) {
            tagMEGAPPLINE* geometry = nullptr;
            if (FAILED(outlines->GetItem(at, &geometry)) || !geometry) continue;
            // The slots follow the order of kCurveStyleKinds, which MakeCurve relies on. A lookup
            // that fails is set back to -1, in case it wrote something before failing.
            LONG ids[4] = {-1, -1, -1, -1};
            const int kinds[4] = {OUTLINESTYLE_FILL, OUTLINESTYLE_PEN, OUTLINESTYLE_5, OUTLINESTYLE_6};
            for (int k = 0; k < 4; ++k)
                if (FAILED(outlines->GetStyle(at, kinds[k], &ids[k]))) ids[k] = -1;
            tagOBJECTDATA curve{};
            if (SUCCEEDED(MakeCurve(source, FALSE, geometry, ids, &curve))) AddObject(&curve);
        }
        // The source goes last, since the new curves are inserted relative to it. The copy is
        // there because DeleteObjects wants an address it may write to.
        tagOBJECTDATA gone = source;
        m_pDocument->DeleteObjects(&gone, 1);
    }
    ReleaseRecompute();
    StopUndo();
    ReleaseViews();
    outlines->Release();
    Recompute();
    Repaint(before, m_info.rcOuterBounds);
    EndChange(SELCHANGE_TO_CURVES);
    // Refused objects are no failure: the result is S_OK even if not one object was converted.
    return S_OK;
}

STDMETHODIMP CSelection::Combine()
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    BeginChange();
    const RECT before = m_info.rcOuterBounds;
    HoldViews();
    // Every item's geometry, the first one's with its styles.
    std::vector<std::unique_ptr<RecordBuffer>> records;
    // Views are built over the packs inside the records, so a record must outlive its view. That
    // is why the views are cleared first further down.
    std::vector<std::unique_ptr<CMegaPackView>> views;
    std::vector<tagMEGAPLINE> lines;
    // Taken by value before anything changes. The combined curve is inserted right after this
    // object.
    tagOBJECTDATA anchor = AddressOf(ItemOf(FirstEntry()));
    HRESULT hr = S_OK;
    try {
        for (Entry* e = FirstEntry(); e && SUCCEEDED(hr); e = dsDListNext(e, nullptr)) {
            IMorObject* object = ItemOf(e)->pObject->GetObject();
            if (!object) {
                hr = E_FAIL;
                break;
            }
            auto record = std::make_unique<RecordBuffer>();
            // Only the first record is read with its style references, because the combined curve
            // takes its styles from that one alone.
            hr = ReadCurveRecord(object, records.empty() ? FALSE : TRUE, record.get());
            object->Release();
            if (FAILED(hr)) break;
            auto view = std::make_unique<CMegaPackView>(record->Pack());
            if (!view->ok()) {
                hr = E_FAIL;
                break;
            }
            // The lines are gathered in selection order: objects with 2 and 3 lines give one curve
            // of 5. Only the line entries are copied, so the views have to stay until the combined
            // record has been built.
            for (int i = 0; i < view->get()->nLines; ++i) lines.push_back(view->get()->lpLines[i]);
            records.push_back(std::move(record));
            views.push_back(std::move(view));
        }
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    RecordBuffer combined;
    if (SUCCEEDED(hr)) {
        // There is a first record whenever hr is still good, since an empty selection was turned
        // away at the start.
        const tagMORTRANSPORTHEADER* first = records.front()->head();
        const BYTE* base = records.front()->bytes();
        const tagMEGAPPLINE all{lines.data(), static_cast<INT>(lines.size())};
        hr = BuildCurveRecord(&all, first->nRefs, reinterpret_cast<const LONG*>(base + first->dwRefIds),
                              reinterpret_cast<const DWORD*>(base + first->dwRefSlots), &combined);
    }
    views.clear();
    records.clear();
    IMorObject* curve = nullptr;
    if (SUCCEEDED(hr)) hr = NewObject(CLSID_CCurveObject, combined.head(), &curve);
    if (SUCCEEDED(hr)) {
        StartUndo(kUndoCombine);
        tagOBJECTDATA made{};
        // Inserted before the sources are deleted, because the anchor is one of them. The new
        // curve is not selected yet, so DeleteObjects, which works on the selection, leaves it
        // alone.
        hr = m_pDocument->InsertObject(curve, &anchor, TRUE, &made);
        curve->Release();
        if (SUCCEEDED(hr)) hr = DeleteObjects();
        if (SUCCEEDED(hr)) hr = AddObject(&made);
        StopUndo();
    }
    ReleaseViews();
    Recompute();
    if (SUCCEEDED(hr)) Repaint(before, m_info.rcOuterBounds);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_COMBINE);
    return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP CSelection::Uncombine()
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    BeginChange();
    const RECT before = m_info.rcOuterBounds;
    HoldViews();
    StartUndo(kUndoUncombine);
    HRESULT hr = S_OK;
    for (Entry* e = FirstEntry(); e && SUCCEEDED(hr);) {
        // The next entry is fetched now, because RemoveObject may take the current one out of the
        // list.
        Entry* next = NextTop(e);
        const Item* item = ItemOf(e);
        // Members of groups and objects that are not curves are passed over and stay selected.
        if (item->pObject->GetGroupLink() || item->nType != OBJTYPE_CURVE) {
            e = next;
            continue;
        }
        // A copy, since the address is still needed after the item has left the selection.
        const tagOBJECTDATA source = AddressOf(item);
        IMorObject* object = item->pObject->GetObject();
        RecordBuffer record;
        hr = object ? ReadCurveRecord(object, FALSE, &record) : E_FAIL;
        if (object) object->Release();
        if (FAILED(hr)) break;
        CMegaPackView view(record.Pack());
        if (!view.ok()) {
            hr = E_FAIL;
            break;
        }
        // A curve with one line has nothing to split. This also makes it harmless if the walk
        // comes upon pieces added below, as each of them holds a single line.
        if (view.get()->nLines > 1) {
            const tagMORTRANSPORTHEADER* head = record.head();
            const BYTE* base = record.bytes();
            for (int i = 0; i < view.get()->nLines && SUCCEEDED(hr); ++i) {
                // Borrows line i from the view without copying its points, so the view must live
                // until the piece's record is built. Each piece gets the source's full set of
                // style references: a curve of 3 lines becomes 3 curves styled alike.
                const tagMEGAPPLINE one{&view.get()->lpLines[i], 1};
                RecordBuffer piece;
                hr = BuildCurveRecord(&one, head->nRefs, reinterpret_cast<const LONG*>(base + head->dwRefIds),
                                      reinterpret_cast<const DWORD*>(base + head->dwRefSlots), &piece);
                IMorObject* curve = nullptr;
                if (SUCCEEDED(hr)) hr = NewObject(CLSID_CCurveObject, piece.head(), &curve);
                tagOBJECTDATA made{};
                if (SUCCEEDED(hr)) {
                    hr = m_pDocument->InsertObject(curve, &source, FALSE, &made);
                    curve->Release();
                }
                if (SUCCEEDED(hr)) AddObject(&made);
            }
            if (SUCCEEDED(hr)) {
                // Taken out of the selection before the document deletes it, so that the selection
                // does not keep an entry for a deleted object.
                RemoveObject(&source);
                tagOBJECTDATA gone = source;
                hr = m_pDocument->DeleteObjects(&gone, 1);
            }
        }
        e = next;
    }
    StopUndo();
    ReleaseViews();
    Recompute();
    Repaint(before, m_info.rcOuterBounds);
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_UNCOMBINE);
    return FAILED(hr) ? hr : S_OK;
}

// ---- data records ----------------------------------------------------------------------------

STDMETHODIMP CSelection::GetDataPacks(tagMORTRANSPORTHEADER*** packs, int* count, DWORD kind, BOOL withoutStyleRefs)
{
    if (!Ready()) return E_UNEXPECTED;
    if (!packs || !count) return E_INVALIDARG;
    *packs = nullptr;
    *count = 0;
    if (Empty()) return S_FALSE;
    std::vector<tagOBJECTDATA> objects;
    HRESULT hr = Collect(&objects, false);
    if (FAILED(hr)) return hr;
    const int n = static_cast<int>(objects.size());
    // The slots start as null, which lets FreePacks skip those not reached when an object fails
    // halfway.
    auto* array = new (std::nothrow) tagMORTRANSPORTHEADER*[n]();
    if (!array) return E_OUTOFMEMORY;
    for (int i = 0; i < n && SUCCEEDED(hr); ++i) {
        IMorObject* object = objects[i].pObject->GetObject();
        if (!object) {
            hr = E_FAIL;
            break;
        }
        DWORD size = 0;
        hr = object->GetDataSize(kind, &size, withoutStyleRefs);
        // The size must at least hold a header. The upper limit keeps the rounding in the next
        // line from overflowing.
        if (SUCCEEDED(hr) && (size < sizeof(tagMORTRANSPORTHEADER) || size > 0x7FFFFFF0u)) hr = E_FAIL;
        // Rounded up to whole DWORDs: 41 bytes take 11 of them, 44 bytes in all.
        DWORD* block = SUCCEEDED(hr) ? new (std::nothrow) DWORD[(size + 3) / 4]() : nullptr;
        if (SUCCEEDED(hr) && !block) hr = E_OUTOFMEMORY;
        if (SUCCEEDED(hr)) {
            auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(block);
            hr = object->GetData(kind, size, record, withoutStyleRefs);
            // An object may write less than it announced, but a record claiming more than its
            // block would send later readers past the end.
            if (SUCCEEDED(hr) && (record->cbSize < sizeof(tagMORTRANSPORTHEADER) || record->cbSize > size)) hr = E_FAIL;
            if (SUCCEEDED(hr)) {
                // The pack holds a use of each style it names until FreePacks gives it back. The
                // slot is filled only after counting, so the failure path never releases a use
                // that was not taken.
                CountStyles(m_pStyles, record, true);
                array[i] = record;
            } else {
                delete[] block;
            }
        }
        object->Release();
    }
    if (FAILED(hr)) {
        FreePacks(m_pStyles, array, n);
        return hr;
    }
    *packs = array;
    *count = n;
    m_info.dwChange = SELCHANGE_PACKS_OUT;
    return S_OK;
}

STDMETHODIMP CSelection::FreeDataPacks(tagMORTRANSPORTHEADER** packs, int count)
{
    // The array and count must be the ones GetDataPacks returned, because the style uses are
    // released along with the memory.
    if (!packs) return S_FALSE;
    FreePacks(m_pStyles, packs, count);
    m_info.dwChange = SELCHANGE_PACKS_BACK;
    return S_OK;
}

// ---- weld, trim, intersect ---------------------------------------------------------------------

STDMETHODIMP CSelection::ShapeOperation(int operation, BOOL keepSources, tagMORTRANSPORTHEADER** packs, int count)
{
    if (!Ready()) return E_UNEXPECTED;
    if (operation < SHAPEOP_WELD || operation > SHAPEOP_INTERSECT) return E_INVALIDARG;
    // The caller's packs are the shapes to cut away and matter to trim alone. Weld and intersect
    // ignore them.
    if (operation == SHAPEOP_TRIM && (!packs || count < 1)) return E_INVALIDARG;
    tagMORTRANSPORTHEADER** own = nullptr;
    int n = 0;
    // Asked for with style references, which the new curves need. The uses counted for the packs
    // also keep those styles in use after the sources are deleted.
    HRESULT hr = GetDataPacks(&own, &n, OBJREC_OUTLINE, FALSE);
    // An empty selection comes back as S_FALSE and is passed on. In this case, as after an error,
    // there are no packs to free.
    if (hr != S_OK) return hr;
    // The packs go back when the operation ends, however it ends.
    struct Packs {
        CSelection* self;
        tagMORTRANSPORTHEADER** packs;
        int count;
        ~Packs() { self->FreeDataPacks(packs, count); }
    } ownPacks{this, own, n};
    // Weld and intersect fold two shapes or more: one object alone would be
    // deleted for an empty result.
    if (operation != SHAPEOP_TRIM && n < 2) return S_FALSE;

    // The shapes: every record checked before its pack is read.
    std::vector<std::unique_ptr<CMegaPackView>> views;
    // These point into the views, and the views read the packs in place. Being declared after
    // ownPacks, the views are destroyed before the packs are freed.
    std::vector<tagMEGAPPLINE*> firsts, seconds;
    try {
        // All checks come before BeginChange, so the early returns have nothing to unwind. A bad
        // record of the selection's own gives E_FAIL, one from the caller E_INVALIDARG.
        for (int i = 0; i < n; ++i) {
            if (!CurveRecordHolds(own[i], own[i]->cbSize)) return E_FAIL;
            views.push_back(std::make_unique<CMegaPackView>(
                reinterpret_cast<tagMEGAPACK*>(reinterpret_cast<BYTE*>(own[i]) + kCurvePackOffset)));
            if (!views.back()->ok()) return E_FAIL;
            firsts.push_back(views.back()->get());
        }
        for (int i = 0; operation == SHAPEOP_TRIM && i < count; ++i) {
            if (!packs[i] || !CurveRecordHolds(packs[i], packs[i]->cbSize)) return E_INVALIDARG;
            views.push_back(std::make_unique<CMegaPackView>(
                reinterpret_cast<tagMEGAPACK*>(reinterpret_cast<BYTE*>(packs[i]) + kCurvePackOffset)));
            if (!views.back()->ok()) return E_INVALIDARG;
            seconds.push_back(views.back()->get());
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    BeginChange();
    const RECT before = m_info.rcOuterBounds;
    HoldViews();
    Results results;
    bool computed = true;
    try {
        // Weld and intersect fold all n shapes into one result. Trim gives one result per selected
        // object, each with all the caller's shapes taken away: 3 objects and 2 packs make 3
        // results, in the order of the objects.
        MEGAPPLINE_Operator op;
        if (operation == SHAPEOP_WELD)
            results.shapes.push_back(op.CreateOutput(firsts.data(), n, nullptr, 0, MPLOP_UNION));
        else if (operation == SHAPEOP_INTERSECT)
            results.shapes.push_back(op.CreateOutput(firsts.data(), n, nullptr, 0, MPLOP_INTERSECTION));
        else
            for (int i = 0; i < n; ++i)
                results.shapes.push_back(op.CreateOutput(&firsts[static_cast<size_t>(i)], 1, seconds.data(),
                                                         static_cast<int>(seconds.size()), MPLOP_DIFFERENCE));
    } catch (...) {
        // A set operation that could not finish changes nothing.
        computed = false;
    }
    // The sources are touched only once all results exist.
    if (computed) {
        int layer = -1;
        ActiveLayer(&layer);
        // Falls back to the first layer when the active one yields no node.
        CStdNode* layerNode = LayerAt(layer);
        if (!layerNode) layerNode = LayerAt(0);
        const tagOBJECTDATA target{layerNode, m_info.pPageNode, nullptr, nullptr};
        if (keepSources)
            ClearAll();
        else
            hr = DeleteObjects();
        for (size_t i = 0; SUCCEEDED(hr) && i < results.shapes.size(); ++i) {
            // An object trimmed away completely leaves no curve behind.
            if (IsEmptyShape(results.shapes[i])) continue;
            // For trim, result i came from object i and takes its styles. Weld and intersect have
            // only result 0, so the first object's styles are used.
            const tagMORTRANSPORTHEADER* styles = own[i];
            LONG ids[4];
            for (int k = 0; k < 4; ++k) ids[k] = StyleIdOf(styles, kCurveStyleKinds[k]);
            tagOBJECTDATA made{};
            if (SUCCEEDED(MakeCurve(target, FALSE, results.shapes[i], ids, &made))) AddObject(&made);
        }
    }
    ReleaseViews();
    Recompute();
    Repaint(before, m_info.rcOuterBounds);
    EndChange(!computed || FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_SHAPE_OPERATION);
    return FAILED(hr) ? hr : S_OK;
}
