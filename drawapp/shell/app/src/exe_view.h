// The drawing view: no drawing of its own; it carries the core view on its
// canvas child, frames the canvas with the scroll bars the core drives, and
// keeps the main frame's active document and view.
#pragma once

#include "drop_targets.h"
#include "controls/small_controls.h"
#include "controls/view_bars.h"
#include "kmf/interfaces/ui_manager.h"
#include "mfc/controls.h"
#include "mfc/doc.h"

struct IMorView;
struct IMorUIManager;
struct IMorDocumentViews;
class CMapper;
class CStdNode;
class CExeDoc;
class CExeSplitterWnd;
class CTwainSession;

// Items of the view command group.
inline constexpr int kViewItemCount = 42;

// The canvas: the window the core view paints; it hands the core view its
// mouse, paint, size, cursor and timer messages, and takes drops.
class CViewCanvasWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CCanvasDropTarget& DropTarget() { return m_dropTarget; }
    // What a right-button release the tools left alone does: the
    // "rightMouseButton" preference of the application's group (switch
    // tools, edit tool, the canvas's pop-up menu).
    static int RightButtonAction();
    IMorView* m_pView = nullptr;
    IMorDocumentViews* m_pViews = nullptr;

private:
    void onRightButtonUp(UINT flags, POINT at);
    CCanvasDropTarget m_dropTarget{*this};
};

class CExeView;

// The view's handler of items 31 and 32 of its command bar: the tools report
// a drag's start and current points there for the rulers' markers.
class CViewItemHandler final : public IMorUIItemHandler {
public:
    explicit CViewItemHandler(CExeView& owner) : m_owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    // The object lives inside its view: the count never deletes it.
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }
    STDMETHODIMP OnItemState(int row, int item, DWORD value) override;
    // data: two ints (document units), or null to clear; 1 when already clear.
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR data) override;
    STDMETHODIMP OnItemQuery(int row, int item, LONG_PTR argument) override;

    bool HasStart() const { return m_bStart; }
    bool HasCurrent() const { return m_bCurrent; }
    POINT Start() const { return m_start; }
    POINT Current() const { return m_current; }

private:
    int m_cRef = 0;
    bool m_bStart = false;
    POINT m_start{};
    bool m_bCurrent = false;
    POINT m_current{};
    CExeView& m_owner;
};

class CExeView : public CView, public CViewBarsHost {
    DECLARE_DYNCREATE(CExeView)
public:
    CExeView();
    ~CExeView() override;

    CExeDoc* GetDocument() const;
    IMorView* CoreView() const { return m_pView; }
    CViewCanvasWnd& Canvas() { return m_canvas; }
    CExeSplitterWnd* Splitter() const { return m_pSplitter; }
    BOOL HorzSplitBoxShown() const { return m_bHorzSplitBox; }
    BOOL VertSplitBoxShown() const { return m_bVertSplitBox; }
    int IsActive() const { return m_bActive; }
    // The document is edited in place: no page bar, no split boxes.
    void SetInPlaceActive(int active);
    int IsInPlaceActive() const { return m_bInPlaceActive; }

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    void OnDraw(HDC) override {}
    void OnUpdate(CView*, LPARAM, CObject*) override {}
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The view's editing commands invoke the items of its command bar, whose
    // states their entries follow.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    CViewItemHandler& ItemHandler() { return m_itemHandler; }
    IMorUIManager* ViewUIManager() const { return m_pUIManager; }
    DWORD ItemState(int item) const { return item >= 0 && item < kViewItemCount ? m_itemStates[item] : 0; }
    // The Layers gallery's commands: items 23, 25, 24 and the command of item 20.
    void SelectAllOnActiveLayer();
    void AddActiveLayerToSelection();
    void RemoveActiveLayerFromSelection();
    void MoveSelectionToActiveLayer();

    // While Scan Image runs, the scan session sees the thread's messages first.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CTwainSession* ScanSession() const { return m_pScanSession; }

    // A core view notification that its document passed on.
    void OnCoreNotify(void* sender, int code, void* data);
    void SetSplitter(CExeSplitterWnd* splitter, BOOL horz, BOOL vert);
    void ShowSplitBoxes(BOOL horz, BOOL vert);
    void RecalcLayout(BOOL redraw);
    // Both rulers repainted now.
    void UpdateRulers();
    void ShowRulers(BOOL show, BOOL redraw);
    BOOL RulersShown() const { return m_bRulers; }
    void ActivateRulerMarkers(BOOL on);
    CHorzRuler& HorzRuler() { return m_horzRuler; }
    CVertRuler& VertRuler() { return m_vertRuler; }
    CSplitBox& HorzSplitBox() { return m_horzSplitBox; }
    CSplitBox& VertSplitBox() { return m_vertSplitBox; }
    CPageBar& PageBar() { return m_pageBar; }

