// The four object-style pages of the Object Styles bar (fill, pen,
// transparency, shadow): each keeps one value of its kind, edits it in its
// controls and preview, answers the core's style query with it and asks the
// active tool to apply it to the selection. The dialogs they open belong to a
// higher library and are reached through GalleryPageDialogs.
#pragma once

#include "galleries/gallery_bars.h"

#include "controls/color_button.h"
#include "controls/fill_preview.h"
#include "controls/image_controls.h"
#include "controls/line_combos.h"
#include "controls/style_previews.h"
#include "controls/unit_edit.h"
#include "shell/style_values.h"

#include "mfc/propsheet.h"

// The dialogs the pages open. A null member leaves its command doing nothing.
struct GalleryPageDialogs {
    // Select Color: TRUE with *colour when it closed with OK and a colour.
    BOOL (*selectColor)(CWnd* parent, COLORREF* colour) = nullptr;
    // Transparency Level starting at *level (0-100): TRUE with the new level on OK.
    BOOL (*transparencyLevel)(CWnd* parent, int* level) = nullptr;
    // Edit Fill on the value, fill mode or transparency mode: TRUE on OK.
    BOOL (*editFill)(CWnd* parent, CFillValue* value, BOOL fillMode) = nullptr;
    BOOL (*editShadow)(CWnd* parent, CShadowValue* value) = nullptr;
    // Edit Pen: TRUE on OK, with the dialog's line-type and arrow combo indexes.
    BOOL (*editPen)(CWnd* parent, CLineValue* value, int* lineType, int* startArrow, int* endArrow) = nullptr;
    // Fractal Fill on the value: the generated image, now the caller's, or 0.
    short (*fractal)(CWnd* parent, CFillValue* value) = nullptr;
};
void SetGalleryPageDialogs(const GalleryPageDialogs* dialogs); // null: none
const GalleryPageDialogs& GalleryDialogs();

// The fill-type combo's order against the fill value's type numbers.
int FillTypeOfComboIndex(int index); // 0 outside 1-8
int ComboIndexOfFillType(int type);

// The grey that stands for a transparency level (0-100) and back, with 2.55
// held in single precision as everywhere in the program.
int GreyOfTransparencyLevel(int level);
int TransparencyLevelOfGrey(int grey);

// What the four pages share: the document command they apply through, the
// eyedropper pick, and the focus going back to the drawing.
class CStylePageBase : public CPropertyPage, public CGalleryPageEvents {
public:
    CStylePageBase(UINT templateId, int applyItem, int pickKind);
    BOOL OnSetActive() override;
    // The document command group's Apply item; 0 or the active document's failure.
    HRESULT ApplyToSelection();
    // Apply: the page's value to the selection, then the focus to the
    // drawing; also the sheet's Apply (TRUE: the page may close).
    BOOL OnApply() override;
    // Use From Object: the eyedropper picks an object's style of the page's kind.
    void OnUseFromObject();
    // The picked object's style of the page's kind.
    virtual void SetFromStyle(int styleId, IUnknown* document) = 0;
    static void FocusMain();

protected:
    int m_nApplyItem;
    int m_nPickKind;
};

// The fill page (page 0) and, built on it, the transparency page (page 2).
struct FillPageIds {
    UINT clipboard, fractal, file, typePlaceholder, preview, centerY, steps, centerX, angle, color1, color2, solid;
    UINT labels[5];
    UINT apply, use, swap, edit, typeCombo, swapBitmap;
};

class CFillStylePage : public CStylePageBase {
    DECLARE_DYNCREATE(CFillStylePage)
public:
    CFillStylePage();
    ~CFillStylePage() override;

    void SetFill(const CFillValue* fill);
    void SetFillFromStyle(int styleId, IUnknown* document);
    int ExportFillStyle(void* sender, void* transfer, void* flags, int* result);
    void SetFromStyle(int styleId, IUnknown* document) override { SetFillFromStyle(styleId, document); }
    int ExportGalleryStyle(int kind, void* sender, void* transfer, void* flags, int* result) override;

