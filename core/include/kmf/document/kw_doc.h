// CKWDoc: the model of one drawing. An ordered list of pages whose first
// entry is the master page; each page an ordered list of layers (every page
// has the master page's layers, by index) and a list of guidelines; each
// layer an ordered list of object nodes. In every list the first entry is
// the bottom of the stacking order.
//
// The document object (CDocUnknown) makes the model when its document
// interface's CreateModel runs and holds the one owning reference. The
// members marked KMF_API are the library's interface to the programs; the
// others are used inside the library only.
#pragma once

#include "kmf/export.h"
#include "kmf/records/document.h"
#include "kmf/runtime/kstring.h"
#include "kmf/runtime/std_server.h"
#include "win/unknwn.h"

class CAbsObject;
class CKWDoc;
class CDocUnknown;
class CPaintServer;
class CMapper;
class CKWPalette;
class CColor;
struct CUserUnit;
struct IMorUIManager;

// The predicate of WalkObjects: non-zero when the object is the one looked
// for.
using KmfObjectPredicate = int (*)(CKWDoc* document, CAbsObject* object, DWORD flags, void* context);

class CKWDoc : public CObjBase {
public:
    KMF_API CKWDoc(CDocUnknown* owner, unsigned long pageCount, int marginGuidelines);
    KMF_API ~CKWDoc() override;

    KMF_API int OInit();

    // ---- pages (indexes absolute: 0 is the master page) ----
    KMF_API CStdNode* AddPage(CStdNode* reference, int after);
    KMF_API int GetPageNum(CStdNode* page);
    KMF_API CStdNode* GetPage(int index);
    KMF_API CStdNode* GetMasterPage();
    KMF_API CStdNode* GetFirstPage();
    KMF_API CStdNode* GetLastPage();
    KMF_API CStdNode* GetNextPage(CStdNode* page);
    KMF_API CStdNode* GetPrevPage(CStdNode* page);
    KMF_API int GetPageCount();
    KMF_API CStdServer* GetPageServer();

    // ---- objects: no undo records, no notifications ----
    KMF_API CStdNode* AddObject(CStdNode* page, CStdNode* layer, CAbsObject* object, CStdNode* reference, int after);
    // Adds nothing (null): layers are addressed by index, not by name.
    KMF_API CStdNode* AddObject(CStdNode* page, CKString layerName, CAbsObject* object, CStdNode* reference, int after);
    KMF_API void DeleteObject2(CStdNode* object, CStdNode* layer, CStdNode* page);
    KMF_API CObjBase* RemoveObject(CStdNode* object, CStdNode* layer, CStdNode* page);

    // ---- modified state ----
    KMF_API int IsDirty(int includeNew);
    KMF_API void SetDirty(int modified);

    // ---- settings: thin wrappers of the system layers' parameters ----
    KMF_API void SetOrigin(POINT& origin);
    KMF_API POINT GetOrigin();
    KMF_API void SetMPVisible(int visible);
    KMF_API int GetMPVisible();
    KMF_API int GetMPPrintable();
    KMF_API void SetGridType(unsigned int type);
    KMF_API unsigned int GetGridType();
    KMF_API int SetGridVisible(int visible);
    KMF_API int GetGridVisible();
    KMF_API void SetGridSnap(int snap);
    KMF_API int GetGridSnap();
    KMF_API void SetGridStep(int x, int y);
    KMF_API void SetGridStep(POINT step);
    KMF_API void GetGridStep(int& x, int& y);
    KMF_API int SetGLVisible(int visible);
    KMF_API int GetGLVisible();
    KMF_API int SetGLLock(int locked);
    KMF_API int GetGLLock();
    KMF_API void SetGLSnap(int snap);
    KMF_API int GetGLSnap();
    KMF_API void SetGLSnapRange(int range);
    KMF_API int GetGLSnapRange();
    KMF_API int SetMPGLVisible(int visible);
    KMF_API int GetMPGLVisible();
    // A null text is ignored; the model keeps its own copy.
    KMF_API void SetComment(char* text);
    KMF_API char* GetComment();
    // The paper colour of the settings as a colour with a palette pointer:
    // a view the model keeps, refreshed from the 12-byte record on every
    // call (the record's palette word is document-local: no palette).
    KMF_API tagCOLORDATALITE* GetPaperColor();
    // The grid record inside the settings (no copy); null without the
    // document object.
    KMF_API tagGRIDDATA* GetGridData();
    // Copies the whole record over the document's own unit, which keeps its
    // address (the mappers hold it).
    KMF_API void SetUserUnit(CUserUnit& unit);
    KMF_API CUserUnit* GetUserUnit();
    // One parameter of one layer through the document's layer interface;
    // nothing happens without it.
    void SetLayerParam(int layer, int code, void* values);
    void GetLayerParam(int layer, int code, void* values);

