// Edit Bitmap Transparency: the transparency image window under a bar of
// mask tools, a zoom list and the magic wand's tolerance. It edits copies;
// after OK GetResultImage hands out a new image that carries the mask.
#pragma once

#include "controls/flat_toolbar.h"
#include "controls/unit_edit.h"
#include "dialogs/image_mask_wnd.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"

class CEditBitmapTransparencyDlg : public CDialog {
public:
    enum { IDD = 1847 };
    enum : UINT {
        CMD_RECTANGLE = 20301,
        CMD_ELLIPSE = 20296,
        CMD_LASSO = 20298,
        CMD_COLOR = 20308,
        CMD_WAND = 20299,
        CMD_ADD = 20293,
        CMD_SUBTRACT = 20307,
        CMD_INVERT = 20297,
        CMD_CLEAR = 20295,
        CMD_ZOOM_IN = 20311,
        CMD_ZOOM_OUT = 20310,
        CMD_PAN = 26003,
        CMD_UNDO = 20309,
        CMD_REDO = 20302,
        CMD_OK = 20300,
        CMD_CANCEL = 20294,
        ID_TOLERANCE = 45348,
        ID_ZOOM = 45350,
        ID_IMAGE = 1734,
    };
    CEditBitmapTransparencyDlg(CWnd* parent, short source);
    ~CEditBitmapTransparencyDlg() override;
    // The edited image with its mask after OK (the caller's), else 0.
    short GetResultImage() const { return m_hResult; }

    CToolBarEx m_ToolBar;
    CComboBox* m_pZoomCombo = nullptr;
    CSpinEdit* m_pToleranceEdit = nullptr;
    UINT m_Commands[14] = {};
    short m_hImage = 0;
    short m_hMask = 0;
    short m_hResult = 0;
    BOOL m_bKeyHeld = FALSE;

    CImageMaskWnd* ImageWindow() const;
    BOOL IsChecked(UINT command) const;
    BOOL IsEnabled(UINT command) const;
    BOOL IsPressed(UINT command) const;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    DECLARE_MESSAGE_MAP()

private:
    void selectMaskTool(int tool);
    void selectViewTool(UINT command, int tool);
    void layout();
    void saveSettings();
    void check(UINT command, BOOL on);
    void enable(UINT command, BOOL on);
    void press(UINT command, BOOL on);
};