    const CFillValue& Fill() const { return *m_pFill; }
    CFillTypeCombo& TypeCombo() { return m_TypeCombo; }
    CSpinEdit& StepsEdit() { return m_StepsEdit; }
    CSpinEdit& AngleEdit() { return m_AngleEdit; }
    CColorButton& Color1() { return m_Color1; }
    CColorButton& SolidColor() { return m_Solid; }
    CFillPreviewButton& Preview() { return m_Preview; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    void OnTypeChanged();
    void OnCenterXChanged();
    void OnCenterYChanged();
    void OnStepsChanged();
    void OnAngleChanged();
    // Select Color for a colour button; on the transparency page a level.
    virtual void OnColor1();
    virtual void OnColor2();
    void OnSwapColors();
    virtual void OnSolidColor();
    void OnEdit();
    void OnBitmapFromFile();
    void OnFractal();
    void OnBitmapFromClipboard();
    // Message 1124 of a colour button (wParam 1: its colour was changed, lParam its id).
    void OnColorButtonChanged(WPARAM changed, LPARAM id);
    void UpdateControls();
    void UpdateColorButtons();
    void SyncTypeCombo();

protected:
    // The transparency page's construction.
    CFillStylePage(UINT templateId, const FillPageIds& ids, BOOL fillMode);
    void DoDataExchange(CDataExchange* pDX) override;
    void showValue(const CFillValue* fill);
    // The edit's value after a change, FALSE while the page fills its
    // controls or for the release that ends a spin.
    BOOL spinValue(CSpinEdit& edit, int* value);
    void pickButtonColor(UINT id);
    void takeButtonColor(UINT id, CColor color);
    void setBitmap(short image);
    void repaintPreview(BOOL now);
    void updateColorsSample();
    CColorButton* colorButton(UINT id);

    const FillPageIds& m_Ids;
    BOOL m_bFillMode;
    CButton m_ClipboardButton, m_FractalButton, m_FileButton;
    CComboBox m_TypePlaceholder;
    CFillPreviewButton m_Preview;
    CSpinEdit m_CenterYEdit, m_StepsEdit, m_CenterXEdit, m_AngleEdit;
    CColorButton m_Color1, m_Color2, m_Solid;
    CStatic m_Labels[4];
    CButton m_CenterGroup;
    CBitmapButtonEx m_ApplyButton, m_UseButton, m_SwapButton;
    BOOL m_bUpdating = TRUE;
    int m_nLastReason = 0;
    CFillTypeCombo m_TypeCombo;
    CFillValue* m_pFill;
};

class CTransparencyPage : public CFillStylePage {
    DECLARE_DYNCREATE(CTransparencyPage)
public:
    CTransparencyPage();
    void SetTransparency(const CFillValue* value) { showValue(value); }
    void SetTransparencyFromStyle(int styleId, IUnknown* document);
    int ExportTransparencyStyle(void* sender, void* transfer, void* flags, int* result);
    void SetFromStyle(int styleId, IUnknown* document) override { SetTransparencyFromStyle(styleId, document); }
    int ExportGalleryStyle(int kind, void* sender, void* transfer, void* flags, int* result) override;
    const CFillValue& Transparency() const { return *m_pFill; }
    CColorButton& Color2() { return m_Color2; }
    void OnColor1() override;
    void OnColor2() override;
    void OnSolidColor() override;
    // The level question of a colour button: its level, the dialog, the grey.
    void PickLevel(UINT id);
};

// The pen page (page 1).
class CPenStylePage : public CStylePageBase {
    DECLARE_DYNCREATE(CPenStylePage)
public:
    CPenStylePage();
    ~CPenStylePage() override;

    void SetPen(const CLineValue* pen);
    void SetPenColor(const CLineValue* pen);
    void SetPenFromStyle(int styleId, IUnknown* document);
    int ExportPenStyle(void* sender, void* transfer, void* flags, int* result);
    void SetFromStyle(int styleId, IUnknown* document) override { SetPenFromStyle(styleId, document); }
    int ExportGalleryStyle(int kind, void* sender, void* transfer, void* flags, int* result) override;
    void OnDocumentActivated(IUnknown*) override {}

    void OnArrowCreated() { ReloadArrowCombos(); }
    void ReloadArrowCombos();
    void OnArrowEdited();
    void OnArrowDeleted();
    void ReloadArrows();

    void OnLineTypeChanged();
    void OnWidthChanged();
    void OnStartArrowChanged();
    void OnEndArrowChanged();
    void OnSwapArrows();
    // Select Color; the chosen colour clears the no-pen flag.
    void OnColor();
    void OnDefault();
    void OnEdit();
    // Message 1124 of the colour button (wParam 1: its colour was changed, lParam its id).
    void OnColorButtonChanged(WPARAM changed, LPARAM id);
    // The colour button's colour into the page pen, the preview and the Colors-page sample.
    void TakeColor();
    void UpdateArrows();
    void ShowPenControls();

