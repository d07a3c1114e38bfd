// The drawing application's main window: an MDI frame with its toolbars,
// the plain property controls, the status bar with the progress display,
// the docking layout and its saving, and the frame's command group.
#pragma once

#include "drop_targets.h"
#include "frame_bars.h"
#include "frame_ids.h"
#include "frame_ui_callback.h"

#include "controls/palette_bar.h"
#include "galleries/gallery_bars.h"
#include "mfc/bars.h"
#include "mfc/controls.h"
#include "mfc/mdi.h"

#include <memory>

class CMainFrame : public CMDIFrameWnd, public kdraw::FrameBars {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    // ---- status panes and progress ----
    // Pane 1-3 texts (the pointer position, the size, the third pane).
    void SetPaneText(int pane, const char* text);
    CString PaneText(int pane) const;
    // 0, or E_NOTIMPL while the progress windows do not exist.
    HRESULT ShowProgress(BOOL show);
    HRESULT SetProgressText(const char* text);
    // Sets the bar to the rounded percentage, takes one key-down message out
    // of the queue; Escape there or a signalled event gives the cancel code;
    // with pump one paint message is dispatched. E_FAIL without the bar.
    HRESULT StepProgress(float percent, BOOL pump, HANDLE cancel);
    // Follows the active document and view (either may be null): with no
    // view the panes show their placeholders; the text combos are enabled
    // only with a document.
    void SetActiveDocView(CDocument* document, CView* view);
    CDocument* TrackedDocument() const;
    CView* TrackedView() const;

    // The keyboard focus back to the main window 50 ms later (a gallery page
    // that became active asks for it); a pending one starts again.
    void SetFocusLater();

    // The gallery bars: 0 Object Style, 1 Transformations, 2 Layer Gallery,
    // 3 ClipArt Gallery; null for others.
    CControlBar* GalleryBar(int index);
    // The toolbar a View > Toolbars command names, or null.
    CToolBar* ToolbarOfCommand(UINT id) const;
    CStatusBar* StatusBar() const { return m_statusBar.get(); }
    CPaletteBar* PaletteBar() { return &m_paletteBar; }
    CProgressCtrl* ProgressBar() const { return m_progressBar.get(); }
    CStatic* ProgressLabel() const { return m_progressText.get(); }
    CFrameUICallback& FrameHandler() { return m_handler; }
    CFrameDropTarget& DropTarget() { return m_dropTarget; }
    // The frame group's row in the global UI manager, -1 before creation.
    int FrameGroupRow() const { return m_groupRow; }
    // The preferences sheet closed: the plug-in filter entries are rebuilt.
    void PreferencesClosed();
    // The preferences sheet on a page (0 general, 3 plug-ins), modal.
    void ShowPreferences(UINT page);
    // Full-screen mode on or off; off puts the placement of before back.
    void ToggleFullScreen();
    BOOL IsFullScreen() const;
    // Preferences, full-screen mode, the plug-in Tools entries and help
    // (frame_commands.cpp), then the framework's route.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    // The prompt of a command; a greyed Paste says why it is greyed.
    void GetMessageString(UINT nID, CString& rMessage) const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    // The floating bars a restored layout made wait for the frame to show:
    // they show once it is on the screen.
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg LRESULT OnShowFloatingBars(WPARAM, LPARAM);
    // The property controls on the Alternate and Text bars follow their
    // update handlers as the bars' buttons do.
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    // View > Toolbars: shows or hides one toolbar, checked while shown.
    afx_msg void OnViewToolbar(UINT id);
    afx_msg void OnUpdateViewToolbar(CCmdUI* ui);
    // View > Palette: shows or hides the palette bar, checked while shown.
    afx_msg void OnViewPalette();
    afx_msg void OnUpdateViewPalette(CCmdUI* ui);
    // Tools > Colors: the colour mixer on the active drawing's active palette.
    afx_msg void OnColorMixer();
    afx_msg void OnUpdateColorMixer(CCmdUI* ui);
    // Galleries > page: shows the page's bar on it, or hides the bar showing it.
    afx_msg void OnGalleryPage(UINT id);
    afx_msg void OnUpdateGalleryPage(CCmdUI* ui);
    // The named views: Alt+1 to Alt+0, the views by number, Add View.
    afx_msg void OnNamedView(UINT id);
    afx_msg void OnUpdateAddView(CCmdUI* ui);
    BOOL createGalleryBars();
    // The Bitmaps popup's plug-in filter entries (plugin_menu.cpp), then the framework's.
    afx_msg void OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu);
    DECLARE_MESSAGE_MAP()

private:
    BOOL createStatusBar();
    void dockBars();
    void createProgress();
    void registerGroup();
    void removeGroup();

    CFrameUICallback m_handler;
    CFrameDropTarget m_dropTarget;
    CTransformationsGalleryBar m_transformationsBar;
    CObjectStylesGalleryBar m_objectStylesBar;
    CLayersGalleryBar m_layersBar;
    CClipartsGalleryBar m_clipartsBar;
    CPaletteBar m_paletteBar;
    std::unique_ptr<CStatusBar> m_statusBar;
    std::unique_ptr<CProgressCtrl> m_progressBar;
    std::unique_ptr<CStatic> m_progressText;
    int m_groupRow = -1;
    UINT_PTR m_focusTimer = 0;
};

// The one main frame, or null.
CMainFrame* TheMainFrame();
// The gallery pages' host (app_gallery_host.cpp), installed at the start for
// the whole run: every main frame's pages reach the program through it, and
// it answers nothing while there is no main frame.
void InstallDrawGalleryHost(BOOL install);
