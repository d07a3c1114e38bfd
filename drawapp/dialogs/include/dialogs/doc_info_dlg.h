// Document Info: a plain-text report of the active drawing (name, units,
// page, margins and origin, the numbers of pages, layers and objects, the
// bitmaps it holds), which Save... writes to a text file.
#pragma once

#include "mfc/dialog.h"

class CDocument;
struct IUnknown;

class CDocInfoDlg : public CDialog {
public:
    enum { IDD = 1768 };
    // The document gives the title; the core document the report (null:
    // the core's active document).
    CDocInfoDlg(CDocument* document, CWnd* parent, IUnknown* coreDocument = nullptr);

    // The report as the dialog shows it.
    CString BuildReport() const;
    // Writes the report in place of the file; the old file stays when it cannot.
    BOOL SaveReport(const char* path, const CString& report);

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnSave();
    DECLARE_MESSAGE_MAP()

private:
    CDocument* m_pDocument;
    IUnknown* m_pCore;
};
