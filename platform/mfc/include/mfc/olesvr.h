// Documents that other programs' documents embed: the server document (the
// object a container holds, with its data in the container's storage), its
// server items (what it draws and how large it is), the frame it puts into
// the container's window for editing in place, and that frame's resize bar.
//
// Container and server share one process and one window tree: the in-place
// frame is a child of the container's view, the server's bars are children
// of the container's frame and laid out by it, and the server's in-place
// menu is merged into the container's menu bar at its group gaps.
#pragma once

#include "mfc/bars.h"
#include "mfc/oledoc.h"

#define AFX_IDW_RESIZE_BAR 0xE803

class COleIPFrameWnd;
class COleServerItem;
struct KvServerObject;

class KV_MFC_API COleServerDoc : public COleDocument {
    DECLARE_DYNAMIC(COleServerDoc)
public:
    COleServerDoc();
    ~COleServerDoc() override;

    // The item that stands for the whole document (made once by OnGetEmbeddedItem).
    COleServerItem* GetEmbeddedItem();
    // TRUE while a container holds the document.
    BOOL IsEmbedded() const { return m_bEmbedded; }
    BOOL IsInPlaceActive() const { return m_pInPlaceFrame != nullptr; }
    COleIPFrameWnd* GetInPlaceFrame() const { return m_pInPlaceFrame; }
    // OnUpdate of every server item but pSender.
    void UpdateAllItems(COleServerItem* pSender, LPARAM lHint = 0, CObject* pHint = nullptr,
                        DWORD nDrawAspect = DVASPECT_CONTENT);
    // The container's client site, null while not embedded.
    IOleClientSite* GetClientSite() const { return m_lpClientSite; }

    // ---- in-place activation ----
    // The in-place frame of the template's in-place frame class (from its
    // in-place server resource), a child of pParentWnd with a view of this
    // document; null when it cannot be made.
    virtual COleIPFrameWnd* CreateInPlaceFrame(CWnd* pParentWnd);
    virtual void DestroyInPlaceFrame(COleIPFrameWnd* pFrameWnd);
    // The in-place frame's bars in the container's frame shown or hidden.
    virtual void OnShowControlBars(CFrameWnd* pFrameWnd, BOOL bShow);
    // In-place activation ended.
    virtual void OnDeactivate();
    virtual void OnDeactivateUI(BOOL bUndoable);
    // The container moved the object: the in-place frame follows.
    virtual void OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect);
    virtual void OnDocWindowActivate(BOOL bActivate);
    // Document object servers are not offered (no container of the suite asks).
    virtual IUnknown* GetDocObjectServer(IUnknown* pDocSite);
    // Open in a window of its own (bShow) or hide it.
    virtual void OnShowDocument(BOOL bShow);
    // Edits in place in the container that asked; FALSE when the container or
    // the template does not allow it.
    virtual BOOL ActivateInPlace();
    // The in-place frame's resize bar moved the object's border.
    void RequestPositionChange(LPCRECT lpPosRect);
    // The embedded item must come from here.
    virtual COleServerItem* OnGetEmbeddedItem() = 0;

    void Serialize(CArchive& ar) override;
    void OnCloseDocument() override;
    void OnFinalRelease() override;
    IUnknown* GetInterface(REFIID iid) override;
    // The container's client site and host names (the object's IOleObject calls these).
    virtual void OnSetClientSite(IOleClientSite* pSite);
    void NotifyChanged();
    void NotifyClosed();
    void NotifySaved();

    BOOL m_bEmbedded = FALSE;
    // The class the object answers as (set by the template's class object).
    CLSID m_clsid{};
    // Made by a class object: its one reference is the container's, not the
    // framework's.
    BOOL m_bFactoryMade = FALSE;
    // The document's module, whose state the object's interfaces run in.
    AFX_MODULE_STATE* m_pModuleState;

    // The object's interfaces: the end of in-place activation (uiOnly: the
    // menus and bars only), and the containers' advise sinks.
    void DeactivateInPlace(bool uiOnly);
    void Advise(IAdviseSink* sink, DWORD* connection);
    std::vector<IAdviseSink*> m_sinks;

private:
    friend struct KvServerObject;
    friend class COleServerItem;
    BOOL m_bClosed = FALSE;
    BOOL m_bInClose = FALSE;
    BOOL m_bUIActive = FALSE;
    std::vector<HMENU> m_serverPopups;
    COleServerItem* m_pEmbeddedItem = nullptr;
    IOleClientSite* m_lpClientSite = nullptr;
    IOleInPlaceSite* m_lpInPlaceSite = nullptr;
    IOleInPlaceFrame* m_lpFrame = nullptr;
    COleIPFrameWnd* m_pInPlaceFrame = nullptr;
    HMENU m_hSharedMenu = nullptr;
    HOLEMENU m_hOleMenu = nullptr;
    OLEMENUGROUPWIDTHS m_menuWidths{};
    KvServerObject* m_pObject;
    CFrameWnd* m_pOpenFrame = nullptr;
};

