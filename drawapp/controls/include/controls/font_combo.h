// The font name box: the font service's fonts with their kind icons,
// optionally only the symbol fonts, kept current while the service's list
// changes, with a sample popup beside the dropped list; and the button that
// shows a fixed sample in a given font.
#pragma once

#include "kmf/interfaces/font_service.h"
#include "mfc/controls.h"

class CAppPreferences;

// Where the sample popup finds the application's preferences (its
// "TextPreview" text); the main frame sets it, null gives string 1982.
void SetFontComboPreferences(const CAppPreferences* prefs);

class CFontCombo : public CComboBox {
public:
    CFontCombo();
    ~CFontCombo() override;

    void FillFontList();
    void SetSymbolFontsOnly(BOOL only);
    BOOL GetSelFont(LOGFONTA* lf);
    DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(index))); }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMIS);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    HWND PreviewWindow() const { return m_hPreview; }
    int AdviseCookie() const { return m_nCookie; }
    // Where the popup goes for the combo's and its dropped list's screen
    // rectangles on a screen of the given size.
    static POINT PreviewPlace(const RECT& combo, const RECT& list, int screenWidth, int screenHeight);

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnDropDown();
    afx_msg void OnCloseUp();
    DECLARE_MESSAGE_MAP()

private:
    struct Sink : IMorFontServiceSink {
        CFontCombo* owner = nullptr;
        ULONG refs = 1;
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
        STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
        // Lives and dies with the combo.
        STDMETHODIMP_(ULONG) Release() override { return refs > 1 ? --refs : 1; }
        STDMETHODIMP OnFontsChanged() override;
    };

    int m_nCookie = -1;
    Sink m_Sink;
    HWND m_hPreview = nullptr;
    BOOL m_bSymbolOnly = FALSE;
};

class CFontPreview : public CButton {
public:
    void SetLogFont(LOGFONTA lf);
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The sample in UTF-8, converted once from its Central European code page.
    static const char* SampleText();

private:
    LOGFONTA m_LogFont{};
    BOOL m_bFontSet = FALSE;
};
