// The settings sheet (its one page edits the thumbnail cache's limits) and
// the slide-show dialog.
#pragma once

#include "common/small_windows.h"

#include "mfc/dialog.h"
#include "mfc/propsheet.h"

namespace kme {

// The general page: made with the sheet, never added to it.
class CDlgSetupMain : public CPropertyPage {
public:
    CDlgSetupMain();
};

// The cache's size threshold (KB, 10-500) and its most entries (50-10000);
// Clear empties the cache.
class CDlgSetupCache : public CPropertyPage {
public:
    CDlgSetupCache();
    BOOL OnInitDialog() override;
    // Refuses a value out of its range with the focus on its box; a size
    // taken before a refused count stays taken.
    BOOL OnApply() override;
    CPictureWnd m_picture;

protected:
    afx_msg void OnClear();
    DECLARE_MESSAGE_MAP()
};

class CDlgSetupSheet : public CPropertySheet {
public:
    explicit CDlgSetupSheet(CWnd* parent);
    CDlgSetupMain m_main;
    CDlgSetupCache m_cache;
};

// The five slide-show settings, written through the pointers on OK only.
class CSlideShowDlg : public CDialog {
public:
    CSlideShowDlg(int* seconds, int* cycle, int* fileName, int* files, int* manual, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    CPictureWnd m_picture;

protected:
    afx_msg void OnManual();
    afx_msg void OnTimed();
    DECLARE_MESSAGE_MAP()

private:
    int *m_seconds, *m_cycle, *m_fileName, *m_files, *m_manual;
    void enableTime(BOOL on);
};

} // namespace kme
