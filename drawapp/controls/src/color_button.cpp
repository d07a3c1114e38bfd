// The colour button: its face, tooltip, split-form tracking and the colours
// that arrive from the eyedropper.
#include "controls/color_button.h"
#include "controls/control_messages.h"
#include "control_helpers.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"
#include "mfc/app.h"
#include "shell/draw_helpers.h"
#include "win/gdi_text.h"

#include <cstdio>

namespace {

// Shows a colour, or a transparency percentage, on an owner-drawn button and lets the user replace
// it. Draw requests reflected from the parent reach DrawItem, which sets up the tooltip and the
// drop target on the first paint and then calls paint. In the drop-down form the mouse handlers
// track which of two parts is pressed, and a release over the arrow starts the eyedropper. Its
// colour comes back later as a window message, and both that and a dropped colour go through
// takeColor, which updates the button and tells the parent.
constexpr UINT kStrTransparency = 2199;
constexpr UINT kArrowBitmap = 1072;
constexpr int kArrowWidth = 11;
constexpr COLORREF kArrowMask = RGB(0, 255, 0);
// The colour type that paint shows as a black cross in place of a fill.
constexpr unsigned char kColorNone = 99;
// Items of the document command group that run the eyedropper for a window.
constexpr int kItemEyedropperStart = 130, kItemEyedropperKind = 131, kItemEyedropperTarget = 132;

// Transparency travels in the red channel, 0 to 255, and is rounded to the nearest percent: 255
// gives 100, and 128 gives 50.2, shown as 50.
int percentOf(unsigned char red)
{
    return int(red / 2.55 + 0.5);
}

} // namespace

using namespace kdrawctl;

BEGIN_MESSAGE_MAP(CColorButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_KILLFOCUS()
ON_WM_DESTROY()
ON_MESSAGE(WM_EYEDROPPER_COLOR, OnEyedropperColor)
END_MESSAGE_MAP()

CColorButton::CColorButton() = default;
CColorButton::~CColorButton()
{
    // Covers a button whose OnDestroy did not run; OnDestroy clears the pointer, so nothing is
    // revoked twice.
    if (m_pDropRegistration) ControlStyles().RevokeDrop(m_pDropRegistration);
    // The tip goes with the button (a wrapper only lets go of its window).
    if (m_ToolTip.m_hWnd && ::IsWindow(m_ToolTip.m_hWnd)) m_ToolTip.DestroyWindow();
}

CString CColorButton::TipText() const
{
    // Longer texts are cut to the buffer by snprintf, which still ends them with a null.
    char text[160];
    if (m_bTransparency) {
        std::snprintf(text, sizeof text, "%s: %i%%", static_cast<const char*>(ResourceText(kStrTransparency)),
                      percentOf(m_Color.GetRed()));
    } else {
        std::snprintf(text, sizeof text, "%s:%i %s:%i %s:%i", static_cast<const char*>(ResourceText(kStrRed)),
                      int(m_Color.GetRed()), static_cast<const char*>(ResourceText(kStrGreen)), int(m_Color.GetGreen()),
                      static_cast<const char*>(ResourceText(kStrBlue)), int(m_Color.GetBlue()));
    }
    return CString(text);
}

void CColorButton::SetColor(CColor color, BOOL transparency)
{
    // Nothing is repainted here, so a caller that wants the new colour seen must invalidate the
    // button, as takeColor does. Before the first paint there is no tooltip to update, and
    // DrawItem later builds its text from the stored colour.
    m_Color = color;
    m_bTransparency = transparency;
    if (m_ToolTip.m_hWnd) {
        m_ToolTip.UpdateTipText(TipText(), this);
        m_ToolTip.Activate(TRUE);
    }
}

BOOL CColorButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    // TRUE tells the sender of WM_DRAWITEM that the item has been drawn.
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    // The tooltip and the drop registration both need the window handle, which is sure to exist
    // once a paint arrives.
    if (m_bFirstPaint) {
        m_bFirstPaint = FALSE;
        if (m_ToolTip.Create(this, TTS_ALWAYSTIP)) {
            m_ToolTip.SetDelayTime(TTDT_AUTOMATIC, 500);
            m_ToolTip.AddTool(this, TipText());
            m_ToolTip.Activate(TRUE);
        }
        m_pDropRegistration = ControlStyles().RegisterDrop(m_hWnd, 1, &m_ColorDrop);
    }
    // Tried again at each draw until the strip loads; until then paint leaves the arrow out.
    if (!m_Arrow.m_hImageList) {
        LoadImageStrip(m_Arrow, kArrowBitmap, kArrowWidth, kArrowMask);
    }
    const BOOL disabled = (lpDIS->itemState & ODS_DISABLED) != 0;
    UINT action = lpDIS->itemAction;
    // The window layer draws an owner-drawn button whole at every change; a
    // change of its selected state is what a selection draw would have said.
    const BOOL selected = (lpDIS->itemState & ODS_SELECTED) != 0;
    // On a press the state is selected while the stored one is not, so the raised face is drawn
    // first and the pressed one over it.
    if ((action & ODA_DRAWENTIRE) && selected != m_bLastSelected) action |= ODA_SELECT;
    m_bLastSelected = selected;
    if (action & ODA_DRAWENTIRE) paint(lpDIS->hDC, lpDIS->rcItem, FALSE, disabled);
    if (action & ODA_SELECT) {
        if (lpDIS->itemState & ODS_SELECTED)
            paint(lpDIS->hDC, lpDIS->rcItem, TRUE, FALSE);
        else
            paint(lpDIS->hDC, lpDIS->rcItem, FALSE, disabled);
    }
}

