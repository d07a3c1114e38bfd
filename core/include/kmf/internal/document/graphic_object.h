// CGraphicObject: the shared base of every graphic object class. It keeps the
// object's place, its document (weakly) and its four common style ids, and
// writes and reads the style-reference part of the object data records.
// CFramedObject adds the frame of four corners that most classes have.
// Library-internal (see kmf/internal/README.md).
#pragma once

#include "kmf/guids.h"
#include "kmf/interfaces/object.h"
#include "kmf/internal/document/load_arena.h"
#include "win/com_object.h"

struct IMorDocument;
struct IMorStyleTable;
struct IMorUIManager;
struct tagMORFILLSTYLEDATA;
struct tagPenStylePack;
namespace kmf::kinds {
class PenPack;
}

class CGraphicObject : public KvComObject<CGraphicObject, KvIids<IMorObject, IID_IMorObject>> {
public:
    KMF_LOADABLE_ALLOCATION

    // IMorObject
    STDMETHODIMP SetDocument(IUnknown* document) override;
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP SetObjectData(const tagOBJECTDATA* place) override;
    STDMETHODIMP_(int) GetType() override;
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override;
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override;
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override;
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override;
    STDMETHODIMP GetStyleId(int kind, LONG* id) override;
    STDMETHODIMP GetFramePoints(POINT** corners) override;
    STDMETHODIMP SetFramePoints(const POINT* corners) override;
    STDMETHODIMP GetBounds(RECT* rect, DWORD mode) override;
    STDMETHODIMP GetFirstPoint(POINT* point) override;
    STDMETHODIMP HitTest(const POINT* point, int tolerance, DWORD flags, int* where) override;
    STDMETHODIMP ApplyPerspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0,
                                  const POINT* d1, const POINT* d2, const POINT* d3) override;
    STDMETHODIMP Transform(const tagTRANSFORMMATRIX2D* matrix) override;
    STDMETHODIMP ClearTransformations() override;
    STDMETHODIMP Draw(IMorDrawContext* context) override;
    STDMETHODIMP GetEditToolCLSID(CLSID* clsid) override;
    STDMETHODIMP OnUICommand(int event, LONG_PTR reserved, IMorUIManager* manager, int row, int item, int* changed,
                             RECT* repaint) override;
    STDMETHODIMP UpdateUI(IUnknown* selection, BOOL selected) override;
    STDMETHODIMP Request(DWORD code, void* argument) override;

    // The classes' own table, after Request.
    ~CGraphicObject() override;
    virtual HRESULT CanRequest(DWORD capability);
    virtual HRESULT HitOpenEnd(const void* pointAndTolerance);
    virtual HRESULT ConvertToCurves(IUnknown* receiver);
    virtual HRESULT GetLineSegment(POINT* segment);
    virtual HRESULT HasGeometry();
    // STYLEMASK_* of the kinds the class uses.
    virtual DWORD GetStyleFlags() = 0;
    virtual void SetExtraStyle(IMorStyleTable* styles, int kind, LONG id);
    virtual void CountStyleRefs(int* counter);
    // The (id, kind) pairs at position *index of the record's arrays; the
    // caller has sized the record by CountStyleRefs.
    virtual void WriteStyleRefs(int* index, tagMORTRANSPORTHEADER* record);
    virtual void OnPenChanged();

    // True while the object lies in a document.
    bool IsPlaced() const { return m_place.pObject != nullptr; }
    const tagOBJECTDATA& Place() const { return m_place; }
    IMorDocument* Document() const { return m_pDocument; }

