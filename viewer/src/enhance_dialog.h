// The photo-enhancement dialog (3002) over the bridge VtiBridge.dll, and its
// picture button.
#pragma once

#include "dialogs.h"

#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "vti/vti_bridge.h"

namespace kpv {

// An owner-drawn button that shows a picture centred at its size on white
// inside a sunken edge; the caller keeps the picture.
class CImageButton : public CButton {
public:
    void SetImage(short image);
    short GetImage() const { return m_image; }
    void DrawItem(const DRAWITEMSTRUCT& item);

private:
    short m_image = 0;
};

// A static that shows the first picture of its image list at its top-left.
class CImageStatic : public CStatic {
public:
    // The list of images width pixels wide cut from a bitmap of the resource
    // library, mask colour transparent, no growth.
    BOOL CreateImageList(UINT bitmapId, int width, COLORREF mask);
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CImageList m_images;
};

class CImageEnhanceDlg : public CDialog {
public:
    CImageEnhanceDlg(CWnd* parent, short picture);
    ~CImageEnhanceDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The update step: the controls' state, the description and the after preview.
    void UpdateControls();
    BOOL BridgeLoaded() const { return m_bridge != nullptr; }
    // The enhanced picture after OK (the caller's), 0 when none was made.
    short Result() const { return m_result; }

    int m_colorCast = 0, m_filter = 0, m_sharp = 0, m_vivid = 0, m_autoEnhance = -1;
    CImageButton m_before, m_after;
    CPictureCtrl m_logo;
    CHyperLink m_link;
    CImageStatic m_list;

private:
    void readControls();
    void writeControls();
    BOOL enhance(short image);
    short m_result = 0;
    short m_picture;
    short m_reduced = 0;
    short m_enhanced = 0;
    HMODULE m_bridge = nullptr;
    VtiInterface m_interface{};
};

} // namespace kpv
