// CSelection: the selection of one document. It lists the selected objects
// of one page (a group with all its members), keeps their summary, tells the
// tools before and after every change (tool events 430 and 431) and carries
// out the edit commands on the selected objects, one undo step each.
//
// The class is spread over the files of this folder: the object itself and
// its change protocol (selection_object.cpp), the item list and its walks
// (item_list.cpp), object lists (object_lists.cpp), the summary
// (summary.cpp), the selecting operations (selecting.cpp), the command
// states (command_states.cpp), the marks and hit tests (marks.cpp), the
// arrangement (arrange.cpp), groups, blends and locks (groups.cpp), shape
// operations (shape_ops.cpp, curve_records.cpp) and transformations and
// copies (transforms.cpp). Main thread only.
#pragma once

#include "kmf/document/abs_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/ds_list.h"
#include "kmf/runtime/kdbe.h"
#include "win/com_object.h"

#include <vector>

struct IMorDocument;
struct IMorDocumentViews;
struct IMorStyleTable;
struct IMorVirtualLayers;
struct IMorProgress;
struct IMorDataTransfer;
struct IMorObject;
struct tagMEGAPPLINE;

namespace kmf::sel {

// One entry of the item list.
struct tagSELECTIONITEM {
    CStdNode* pLayerNode;
    CStdNode* pObjectNode;
    CAbsObject* pObject;
    int nType; // the object's type when it was listed
};

// The object filter of every walk that selects: locked objects (or objects
// of a locked group), locked layers and hidden layers are left out.
constexpr DWORD kObjectFilter = WALK_SKIP_LOCKED | WALK_SKIP_LOCKED_LAYERS | WALK_SKIP_HIDDEN_LAYERS;

// Bounds modes of the summary: united into the rectangle given.
constexpr DWORD kGeometricBounds = BOUNDS_POINTS | BOUNDS_UNITE;
constexpr DWORD kOuterBounds = BOUNDS_PEN | BOUNDS_UNITE;

// Names of the undo steps (string ids of the application's resources).
enum : UINT {
    kUndoAlign = 2241,
    kUndoBackwardOne = 2242,
    kUndoCreateBlend = 2243,
    kUndoToCurves = 2244,
    kUndoClearTransforms = 2245,
    kUndoCombine = 2246,
    kUndoDelete = 2248,
    kUndoDistribute = 2249,
    kUndoDuplicate = 2250,
    kUndoForwardOne = 2251,
    kUndoGroup = 2252,
    kUndoLock = 2254,
    kUndoMultipleCopy = 2258,
    kUndoCopyOnCurve = 2259,
    kUndoPerspective = 2262,
    kUndoSize = 2264,
    kUndoSwapBlend = 2267,
    kUndoToBack = 2268,
    kUndoToFront = 2269,
    kUndoToLayer = 2270,
    kUndoUnblend = 2273,
    kUndoUncombine = 2274,
    kUndoUngroup = 2275,
    kUndoUnlock = 2276,
    kUndoTransform = 2308,
};
// Directions of the stacking commands.
enum : int {
    kStackToFront = 0,
    kStackForwardOne = 1,
    kStackToBack = 2,
    kStackBackwardOne = 3,
};

// Progress text of the copies.
constexpr UINT kTextDuplicating = 1956;

inline bool IsStartType(int type)
{
    return type == OBJTYPE_GROUP || type == OBJTYPE_BLEND;
}
inline CAbsObject* NodeObjectOf(CStdNode* node)
{
    return node ? static_cast<CAbsObject*>(node->m_pData) : nullptr;
}
inline bool IsEmptyRect(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}
// An all-zero rectangle is replaced whole by the first rectangle merged in.
void UniteRect(RECT* into, const RECT& add);

} // namespace kmf::sel

class CSelection final : public KvComObject<CSelection, KvIids<IMorSelection, IID_IMorSelection>> {
public:
    using Entry = dsDListNode;
    using Item = kmf::sel::tagSELECTIONITEM;

    CSelection();
    ~CSelection() override;

    // ---- the object, its items and lists (selection_object.cpp, item_list.cpp, object_lists.cpp) ----
    STDMETHODIMP Init(IUnknown* document) override;
    STDMETHODIMP GetInfo(tagMORSELECTIONINFO** info) override;
    STDMETHODIMP IsSelected(const tagOBJECTDATA* object) override;
    STDMETHODIMP Control(int code) override;
    STDMETHODIMP_(void*) GetFirst() override;
    STDMETHODIMP_(void*) GetLastTop() override;
    STDMETHODIMP_(void*) GetNext(void* position, BOOL topLevel) override;
    STDMETHODIMP_(void*) GetPrev(void* position, BOOL topLevel) override;
    STDMETHODIMP GetItemObject(void* position, IUnknown** out) override;
    STDMETHODIMP GetItemData(void* position, tagOBJECTDATA* out) override;
    STDMETHODIMP CreateObjectList(void* reserved, void** list) override;
    STDMETHODIMP GetObjectList(void* list, BOOL clearFirst) override;
    STDMETHODIMP SelectObjectList(void* list, BOOL clearFirst) override;
    STDMETHODIMP FreeObjectList(void* list) override;
    STDMETHODIMP CombineObjectLists(void* first, void* second, void** out, int operation) override;
    STDMETHODIMP OnDocumentNotify(int code, void* record) override;