void CColorButton::paint(HDC dc, const RECT& r, BOOL pressed, BOOL disabled)
{
    const int left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    const int h = std::abs(bottom - top);
    // The arrow part is a square as wide as the button is high, and a is its left edge: for a
    // button of 60 by 20, a is 60 - 20 + 1 = 41. The same boundary is worked out in inArrowPart,
    // so the two must change together.
    const int a = right - h + 1;
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), dark = ::GetSysColor(COLOR_BTNSHADOW);
    const RECT face{left + 1, top + 1, right, bottom};
    DrawFilledRect(dc, &face, ::GetSysColor(COLOR_BTNFACE));
    const BOOL split = m_bDropDown && !m_bTransparency;
    auto line = [dc](int x1, int y1, int x2, int y2, COLORREF c) { DrawLine(dc, x1, y1, x2, y2, PS_SOLID, 1, c); };
    if (!split) {
        const COLORREF c1 = pressed ? dark : light, c2 = pressed ? light : dark;
        line(left, bottom, left, top, c1);
        line(left, top, right, top, c1);
        line(left + 1, bottom - 1, right - 1, bottom - 1, c2);
        line(right - 1, bottom - 1, right - 1, top, c2);
    } else if (pressed) {
        const BOOL p = m_bPressInArrow;
        // One part looks sunken while the other stays raised. Outer colours the left and top of
        // the colour part and the bottom and right of the arrow part; inner colours the remaining
        // edges. A press on the colour part makes outer dark, and a press on the arrow swaps the
        // two.
        const COLORREF outer = p ? light : dark, inner = p ? dark : light;
        line(left, bottom, left, top, outer);
        line(left, top, a, top, outer);
        line(a + 1, bottom - 1, right - 1, bottom - 1, outer);
        line(right - 1, bottom - 1, right - 1, top, outer);
        line(left + 1, bottom - 1, a, bottom - 1, inner);
        line(a, bottom - 1, a, top, inner);
        line(a, top, right, top, inner);
    } else {
        line(left, bottom, left, top, light);
        line(left, top, right, top, light);
        line(left + 1, bottom - 1, right - 1, bottom - 1, dark);
        line(right - 1, bottom - 1, right - 1, top, dark);
        line(a, top + 1, a, bottom - 1, dark);
    }
    // A disabled button shows only its face and frame, with no colour, text or arrow.
    if (disabled) return;
    // Tested before the transparency form, so a colour of this type shows the cross there too, and
    // no arrow in the split form.
    if (m_Color.GetType() == kColorNone) {
        line(left + 1, top + 1, right - 2, bottom - 3, RGB(0, 0, 0));
        line(left + 1, bottom - 3, right - 2, top + 1, RGB(0, 0, 0));
        return;
    }
    const int p = pressed ? 1 : 0;
    if (m_bTransparency) {
        const int percent = percentOf(m_Color.GetRed());
        char text[16];
        std::snprintf(text, sizeof text, "%i%%", percent);
        const int oldMode = ::SetBkMode(dc, TRANSPARENT);
        // The switch comes above 50: a red value of 128 gives 50 and white text, 129 gives 51 and
        // black.
        const COLORREF oldColor = ::SetTextColor(dc, percent > 50 ? RGB(0, 0, 0) : RGB(255, 255, 255));
        const UINT oldAlign = ::SetTextAlign(dc, TA_CENTER);
        HFONT font = nullptr;
        HGDIOBJ oldFont = nullptr;
        const int width = right - left;
        // A button wider than it is high gets level text; a square or narrow one gets text turned
        // by 90 degrees.
        if (width > h) {
            oldFont = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
            SIZE size{};
            ::GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
            ::TextOutA(dc, width / 2 + left + p, (bottom - top) / 2 + top + p - int(size.cy) / 2, text,
                       int(std::strlen(text)));
        } else {
            // Escapement is in tenths of a degree. The measured cy is the thickness of the text
            // line, which lies across the button once the text is turned, so half of it comes off
            // x instead of y. TA_CENTER then centres the text along the height.
            font = CreateFontSafe(11, 0, 900, 900, 400, 0, 0, 0, "Arial");
            oldFont = ::SelectObject(dc, font);
            SIZE size{};
            ::GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
            ::TextOutA(dc, width / 2 + left + p - int(size.cy) / 2, (bottom - top) / 2 + top + p, text,
                       int(std::strlen(text)));
        }
        ::SelectObject(dc, oldFont);
        // Only the turned font was created here; the stock font of the other branch must not be
        // deleted.
        if (font) DeleteFontSafe(font);
        ::SetTextAlign(dc, oldAlign);
        ::SetTextColor(dc, oldColor);
        ::SetBkMode(dc, oldMode);
        return;
    }
    const COLORREF color = m_Color.GetRGB(1);
    if (!split) {
        const RECT fill{left + p + 2, top + p + 2, right + p - 1, bottom + p - 1};
        DrawFilledRect(dc, &fill, color);
        return;
    }
    // Only the pressed part shifts its content by a pixel, so m and q are never both 1.
    const int m = pressed && !m_bPressInArrow ? 1 : 0;
    const int q = pressed && m_bPressInArrow ? 1 : 0;
    const RECT fill{left + m + 2, top + m + 2, a + m, bottom + m - 1};
    DrawFilledRect(dc, &fill, color);
    // Centres the 11 pixel arrow in its square: for a height of 20, k is 9 / 2 + 1 = 5, which puts
    // the arrow at x 45 and y 5 when a is 41.
    const int k = (h - 11) / 2 + 1;
    if (m_Arrow.m_hImageList) m_Arrow.Draw(dc, 0, CPoint(a + k + q - 1, top + k + q), ILD_NORMAL);
}

