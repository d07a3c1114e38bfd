// The open and save dialog: the framework's explorer-mode file dialog with
// the child template of this library (preview, information box, save
// options), fed by the preview chain and its workers.
#pragma once

#include "mfc/controls.h"
#include "mfc/filedlg.h"
#include "preview.h"
#include "viewer_link.h"

namespace filedlg {

class CPreviewStatic : public CStatic {
public:
    void SetImage(short image);
    short Image() const { return m_image; }
    BOOL cacheReady = FALSE;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    short m_image = 0;
};

class CKFileDialog : public CFileDialog {
public:
    CKFileDialog(BOOL openMode, LPCSTR defExt, LPCSTR fileName, DWORD ofnFlags, LPCSTR filter, CWnd* parent,
                 CPreviewManager* providers, int* previewFlag, CString* comment, unsigned flags, LPCSTR title,
                 LPCSTR folder, int filterIndex, int password, int selected, int compressed);
    // The viewer link is closed before the members go.
    ~CKFileDialog() override;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    BOOL OnFileNameOK() override;
    void OnFileNameChange() override;

    int Password() const { return password; }
    int Selected() const { return selected; }
    int Compressed() const { return compressed; }
    const CString& InfoText() const { return infoText; }
    int RunningLoads() const { return runningLoads; }

protected:
    afx_msg void OnPreviewCheck();
    afx_msg void OnPasswordCheck();
    afx_msg void OnSelectedCheck();
    afx_msg void OnCompressedCheck();
    afx_msg void ShowInViewer();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnQueryNewPalette(WPARAM, LPARAM);
    afx_msg LRESULT OnPaletteChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void placePreview(int w, int h);
    void waitForWorkers();

    const char* title;
    unsigned flags;
    int password, selected, compressed;
    int runningLoads = 0;
    int previewWidth = 0, previewHeight = 0;
    int previewCenterX = 0, previewCenterY = 0;
    BOOL explorer;
    BOOL openMode;
    int* previewFlag;
    CPreviewManager* providers;
    CString* commentOut;
    CButton previewCheck;
    CButton compressedCheck;
    CPreviewStatic preview;
    CStatic infoLabel;
    CEdit infoEdit;
    CButton viewerButton;
    CViewerLink viewerLink;
    CString infoText;
    int previewOn = 0;
    int passwordOn = 0, selectedOn = 0, compressedOn = 0;
    std::string m_folder, m_title, m_fileName, m_filter;
};

// The registered message numbers of the picture viewer link.
void RegisterViewerMessages();

} // namespace filedlg
