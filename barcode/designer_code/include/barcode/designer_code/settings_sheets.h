// The designer's property sheets: the code settings sheet (a geometry page
// chosen by the code type and the human-readable text page) and the
// preferences sheet (clipboard formats, printer resolution, OCR-B
// substitute). Neither has an Apply button; the caller loads them from its
// records, runs them modally and on OK copies the pages back.
#pragma once

#include <functional>
#include <string>

#include "mfc/propsheet.h"
#include "win/types.h"

#include "barcode/bc_preview_control.h"
#include "barcode/ui/barcode_item.h"
#include "barcode/ui/designer_settings.h"

// Fills a combo box with the full names of the TrueType fonts of a
// character set, each once; a failed addition shows errorText / errorCaption.
void FillTrueTypeFontList(HWND combo, BYTE charSet, const char* errorText, const char* errorCaption);

// A page of the designer's sheets: F1 (the help message) runs the sheet's help.
class CDesignerPage : public CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;
    std::function<void()> help;

protected:
    afx_msg LRESULT OnHelpInfo(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

// A sheet of the designer: no Apply button, and F1 over any of its pages
// runs the designer's help over the sheet's parent.
class CDesignerSheet : public CPropertySheet {
public:
    CDesignerSheet(LPCSTR caption, CWnd* parent, UINT firstPage);
    void SetHelp(std::function<void(HWND)> help) { m_help = std::move(help); }

protected:
    void Add(CDesignerPage* page);

private:
    CWnd* m_parent = nullptr;
    std::function<void(HWND)> m_help;
};

class CAdvSettingsPP : public CDesignerPage {
public:
    CAdvSettingsPP();
    void SetCodeType(INT type) { m_type = type; }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    double Xdim = 0, Ydim = 0, fBWR = 0;
    float fICS = 0, fLWR = 0;
    INT iQuietZone = 0;
    BOOL bCropMarks = 0, bCheckSum = 0;
    UINT iWeightingFactor = 0;

private:
    INT m_type = 0;
};

class CEANSizePP : public CDesignerPage {
public:
    CEANSizePP();
    // 12-14 set ITF mode, 6-11 clear it, others leave it.
    void SetCodeType(INT type);
    void SetItfMode(BOOL itf) { m_itf = itf; }
    BOOL ItfMode() const { return m_itf; }
    void SetResolution(INT dpi) { m_dpi = dpi; }
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnSelchangeSize();

    double fBWR = 0;
    INT iQuietZone = 0;
    BOOL bCropMarks = 0, bFullBorder = 0, bQuietZoneIndicator = 0, bCheckSum = 0;
    INT iHeightPercent = 100;
    INT iSizePercent = 80;
    INT iSizeIndex = 0;

protected:
    DECLARE_MESSAGE_MAP()

private:
    INT m_type = 0;
    BOOL m_itf = 0;
    INT m_dpi = 0;
};

class CTextPP : public CDesignerPage {
public:
    CTextPP();
    // 6-14: the text font and size are fixed.
    void SetCodeType(INT type);
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    void LoadFromItem(const CBarCodeItem& item, const std::string& substitute);
    void StoreToItem(CBarCodeItem* item) const;

    INT iFontSize = 12;
    char szFontName[256] = "OCR-B 10 Pitch AT";
    BOOL bHumanReadable = 1;
    BOOL bShowName = 0;
    INT iNamepos = 1;
    INT iFontSizeLabel = 12;
    char szFontNameLabel[256] = "OCR-B 10 Pitch AT";
    BOOL fontChoice = 1;
    BOOL sizeChoice = 1;
    std::string substitute = "Arial";

private:
    CImageListStatic m_pictures[4];
};

class CCodeSettingsPS : public CDesignerSheet {
public:
    CCodeSettingsPS(LPCSTR caption, CWnd* parent, UINT firstPage = 0);
    ~CCodeSettingsPS() override;
    void AddPages(INT type);
    void LoadFromItem(const CBarCodeItem& item, INT dpi, const std::string& ocrbSubstitute);
    void StoreToItem(CBarCodeItem* item) const;

    CTextPP* TextPage() const { return m_text; }
    CEANSizePP* SizePage() const { return m_size; }
    CAdvSettingsPP* AdvancedPage() const { return m_adv; }

private:
    CTextPP* m_text = nullptr;
    CEANSizePP* m_size = nullptr;
    CAdvSettingsPP* m_adv = nullptr;
    INT m_dpi = 0;
};

// The settings the preferences sheet edits.
struct PreferencesRecord {
    BOOL bKMF = 1, bWMF = 1, bEMF = 1, bBMP = 0, bXMFTextAsCurves = 0;
    INT BmpDpi = 300;
    INT iDPI = 2400;
    std::string szOCRBSubst = "Arial";
};

class CClipboardPP : public CDesignerPage {
public:
    CClipboardPP();
    BOOL OnInitDialog() override;
    // Reads the boxes; with a format chosen, exchanges and validates the resolution.
    void OnOK() override;
    BOOL OnApply() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL bKMF = 1, bWMF = 1, bEMF = 1, bBMP = 0, bXMFTextAsCurves = 0;
    UINT BmpDpi = 300;

private:
    BOOL m_valid = TRUE;
};

class COptionsPP : public CDesignerPage {
public:
    COptionsPP();
    BOOL OnInitDialog() override;
    void OnOK() override;
    INT iDPI = 2400;
    std::string szOCRBSubst = "Arial";
};

class CPreferencesPS : public CDesignerSheet {
public:
    CPreferencesPS(LPCSTR caption, CWnd* parent, UINT firstPage = 0);
    ~CPreferencesPS() override;
    void AddPages();
    void LoadSettings(const PreferencesRecord& record);
    void StoreSettings(PreferencesRecord* record) const;

    CClipboardPP* ClipboardPage() const { return m_clipboard; }
    COptionsPP* OptionsPage() const { return m_options; }

private:
    CClipboardPP* m_clipboard = nullptr;
    COptionsPP* m_options = nullptr;
};

// Designer settings into and out of the preferences record.
PreferencesRecord PreferencesFromSettings(const DesignerSettings& settings);
void PreferencesToSettings(const PreferencesRecord& record, DesignerSettings* settings);
