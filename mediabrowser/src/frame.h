// The browser's main frame: four panes in nested static splitters (folder
// tree and filter pane on the left, file table and file view on the right),
// the toolbar with the address box, the Back, Forward and Favourites buttons
// and the thumbnail-size slider, the status bar with its counters and the
// progress display; history and tree commands; the ordered close.
#pragma once

#include "common/focus_mark.h"

#include "document/doc.h"
#include "document/doc_views.h"
#include "inplace_frame.h"
#include "views/shell_combo.h"
#include "common/small_windows.h"

#include "gifanim/app_shell.h"
#include "mfc/bars.h"
#include "mfc/controls.h"
#include "mfc/static_splitter.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kme {

class CKAdresarView;
class CKMExplorerDoc;

class CMainFrame : public CFrameWnd, public FramePane {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCTA cs, CCreateContext* context) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // Shows the folder's title in the caption.
    void ShowAddress(const std::string& title) override;
    HWND PaneWindow() const override { return m_hWnd; }
    // The in-place frame, in server mode while it is made.
    SteeredPane* Steered() override;
    // The close after the tree and the file view have let go: in server mode
    // the process ends, else the frame closes.
    void FinishClose();
    void FinishEndSession();

    // Server mode: the pop-up that carries the folder tree and the file view
    // (none in normal mode).
    CKMainOleFrame* InPlaceFrame() const { return m_inPlaceFrame; }
    void ForgetInPlaceFrame(CKMainOleFrame* f)
    {
        if (m_inPlaceFrame == f) m_inPlaceFrame = nullptr;
    }

    // The registered messages of other programs steering the browser
    // (the /X mark and its in-place frame); FALSE for any other message.
    BOOL OnServerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // The history menus of the Back and Forward buttons: up to 9 entries.
    void FillBackMenu(HMENU menu);
    void FillForwardMenu(HMENU menu);
    // n entries older / newer in the folder history, selected in the tree.
    void GoBack(int n);
    void GoForward(int n);

    // ---- progress (messages 1124 to 1126) ----
    void BeginProgress(const CString& format, int total);
    void SetProgress(int value);
    void EndProgress();
    BOOL ProgressShown() const { return m_progressBar != nullptr; }
    int ProgressTotal() const { return m_progressTotal; }
    int ProgressPosition() const { return m_progressPos; }
    int ProgressDivisor() const { return m_stepDivisor; }
    CString ProgressLabel() const;

    CKAdresarView* TreeView() const;
    CKMExplorerDoc* Document() const;

    // The splitters' bars carry the mark of the pane that has the focus.
    CFocusSplitter m_mainSplitter, m_rightSplitter, m_leftSplitter;
    CKMainOleFrame* m_inPlaceFrame = nullptr; // deletes itself with its window
    std::unique_ptr<CShellComboBox> m_addressBox;
    std::unique_ptr<CSliderCtrl> m_slider;
    std::unique_ptr<CKDropDownButton> m_back, m_forward, m_favourites;
    kgs::CToolBarEx m_toolBar;
    CStatusBar m_statusBar;
    BOOL m_startingUp = TRUE; // until 1133 arrives
    int m_lastShown[3] = {-1, -1, -1};

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg LRESULT OnHelpRequest(WPARAM wParam, LPARAM lParam);
    afx_msg void OnClose();
    afx_msg void OnHistoryBack();
    afx_msg void OnHistoryForward();
    afx_msg void OnHistoryStep(UINT id);
    afx_msg void OnUpdateHistoryBack(CCmdUI* ui);
    afx_msg void OnUpdateHistoryForward(CCmdUI* ui);
    afx_msg void OnTreeParent();
    afx_msg void OnTreeRefresh();
    afx_msg void OnFocusTree();
    afx_msg void OnInPlaceTreeFocus();
    afx_msg void OnAddressDrop();
    afx_msg void OnSize(UINT id);
    afx_msg void OnUpdateSize(CCmdUI* ui);
    afx_msg void OnFavourites();
    afx_msg void OnSettingsSheet();
    afx_msg void OnAutoView();
    afx_msg void OnUpdateAutoView(CCmdUI* ui);
    // Playback in the thumbnails on or off; turning it on warns unless told
    // not to any more.
    afx_msg void OnAutoPlay(UINT id);
    afx_msg void OnUpdateAutoPlay(CCmdUI* ui);
    // The viewer or the GIF animator of the program folder, started bare.
    afx_msg void OnStartProgram(UINT id);
    afx_msg void OnFolderListing();
    afx_msg void OnUpdateFolderListing(CCmdUI* ui);
    // The file opened by the desktop's program for its type (42044).
    void openWithDesktop(const std::string& path);
    afx_msg void OnOpenCurrent();
    afx_msg void OnCurrentProperties();
    afx_msg void OnUpdateOpenCurrent(CCmdUI* ui);
    afx_msg void OnUpdateAlways(CCmdUI* ui);
    afx_msg void OnUpdateFolders(CCmdUI* ui);
    afx_msg void OnUpdateFiles(CCmdUI* ui);
    afx_msg void OnUpdateSelected(CCmdUI* ui);
    afx_msg void OnUpdateSelectedSize(CCmdUI* ui);
    DECLARE_MESSAGE_MAP()

private:
    // Tab and F6 (backwards with Shift): the focus to the next of the folder
    // tree, the file table and the file view, in the order 42040 follows
    // from each. TRUE when the key was taken.
    bool movePaneFocus(const MSG& msg);
    void postToThumbnails(UINT command);
    // A second browser on the current folder (42119).
    void openSecondWindow();
    // The selected files of the list (path, name), folders left out.
    std::vector<std::pair<std::string, std::string>> selectedFiles() const;
    // The selected files handed to the mail program (42012).
    void sendMail();
    std::unique_ptr<CProgressCtrl> m_progressBar;
    std::unique_ptr<CStatic> m_progressLabel;
    int m_progressTotal = 1;
    int m_progressPos = 0;
    int m_stepCounter = 0;
    int m_stepDivisor = 1;
    CString m_progressFormat;
    int m_leftHeight = -1, m_leftLower = 0;
    void placeOnToolBar(CWnd& control, UINT id, int width, int height);
    void setPaneText(UINT id, const CString& text, int minimum);
    void storePlacement();
    void routeWheel(WPARAM wParam, LPARAM lParam);
    void fillHistoryMenu(HMENU menu, int direction);
};

CMainFrame* TheFrame();

} // namespace kme