// What a server document shows of itself to a container.
class KV_MFC_API COleServerItem : public CDocItem {
    DECLARE_DYNAMIC(COleServerItem)
public:
    COleServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete);
    ~COleServerItem() override;
    COleServerDoc* GetDocument() const { return static_cast<COleServerDoc*>(m_pDocument); }
    BOOL IsLinkedItem() const { return FALSE; }
    BOOL IsBlank() const override { return GetDocument() && GetDocument()->m_pEmbeddedItem == this; }
    // The containers of the document hear of a change of the aspect.
    void NotifyClient(OLE_NOTIFICATION nCode, DWORD dwParam);
    void NotifyChanged(DWORD nDrawAspect = DVASPECT_CONTENT) { NotifyClient(OLE_CHANGED, nDrawAspect); }

    // The picture in the extent's logical units; FALSE when nothing is drawn.
    virtual BOOL OnDraw(CDC* pDC, CSize& rSize) = 0;
    // Another item changed the document: the containers hear of it.
    virtual void OnUpdate(COleServerItem* pSender, LPARAM lHint, CObject* pHint, DWORD nDrawAspect);
    virtual BOOL OnSetExtent(DWORD nDrawAspect, const CSize& size);
    // The content extent in hundredths of a millimetre (m_sizeExtent).
    virtual BOOL OnGetExtent(DWORD nDrawAspect, CSize& rSize);
    // Show, primary and in-place verbs edit in place when possible, else
    // open; Open opens; Hide hides. Other verbs are the primary one.
    virtual void OnDoVerb(LONG iVerb);
    virtual void OnShow();
    virtual void OnOpen();
    virtual void OnHide();

    CSize m_sizeExtent = CSize(5000, 5000);
    BOOL m_bAutoDelete;
};

// A server item of a document that could also be a document object; the
// container-side document object protocol is not offered, so it behaves
// as its base.
class KV_MFC_API CDocObjectServerItem : public COleServerItem {
    DECLARE_DYNAMIC(CDocObjectServerItem)
public:
    CDocObjectServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete);
    void OnDoVerb(LONG iVerb) override;
    void OnHide() override;
};

// The border with eight handles around an object edited in place; dragging
// a handle asks the container for the new place.
class KV_MFC_API COleResizeBar : public CControlBar {
    DECLARE_DYNAMIC(COleResizeBar)
public:
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE, UINT nID = AFX_IDW_RESIZE_BAR);
#pragma GCC diagnostic pop
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The handles' width: the border around the view.
    static constexpr int kBorder = 6;
    // Which handle a point of the bar lies on: 0 none, 1-8 clockwise from the top left.
    int HitTest(CPoint point) const;

private:
    void Paint();
    int m_nTracking = 0;
    CPoint m_ptStart;
    CRect m_rectStart;
};

// The frame of a document edited in place: a child of the container's view,
// the resize bar around the server's view, the server's bars created in the
// container's frame by OnCreateControlBars.
class KV_MFC_API COleIPFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(COleIPFrameWnd)
public:
    COleIPFrameWnd();
    ~COleIPFrameWnd() override;
    // pWndFrame: the container's frame; pWndDoc: its document window (null
    // when the frame is that too). FALSE ends the activation.
    virtual BOOL OnCreateControlBars(CFrameWnd* pWndFrame, CFrameWnd* pWndDoc);
    // The frame around the object's place, the view exactly on it.
    virtual void RepositionFrame(LPCRECT lpPosRect, LPCRECT lpClipRect);
    void RecalcLayout(BOOL bNotify = TRUE) override;
    // The server's accelerators first, then the container's.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    CDocument* GetActiveDocument() override;

    // The container's frame (and document window) while active.
    CFrameWnd* m_pMainFrame = nullptr;
    CFrameWnd* m_pDocFrame = nullptr;
    COleServerDoc* m_pServerDoc = nullptr;
    HACCEL m_hAccelContainer = nullptr;

    // The bars made in the container's frame, shown or hidden together and
    // taken out of its layout when the frame goes.
    void AddContainerBar(CControlBar* pBar);
    void ShowContainerBars(BOOL bShow);
    void ReleaseContainerBars();

protected:
    afx_msg void OnDestroy();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CControlBar*> m_containerBars;
    // Bars the frame hid with the user interface (the server's own hidden ones stay so).
    std::vector<CControlBar*> m_hiddenBars;
};