    // ---- selecting (selecting.cpp) ----
    STDMETHODIMP SelectAll(int page) override;
    STDMETHODIMP ClearAll() override;
    STDMETHODIMP AddObject(const tagOBJECTDATA* object) override;
    STDMETHODIMP RemoveObject(const tagOBJECTDATA* object) override;
    STDMETHODIMP InvertSelection(int page) override;
    STDMETHODIMP SelectAtPoint(int page, int x, int y, BOOL toggle) override;
    STDMETHODIMP SelectInRect(int page, const RECT* rect, BOOL add) override;
    STDMETHODIMP SelectLayer(int page, int layer, BOOL add) override;
    STDMETHODIMP DeselectLayer(int page, int layer) override;
    STDMETHODIMP SelectByType(int page, int variant, int count, const int* types) override;

    // ---- command states (command_states.cpp) ----
    STDMETHODIMP GetCommandStates(const int* commands, const LONG_PTR* parameters, int count, int page, int layer,
                                  int* states) override;

    // ---- marks and hit tests (marks.cpp) ----
    STDMETHODIMP DrawMarks(const tagTRANSFORMMATRIX2D* matrix, void** resume, HDC dc, IMorMapper* mapper) override;
    STDMETHODIMP HitTest(const POINT* point, int tolerance) override;
    STDMETHODIMP GetStartPoints(POINT* points, int capacity, int* count) override;

    // ---- arrangement (arrange.cpp) ----
    STDMETHODIMP DeleteObjects() override;
    STDMETHODIMP AlignObjects(int operation, DWORD mode, int reference) override;
    STDMETHODIMP MoveToLayer(int layer) override;
    STDMETHODIMP ToFront() override;
    STDMETHODIMP ForwardOne() override;
    STDMETHODIMP ToBack() override;
    STDMETHODIMP BackwardOne() override;

    // ---- groups, blends and locks (groups.cpp) ----
    STDMETHODIMP Group() override;
    STDMETHODIMP Ungroup() override;
    STDMETHODIMP CreateBlend(int steps, int option) override;
    STDMETHODIMP Unblend() override;
    STDMETHODIMP SwapBlend() override;
    STDMETHODIMP LockObjects() override;
    STDMETHODIMP UnlockObjects() override;
    STDMETHODIMP UnlockAllOnPage(int page) override;

    // ---- shape operations (shape_ops.cpp) ----
    STDMETHODIMP ConvertToCurves() override;
    STDMETHODIMP Combine() override;
    STDMETHODIMP Uncombine() override;
    STDMETHODIMP GetDataPacks(tagMORTRANSPORTHEADER*** packs, int* count, DWORD kind, BOOL withoutStyleRefs) override;
    STDMETHODIMP FreeDataPacks(tagMORTRANSPORTHEADER** packs, int count) override;
    STDMETHODIMP ShapeOperation(int operation, BOOL keepSources, tagMORTRANSPORTHEADER** packs, int count) override;

    // ---- transformations and copies (transforms.cpp) ----
    STDMETHODIMP Transform(const tagTRANSFORMMATRIX2D* matrix) override;
    STDMETHODIMP Perspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0,
                             const POINT* d1, const POINT* d2, const POINT* d3) override;
    STDMETHODIMP ClearTransformations() override;
    STDMETHODIMP ApplyParameters(LONG_PTR a, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR e) override;
    STDMETHODIMP Duplicate(const tagTRANSFORMMATRIX2D* matrix) override;
    STDMETHODIMP MultipleCopy(IMorTransformPath* steps) override;
    STDMETHODIMP MultipleCopyOnCurve(int count, int rotate, int turnStart) override;