    const CLineValue& Pen() const { return *m_pPen; }
    CLineTypeCombo& LineTypeCombo() { return m_LineTypeCombo; }
    CArrowCombo& StartArrowCombo() { return m_StartArrow; }
    CArrowCombo& EndArrowCombo() { return m_EndArrow; }
    CUnitEdit& WidthEdit() { return m_WidthEdit; }
    CColorButton& ColorButton() { return m_ColorButton; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void selectArrow(const tagFMEGAPPLINE* curve, float width, BOOL start);
    void updateColorsSample();

    CBitmapButtonEx m_SwapButton;
    CArrowCombo m_EndArrow, m_StartArrow;
    CStatic m_WidthLabel;
    CBitmapButtonEx m_ApplyButton, m_UseButton;
    CLinePreviewButton m_Preview;
    CUnitEdit m_WidthEdit;
    CColorButton m_ColorButton;
    CComboBox m_TypePlaceholder;
    CLineTypeCombo m_LineTypeCombo;
    int m_nLastReason = 0;
    CLineValue* m_pPen;
};

// The shadow page (page 3): every change reads all controls again.
class CShadowPage : public CStylePageBase {
    DECLARE_DYNCREATE(CShadowPage)
public:
    CShadowPage();
    ~CShadowPage() override;

    void SetShadow(const CShadowValue* shadow);
    void SetShadowFromStyle(int styleId, IUnknown* document);
    int ExportShadowStyle(void* sender, void* transfer, void* flags, int* result);
    void SetFromStyle(int styleId, IUnknown* document) override { SetShadowFromStyle(styleId, document); }
    int ExportGalleryStyle(int kind, void* sender, void* transfer, void* flags, int* result) override;

    void ReadControls();
    void OnTypeChanged();
    // Select Color for the shadow colour.
    void OnColor();
    void OnBlurChanged();
    void OnOffsetXChanged();
    void OnAngleChanged();
    void OnLevelChanged();
    void OnOffsetYChanged();
    // Message 1124 of the colour button (wParam 1: its colour was changed, lParam its id).
    void OnColorButtonChanged(WPARAM changed, LPARAM id);
    void OnRelativeToggled();
    void ApplyOffsetMode();
    void ShowShadowControls();

    const CShadowValue& Shadow() const { return *m_pShadow; }
    CComboBox& TypeCombo() { return m_TypeCombo; }
    CSpinEdit& LevelEdit() { return m_LevelEdit; }
    CStatic& LevelLabel() { return m_LevelLabel; }
    CUnitEdit& OffsetXEdit() { return m_OffsetXEdit; }
    CUnitEdit& OffsetYEdit() { return m_OffsetYEdit; }
    CButton& PercentButton() { return m_PercentButton; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    CButton m_PercentButton;
    CStatic m_LevelLabel;
    CImageStatic m_AngleLabel;
    CStatic m_BlurLabel;
    CSpinEdit m_LevelEdit;
    CUnitEdit m_BlurEdit;
    CStatic m_YLabel, m_XLabel;
    CSpinEdit m_AngleEdit;
    CComboBox m_TypeCombo;
    CUnitEdit m_OffsetYEdit, m_OffsetXEdit;
    CBitmapButtonEx m_UseButton, m_ApplyButton;
    CColorButton m_ColorButton;
    BOOL m_bRelative = FALSE;
    CShadowPreviewButton m_Preview;
    float m_fLevel = 0;
    float m_fBrightness = 0;
    int m_nAbsX = 5000, m_nAbsY = 5000;
    float m_fRelX = 10.0f, m_fRelY = 10.0f;
    int m_nLastType = 0;
    CShadowValue* m_pShadow;
    BOOL m_bUpdating = FALSE;
    BOOL m_bShowsPercent = FALSE; // the offset edits show percentages
};

// The page classes of the style pages given to the bars (pages 0-3); the
// program calls it before its main window is built.
void RegisterStylePageClasses();
// The eyedropper's pick (document item 133) for target kind 1 fill, 2 pen,
// 3 shadow, 4 transparency: the page of that kind shows the style.
void SetPageStyleFromPick(int kind, int styleId, IUnknown* document);
// An applied colour: the fill page shows a solid fill of it (or none), or the
// pen page takes it as its pen's colour (or no pen).
void ShowAppliedColor(const COLORREF* colour, BOOL pen);
