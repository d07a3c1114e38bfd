// The colour mixer: a modal sheet of four colour-model pages (RGB, CMYK,
// HSB, HSL), each with its model control, one edit per component, a swatch
// of the mixed colour beside the reference colour and "Apply >>", and the
// palette part docked at its right edge, which lists the active document's
// palettes and shows one as a grid. Every change goes straight into the
// document's palettes; the mixer records no undo step.
#pragma once

#include "controls/color_model.h"
#include "controls/unit_edit.h"

#include "mfc/propsheet.h"

class CColor;
class CMixColor;

// The mixed colour on the left half, the reference colour on the right.
class CColorSwatch : public CWnd {
public:
    void SetLeftColor(COLORREF colour);
    void SetRightColor(COLORREF colour);
    COLORREF LeftColor() const { return m_crLeft; }
    COLORREF RightColor() const { return m_crRight; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void paintHalf(HDC dc, bool left);
    COLORREF m_crLeft = RGB(0, 0, 0);
    COLORREF m_crRight = RGB(255, 255, 255);
};

class KV_EXPORT CColorModelPage : public CPropertyPage, public CColorModelHost {
public:
    static constexpr UINT kApplyButton = 1237;

    explicit CColorModelPage(UINT templateId);
    ~CColorModelPage() override;

    // Shows a colour on the page (the sheet's current colour).
    virtual void SetColor(CColor* colour);
    // A drag step of the control: the working colour becomes the sheet's.
    void OnControlColor(CColor* colour) override;
    void SetSwatchRight(COLORREF colour);

    void ShowMixedColor(COLORREF rgb) override;
    void SetUpdating(BOOL updating) override { m_bUpdating = updating; }
    void WriteComponents(const double* values, int count) override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void OnCancel() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    CColorSwatch* Swatch() const { return m_pSwatch; }
    CColor* WorkColor() const { return m_pWorkColor; }
    virtual CColorModelCtrl* ModelCtrl() const = 0;
    // The edits in the model's order (red, green, blue; cyan ... black; ...).
    virtual int ComponentCount() const = 0;
    virtual CSpinEdit& Component(int i) = 0;
    CMixColor* Sheet() const;

protected:
    // The components of the working colour, and the colour of typed ones.
    virtual void ReadColor(CColor& colour, int* values) = 0;
    virtual void WriteColor(CColor& colour, const int* values) = 0;
    virtual void ConvertToModel(CColor& colour) = 0;
    virtual int ComponentMaximum(int i) const { return i < 0 ? 0 : 100; }
    void DoDataExchange(CDataExchange* pDX) override;
    virtual void createModelCtrl() = 0;
    virtual void OnApplyButton();
    void onEditChange(int index);
    // Edits, swatch and control show the working colour.
    void showWorkColor(BOOL rightFromSheet);
    virtual const UINT* EditIds() const = 0;

    CColorSwatch* m_pSwatch = nullptr;
    int m_bUpdating = 0;
    CColor* m_pWorkColor = nullptr;
    UINT m_nSwatchFrame = 0;
};

class KV_EXPORT CPaleteRGB : public CColorModelPage {
public:
    CPaleteRGB();
    ~CPaleteRGB() override;
    CColorModelCtrl* ModelCtrl() const override { return m_pModelCtrl; }
    int ComponentCount() const override { return 3; }
    CSpinEdit& Component(int i) override { return i == 0 ? m_Red : i == 1 ? m_Green : m_Blue; }

protected:
    void ReadColor(CColor& colour, int* values) override;
    void WriteColor(CColor& colour, const int* values) override;
    void ConvertToModel(CColor& colour) override;
    int ComponentMaximum(int) const override { return 255; }
    void createModelCtrl() override;
    const UINT* EditIds() const override;

    CSpinEdit m_Red, m_Blue, m_Green;
    CRGBModelCtrl* m_pModelCtrl = nullptr;
};

class KV_EXPORT CPaleteCMYK : public CColorModelPage {
public:
    static constexpr UINT kGreyToBlackButton = 1111;
    CPaleteCMYK();
    ~CPaleteCMYK() override;
    CColorModelCtrl* ModelCtrl() const override { return m_pModelCtrl; }
    int ComponentCount() const override { return 4; }
    CSpinEdit& Component(int i) override { return i == 0 ? m_Cyan : i == 1 ? m_Magenta : i == 2 ? m_Yellow : m_Black; }
    // Moves the grey part of cyan, magenta and yellow into black.
    void OnGreyToBlack();
    BOOL OnKillActive() override { return CColorModelPage::OnKillActive(); }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void ReadColor(CColor& colour, int* values) override;
    void WriteColor(CColor& colour, const int* values) override;
    void ConvertToModel(CColor& colour) override;
    void createModelCtrl() override;
    const UINT* EditIds() const override;

    CSpinEdit m_Yellow, m_Magenta, m_Cyan, m_Black;
    CCMYKModelCtrl* m_pModelCtrl = nullptr;
};

class KV_EXPORT CPaleteHSB : public CColorModelPage {
public:
    CPaleteHSB();
    ~CPaleteHSB() override;
    CColorModelCtrl* ModelCtrl() const override { return m_pModelCtrl; }
    int ComponentCount() const override { return 3; }
    CSpinEdit& Component(int i) override { return i == 0 ? m_Hue : i == 1 ? m_Saturation : m_Brightness; }

protected:
    void ReadColor(CColor& colour, int* values) override;
    void WriteColor(CColor& colour, const int* values) override;
    void ConvertToModel(CColor& colour) override;
    int ComponentMaximum(int i) const override { return i == 0 ? 360 : 100; }
    void createModelCtrl() override;
    const UINT* EditIds() const override;

