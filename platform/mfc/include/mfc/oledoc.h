// Documents that hold embedded objects: the items of a document, the
// container's item of one object (made from the class registry, from data or
// the clipboard), its verbs and its activation in place inside a view, with
// the object's menus merged into the frame's at the group gaps of the
// container's in-place menu and the object's bars in the container's frame.
#pragma once

#include "mfc/archive.h"
#include "mfc/doc.h"
#include "win/oleidl.h"

#include <vector>

// Commands of the container document.
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_PASTE_LINK 0xE126
#define ID_OLE_INSERT_NEW 0xE200
#define ID_OLE_EDIT_LINKS 0xE201
#define ID_OLE_EDIT_CONVERT 0xE202
#define ID_OLE_VERB_FIRST 0xE210
#define ID_OLE_VERB_LAST 0xE21F

class CDC;
class COleDocument;
struct ILockBytes;
struct KvClientSite;
struct KvInPlaceFrame;

// One item of a document.
class KV_MFC_API CDocItem : public CCmdTarget {
    DECLARE_DYNAMIC(CDocItem)
public:
    ~CDocItem() override;
    CDocument* GetDocument() const;
    virtual void Serialize(CArchive& ar);
    // TRUE when the item stands for its whole document (a server's embedded item).
    virtual BOOL IsBlank() const { return FALSE; }

    COleDocument* m_pDocument = nullptr;

protected:
    CDocItem() = default;
};

class COleClientItem;

// A document whose items are kept with it (and deleted with it).
class KV_MFC_API COleDocument : public CDocument {
    DECLARE_DYNAMIC(COleDocument)
public:
    COleDocument();
    ~COleDocument() override;

