// The Select Color popup: one colour picked from the active document's
// palette or from a colour strip, opened centred on the mouse cursor and
// closed by the first plain click.
#pragma once

#include "controls/color_button.h"
#include "controls/image_controls.h"
#include "galleries/color_grid.h"
#include "mfc/dialog.h"

#include <memory>

class CSelectColorDlg;

// Where the popup reaches the application; kdraw installs them at start-up.
// registerPopup receives the open popup, then null when it is destroyed, so
// that a new active palette shows in its grid; setActivePalette makes a
// palette the active document's active one and shows it everywhere;
// showColorMixer opens the colour mixer on a palette and colour.
struct SelectColorServices {
    void (*registerPopup)(CSelectColorDlg* popup) = nullptr;
    void (*setActivePalette)(int palette) = nullptr;
    void (*showColorMixer)(int palette, int colour) = nullptr;
};
void SetSelectColorServices(const SelectColorServices* services); // null: none

// The Options menu's palette items start here; there are at most 100.
inline constexpr UINT kFirstPaletteCommand = 1324;
inline constexpr int kMaxPaletteCommands = 100;

class CSelectColorDlg : public CDialog {
public:
    enum { IDD = 1765 };
    explicit CSelectColorDlg(CWnd* parent);
    ~CSelectColorDlg() override;

    // After IDOK: the chosen RGB value, or null for the no-colour cell. The
    // dialog keeps the memory.
    COLORREF* GetColor() const { return m_pColor.get(); }

    CColorsGalleryView m_Grid;
    CColorSpectrum m_Spectrum;
    CBitmapButtonEx m_Options;

protected:
    BOOL OnInitDialog() override;
    afx_msg LRESULT OnLeftPick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRightPick(WPARAM wParam, LPARAM lParam);
    afx_msg void OnOptions();
    afx_msg void OnColors();
    afx_msg void OnStripMode(UINT id);
    afx_msg void OnPalette(UINT id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void take(const COLORREF* colour);
    std::unique_ptr<COLORREF> m_pColor;
};
