// Multiple-document frames: the main frame over an MDI client that holds the
// child frames, the child frames (one per view of a document, numbered when a
// document has several) and the template that makes a document and a child
// frame per File New or Open. The frame's menu bar and accelerators follow the
// active child's template; with no child they are the main frame's own.
#pragma once

#include "mfc/doc.h"

#include <vector>

#define AFX_IDM_WINDOW_FIRST 0xE130
#define AFX_IDM_WINDOW_LAST 0xE13F
// The children of the client, in the Window popup: nine, then "More Windows...".
#define AFX_IDM_FIRST_MDICHILD 0xFF00

class CMDIChildWnd;

class KV_MFC_API CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    CMDIFrameWnd();

    BOOL OnCreateClient(LPCREATESTRUCTA lpcs, CCreateContext* pContext) override;
    // The MDI client in the client area, listing its children in hWindowMenu.
    virtual BOOL CreateClient(LPCREATESTRUCTA lpcs, HMENU hWindowMenu);
    // The popup of a menu bar that holds the Window commands (the last such), or null.
    virtual HMENU GetWindowMenuPopup(HMENU hMenuBar);

    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    void MDIActivate(CWnd* pWndActivate);
    void MDINext();
    void MDIPrev();
    void MDICascade();
    void MDITile(int nType = MDITILE_HORIZONTAL);
    void MDIIconArrange();
    void MDIMaximize(CWnd* pWnd);
    void MDIRestore(CWnd* pWnd);
    // Returns the menu bar it replaced.
    HMENU MDISetMenu(HMENU hFrameMenu, HMENU hWindowMenu);

    // The active child's menu, or hMenuAlt, or the frame's own.
    virtual void OnUpdateFrameMenu(HMENU hMenuAlt);
    // The active child frame, or this frame when none is.
    virtual CFrameWnd* GetActiveFrame();
    CDocument* GetActiveDocument() override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    // Ctrl+F4 and Ctrl+F6 for the children, then the active template's accelerators.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    HWND m_hWndMDIClient = nullptr;

protected:
    afx_msg void OnWindowNew();
    afx_msg BOOL OnMDIWindowCmd(UINT nID);
    afx_msg void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    friend class CMDIChildWnd;
    void updateTitleFromActive(BOOL bAddToTitle);
};

class KV_MFC_API CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();

    // A child of the main frame's MDI client, with its template's shared menu and accelerators.
    BOOL LoadFrame(UINT nIDResource,
                   DWORD dwDefaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    using CFrameWnd::Create;
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName,
                        DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
                        CMDIFrameWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    void ActivateFrame(int nCmdShow = -1) override;
    // "Doc", or "Doc:2" for the second of a document's frames.
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    // Puts the template's menu (or the frame's when bActive is FALSE) on the main frame.
    virtual void OnUpdateFrameMenu(BOOL bActive, CWnd* pActivateWnd, HMENU hMenuAlt);
    CMDIFrameWnd* GetMDIFrame() const;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    void MDIActivate();
    void MDIDestroy();
    void MDIMaximize();
    void MDIRestore();
    // Which of its document's frames this is (1, 2, ...), or 0 when it is the only one.
    int GetWindowNumber() const;

    HMENU m_hMenuShared = nullptr;
    static const RECT rectDefault;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    afx_msg void OnClose();
    afx_msg LRESULT OnMDIActivateMsg(WPARAM wParam, LPARAM lParam);
    afx_msg void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    DECLARE_MESSAGE_MAP()

private:
    friend class CMDIFrameWnd;
    void updateOwnTitle(BOOL bAddToTitle);
};

// Documents without limit, each with its own child frame. New documents are
// "<doc name><n>", n counting up from 1 for the template's lifetime.
class KV_MFC_API CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                      CRuntimeClass* pViewClass);
    ~CMultiDocTemplate() override;
    // A new document and frame each time; a failed open leaves nothing behind.
    CDocument* OpenDocumentFile(LPCSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    CDocument* GetFirstDocument() const override { return m_docList.empty() ? nullptr : m_docList.front(); }
    const std::vector<CDocument*>& GetDocuments() const { return m_docList; }
    void AddDocument(CDocument* pDoc) override;
    void RemoveDocument(CDocument* pDoc) override;
    void CloseAllDocuments(BOOL bEndSession) override;
    BOOL SaveAllModified() override;
    void LoadTemplate() override;
    virtual void SetDefaultTitle(CDocument* pDocument);

    // The menus and accelerators of the resources the document's OLE roles use.
    void SetContainerInfo(UINT nIDOleInPlaceContainer);
    void SetServerInfo(UINT nIDOleEmbedding, UINT nIDOleInPlaceServer = 0, CRuntimeClass* pOleFrameClass = nullptr,
                       CRuntimeClass* pOleViewClass = nullptr);

    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelTable = nullptr;
    UINT m_nUntitledCount = 0;
    UINT m_nIDContainerResource = 0;
    UINT m_nIDEmbeddingResource = 0;
    UINT m_nIDServerResource = 0;
    CRuntimeClass* m_pOleFrameClass = nullptr;
    CRuntimeClass* m_pOleViewClass = nullptr;
    HMENU m_hMenuInPlace = nullptr;
    HACCEL m_hAccelInPlace = nullptr;
    HMENU m_hMenuEmbedding = nullptr;
    HACCEL m_hAccelEmbedding = nullptr;
    HMENU m_hMenuInPlaceServer = nullptr;
    HACCEL m_hAccelInPlaceServer = nullptr;

private:
    std::vector<CDocument*> m_docList;
};