private:
    CSelection(const CSelection&) = delete;
    CSelection& operator=(const CSelection&) = delete;

    bool Ready() const { return m_pPages != nullptr; }
    bool Empty() const { return m_info.nCount == 0; }
    IUnknown* DocumentUnknown() const { return reinterpret_cast<IUnknown*>(m_pDocument); }

    // ---- change protocol (selection_object.cpp) ----
    void BeginChange();
    void EndChange(DWORD code);
    void SendChangeEvent(int event);
    void HoldViews();
    void ReleaseViews();
    void StartUndo(UINT name);
    void StopUndo();
    // The union of the two rectangles on the selection's page (the later one
    // alone when the earlier is all zero).
    void Repaint(const RECT& before, const RECT& after);
    // Object changes made by the selection's own edits recompute once, at
    // the edit's end.
    void HoldRecompute() { ++m_nRecomputeHold; }
    void ReleaseRecompute() { --m_nRecomputeHold; }
    HRESULT Bind(int pageIndex); // CSelection::SetPage
    CStdNode* PageNodeAt(int index) const;
    CStdNode* LayerAt(int index) const; // of the selection's page
    int LayerIndexOf(CStdNode* layer) const;
    HRESULT ActiveLayer(int* layer) const;
    HRESULT DropLayer(int layer);
    DWORD Filter() const { return m_nBypass > 0 ? 0 : kmf::sel::kObjectFilter; }
    bool Qualifies(CStdNode* layer, CStdNode* node) const;
    // The layer filter: locked and hidden layers are left out (selecting.cpp).
    bool LayerPasses(CStdNode* layer) const;
    int PageIndexOf(CStdNode* page) const;
    // Empties the list and resets the summary, the page kept.
    void Restart();

    // ---- the item list (item_list.cpp) ----
    static Item* ItemOf(Entry* entry) { return entry ? reinterpret_cast<Item*>(entry->data) : nullptr; }
    Entry* FirstEntry() const;
    // Lists the object and, for a group start, its whole bracket; S_FALSE
    // when it was listed already.
    HRESULT AddItem(CStdNode* layer, CStdNode* node);
    // Takes the entry out (a group start with its bracket); the entry that
    // follows the removed ones.
    Entry* RemoveEntry(Entry* entry);
    void RemoveAll();
    // The items of the node (and of its bracket) lie on layer now.
    void Relayer(CStdNode* node, CStdNode* layer);
    Entry* NextTop(Entry* entry) const;
    Entry* PrevTop(Entry* entry) const;
    tagOBJECTDATA AddressOf(const Item* item) const;
    // The selected objects of the page in document order (layer order, then
    // from back to front); members too when asked.
    HRESULT Collect(std::vector<tagOBJECTDATA>* out, bool withMembers) const;
    // The top-level items' addresses in list order.
    HRESULT TopAddresses(std::vector<tagOBJECTDATA>* out) const;

    // ---- the summary (summary.cpp) ----
    void ResetSummary();
    void Accumulate(const Item& item);
    void Recompute();

    // ---- shared by the edits ----
    // A new graphic object of the class bound to the document, with the
    // record when given (groups.cpp).
    HRESULT NewObject(REFCLSID clsid, const tagMORTRANSPORTHEADER* data, IMorObject** out);
    // Creates, fills and inserts a curve object (shape_ops.cpp).
    HRESULT MakeCurve(const tagOBJECTDATA& where, BOOL after, const tagMEGAPPLINE* geometry, const LONG ids[4],
                      tagOBJECTDATA* out);
    // Group and CreateBlend (groups.cpp).
    HRESULT BuildContainer(REFCLSID startClass, REFCLSID endClass, const tagMORTRANSPORTHEADER* startData, DWORD code);
    HRESULT Dissolve(int type, DWORD code);
    HRESULT Stack(UINT name, DWORD code, int direction);
    // Transforms and copies (transforms.cpp).
    HRESULT TransformSelection(const tagTRANSFORMMATRIX2D* matrix, bool aroundCentre, const POINT* origin,
                               bool repaint);
    HRESULT CopySelection(const tagTRANSFORMMATRIX2D* matrix, bool aroundCentre, IMorDataTransfer* transfer,
                          void* context);
    HRESULT OpenTransfer(IMorDataTransfer** transfer, void** context);
    void CloseTransfer(IMorDataTransfer* transfer, void* context);
    // Command states (command_states.cpp).
    int CommandState(int command, int page, int layer, LONG_PTR parameter);

    dsDList* m_pList;
    CStdServer* m_pPages;  // the document's page server; null until Init
    CStdServer* m_pLayers; // the layer server of the selection's page
    tagMORSELECTIONINFO m_info;
    // The document's parts, held without a reference: the document outlives
    // its selection.
    IMorDocument* m_pDocument;
    IMorDocumentViews* m_pViews;
    IMorStyleTable* m_pStyles;
    IMorVirtualLayers* m_pVirtualLayers;
    int m_nSuppress;      // change events are sent only at 0
    int m_nQuiet;         // no progress display while above 0
    int m_nRecomputeHold; // object changes do not recompute while above 0
    int m_nBypass;        // every object qualifies while above 0
    IMorProgress* m_pProgress;
    DWORD m_dwGenerator;
    DWORD m_dwSavedSerial;
};

#include "kmf/exchange/selection_install.h"