void CColorButton::repaintNow(BOOL pressed)
{
    // Draws at once, outside the paint cycle, because tracked moves are kept from the button
    // control and it would not redraw itself.
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return;
    RECT client;
    GetClientRect(&client);
    paint(dc, client, pressed, !IsWindowEnabled());
    ::ReleaseDC(m_hWnd, dc);
}

BOOL CColorButton::inArrowPart(CPoint point) const
{
    RECT r;
    GetClientRect(&r);
    const int h = std::abs(r.bottom - r.top);
    // For 60 by 20 this accepts x from 41 to 59 and y from 1 to 19; points outside the button are
    // never in the arrow part.
    return point.x > r.right - h && point.x < r.right && point.y > r.top && point.y < r.bottom;
}

BOOL CColorButton::PreTranslateMessage(MSG* pMsg)
{
    if (CButton::PreTranslateMessage(pMsg)) return TRUE;
    // The range runs from WM_MOUSEMOVE to the middle button's double click. The tooltip only
    // watches: FALSE lets the message go on to the button.
    if (pMsg->message >= 0x200 && pMsg->message <= 0x209 && m_ToolTip.m_hWnd) {
        m_ToolTip.RelayEvent(pMsg);
        m_ToolTip.Activate(TRUE);
    }
    return FALSE;
}

void CColorButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    // These are set before the base handler runs, because the press can draw the button and paint
    // reads m_bPressInArrow to choose the sunken part.
    if (m_bDropDown) {
        m_bPressedLook = TRUE;
        m_bTracking = TRUE;
        m_bPressInArrow = inArrowPart(point);
    }
    CButton::OnLButtonDown(nFlags, point);
}

void CColorButton::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bDropDown || !m_bTracking) {
        CButton::OnMouseMove(nFlags, point);
        return;
    }
    RECT client;
    GetClientRect(&client);
    const BOOL inside = ::PtInRect(&client, point);
    // Repaints only when the pointer crosses the edge. While it is outside, the last pressed part
    // is remembered.
    if (inside != m_bPressedLook) {
        m_bPressedLook = inside;
        repaintNow(inside);
    }
    if (inside && inArrowPart(point) != m_bPressInArrow) {
        m_bPressInArrow = inArrowPart(point);
        repaintNow(TRUE);
    }
}

void CColorButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    RECT client;
    GetClientRect(&client);
    const BOOL inside = ::PtInRect(&client, point);
    if (m_bTracking) {
        m_bPressedLook = FALSE;
        m_bTracking = FALSE;
        // The release point decides, not the press: pressing on the colour and letting go over the
        // arrow still starts the eyedropper.
        m_bPressInArrow = inArrowPart(point);
        if (m_bPressInArrow) {
            startEyedropper();
            ::ReleaseCapture();
            // The button control never sees this release: it is let go
            // unclicked, as when its capture is taken away.
            SendMessage(BM_SETSTATE, FALSE);
            Invalidate(FALSE);
            return;
        }
    }
    // Outside, the control gets no release, so no click follows; its pressed state is cleared by
    // hand.
    if (inside)
        CButton::OnLButtonUp(nFlags, point);
    else
        SendMessage(BM_SETSTATE, FALSE);
    ::ReleaseCapture();
}

void CColorButton::startEyedropper()
{
    IMorDocument* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)) || !document) return;
    IMorUIManager* ui = nullptr;
    if (SUCCEEDED(document->GetUIManager(&ui)) && ui) {
        int row = -1;
        if (SUCCEEDED(ui->FindGroup(GUID_DocumentSettingsGroup, &row)) && row >= 0) {
            // The window that will receive the colour and the kind are set first, since the last
            // call starts the eyedropper with them.
            ui->ExecuteItem(row, kItemEyedropperTarget, reinterpret_cast<LONG_PTR>(m_hWnd), 0);
            ui->ExecuteItem(row, kItemEyedropperKind, 0, 0);
            ui->InvokeItem(row, kItemEyedropperStart);
        }
        ui->Release();
    }
    document->Release();
}

// The base handler is deliberately not called, so the button control does none of its own work
// when focus leaves.
void CColorButton::OnKillFocus(HWND) {}

void CColorButton::OnDestroy()
{
    // Revoked while the window still exists, then cleared so that the destructor does not revoke
    // it again.
    if (m_pDropRegistration) ControlStyles().RevokeDrop(m_pDropRegistration);
    m_pDropRegistration = nullptr;
    CButton::OnDestroy();
}

void CColorButton::takeColor(CColor color)
{
    // A colour that arrives this way ends the percentage form. It is stored before the message is
    // sent, so the parent can already read it while handling the change.
    SetColor(color, FALSE);
    Invalidate(FALSE);
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_COLORBUTTON_CHANGED, 1, LPARAM(GetDlgCtrlID()));
}

LRESULT CColorButton::OnEyedropperColor(WPARAM wParam, LPARAM)
{
    // The colour is carried whole in wParam, and lParam is ignored.
    takeColor(CColor(DWORD(wParam)));
    return 0;
}

// A dropped colour does what the eyedropper's does; no colour changes nothing.
void CColorButton::XColorDrop::OnDropColor(const CColor& colour, BOOL noColor)
{
    if (!noColor) m_button->takeColor(colour);
}
