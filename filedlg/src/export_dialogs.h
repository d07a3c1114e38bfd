// The export option dialogs: bitmap (format, size, depth, compression,
// rendering) and metafile (header, colour separation). Each edits a copy
// of the caller's record; the caller copies it back after IDOK.
#pragma once

#include "kbl32c.h"
#include "kmf/records/file_dialogs.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"

#include <vector>

namespace filedlg {

// Declares the two modal export option dialogs, each working on a record of its own that the
// constructor receives by const reference. DoDlgExportWmf and DoDlgExportBmp build one on the
// stack, run DoModal and assign the public record back to the caller's only when the result is
// IDOK.
class CExportWmfDlg : public CDialog {
public:
    CExportWmfDlg(CWnd* parent, const tagEXPORTWMF& rec);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Read by DoDlgExportWmf after DoModal returns, so it must hold the final choices by the time
    // the dialog ends with IDOK.
    tagEXPORTWMF record;

protected:
    void OnOK() override;
    afx_msg void OnSeparate();
    afx_msg void OnTabChange(NMHDR*, LRESULT*);
    DECLARE_MESSAGE_MAP()

private:
    void showTab(int tab);
    void enableSeparation();
    CTabCtrl tabs;
    int separateOn;
    CString nameText;
    int placeableOn;
};

// The larger of the two: besides the record it keeps display strings and control state, none of
// which reaches the caller, since DoDlgExportBmp copies back nothing but record.
class CExportBmpDlg : public CDialog {
public:
    CExportBmpDlg(CWnd* parent, const tagEXPORTBMP& rec, const char* title);
    ~CExportBmpDlg() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    tagEXPORTBMP record;

protected:
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnTabChange(NMHDR*, LRESULT*);
    DECLARE_MESSAGE_MAP()

private:
    void normalise();
    void splitPath();
    void link(bool byResolution, bool widthLeads);
    void setSpins(std::initializer_list<int> ids);
    void refresh(unsigned groups);
    void depthChange();
    void formatChange(int index);
    void browse();
    void sizeTexts();
    void showTab(int tab);
    void updateColourButton();
    int spin(int id) const;
    bool checked(int id) const;
    void check(int id, bool on);
    void enable(int id, bool on);

    CButton colourButton;
    CComboBox formatHidden, format;
    CTabCtrl tabs;
    std::vector<KBLFORMAT> formats;
    CString title;
    bool ready = false;
    uint32_t caps = 0;
    short sample = 0;
    // Data exchange values.
    int opt40 = 0, opt80 = 0;
    CString path, sizeText, bytesText, fileName, folder;
};

} // namespace filedlg
