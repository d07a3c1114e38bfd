// The bar-code dialog of the drawing application's bar-code tool: the
// twenty code types, the hosted data panel, geometry, text and colour
// options and a live preview; on insert the settings are saved and the tool
// asks for the code at document resolution.
#pragma once

#include "barcode/bc_result.h"
#include "barcode/ui/code_data_panel.h"
#include "barcode/ui/dialog_base.h"
#include "barcode/ui/dialog_settings.h"
#include "barcode/ui/magnification_lists.h"

#include <string>

class CBarCodePreview;
struct GenerationRequest;

class CBarCodeDialog : public CBarCodeDialogBase {
public:
    explicit CBarCodeDialog(CWnd* parent = nullptr);
    ~CBarCodeDialog() override;

    // Modeless from template 132 under the parent; the other arguments are ignored.
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, void* pContext = nullptr) override;
    using CDialog::Create;

    // After IDOK: the code in micrometres from the stored settings; the
    // caller owns it and frees it with FreeBarCodeResult.
    BarCodeResult* GenerateForDocument();

    void OnCodeDataChanged() override;
    double GetCodeWidthMm() const override { return m_settings.x; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    void UpdatePreview();
    void OnFitToResolution();
    void OnCodeTypeChanged();
    void OnResolutionChanged();
    void OnFieldKillFocus();
    void FillMagnificationList(MagnificationFamily family, INT position);
    void EnableFontChoice(BOOL enable);

    BarCodeDialogSettings& Settings() { return m_settings; }
    CCodeDataPanel* Panel() { return m_panel; }
    CBarCodePreview* Preview() const;
    const LOGFONTA& TextFont() const { return m_textFont; }
    COLORREF BarColour() const { return m_barColour; }
    COLORREF BackgroundColour() const { return m_backgroundColour; }
    BOOL FitFlag() const { return m_fit; }

protected:
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnInsert();
    afx_msg void OnOptionChanged();
    afx_msg void OnChooseFont();
    afx_msg void OnFontFaceChanged();
    afx_msg void OnFontSizeChanged();
    afx_msg void OnColourSchemeChanged();
    afx_msg void OnRefresh();
    afx_msg void OnFit();
    afx_msg void OnDestroy();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg LRESULT OnHelpInfo(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    struct Sizes {
        INT ean = 0;
        INT itf = 0;
    };
    Sizes SizeIndexes() const;
    // The request of the stored settings and data for the selected type; the
    // generator writes the size it realises to width and height.
    GenerationRequest SettingsRequest(double* width, double* height, INT unitsPerInch, std::string* message, BOOL fit,
                                      LOGFONTA* font) const;
    void Generate(BOOL fitValue);
    void ClampFields();
    // An out-of-range field gets its clamped text back; false for one in range or missing.
    bool ClampField(const FieldLimit& limit, FieldJudgement* judgement) const;
    void ReadFontChoice();
    void ShowRangeWarning(double bottom, double top, BOOL decimal);
    void ShowMagnificationFields(BOOL magnification);
    void ApplyTypeState(INT type);
    INT SelectedType() const;
    void PlacePanel(CCodeDataPanel* panel, INT templateId);
    HWND Ctl(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void Show(int id, bool show) const;
    void Enable(int id, bool enable) const;
    bool SelectComboText(int id, const std::string& text) const;
    std::string ComboSelection(int id) const;

    BarCodeDialogSettings m_settings;
    CCodeDataPanel* m_panel = nullptr;
    BarCodeResult* m_result = nullptr;
    COLORREF m_barColour = 0;
    COLORREF m_backgroundColour = 0xFFFFFF;
    LOGFONTA m_textFont{};
    BOOL m_fit = 0;
    std::string m_label;
    std::string m_issnDigits;
    std::string m_isbnDigits;
    double m_maximumWidth = kMaximumWidth;
};
