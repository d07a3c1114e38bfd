// CAbsObject: the data of one node of a layer's object list. Its concrete
// class CObjectHolder holds one graphic object (IMorObject) and adds what
// depends on the document around it: the place in the group brackets, the
// lock and selection state, bounds with the shadow, drawing with shadow and
// transparency, export, and replacement by an object of another class.
//
// Groups are brackets in the flat list: a group start node (type 8, or 10
// for a blend), its members, and the group end node (type 9). Members link to
// the start node of the group that directly encloses them; a start node
// knows its end node.
#pragma once

#include "kmf/export.h"
#include "kmf/records/document.h"
#include "kmf/records/matrix.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/std_server.h"
#include "win/unknwn.h"

struct IMorObject;
struct IMorDrawContext;
struct IMorStyleTable;
struct IMorUIManager;
struct IMorRecordSink;

#define ABSOBJ_LOCKED 0x1u

// Exported whole, type information included: modules outside the library
// derive their own objects from it.
class KMF_API CAbsObject : public CObjBase {
public:
    CAbsObject();
    ~CAbsObject() override;

    // The held graphic object with a reference, or null.
    virtual IMorObject* GetObject();
    virtual int GetType();
    // 1 with the class id, 0 without an object.
    virtual BOOL GetClassID(CLSID* clsid);
    virtual BOOL IsGroupStart();
    virtual HRESULT SetLocation(CStdNode* page, CStdNode* layer, CStdNode* object);
    virtual HRESULT ApplyPerspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3,
                                     const POINT* d0, const POINT* d1, const POINT* d2, const POINT* d3);
    virtual HRESULT Transform(const tagTRANSFORMMATRIX2D* matrix);
    virtual HRESULT ClearTransformations();
    virtual HRESULT GetFirstPoint(POINT* point);
    virtual HRESULT SetSelected(IUnknown* selection, void* entry);
    virtual HRESULT OnUICommand(int event, LONG_PTR reserved, IMorUIManager* manager, int row, int item, int* changed,
                                RECT* repaint);
    // 1 when the object is hit.
    virtual BOOL HitTest(const POINT* point, int tolerance, DWORD flags, int* where);
    // BOUNDS_* modes; kinds 2 and 3 include the shadow.
    virtual void GetBounds(IMorStyleTable* styles, RECT* rect, DWORD mode);
    virtual HRESULT Export(IMorRecordSink* sink, void* context);
    virtual HRESULT Draw(IMorDrawContext* context);
    // Whether the node's area must be passed on as pixels (effects that
    // exist only as a bitmap); with rect, its bounds there.
    virtual BOOL NeedsRasterOutput(RECT* rect, IMorStyleTable* styles) = 0;
    virtual HRESULT ConvertTo(const CLSID* clsid, DWORD kind, IUnknown* document, const tagOBJECTDATA* place);
    virtual void InvalidateRepRect();

    DWORD GetState() const { return m_dwState; }
    void SetState(DWORD state) { m_dwState = state; }
    BOOL IsLocked() const { return (m_dwState & ABSOBJ_LOCKED) != 0; }
    void* GetSelection() const { return m_pSelection; }
    CStdNode* GetGroupLink() const { return m_pGroupLink; }
    void SetGroupLink(CStdNode* start) { m_pGroupLink = start; }
    CStdNode* GetGroupEnd() const { return m_pGroupEnd; }
    void SetGroupEnd(CStdNode* end) { m_pGroupEnd = end; }

protected:
    DWORD m_dwState;
    void* m_pSelection;     // the selection's entry, null while not selected
    CStdNode* m_pGroupLink; // start node of the enclosing group
    CStdNode* m_pGroupEnd;  // group starts: the end node

private:
    CAbsObject(const CAbsObject&) = delete;
    CAbsObject& operator=(const CAbsObject&) = delete;
};
