// The print program's main frame: a window of fixed size with the status bar
// of the current file, the file counter, the page counter and, while a job
// runs, the progress display; it answers the registered messages of the
// program's protocol that need no data.
#pragma once

#include "mfc/bars.h"
#include "mfc/doc.h"

#include <string>

namespace kmeprint {

inline constexpr int kFrameSize = 450;

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CWnd* GetMessageBar() override;
    // Records the placement in the process state (the registry at exit).
    void StorePlacement();
    // The texts the three panes show.
    std::string PaneText(int pane) const;
    BOOL ProgressShown() const { return m_progressShown; }
    int ProgressPosition() const { return m_progressPosition; }
    std::string ProgressLabel() const;

    CStatusBar m_statusBar;

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnClose();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnRefreshStatus();
    afx_msg void OnUpdatePane(CCmdUI* ui);
    afx_msg LRESULT OnProgressStart(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgressStep(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgressEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);

protected:
    DECLARE_MESSAGE_MAP()

private:
    void setPanes();
    void showPosition(int position);
    void destroyProgress();
    HWND m_progressBar = nullptr;
    HWND m_progressLabel = nullptr;
    int m_progressTotal = 1;
    int m_progressPosition = 0;
    int m_progressCounter = 0;
    std::string m_progressFormat;
    BOOL m_progressShown = FALSE;
};

} // namespace kmeprint