    // ---- the document object and its views ----
    KMF_API CPaintServer* GetPaintServer();
    KMF_API CDocUnknown* GetKWDocIUnknown();
    KMF_API void SetKWDocIUnknown(CDocUnknown* owner);
    // The document object's identity, without a reference; null while the
    // model has no owner.
    IUnknown* GetDocumentObject();

    // ---- palettes (node server of CKWPalette, in the order of their numbers) ----
    KMF_API CStdServer* GetPaletteServer();
    KMF_API int GetActivePalette();
    KMF_API CKWPalette* GetPalette(int index);
    // Makes the name unique ("Standard", "Standard1", ...) and inserts in
    // front of index (index < 0 or past the end: last); the list takes the
    // caller's reference. The active index keeps naming the same palette.
    KMF_API int InsertPalette(CKWPalette* palette, int index);
    // Marks its colours deleted and removes it; the active index follows.
    KMF_API int DeletePalette(int index);
    KMF_API int RecalcDeletedColors();
    // The colour goes behind position (-1: first); the palette takes the
    // object itself.
    KMF_API int AddColorToPalette(int paletteIndex, LONG position, CColor* color);
    KMF_API int DeleteColorFromPalette(int paletteIndex, LONG position);
    KMF_API int GetNumPalettes();
    KMF_API int SetActivePalette(int index);
    KMF_API int SetActivePalette(CKWPalette* palette);
    // The 153-colour palette "Standard" when the document has none.
    void CreateDefaultPalette();

    // ---- inside the library ----
    void SetModifiedCallback(void (*callback)(int modified, int context), int context);
    CMapper* GetMapper();
    const CSheetUnit& GetSheetUnit() const { return m_sheetUnit; }
    const RECT& GetPageRect() const { return m_rcPage; }
    // The page rectangle and the sheet's size follow the document settings.
    void SetPageGeometry(const RECT& page, LONG sheetWidth, LONG sheetHeight);
    int CountTopLevelObjects(int pageIndex);
    void Notify(int code, void* record);
    HRESULT WalkObjects(CStdNode* page, DWORD flags, KmfObjectPredicate predicate, void* context, CStdNode** layerNode,
                        CStdNode** objectNode);
    CStdNode* HitTest(const POINT* point, CStdNode* page, DWORD flags, CStdNode** layerNode, int* hitCode,
                      int tolerance, CStdNode* objectNode);
    int GetPageObjectsBounds(CStdNode* page, DWORD flags, RECT* bounds2, RECT* bounds1, RECT* bounds3);

private:
    CKWDoc(const CKWDoc&) = delete;
    CKWDoc& operator=(const CKWDoc&) = delete;

    CMapper* m_pMapper;
    IMorUIManager* m_pUIManager;
    void (*m_pfnModified)(int modified, int context);
    int m_nModifiedContext;
    CPaintServer* m_pPaintServer;
    CDocUnknown* m_pOwner;
    int m_bModified;
    int m_bNew;
    char* m_pszComment;
    CSheetUnit m_sheetUnit;
    RECT m_rcPage;
    CUserUnit* m_pUserUnit;
    CStdServer* m_pPageServer;
    CStdServer* m_pPaletteServer;
    int m_nActivePalette;
};

// The model behind a document object (any of its interfaces), or null (not a
// document, or one that has lost its model). No reference.
KMF_API CKWDoc* KmfGetKWDocFromIUnknownNR(IUnknown* document);
