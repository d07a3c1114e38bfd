// XMorDocument: the document interface part of the document object. It
// carries the document settings, owns the document's companions (page
// guidelines, virtual layers, UI manager, selection, style table, named
// views, reserved object, undo manager) and reaches the model through its
// owner. QueryInterface, AddRef and Release forward to the owner.
#pragma once

#include "kmf/interfaces/document.h"
#include "kmf/records/color.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/undo.h"
#include "kmf/guids.h"
#include "kmf/runtime/interface_ptr.h"
#include "win/com_parts.h"

#include <vector>

struct IMorObject;
class CDocUnknown;
class CKWDoc;

class XMorDocument final : public KvForwardingPart<XMorDocument, IMorDocument> {
public:
    XMorDocument();
    ~XMorDocument();

    // Gives the part its owner: creates the companions and binds the UI
    // manager to the document and its tool host.
    void SetOwner(CDocUnknown* owner);
    // The owner, whose IUnknown the part's is.
    IUnknown* Outer() const;

    tagDOCUMENTSETTINGS& Settings() { return m_settings; }
    // The paper colour of the settings as a colour view (kept here, fresh
    // on every call), and its replacement by a type and value; the record's
    // palette word is cleared.
    tagCOLORDATALITE* PaperColor();
    void SetPaperColor(DWORD type, DWORD value);
    IMorSelection* Selection() const { return m_selection.m_p; }
    IMorStyleTable* StyleTable() const { return m_styles.m_p; }
    IMorUndoManager* UndoManager() const { return m_undo.m_p; }
    IMorVirtualLayers* VirtualLayers() const { return m_layers.m_p; }
    CKWDoc* Model();
    // The code and record to the document's tool host.
    void Notify(int code, void* record);

    STDMETHODIMP CreateModel(ULONG pageCount, BOOL baseLayer, BOOL marginGuidelines, const CLSID* unit,
                             const SIZE* pageSize) override;
    STDMETHODIMP Activate() override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageGuidelines(IUnknown** out) override;
    STDMETHODIMP GetVirtualLayers(IMorVirtualLayers** out) override;
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override;
    STDMETHODIMP GetUIManager(IMorUIManager** out) override;
    STDMETHODIMP GetSelection(IMorSelection** out) override;
    STDMETHODIMP GetNamedViews(IUnknown** out) override;
    STDMETHODIMP GetReservedObject(IUnknown** out) override;
    STDMETHODIMP GetUndoManager(IMorUndoManager** out) override;
    STDMETHODIMP_(int) GetPageCount() override;
    STDMETHODIMP AddPage(int index) override;
    STDMETHODIMP InsertPageFromRecord(int index, int* newIndex, const tagMORTRANSPORTHEADER* record) override;
    STDMETHODIMP AddGuidelinesFromRecord(int index, const tagMORTRANSPORTHEADER* record) override;
    STDMETHODIMP DeletePage(int index) override;
    STDMETHODIMP RestorePage(tagMORDETACHEDPAGE* block) override;
    STDMETHODIMP DetachPage(int index, tagMORDETACHEDPAGE** block) override;
    STDMETHODIMP FreeDetachedPage(tagMORDETACHEDPAGE* block) override;
    STDMETHODIMP RenderToDC(HDC dc, void* reserved, const RECT* destination, int page, const RECT* source,
                            const RECT* reference, HRGN clip, tagDEVICETYPE* deviceType, DWORD flags, DWORD options,
                            const tagCOLORDATALITE* background, DWORD reserved2, BOOL progress) override;
    STDMETHODIMP Print(HDC printer, tagDEVICETYPE* deviceType, void* printOptions, LONG_PTR value,
                       BOOL progress) override;
    STDMETHODIMP RenderToBitmaps(HBITMAP colour, HBITMAP mask, const RECT* destination, int page, const RECT* source,
                                 const RECT* reference, HRGN clip, tagDEVICETYPE* deviceType, DWORD flags,
                                 DWORD options, const tagCOLORDATALITE* background, DWORD reserved,
                                 BOOL progress) override;
    STDMETHODIMP RenderToMetafile(METAFILEPICT* out, int page, const RECT* source, const RECT* reference, HRGN clip,
                                  tagDEVICETYPE* deviceType, DWORD flags, DWORD options, DWORD reserved,
                                  BOOL progress) override;
    STDMETHODIMP RenderToEnhMetafile(HENHMETAFILE* out, int page, const RECT* source, const RECT* reference, HRGN clip,
                                     tagDEVICETYPE* deviceType, DWORD flags, DWORD options, DWORD reserved,
                                     BOOL progress) override;
    STDMETHODIMP SetModifiedCallback(KmfModifiedProc callback, int context) override;
    STDMETHODIMP SetModified(BOOL modified) override;
    STDMETHODIMP AddObject(IUnknown* object, int page, int layer, tagOBJECTDATA* out) override;
    STDMETHODIMP InsertObject(IUnknown* object, const tagOBJECTDATA* place, BOOL after, tagOBJECTDATA* out) override;
    STDMETHODIMP AddObjectToView(IUnknown* object, IMorView* view, tagOBJECTDATA* out) override;
    STDMETHODIMP MoveObject(tagOBJECTDATA* object, const tagOBJECTDATA* target, BOOL after) override;
    STDMETHODIMP MoveObjectToLayer(tagOBJECTDATA* object, int layer) override;
    STDMETHODIMP DeleteObjects(const tagOBJECTDATA* objects, int count) override;
    STDMETHODIMP ReinsertObjects(void* block) override;
    STDMETHODIMP DetachObjects(const tagOBJECTDATA* objects, int count, void** block) override;
    STDMETHODIMP FreeDetachedObjects(void* block) override;
    STDMETHODIMP GetTopGroupData(const tagOBJECTDATA* in, tagOBJECTDATA* out) override;
    STDMETHODIMP SimplifyGroup(const tagOBJECTDATA* group, int* count) override;
    STDMETHODIMP Ungroup(const tagOBJECTDATA* group) override;
    STDMETHODIMP SnapPoint(IMorMapper* mapper, int page, const POINT* in, POINT* out, POINT* distance,
                           DWORD flags) override;
    STDMETHODIMP SnapPointToLine(IMorMapper* mapper, int page, const POINT* in, POINT* out, POINT* delta, DWORD flags,
                                 const POINT* a, const POINT* b) override;
    STDMETHODIMP GetUnit(IMorUnit** out) override;
    STDMETHODIMP GetPageRect(RECT* out) override;
    STDMETHODIMP HitTest(const POINT* point, int tolerance, int page, DWORD flags, tagOBJECTDATA* io,
                         int* hitCode) override;
    STDMETHODIMP GetPageObjectsBounds(int page, DWORD flags, RECT* bounds2, RECT* bounds1, RECT* bounds3) override;
    STDMETHODIMP GetObjectBounds(const tagOBJECTDATA* object, RECT* kind1, RECT* kind2, RECT* kind3) override;
    STDMETHODIMP GetObject(const tagOBJECTDATA* object, IUnknown** out) override;
    STDMETHODIMP GetStatistics(tagMORDOCSTATISTICS* record) override;
    STDMETHODIMP CommitToolEdits() override;
    STDMETHODIMP OnNotify(int code, void* record) override;