    void AddItem(CDocItem* pItem);
    void RemoveItem(CDocItem* pItem);
    const std::vector<CDocItem*>& GetItems() const { return m_items; }
    // The item active in place in that view (any view when pWnd is null), or null.
    virtual COleClientItem* GetInPlaceActiveItem(CWnd* pWnd);
    // The one selected item of the view (CView::IsSelected), or null.
    virtual COleClientItem* GetPrimarySelectedItem(CView* pView);
    // With compound files the document is kept in the platform's structured
    // storage: its archive (Serialize, the items with it) in a "Contents"
    // stream, saved into a new storage beside the file that then replaces it.
    void EnableCompoundFile(BOOL bEnable = TRUE) { m_bCompoundFile = bEnable; }
    BOOL m_bCompoundFile = FALSE;
    BOOL OnOpenDocument(LPCSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCSTR lpszPathName) override;
    // The client items (their count, then each item's storage).
    virtual void Serialize(CArchive& ar);
    void DeleteContents() override;
    void OnCloseDocument() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // Paste is enabled while the clipboard offers an object, Paste Link while
    // it offers a link; Links, Convert and the object verbs follow the items.
    afx_msg void OnUpdatePasteMenu(CCmdUI* pCmdUI);
    afx_msg void OnUpdatePasteLinkMenu(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditLinksMenu(CCmdUI* pCmdUI);
    afx_msg void OnUpdateObjectVerbMenu(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditConvertMenu(CCmdUI* pCmdUI);
    // Convert Object: the convert dialog over the selected item; a class
    // chosen there takes the object over with its data.
    afx_msg void OnEditConvert();

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CDocItem*> m_items;
};

enum OLE_NOTIFICATION { OLE_CHANGED, OLE_SAVED, OLE_CLOSED, OLE_RENAMED, OLE_CHANGED_STATE, OLE_CHANGED_ASPECT };

// The container's item of one embedded object.
class KV_MFC_API COleClientItem : public CDocItem {
    DECLARE_DYNAMIC(COleClientItem)
public:
    enum ItemState { emptyState, loadedState, openState, activeState, activeUIState };

    explicit COleClientItem(COleDocument* pContainerDoc = nullptr);
    ~COleClientItem() override;

    // ---- creation: FALSE when no object can be made (the item stays empty) ----
    BOOL CreateNewItem(REFCLSID clsid, DWORD render = OLERENDER_DRAW, CLIPFORMAT cfFormat = 0,
                       LPFORMATETC lpFormatEtc = nullptr);
    BOOL CreateFromData(IDataObject* pDataObject, DWORD render = OLERENDER_DRAW, CLIPFORMAT cfFormat = 0,
                        LPFORMATETC lpFormatEtc = nullptr);
    BOOL CreateFromClipboard(DWORD render = OLERENDER_DRAW, CLIPFORMAT cfFormat = 0, LPFORMATETC lpFormatEtc = nullptr);
    // Whether the clipboard offers an object to paste, a link to paste.
    static BOOL CanPaste();
    static BOOL CanPasteLink();

    ItemState GetItemState() const { return m_nItemState; }
    BOOL IsInPlaceActive() const { return m_nItemState == activeState || m_nItemState == activeUIState; }
    COleDocument* GetDocument() const { return static_cast<COleDocument*>(m_pDocument); }
    // The view the item is active in, or null.
    CView* GetActiveView() const { return m_pView; }
    CLSID GetClassID() const;
    BOOL GetExtent(LPSIZE lpSize, DWORD nDrawAspect = DVASPECT_CONTENT);
    BOOL SetExtent(const CSize& size, DWORD nDrawAspect = DVASPECT_CONTENT);
    // The object's picture into the rectangle.
    BOOL Draw(CDC* pDC, LPCRECT lpBounds, DWORD nDrawAspect = DVASPECT_CONTENT);
    DWORD GetDrawAspect() const { return m_nDrawAspect; }

    // ---- verbs and activation ----
    // In place in pView when the verb and the container allow it; FALSE
    // when the object refuses the verb.
    virtual BOOL DoVerb(LONG nVerb, CView* pView, LPMSG lpMsg = nullptr);
    // Ends in-place activation and the object's running state; the object
    // stays loaded.
    virtual void Close(DWORD dwCloseOption = OLECLOSE_SAVEIFDIRTY);
    // Ends the activation in place (the object keeps running).
    void Deactivate();
    void DeactivateUI();
    // The object's place in the view after the view moved or changed size
    // (null: from OnGetItemPosition).
    BOOL SetItemRects(LPCRECT lpPosRect = nullptr, LPCRECT lpClipRect = nullptr);
    // The object itself (no reference), null while the item is empty.
    IOleObject* m_lpObject = nullptr;
    // The object's frame window while it is active in place.
    HWND GetInPlaceWindow() const { return m_hWndServer; }
    // The object's active part while its user interface is up (no reference), or null.
    IOleInPlaceActiveObject* GetInPlaceActiveObject() const { return m_lpActiveObject; }

    void Serialize(CArchive& ar) override;

    // ---- what the object tells the container (the overrides of derived items) ----
    virtual void OnChange(OLE_NOTIFICATION nCode, DWORD dwParam);
    // The item's place in the active view's client area.
    virtual void OnGetItemPosition(CRect& rPosition);
    virtual void OnDeactivateUI(BOOL bUndoable);
    virtual BOOL CanActivate();
    virtual void OnActivate();
    virtual void OnActivateUI();
    virtual void OnDeactivate();
    virtual BOOL OnChangeItemPosition(const CRect& rectPos);
    virtual void OnShowItem();
    // The frame and document window of in-place activation.
    virtual CFrameWnd* GetDocFrame(CView* pView);

    CRect m_rectPos;

    // The object's data into the item's storage.
    HRESULT SaveToStorage();
    // The object saved and loaded again as an object of another class that
    // reads its data; FALSE (the object as it was) when that class cannot
    // load it, or while the object is active in place.
    BOOL ConvertTo(REFCLSID clsidNew);

protected:
    void Release(DWORD dwCloseOption = OLECLOSE_NOSAVE);
    BOOL FinishCreate(HRESULT hr);
    BOOL NewStorage();

    ItemState m_nItemState = emptyState;
    DWORD m_nDrawAspect = DVASPECT_CONTENT;
    CView* m_pView = nullptr;
    HWND m_hWndServer = nullptr;
    IStorage* m_lpStorage = nullptr;
    ILockBytes* m_lpLockBytes = nullptr;
    IOleInPlaceObject* m_lpInPlaceObject = nullptr;
    IOleInPlaceActiveObject* m_lpActiveObject = nullptr;
    DWORD m_dwConnection = 0;

private:
    friend struct KvClientSite;
    friend struct KvInPlaceFrame;
    KvClientSite* m_pSite;
    KvInPlaceFrame* m_pFrameHook = nullptr;
};