    // What the view's bars ask of it.
    IMorView* BarsCoreView() const override { return m_pView; }
    IUnknown* BarsCoreDocument() const override;
    IMorUIManager* BarsUIManager() const override { return m_pUIManager; }
    HWND BarsDrawingWindow() const override { return m_canvas.m_hWnd; }
    void BarsShowDocumentProperties(int page) override;
    int GetCurrentPage() const override;
    // The core page node the view shows; null without a core view.
    CStdNode* GetCurrentPageNode() const;
    // The page shown alone on the whole screen until a key or a button
    // (view_display_commands.cpp).
    void RunFullScreenPreview();
    // Page operations and the page and layer commands (page_layer_commands.cpp).
    void ShowPage(CStdNode* page);
    void GoToFirstPage();
    void GoToLastPage();
    void GoToMasterPage();
    void GoToPrevPage();
    void GoToNextPage();
    void AddPages();
    void DeletePages();
    void GoToPageAsked();
    void ShowGridSettings();
    void ShowGuidelineSettings();
    // New Layer: the Layer Properties dialog proposes "Layer <n>", n this
    // view's own count; the layer goes above the active one and becomes active.
    void AddLayer();
    // Asks, then deletes the layer the property bar's layer combo shows.
    void DeleteActiveLayer();
    int GetPageCount() const override;
    void GoToPage(int page) override;
    BOOL AddPageBeside(BOOL after) override;

    // Why Paste cannot run now, for the prompt of its greyed command: the
    // clipboard holds text only, which no filter reads. Empty while Paste
    // can run, or for another reason.
    CString PasteRefusal() const;

    // Notifications the view received, for those that follow them.
    int m_notifications = 0;
    int m_lastNotification = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // Taken in WindowProc, in the order the navigator, the core and the
    // default must see them; each answers the message's result.
    LRESULT OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT OnMove(int x, int y);
    // Scan Image and the images it delivers (scan_image.cpp).
    afx_msg void OnScanImage();
    afx_msg LRESULT OnScanStart(WPARAM, LPARAM);
    afx_msg void OnUpdateScanImage(CCmdUI* ui);
    afx_msg LRESULT OnScanImageMessage(WPARAM, LPARAM lParam);
    // The plug-in filter commands on the one selected bitmap (bitmap_filter.cpp).
    afx_msg void OnBitmapFilter(UINT id);
    afx_msg void OnUpdateBitmapFilter(CCmdUI* ui);
    // The clipboard and file exchange commands (clipboard_commands.cpp).
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditPasteAs();
    void OnCopyToFile();
    void OnPasteFromFile();
    // Print: the application's print dialog, then one request to the core
    // (print_command.cpp).
    // Print Direct prints with the settings last stored, without the dialog.
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    afx_msg void OnFilePrint();
    afx_msg void OnFilePrintDirect();
    afx_msg void OnUpdateFilePrint(CCmdUI* ui);
    void PrintDrawing(bool direct);
    afx_msg void OnSelectByType();
    // Rasterize: the selection as one bitmap object (rasterize.cpp).
    afx_msg void OnRasterize();
    afx_msg void OnUpdateRasterize(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()

private:
    // A key, scroll or wheel message the core view handled (*result 1).
    BOOL passToCore(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Copy, Cut, Paste, Paste As, Copy to File, Paste from File and their
    // entries; FALSE for other commands.
    BOOL onClipboardCommand(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);
    DWORD clipboardItemState(int item) const;
    // The page and layer commands; FALSE for other commands.
    BOOL onPageLayerCommand(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);
    int m_nextLayerNumber = 1;
    // The ink slides, Redraw and Full-Screen Preview; FALSE for other commands.
    BOOL onDisplayCommand(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);
    IUnknown* coreDocumentOfView() const;
    // A text tool that took the command over gets it (taken set then).
    void invokeIfTakenOver(int item, bool& taken);
    // The creation tool in charge makes way for the edit tool.
    void beforePasting();
    bool canPaste(bool pasteAs) const;
    void sendActivate(BOOL activate, CView* other);
    // The objects of page 1 fill the view, or the whole page without any.
    void fitDrawing();
    void setUpCommandBar();
    void invokeViewItem(int item);
    void toggleRulers();
    CViewItemHandler m_itemHandler{*this};
    DWORD m_itemStates[kViewItemCount] = {};
    IMorUIManager* m_pUIManager = nullptr;
    CViewCanvasWnd m_canvas;
    int m_bActive = 0;
    CScrollBar m_vertScroll;
    CScrollBar m_horzScroll;
    CViewFillerWnd m_filler;
    CHorzRuler m_horzRuler;
    CVertRuler m_vertRuler;
    BOOL m_bRulers = TRUE;
    CSplitBox m_vertSplitBox{0};
    CSplitBox m_horzSplitBox{1};
    CPageBar m_pageBar;
    CExeSplitterWnd* m_pSplitter = nullptr;
    BOOL m_bVertSplitBox = TRUE;
    BOOL m_bHorzSplitBox = TRUE;
    int m_bInPlaceActive = 0;
    IMorView* m_pView = nullptr;
    IMorDocumentViews* m_pViews = nullptr;
    CMapper* m_pMapper = nullptr;
    CTwainSession* m_pScanSession = nullptr;
};