    // The views keep their hands off the model while it changes; holds
    // nest, and only the outermost pair reaches the views.
    void HoldViews();
    void ReleaseViews();

    // A batch of insertions (a whole load): the views are held once for it,
    // and its inserted objects reach the tools together, in notices of up to
    // 4096 objects sent before any other notice of the document and at the
    // batch's end. Batches nest.
    void BeginInsertBatch();
    void EndInsertBatch();
    // Sends the batch's insertions gathered so far.
    void SendBatchedInsertions();

    // AddObject for an object the caller holds while the call lasts: the
    // document takes its own reference without asking the object again.
    HRESULT AddMadeObject(IMorObject* object, int pageIndex, int layerIndex, tagOBJECTDATA* out);

private:
    XMorDocument(const XMorDocument&) = delete;
    XMorDocument& operator=(const XMorDocument&) = delete;

    // The page with that index and its node, or E_UNEXPECTED / E_INVALIDARG.
    HRESULT FindPage(int index, CKWDoc** model, CStdNode** node);
    // The master page and the only ordinary page cannot go.
    bool IsRemovable(CKWDoc* model, CStdNode* node);
    HRESULT TakePageOut(CKWDoc* model, CStdNode* node, int index);

    // The object operations' own steps (doc_operations.cpp).
    IUnknown* Identity();
    HRESULT InsertObjectNode(CStdNode* page, CStdNode* layer, CStdNode* reference, BOOL after, CAbsObject* object,
                             tagOBJECTDATA* out);
    HRESULT AddHeldObject(IUnknown* object, CStdNode* page, CStdNode* layer, CStdNode* reference, BOOL after,
                          tagOBJECTDATA* out);
    // The same with the object borrowed.
    HRESULT HoldObject(IMorObject* object, CStdNode* page, CStdNode* layer, CStdNode* reference, BOOL after,
                       tagOBJECTDATA* out);
    HRESULT MoveObjectNode(CStdNode* page, CStdNode* source, CStdNode* node, CStdNode* target, CStdNode* reference,
                           BOOL after);
    HRESULT DeleteObjectNode(CStdNode* page, CStdNode* layer, CStdNode* node);
    HRESULT DetachObjectNode(void* block, CStdNode* page, CStdNode* layer, CStdNode* node);

    CDocUnknown* m_pOwner;
    CKWDoc* m_pModel; // the owner's, no reference
    tagDOCUMENTSETTINGS m_settings;
    tagCOLORDATALITE m_paperView;
    CInterfacePtr<IUnknown, IID_IMorPageGuidelines> m_pageGuidelines;
    CInterfacePtr<IMorVirtualLayers, IID_IMorVirtualLayers> m_layers;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> m_ui;
    CInterfacePtr<IMorSelection, IID_IMorSelection> m_selection;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> m_styles;
    CInterfacePtr<IUnknown, IID_IMorNamedViews> m_namedViews;
    CInterfacePtr<IUnknown, IID_IMorReservedObject> m_reserved;
    CInterfacePtr<IMorUndoManager, IID_IMorUndoManager> m_undo;
    int m_insertBatch = 0;
    std::vector<tagOBJECTDATA> m_inserted; // of the open batch, not yet sent
};

namespace kmf::doc {

// The default settings of a new document.
void InitDefaultSettings(tagDOCUMENTSETTINGS* settings);
// The page size of the settings with what follows from it: desk and page
// rectangles, absolute origin, last word; then the model's page rectangle
// and sheet, the views' origin and the margin guidelines.
void ApplyPageSize(tagDOCUMENTSETTINGS* settings, LONG width, LONG height, CKWDoc* model, XMorDocument* document);
// Moves the first four guidelines of the master page to the margins, each
// between notifications 439 and 440.
void ApplyMargins(const tagDOCUMENTSETTINGS* settings, CKWDoc* model, XMorDocument* document);

} // namespace kmf::doc
