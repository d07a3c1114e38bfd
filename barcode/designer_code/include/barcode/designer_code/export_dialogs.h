// The small dialogs of the designer's export: the batch export options, the
// batch's progress window, the resolution of a bitmap export and the save
// dialog.
#pragma once

#include <string>

#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "mfc/filedlg.h"
#include "win/types.h"

class CBatchExportDlg : public CDialog {
public:
    explicit CBatchExportDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    afx_msg void OnBrowse();
    afx_msg void OnSelchangeFormat();
    afx_msg void OnEditchangeDpi();

    std::string szFolder = "C:\\";
    std::string szExtension = "WMF";
    INT BmpExportDpi = 300;
    BOOL bAntialiasBMP = 0;
    BOOL bRecurseFolders = 0;
    INT iWriteMode = 0;

protected:
    void OnOK() override;
    DECLARE_MESSAGE_MAP()
};

// The bar area of the progress window: its own painting, then the bar up
// to the window's position, so that a repaint keeps what was drawn.
class CProgressBarArea : public CStatic {
public:
    const class CProgressDlg* owner = nullptr;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CProgressDlg : public CDialog {
public:
    CProgressDlg();
    ~CProgressDlg() override;
    // Modeless from template 1041, centred on parent, captioned title.
    BOOL Create(CWnd* parent, const char* title);
    using CDialog::Create;
    BOOL OnInitDialog() override;
    void SetProgress(INT position, INT total);
    void Step();
    BOOL IsCancelled() const { return m_cancelled; }
    INT Position() const { return m_position; }
    INT Total() const { return m_total; }
    // The bar's right edge in a client rectangle of that width.
    LONG BarRight(LONG width) const { return m_total > 0 ? LONG(double(width) * m_position / m_total) : 0; }
    HBRUSH BarBrush() const { return m_brush; }

protected:
    void OnCancel() override;
    afx_msg void OnStop();
    DECLARE_MESSAGE_MAP()

private:
    void PaintBar();
    // Waiting messages, the window's own keys (Escape) included.
    void ServeMessages();
    INT m_total = 1;
    INT m_position = 0;
    BOOL m_cancelled = 0;
    HDC m_barDc = nullptr;
    HBRUSH m_brush = nullptr;
    CProgressBarArea m_area;
};

class CResolutionDlg : public CDialog {
public:
    explicit CResolutionDlg(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    INT resolution = 300;
    BOOL antialias = 0;

protected:
    void OnOK() override;
};

class CFileDialogEx : public CFileDialog {
public:
    using CFileDialog::CFileDialog;
};
