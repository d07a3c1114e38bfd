// The designer's picture buttons: a 3-D frame, image 0 of the button's list
// and its caption with the mnemonic underlined.
#include "barcode/designer_code/image_button.h"

#include <cstdlib>
#include <string>

#include "mfc/app.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

// Paints an owner-drawn button from WM_DRAWITEM. OnChildNotify takes the message, DrawItem turns
// its action and state bits into flags, and Draw repaints the whole button for them. CreateImages
// decides the layout through m_hasImages: with a list the caption stands beside the image, without
// one it is centred.
BEGIN_MESSAGE_MAP(CImageButton, CButton)
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CImageButton::~CImageButton() = default;

BOOL CImageButton::CreateImages(UINT bitmapId)
{
    // Dropping the old list first lets the button be given another bitmap without leaking a
    // handle.
    m_images.DeleteImageList();
    // The strip is cut into images 16 pixels wide, and pixels of the grey 192,192,192 become
    // transparent. A failed load leaves m_hasImages false, so Draw falls back to the centred
    // caption.
    m_images.m_hImageList = ::ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId), 16, 0,
                                                   RGB(192, 192, 192), IMAGE_BITMAP, 0);
    m_hasImages = m_images.m_hImageList != nullptr;
    return m_hasImages;
}

BOOL CImageButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CImageButton::DrawItem(const DRAWITEMSTRUCT* item)
{
    if (!item) return;
    const bool disabled = item->itemState & ODS_DISABLED;
    const bool focus = item->itemState & ODS_FOCUS;
    if (item->itemAction & ODA_DRAWENTIRE) Draw(item->hDC, item->rcItem, false, disabled, focus);
    if (item->itemAction & ODA_FOCUS) Draw(item->hDC, item->rcItem, false, disabled, focus);
    // A selection change is drawn with the disabled flag off; the other two actions always draw
    // the button up.
    if (item->itemAction & ODA_SELECT) Draw(item->hDC, item->rcItem, item->itemState & ODS_SELECTED, false, focus);
}

namespace {

void Line(HDC dc, int x0, int y0, int x1, int y1, int colour)
{
    HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(colour));
    // The old pen has to go back into the DC before DeleteObject, since GDI does not delete a
    // selected pen.
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, x0, y0, nullptr);
    ::LineTo(dc, x1, y1);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
}

void Out(HDC dc, int x, int y, const std::string& s)
{
    ::TextOutA(dc, x, y, s.c_str(), int(s.size()));
}

} // namespace

void CImageButton::Draw(HDC dc, const RECT& r, bool pressed, bool disabled, bool focus)
{
    const int L = r.left, T = r.top, R = r.right, B = r.bottom, p = pressed ? 1 : 0;
    RECT face{L + 1, T + 1, R, B};
    HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
    ::FillRect(dc, &face, brush);
    ::DeleteObject(brush);
    // Pressing swaps the edge colours: top and left go from 20 to 21, the inner bottom and right
    // from 16 to 20. The outer bottom and right stay 21.
    const int light = pressed ? 21 : 20, inner = pressed ? 20 : 16;
    Line(dc, L, B, L, T, light);
    Line(dc, L, T, R, T, light);
    Line(dc, L + 1, B - 2, R - 1, B - 2, inner);
    Line(dc, R - 2, B - 1, R - 2, T, inner);
    Line(dc, L + 1, B - 1, R - 1, B - 1, 21);
    Line(dc, R - 1, B - 1, R - 1, T, 21);

    // Image and caption offsets count from the DC origin, not from L and T, so r is expected to
    // start at 0,0.
    const int height = std::abs(B - T);
    if (m_hasImages)
        ::ImageList_Draw(m_images.m_hImageList, 0, dc, 5 + p, (height - 15) / 2 + p,
                         disabled ? ILD_BLEND50 : ILD_NORMAL);

    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextAlign(dc, TA_LEFT | TA_TOP);
    ::SetTextColor(dc, ::GetSysColor(18));
    HGDIOBJ oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc, &tm);
    const int h = tm.tmHeight;
    char buf[256] = {};
    ::GetWindowTextA(m_hWnd, buf, sizeof buf);
    std::string caption = buf;

    if (m_hasImages) {
        // Pressed content moves by p, one pixel right and down. Height 23 with a font height of 13
        // gives y 5, or 6 when pressed.
        const int x = 24 + p, y = int((height - h) / 2 + 0.5) + p;
        // Once the first ampersand is erased, amp is the index of the mnemonic itself: "E&xit"
        // becomes "Exit" with amp 1.
        const size_t amp = caption.find('&');
        if (amp != std::string::npos) caption.erase(amp, 1);
        if (disabled) {
            ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
            // The light copy one pixel down and right, under the grey text, gives the engraved
            // look.
            Out(dc, x + 1, y + 1, caption);
            ::SetTextColor(dc, ::GetSysColor(17));
        }
        Out(dc, x, y, caption);
        // Nothing is underlined for an ampersand at the very end or for a doubled one, which
        // stands for a literal "&".
        if (amp != std::string::npos && amp < caption.size() && caption[amp] != '&') {
            // Only the mnemonic stays underlined: the characters before it are
            // drawn again over the underline.
            LOGFONTA lf{};
            ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
            lf.lfUnderline = 1;
            HFONT under = ::CreateFontIndirectA(&lf);
            ::SelectObject(dc, under);
            Out(dc, x, y, caption.substr(0, amp + 1));
            ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
            ::DeleteObject(under);
            if (amp > 0) {
                ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
                ::SetBkMode(dc, OPAQUE);
                // Opaque text in the face colour wipes the underline: for "Exit", "Ex" was
                // underlined and "E" now covers its part.
                Out(dc, x, y, caption.substr(0, amp));
                ::SetBkMode(dc, TRANSPARENT);
            }
        }
    } else {
        SIZE sz{};
        ::GetTextExtentPoint32A(dc, caption.c_str(), int(caption.size()), &sz);
        const int x = ((R - L) - sz.cx) / 2, y = int((height - h) / 2 + 0.5);
        if (disabled) {
            ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
            Out(dc, x + 1, y + 1, caption);
            ::SetTextColor(dc, ::GetSysColor(17));
        }
        Out(dc, x + p, y + p, caption);
    }
    if (focus) {
        // DrawFocusRect inverts pixels, so it relies on the face having been filled afresh in this
        // call.
        RECT f{L + 2, T + 2, R - 3, B - 3};
        ::DrawFocusRect(dc, &f);
    }
    ::SelectObject(dc, oldFont);
}

void CImageButton::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // A quick second click presses the button again.
    ::SendMessageA(m_hWnd, WM_LBUTTONDOWN, nFlags, MAKELPARAM(point.x, point.y));
}
