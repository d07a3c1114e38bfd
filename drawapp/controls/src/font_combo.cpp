// The font combo (its list from the font service, the kind icons, the
// sample popup, Enter as a choice) and the font sample button.
#include "controls/font_combo.h"

#include "kmf/guids.h"
#include "kmf/render/bitmap_helpers.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "shell/draw_helpers.h"
#include "shell/preferences.h"
#include "win/gdi_text.h"

#include <iconv.h>

#include <cstring>
#include <string>

namespace {

constexpr const char* kFontPreviewClass = "{20C5D522-6C3D-4c8d-BCD3-66CC73E67C59}";
constexpr UINT kStrPreviewText = 1982;
constexpr float kPreviewSize = 36.0f;
constexpr int kPreviewWidth = 250, kPreviewHeight = 50;
// "abcděščřžýáíé" as stored, in code page 1250.
constexpr char kSampleCp1250[] = "abcd\xEC\x9A\xE8\xF8\x9E\xFD\xE1\xED\xE9";

// The interface the sink answers to besides IUnknown.
const GUID kSinkIid = {0x7C0FE425, 0x1733, 0x11D2, {0x9F, 0xD6, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60}};

const CAppPreferences* g_prefs = nullptr;

IMorFontService* fontService()
{
    return static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
}

std::string previewText()
{
    if (g_prefs && !g_prefs->m_strTextPreview.IsEmpty()) return static_cast<const char*>(g_prefs->m_strTextPreview);
    CString s;
    s.LoadString(kStrPreviewText);
    return static_cast<const char*>(s);
}

LRESULT CALLBACK fontPreviewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT client;
    ::GetClientRect(hwnd, &client);
    ::Rectangle(dc, client.left, client.top, client.right, client.bottom);
    const int index = int(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (index != -1) {
        LOGFONTA lf{};
        IMorFontService* service = fontService();
        if (service &&
            SUCCEEDED(service->GetLogFont(index, nullptr, 0, kPreviewSize, KmfGetUserDefaultCharSet(), -1, &lf))) {
            if (HFONT font = ::CreateFontIndirectA(&lf)) {
                HGDIOBJ old = ::SelectObject(dc, font);
                ::SetTextColor(dc, RGB(0, 0, 0));
                ::SetBkMode(dc, TRANSPARENT);
                ::IntersectClipRect(dc, client.left + 1, client.top + 1, client.right - 1, client.bottom - 1);
                const std::string text = previewText();
                ::TextOutA(dc, 5, 8, text.c_str(), int(text.size()));
                ::SelectObject(dc, old);
                ::DeleteObject(font);
            }
        }
        if (service) service->Release();
    }
    ::EndPaint(hwnd, &ps);
    return 0;
}

BOOL registerFontPreview()
{
    static const BOOL registered = [] {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &fontPreviewProc;
        wc.cbWndExtra = 4;
        wc.hInstance = AfxGetInstanceHandle();
        wc.hIcon = ::LoadIconA(nullptr, IDI_APPLICATION);
        wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kFontPreviewClass;
        return ::RegisterClassA(&wc) != 0 ? TRUE : FALSE;
    }();
    return registered;
}

} // namespace

void SetFontComboPreferences(const CAppPreferences* prefs)
{
    g_prefs = prefs;
}

// ---- the sink -------------------------------------------------------------------------------

STDMETHODIMP CFontCombo::Sink::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == kSinkIid) {
        *out = static_cast<IMorFontServiceSink*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CFontCombo::Sink::OnFontsChanged()
{
    if (owner && owner->m_hWnd) owner->FillFontList();
    return S_OK;
}

// ---- the combo ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFontCombo, CComboBox)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_CONTROL_REFLECT(CBN_DROPDOWN, OnDropDown)
ON_CONTROL_REFLECT(CBN_CLOSEUP, OnCloseUp)
END_MESSAGE_MAP()

CFontCombo::CFontCombo()
{
    m_Sink.owner = this;
}

CFontCombo::~CFontCombo()
{
    // Deleted with its window still there, the combo never sees its
    // WM_DESTROY: the service must not keep the sink that dies here.
    if (m_nCookie != -1) {
        if (IMorFontService* service = fontService()) {
            service->RemoveSink(m_nCookie);
            service->Release();
        }
        m_nCookie = -1;
    }
    if (m_hPreview) ::DestroyWindow(m_hPreview);
}

int CFontCombo::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (CComboBox::OnCreate(lpcs) == -1) return -1;
    if (IMorFontService* service = fontService()) {
        int cookie = -1;
        if (SUCCEEDED(service->AddSink(&m_Sink, &cookie))) m_nCookie = cookie;
        service->Release();
    }
    FillFontList();
    return 0;
}

