// CObjectHolder: the node object that holds one graphic object of a layer.
// It forwards the object's own operations and adds what depends on the
// document around it (bounds of the node, culling).
#pragma once

#include "kmf/document/abs_object.h"
#include "kmf/internal/document/group_walks.h"
#include "kmf/internal/document/load_arena.h"
#include "kmf/records/styles.h"

class CObjectHolder final : public CAbsObject {
public:
    KMF_LOADABLE_ALLOCATION

    CObjectHolder() : m_pObject(nullptr), m_pNode(nullptr) {}
    ~CObjectHolder() override;

    // Holds object (one reference added) and gives it its place.
    void AttachObject(IMorObject* object, const tagOBJECTDATA* place);
    // Takes the object out of the document and lets it go; 0.
    int DetachObject();

    IMorObject* GetObject() override;
    int GetType() override;
    BOOL GetClassID(CLSID* clsid) override;
    HRESULT SetLocation(CStdNode* page, CStdNode* layer, CStdNode* object) override;
    HRESULT ApplyPerspective(const POINT* s0, const POINT* s1, const POINT* s2, const POINT* s3, const POINT* d0,
                             const POINT* d1, const POINT* d2, const POINT* d3) override;
    HRESULT Transform(const tagTRANSFORMMATRIX2D* matrix) override;
    HRESULT ClearTransformations() override;
    HRESULT GetFirstPoint(POINT* point) override;
    HRESULT SetSelected(IUnknown* selection, void* entry) override;
    HRESULT OnUICommand(int event, LONG_PTR reserved, IMorUIManager* manager, int row, int item, int* changed,
                        RECT* repaint) override;
    BOOL HitTest(const POINT* point, int tolerance, DWORD flags, int* where) override;
    void GetBounds(IMorStyleTable* styles, RECT* rect, DWORD mode) override;
    HRESULT Draw(IMorDrawContext* context) override;
    BOOL NeedsRasterOutput(RECT* rect, IMorStyleTable* styles) override;
    HRESULT Export(IMorRecordSink* sink, void* context) override;
    // Replaces the object by one of class clsid (of the class table) made
    // from its record of the given kind; the held object stays on failure.
    HRESULT ConvertTo(const CLSID* clsid, DWORD kind, IUnknown* document, const tagOBJECTDATA* place) override;

private:
    void AddShadowToBounds(IMorStyleTable* styles, RECT* rect);
    HRESULT DrawShadow(IMorDrawContext* dc, IMorStyleTable* styles, const RECT& bounds);
    HRESULT DrawWithTransparency(IMorDrawContext* dc);
    // The object's transparency fill from the context's style table (null
    // for none or type 0) and, for a bitmap fill, its picture.
    const tagMORFILLSTYLEDATA* GetTransparencyData(IMorDrawContext* dc, short* bitmap);
    // The raster effects (node_effects.cpp), in device pixels: the shadow
    // matrix is in force in the context, deviceBounds are the node's bounds
    // with the shadow, mapped before it, and deviceClip the context's clip
    // mapped the same way (null without a clip).
    HRESULT DrawSoftShadow(IMorDrawContext* dc, const tagMORSHADOWSTYLEDATA* shadow, const RECT& deviceBounds,
                           const RECT* deviceClip);
    HRESULT DrawTransparentShadow(IMorDrawContext* dc, const tagMORSHADOWSTYLEDATA* shadow, const RECT& deviceBounds,
                                  const RECT* deviceClip);
    HRESULT DrawTransparent(IMorDrawContext* dc, const tagMORFILLSTYLEDATA* transparency, short bitmap);

    IMorObject* m_pObject; // one reference
    CStdNode* m_pNode;     // the node that holds this node object, once placed
};

namespace kmf::doc {

// The shadow's offset and skew as a matrix over the object's point bounds.
HRESULT BuildShadowMatrix(IMorObject* object, const tagMORSHADOWSTYLEDATA* shadow, tagTRANSFORMMATRIX2D* matrix);

// A new image of the pixels of rect (top-down pixels of image, right and
// bottom inclusive) at the image's depth; 0 when it cannot be made.
short CopyImageRect(short image, const RECT& rect);

} // namespace kmf::doc
