// The palette part of the colour mixer: the active document's palettes in a
// list, the selected one as a colour grid, and the palette and colour
// commands (New, Load, Save, Delete, Rename, Add Color, Delete Color); with
// the New Palette and Rename Palette dialogs.
#pragma once

#include "controls/color_mixer.h"
#include "galleries/color_grid.h"

#include "mfc/controls.h"
#include "mfc/dialog.h"

#include <string>

class CKWDoc;

// What New Palette fills in.
struct tagNEWPALETTE {
    CString name;
    int type = 0;       // 0 RGB, 1 CMYK, 2 HSB, 3 HSL
    int deriveFrom = 0; // 0 the 16 basic colours, n the colours of palette n - 1
};

class CNewPaletteDlg : public CDialog {
public:
    static constexpr UINT IDD = 1828;
    CNewPaletteDlg(CWnd* parent, tagNEWPALETTE* record);
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnDeriveFromChange();
    void OnTypeClicked();

    CEdit m_Name;
    CComboBox m_DeriveFrom;
    CButton m_Rgb, m_Cmyk, m_Hsb, m_Hsl;
    tagNEWPALETTE* m_pRecord;
};

class CRenamePaletteDlg : public CDialog {
public:
    static constexpr UINT IDD = 1802;
    explicit CRenamePaletteDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CString m_strName;
    CEdit m_Edit;
};

class CPalettePage : public CMixerPalettePart {
public:
    static constexpr UINT IDD = 1764;
    CPalettePage();
    ~CPalettePage() override;

    BOOL CreatePart(CMixColor* sheet) override;
    void ReplaceSelectedColor(CColor* colour) override;
    void SetMixFromGrid(CColor* colour);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    void OnNewPalette();
    void OnLoadPalette();
    void OnSavePalette();
    void OnDeletePalette();
    void OnRenamePalette();
    void OnAddColor();
    void OnDeleteColor();
    void OnPaletteSelChange();
    LRESULT OnGridColor(WPARAM wParam, LPARAM lParam);

    CColorsGalleryView m_grid;
    CButton m_DeleteColor;
    CButton m_Delete;
    CButton m_AddColor;
    CComboBox m_PaletteList;

private:
    CKWDoc* document() const;
    // Shows palette n in the list and the grid and makes it the document's.
    void showPalette(int n);
    void updateDeleteColor();
    // Cell 0's colour (or the cell's) becomes the mixed colour, when there is one.
    void mixFromCell(int cell);
    void nameAfterCell(CColor& colour, int cell) const;
    CMixColor* m_pSheet = nullptr;
};

// The file name Save proposes for a palette: its name with what a file name
// may not hold (separators, parent steps, \ / : * ? " < > |) made '_', at
// most 259 characters.
std::string PaletteFileProposal(const std::string& paletteName);

// The maker the program installs for the mixer's palette part.
CMixerPalettePart* MakePalettePage();