    CSpinEdit m_Hue, m_Saturation, m_Brightness;
    CHSBModelCtrl* m_pModelCtrl = nullptr;
};

class KV_EXPORT CPaleteHSL : public CColorModelPage {
public:
    CPaleteHSL();
    ~CPaleteHSL() override;
    CColorModelCtrl* ModelCtrl() const override { return m_pModelCtrl; }
    int ComponentCount() const override { return 3; }
    CSpinEdit& Component(int i) override { return i == 0 ? m_Hue : i == 1 ? m_Saturation : m_Luminosity; }

protected:
    void ReadColor(CColor& colour, int* values) override;
    void WriteColor(CColor& colour, const int* values) override;
    void ConvertToModel(CColor& colour) override;
    int ComponentMaximum(int i) const override { return i == 0 ? 360 : 100; }
    void createModelCtrl() override;
    const UINT* EditIds() const override;

    CSpinEdit m_Hue, m_Saturation, m_Luminosity;
    CHSLModelCtrl* m_pModelCtrl = nullptr;
};

// The palette part of the mixer (the palettes and their grid), made by the
// galleries, above the controls; the program installs its maker at its
// start. Without one the mixer has its model pages only.
class CMixerPalettePart : public CDialog {
public:
    using CDialog::CDialog;
    // Makes the part's window, a child of the sheet.
    virtual BOOL CreatePart(CMixColor* sheet) = 0;
    // The selected palette entry becomes the colour.
    virtual void ReplaceSelectedColor(CColor* colour) = 0;
};
using MixerPalettePartMaker = CMixerPalettePart* (*)();
void SetMixerPalettePartMaker(MixerPalettePartMaker maker);
// How the mixer announces that palette n changed or was chosen: it becomes
// the document's active palette and the program's palette views show it.
void SetMixerPaletteRefresh(void (*refresh)(int palette));
void MixerRefreshPalette(int palette);

class KV_EXPORT CMixColor : public CPropertySheet {
    DECLARE_DYNAMIC(CMixColor)
public:
    CMixColor(int nPalette, int nColor, unsigned int caption, CWnd* parent, unsigned int startPage, CColor* colour);
    CMixColor(int nPalette, int nColor, const char* caption, CWnd* parent, unsigned int startPage, CColor* colour);
    ~CMixColor() override;
    CMixColor(const CMixColor&) = delete;
    CMixColor& operator=(const CMixColor&) = delete;

    CColor* GetColor() const { return m_pCurrentColor; }
    CColor* GetReferenceColor() const { return m_pReferenceColor; }
    // A palette colour picked: the reference colour, and the current one
    // unless keepCurrent; the active page shows both.
    void SetMixColor(CColor* colour, int keepCurrent);
    void SetCurrentColor(CColor* colour);
    // "Apply >>": the colour, named as the entry it replaces, into the palette.
    void ApplyToPalette(CColor* colour);
    int IsColorChanged() const { return m_bColorChanged; }
    void SetColorChanged(int changed) { m_bColorChanged = changed; }
    // Stores the active page for the next mixer and ends the sheet.
    virtual void EndMixer(int code);
    void OnPaletteSelChanged() {}

    int StartPalette() const { return m_nStartPalette; }
    int StartColor() const { return m_nStartColor; }
    CColorModelPage* ActiveModelPage() const;
    CMixerPalettePart* PalettePart() const { return m_pPalettePage; }
    const RECT& InitialRect() const { return m_rcInitial; }

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    // The creation of the sheet: the stored page first, the colour not yet
    // changed. Without a creation record (before the window exists) there
    // is no default processing.
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    // The active page is drawn again whenever the sheet is (de)activated.
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    // The bitmap library's 256 colours realised for the active page on a
    // display of 8 bits per pixel; TRUE when that changed the palette.
    afx_msg BOOL OnQueryNewPalette();
    // Another window changed the palette: the active page realises it again.
    afx_msg void OnPaletteChanged(CWnd* changer);

private:
    void construct(int nPalette, int nColor, CColor* colour);

    RECT m_rcInitial{};
    CMixerPalettePart* m_pPalettePage = nullptr;
    CWnd* m_pApplyButton = nullptr;
    CColor* m_pCurrentColor = nullptr;
    CColor* m_pReferenceColor = nullptr;
    int m_bColorChanged = 0;
    CPaleteRGB m_rgb;
    CPaleteCMYK m_cmyk;
    CPaleteHSB m_hsb;
    CPaleteHSL m_hsl;
    int m_nStartPalette = 0;
    int m_nStartColor = 0;
};

// The mixer on palette nPalette with colour nColor selected, run modally
// over the main window; nothing while one is open already.
KV_EXPORT void ShowColorMixer(int nPalette, int nColor);
// The mixer ShowColorMixer runs now, or null.
CMixColor* RunningColorMixer();
