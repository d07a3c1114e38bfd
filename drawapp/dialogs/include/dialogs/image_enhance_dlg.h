// Image enhancement: automatic or manual enhancement of a picture through the
// suite's photo-enhancement bridge, with the original and the enhanced
// picture side by side as small previews.
#pragma once

#include "controls/image_controls.h"
#include "controls/small_controls.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"

// The bridge's interface table as the dialog reads it: the caller sets size
// to the table's size on this platform; the bridge fills the entries.
struct EnhanceImageDesc {
    INT width;
    INT height;
    BYTE* bits; // 24-bit bottom-up rows padded to 32 bits, changed in place
};
struct EnhanceBridgeTable {
    DWORD size;
    DWORD reserved;
    void* unused;
    BOOL(WINAPI* autoEnhance)(EnhanceImageDesc* image);
    // colourCast, vivid, sharp: 0 or 1; filter 0-4.
    BOOL(WINAPI* manualEnhance)(EnhanceImageDesc* image, int colourCast, int vivid, int sharp, int filter);
};
using EnhanceBridgeEntry = BOOL(WINAPI*)(EnhanceBridgeTable* table);

// An owner-drawn button that shows a picture unscaled and centred on white
// inside a sunken edge; the caller keeps the picture.
class CEnhancePreviewButton : public CButton {
public:
    void SetImage(short image);
    short GetImage() const { return m_nImage; }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    short m_nImage = 0;
};

class CImageEnhanceDlg : public CDialog {
public:
    enum { IDD = 3002 };
    CImageEnhanceDlg(CWnd* parent, short source);
    ~CImageEnhanceDlg() override;
    CImageEnhanceDlg(const CImageEnhanceDlg&) = delete;
    CImageEnhanceDlg& operator=(const CImageEnhanceDlg&) = delete;

    // The enhanced copy after OK, the caller's; 0 when none was made.
    short GetResultImage() const { return m_nResult; }
    BOOL BridgeLoaded() const { return m_hBridge != nullptr; }
    short SourcePreview() const { return m_nSourcePreview; }
    short EnhancedPreview() const { return m_nEnhancedPreview; }

    CLogoCtrl m_Logo;
    CEnhancePreviewButton m_SourcePreview, m_EnhancedPreview;
    CHyperLink m_Link;
    CImageStatic m_Arrow;
    int m_bColorCast = 0, m_nFilter = 0, m_bSharp = 0, m_bVivid = 0, m_nMode = -1;
    CString m_strDescription;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void readControls();
    void writeControls();
    void update();
    // The bridge's enhancement of a 24-bit picture in place.
    BOOL enhance(short image24);
    // A 24-bit copy of a picture, for the bridge; 0 when it cannot be made.
    static short copy24(short image);

    short m_nSource;
    short m_nResult = 0, m_nSourcePreview = 0, m_nEnhancedPreview = 0;
    HMODULE m_hBridge = nullptr;
    EnhanceBridgeTable m_Interface{};
};