void CFontCombo::OnDestroy()
{
    if (m_nCookie != -1) {
        if (IMorFontService* service = fontService()) {
            service->RemoveSink(m_nCookie);
            service->Release();
        }
    }
    m_nCookie = -1;
    if (m_hPreview) ::DestroyWindow(m_hPreview);
    m_hPreview = nullptr;
    CComboBox::OnDestroy();
}

void CFontCombo::FillFontList()
{
    ResetContent();
    if (IMorFontService* service = fontService()) {
        const int count = service->GetFontCount();
        for (int i = 0; i < count; ++i) {
            if (m_bSymbolOnly && service->IsSymbolFont(i) != S_OK) continue;
            const char* name = nullptr;
            if (FAILED(service->GetFontName(i, &name)) || !name) continue;
            const int item = AddString(name);
            if (item >= 0) SetItemData(item, DWORD_PTR(i));
        }
        service->Release();
    }
    SetCurSel(0);
}

void CFontCombo::SetSymbolFontsOnly(BOOL only)
{
    m_bSymbolOnly = only;
    FillFontList();
}

BOOL CFontCombo::GetSelFont(LOGFONTA* lf)
{
    const int sel = GetCurSel();
    if (sel < 0 || !lf) return FALSE;
    IMorFontService* service = fontService();
    if (!service) return FALSE;
    const HRESULT hr =
        service->GetLogFont(int(GetItemData(sel)), nullptr, 0, kPreviewSize, KmfGetUserDefaultCharSet(), -1, lf);
    service->Release();
    return SUCCEEDED(hr);
}

BOOL CFontCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    default: return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CFontCombo::MeasureItem(LPMEASUREITEMSTRUCT lpMIS)
{
    lpMIS->itemHeight = 15;
}