protected:
    CGraphicObject();

    void RecordDataUndo(BOOL withoutStyleRefs);
    void NotifyChanged();
    // The style's data record, or null (-1, no document, no such style).
    // Valid while the style table keeps the style.
    const void* GetStyleData(LONG id);
    const void* GetLinkedStyleData(LONG id, UINT index);
    // Null for no fill or fill type 0; bitmap is the image of a bitmap fill.
    const tagMORFILLSTYLEDATA* GetFillData(LONG id, LONG* bitmap);
    // The pen id names with its arrow heads, opened into pack (which keeps
    // the arrows' views): the pen style pack, or null when the pen has no
    // data. Valid while the style table keeps the styles. Defined with the
    // packs, by the object kinds.
    tagPenStylePack* GetPenPack(LONG id, kmf::kinds::PenPack* pack);
    // Checks the record's reference arrays against its size, then applies
    // them; E_INVALIDARG and nothing changed when they do not fit.
    HRESULT ApplyStyleRefs(const tagMORTRANSPORTHEADER* record);
    // The header of a record of fixed + variable bytes, with the style
    // references unless withoutStyleRefs or count is 0.
    void WriteRecordHeader(tagMORTRANSPORTHEADER* record, DWORD fixed, DWORD variable, int count, DWORD kind,
                           BOOL withoutStyleRefs);
    // The size of such a record.
    DWORD RecordSize(DWORD fixed, DWORD variable, BOOL withoutStyleRefs);
    // Gives slot a new id: a reference on the new id first, then the old
    // one's released, so that an unchanged id never drops to zero uses.
    void ReplaceStyleId(IMorStyleTable* styles, LONG* slot, LONG id);
    IMorStyleTable* StyleTable();
    // The quick colour change of kind 70: a plain pen or a solid fill of
    // that colour, or none.
    HRESULT SetPenColor(const tagCOLORDATALITE& colour, bool none);
    HRESULT SetFillColor(const tagCOLORDATALITE& colour, bool none);
    // Turns the gradients and scales the pen that follow the object: 0 when
    // none does (nothing changed), 1 when they were replaced (a data undo
    // record taken first), or a failure.
    HRESULT TransformStyles(const tagTRANSFORMMATRIX2D* matrix);
    // The application's current style of the kind (tool event 432 through
    // the document's tool host): *id the style's id, or -1 and S_FALSE when
    // the application has none; a failure when no context opens.
    HRESULT QueryStyleFromApplication(LONG kind, LONG* id);

    // ---- the property bar ----
    // The document's UI manager, with a reference, and the document bar's
    // row, when the object may show itself there: selected, the only
    // selected object of the document's selection (orOneNode: or its only
    // node), the selection not held. Null otherwise.
    IMorUIManager* PropertyBar(BOOL selected, bool orOneNode, int* row);
    // A command (event 2) of the document bar's row.
    static bool IsPropertyBarCommand(int event, IMorUIManager* manager, int row);
    // An item's 32-bit value (0 when the bar gives none), as a float.
    static LONG ItemValue(IMorUIManager* manager, int row, int item);
    static float ItemFloat(IMorUIManager* manager, int row, int item);
    static LONG_PTR FloatItem(float value);
    // Unites the object's bounds of the mode into repaint; an all-zero
    // repaint is replaced.
    void UniteRepaint(RECT* repaint, DWORD mode);
    // One change from the bar as one undo step of that name: the object's
    // data recorded, the change made, the change announced and *changed set.
    template <class Change>
    void PropertyBarChange(UINT undoName, int* changed, Change&& change)
    {
        BeginBarStep(undoName);
        change();
        EndBarStep(changed);
    }

    tagOBJECTDATA m_place;
    IMorDocument* m_pDocument; // no reference
    LONG m_lFill;
    LONG m_lPen;
    LONG m_lTransparency;
    LONG m_lShadow;

private:
    void ReleaseStyles();
    void BeginBarStep(UINT undoName);
    void EndBarStep(int* changed);
};

// Checks that a record's style reference arrays lie inside it: n pairs at
// the given offsets, past the header, within the size word. True for none.
bool StyleRefsFit(const tagMORTRANSPORTHEADER* record);

// The base of the classes with a frame of four corners (p0 to p1 the top
// edge, p0 to p3 the left edge before any transformation).
class CFramedObject : public CGraphicObject {
public:
    STDMETHODIMP GetFramePoints(POINT** corners) override;
    STDMETHODIMP SetFramePoints(const POINT* corners) override;
    STDMETHODIMP GetFirstPoint(POINT* point) override;
    STDMETHODIMP HitTest(const POINT* point, int tolerance, DWORD flags, int* where) override;
    STDMETHODIMP Transform(const tagTRANSFORMMATRIX2D* matrix) override;
    STDMETHODIMP ClearTransformations() override;

    // What depends on the frame is rebuilt by the class.
    virtual HRESULT OnFrameChanged() = 0;

protected:
    CFramedObject();
    void RecordFrameUndo();

    POINT m_frame[4];
    LONG m_lRefWidth; // the frame's size without rotation or skew
    LONG m_lRefHeight;
};
