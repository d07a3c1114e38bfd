// The viewer's main frame: both toolbars with the zoom box, the status bar
// with its picture and position panes and the progress display, the
// top-most switch, the filter menu and the hand-over to the media browser;
// and the zoom box itself.
#pragma once

#include <string>

#include "app_services.h"
#include "kpi32.h"

class CTwainSession;

#include "mfc/bars.h"
#include "mfc/controls.h"

namespace kpv {

// The toolbar's combo box of zoom choices: visible and editable whatever
// style it is created with; it reports its list found closed and passes
// the wheel to the main window while the list is closed.
class CZoomComboBox : public CComboBox {
    DECLARE_DYNAMIC(CZoomComboBox)
public:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

inline constexpr DWORD kZoomBoxStyle = 0x50200042;
inline constexpr UINT kMainToolbarId = 59432;
inline constexpr UINT kEffectsToolbarId = 59433;

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CWnd* GetMessageBar() override;
    // The idle text tells of a picture read from a damaged file.
    void GetMessageString(UINT id, CString& message) const override;
    void DockBarBeside(CControlBar* bar, CControlBar* beside) { DockControlBarBeside(bar, beside); }
    // Progress display steps at each multiple of this (1, 30, 50 or 100).
    void SetProgressStep(int step) { m_progressStep = step > 0 ? step : 1; }
    BOOL ProgressShown() const { return m_progressShown; }
    CString ProgressLabel() const;
    // The plug-in host of the filter menu (null until the menu is first
    // opened with usable plug-ins).
    HKPIHOST PlugInHost() const { return m_plugInHost; }
    // The plug-ins changed: the filter menu is built again at its next
    // opening, with a new host.
    void ResetPlugIns();
    // Scanning: the session exists while the scan command runs.
    BOOL EnsureTwainSession();
    void BringToFront();
    BOOL PreTranslateMessage(MSG* pMsg) override;
    CTwainSession* ScanSession() const { return m_pSession; }
    afx_msg void OnScan();
    afx_msg LRESULT OnScanImage(WPARAM wParam, LPARAM lParam);
    int ProgressPosition() const;
    // Stores the window's placement in the process-wide state.
    void StorePlacement();
    // The registered messages of the viewer's protocol: other programs'
    // requests reach this window over the session bus.
    void ServeRegisteredMessages();
    BOOL OnViewerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    CToolBarEx m_mainBar;
    CToolBarEx m_effectsBar;
    CStatusBar m_statusBar;
    CZoomComboBox m_zoomBox;
    CListBox m_folderList;
    // The folder the list holds the names of ("" when not valid).
    std::string m_folderPattern;
    HANDLE m_watchThread = nullptr;
    HANDLE m_watchStop = nullptr;

    // Stops the running watch (joined: it posts nothing afterwards), then
    // watches folder for name changes unless it is empty.
    void StartFolderWatch(const std::string& folder);
    void FillFolderList(const std::string& folder);
    afx_msg void OnFolderNext();
    afx_msg void OnFolderPrevious();
    afx_msg void OnFolderFirst();
    afx_msg void OnFolderLast();
    afx_msg void OnFolderDelete();
    afx_msg void OnUpdateFolderCommand(CCmdUI* ui);
    void OnFolderChanged();
    int m_zoomIndex = 12;
    int m_separatorIndex = 9;
    BOOL m_filterMenuBuilt = FALSE;
    // The plug-in host of the filter menu's commands, from the first opening
    // of the menu with usable plug-ins until the plug-ins change.
    HKPIHOST m_plugInHost = nullptr;
    CTwainSession* m_pSession = nullptr;
    void ShowScanError();
    BOOL m_pluginReset = FALSE;
    BOOL m_vtiChecked = FALSE;

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg LRESULT OnHelpRequest(WPARAM wParam, LPARAM lParam);
    afx_msg void OnClose();
    afx_msg void OnInitMenuPopup(HMENU popup, UINT index, BOOL sysMenu);
    afx_msg void OnZoomBoxSync();
    afx_msg void OnZoomBoxClosed();
    afx_msg void OnFocusZoomBox();
    afx_msg void OnApplyTopMost();
    afx_msg void OnViewMainBar();
    afx_msg void OnUpdateViewMainBar(CCmdUI* ui);
    afx_msg void OnViewEffects();
    afx_msg void OnUpdateViewEffects(CCmdUI* ui);
    afx_msg void OnHideEffects();
    afx_msg void OnShowEffects();
    afx_msg void OnHandOver();
    afx_msg void OnUpdateAlways(CCmdUI* ui);
    afx_msg void OnPreferences();
    afx_msg void OnUpdatePicturePane(CCmdUI* ui);
    afx_msg void OnUpdatePositionPane(CCmdUI* ui);
    afx_msg LRESULT OnProgressStart(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgressStep(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgressEnd(WPARAM wParam, LPARAM lParam);

protected:
    DECLARE_MESSAGE_MAP()

private:
    void useFolderOf(const std::string& path);
    void stepFolder(bool next);
    void showProgressValue(int value);
    void destroyProgress();
    void sizePane(UINT id, const CString& text, int minimum);
    HWND m_progressLabel = nullptr;
    HWND m_progressBar = nullptr;
    BOOL m_progressShown = FALSE;
    int m_progressTotal = 1;
    int m_progressValue = 0;
    int m_progressTicks = 0;
    int m_progressStep = 1;
    UINT m_progressFormat = 0;
};

CMainFrame* TheFrame();

} // namespace kpv