void CFontCombo::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (lpDIS->itemID == UINT(-1)) return;
    HDC dc = lpDIS->hDC;
    const RECT r = lpDIS->rcItem;
    CString name;
    GetLBText(int(lpDIS->itemID), name);
    const int index = int(lpDIS->itemData);
    const BOOL disabled = (lpDIS->itemState & ODS_DISABLED) != 0;
    const BOOL selected = (lpDIS->itemState & ODS_SELECTED) != 0;
    if (IMorFontService* service = fontService()) {
        HBITMAP kind = nullptr;
        if (SUCCEEDED(service->GetFontTypeBitmap(index, &kind)) && kind) {
            if (HBITMAP copy = CopyBitmap(kind)) {
                ChangeBitmapColor(copy, RGB(255, 255, 255), ::GetSysColor(disabled ? COLOR_BTNFACE : COLOR_WINDOW),
                                  nullptr);
                HDC memory = ::CreateCompatibleDC(dc);
                HGDIOBJ old = ::SelectObject(memory, copy);
                ::BitBlt(dc, r.left + 1, r.top + 4, 9, 9, memory, 0, 0, SRCCOPY);
                ::SelectObject(memory, old);
                ::DeleteDC(memory);
                ::DeleteObject(copy);
            }
        }
        service->Release();
    }
    const RECT back{r.left + 11, r.top, r.right + 1, r.bottom + 1};
    DrawFilledRect(dc, &back, ::GetSysColor(disabled ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = ::SetTextColor(dc, ::GetSysColor(disabled   ? COLOR_GRAYTEXT
                                                               : selected ? COLOR_HIGHLIGHTTEXT
                                                                          : COLOR_WINDOWTEXT));
    ::TextOutA(dc, r.left + 14, r.top + 2, name, name.GetLength());
    ::SetTextColor(dc, oldColor);
    ::SetBkMode(dc, oldMode);
    // The popup follows the highlight of the dropped list. Here the list
    // redraws a highlighted item whole, so a selected list item counts as
    // the change of selection it stands for.
    const BOOL listSelect = selected && !(lpDIS->itemState & ODS_COMBOBOXEDIT);
    if (((lpDIS->itemAction & ODA_SELECT) || listSelect) && m_hPreview) {
        ::SetWindowLongPtrA(m_hPreview, GWLP_USERDATA, LONG_PTR(index));
        ::InvalidateRect(m_hPreview, nullptr, TRUE);
    }
}

POINT CFontCombo::PreviewPlace(const RECT& combo, const RECT& list, int screenWidth, int screenHeight)
{
    POINT p{combo.right, combo.bottom};
    if (list.bottom > screenHeight) p.y = combo.bottom + (list.top - list.bottom) + 13;
    if (combo.right + kPreviewWidth > screenWidth) p.x = combo.left - kPreviewWidth;
    return p;
}

void CFontCombo::OnDropDown()
{
    if (!registerFontPreview()) return;
    RECT list{}, combo{};
    SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
    GetWindowRect(&combo);
    const POINT at = PreviewPlace(combo, list, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    if (m_hPreview) ::DestroyWindow(m_hPreview);
    CWnd* parent = GetParent();
    m_hPreview =
        ::CreateWindowExA(0, kFontPreviewClass, "Font Combo Preview", WS_POPUP, at.x, at.y, kPreviewWidth,
                          kPreviewHeight, parent ? parent->m_hWnd : nullptr, nullptr, AfxGetInstanceHandle(), nullptr);
    if (!m_hPreview) return;
    const int sel = GetCurSel();
    ::SetWindowLongPtrA(m_hPreview, GWLP_USERDATA, LONG_PTR(sel >= 0 ? int(GetItemData(sel)) : -1));
    ::ShowWindow(m_hPreview, SW_SHOWNA);
}

void CFontCombo::OnCloseUp()
{
    if (m_hPreview) ::DestroyWindow(m_hPreview);
    m_hPreview = nullptr;
}

BOOL CFontCombo::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CBN_SELENDOK), reinterpret_cast<LPARAM>(m_hWnd));
        return TRUE;
    }
    return CComboBox::PreTranslateMessage(pMsg);
}

// ---- the sample button ------------------------------------------------------------------------

const char* CFontPreview::SampleText()
{
    static const std::string sample = [] {
        std::string out;
        iconv_t cd = ::iconv_open("UTF-8", "CP1250");
        if (cd == iconv_t(-1)) return out;
        std::string in(kSampleCp1250);
        out.assign(in.size() * 4, '\0');
        char* src = in.data();
        char* dst = out.data();
        size_t left = in.size(), room = out.size();
        if (::iconv(cd, &src, &left, &dst, &room) == size_t(-1)) room = out.size();
        out.resize(out.size() - room);
        ::iconv_close(cd);
        return out;
    }();
    return sample.c_str();
}

void CFontPreview::SetLogFont(LOGFONTA lf)
{
    m_LogFont = lf;
    m_bFontSet = TRUE;
}

BOOL CFontPreview::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CFontPreview::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    HDC dc = lpDIS->hDC;
    const RECT r = lpDIS->rcItem;
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::SelectObject(dc, oldBrush);
    if (!m_bFontSet) return;
    // The sample is UTF-8 text: the font reads the bytes as such whatever
    // character set the owner's font names.
    LOGFONTA use = m_LogFont;
    use.lfCharSet = DEFAULT_CHARSET;
    HFONT font = ::CreateFontIndirectA(&use);
    if (!font) return;
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkMode(dc, TRANSPARENT);
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
    const UINT oldAlign = ::SetTextAlign(dc, TA_CENTER);
    const char* sample = SampleText();
    ::TextOutA(dc, r.right / 2, (r.bottom + int(m_LogFont.lfHeight * 1.3333334)) / 2, sample, int(std::strlen(sample)));
    ::SetTextAlign(dc, oldAlign);
    ::RestoreDC(dc, saved);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
}
