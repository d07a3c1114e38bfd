// The fill preview button (its swatch, the angle and centre drags, the
// corner box) and the fill-type combo.
#include "controls/fill_preview.h"

#include "mfc/app.h"
#include "shell/draw_helpers.h"
#include "control_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Runs an owner-drawn button that previews a fill or a transparency, and an owner-drawn combo that
// lists fill types with pictures. SetFill hands the button its value and the edits; DrawItem
// paints the swatch and records the inner bounds and centre that the mouse code measures against.
// The mouse handlers share one drag mode, and a drag writes its angle or centre into the edits
// rather than into the value. A plain press pulled off the button starts a style drag, while a
// style dropped on it goes to the callback.
constexpr UINT kCornerBitmap = 1069;
constexpr int kCornerImageWidth = 11;
constexpr COLORREF kCornerMask = RGB(196, 196, 196);
constexpr UINT kStrAddToPresets = 2169;
// The style kinds the button takes in each mode.
constexpr UINT kFillDropMask = 2;
constexpr UINT kTransparencyDropMask = 4;
constexpr int kCornerSize = 13;
constexpr int kMaxPreviewSteps = 50;
constexpr UINT kFillTypesBitmap = 1020;
constexpr int kFillTypeImageWidth = 22;
constexpr COLORREF kFillTypesMask = RGB(255, 0, 0);

// Halves round up, so 12.5 becomes 13. The cast cuts toward zero, which makes this right for
// values from 0 up; the callers pass absolute sizes.
int roundHalf(double v)
{
    return int(v + 0.5);
}

BOOL hasAngle(int type)
{
    return type == FILL_LINEAR || type == 4 || type == 5 || type == 6;
}

// Types 4 to 6 pass hasAngle as well; there the modifier keys decide which drag starts.
BOOL hasCenter(int type)
{
    return type >= 3 && type <= 7;
}

} // namespace

BEGIN_MESSAGE_MAP(CFillPreviewButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_KILLFOCUS()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFillPreviewButton::CFillPreviewButton()
{
    m_FillDrop.owner = this;
}

// Only passes the dropped value on. The button's own value stays as it is, and without a callback
// the drop has no effect.
void CFillPreviewButton::Drop::OnDropFill(const CFillValue& fill, BOOL)
{
    if (owner && owner->m_onDrop) owner->m_onDrop(fill);
}
CFillPreviewButton::~CFillPreviewButton()
{
    // Still set only when OnDestroy has not run, since that handler revokes the registration and
    // clears the pointer.
    if (m_pDropRegistration) ControlStyles().RevokeDrop(m_pDropRegistration);
    // The tip goes with the button (a wrapper only lets go of its window).
    if (m_ToolTip.m_hWnd && ::IsWindow(m_ToolTip.m_hWnd)) m_ToolTip.DestroyWindow();
}

// Degrees run counter-clockwise from the right: a point to the right of the centre gives 0, above
// 90, to the left 180, below 270. Below right atan2 falls under -90, so 360 is added: 10 right and
// 10 down is -135 + 90 + 360 = 315. The cast drops the fraction before 90 is added, so a point
// just under the horizontal (100 right, 1 down) gives 360, not 0. The centre itself would give 90,
// which is why callers skip it.
int CFillPreviewButton::AngleOf(int x, int y, int cx, int cy)
{
    int angle = int(std::atan2(double(cx - x), double(cy - y)) * 57.29577951308232) + 90;
    if (x > cx && y > cy) angle += 360;
    return angle;
}

// The pointers are kept, not copied, and are used by later paints and drags, so value and edits
// must outlive their use here. Edits may be null.
void CFillPreviewButton::SetFill(CFillValue* fill, CSpinBuddyEdit* angleEdit, CSpinBuddyEdit* centerXEdit,
                                 CSpinBuddyEdit* centerYEdit, BOOL fillMode)
{
    m_pFill = fill;
    m_pAngleEdit = angleEdit;
    m_pCenterXEdit = centerXEdit;
    m_pCenterYEdit = centerYEdit;
    m_bFillMode = fillMode;
    // The corner box is measured here, so the window should already exist: a client 100 wide gives
    // 87 to 100 across and 0 to 13 down, but without a window the box lies at -13 to 0, outside
    // the button.
    RECT client{};
    if (m_hWnd) GetClientRect(&client);
    m_CornerBox = RECT{client.right - kCornerSize, client.top, client.right, client.top + kCornerSize};
}

BOOL CFillPreviewButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CFillPreviewButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    // One-time setup, left to the first paint because it needs the window. It reads the mode and
    // the corner box, so SetFill has to come first; a later change of mode does not register
    // again.
    if (m_bFirstPaint) {
        m_bFirstPaint = FALSE;
        m_pDropRegistration =
            ControlStyles().RegisterDrop(m_hWnd, m_bFillMode ? kFillDropMask : kTransparencyDropMask, &m_FillDrop);
        if (m_ToolTip.Create(this, TTS_ALWAYSTIP)) {
            m_ToolTip.SetDelayTime(TTDT_AUTOMATIC, 500);
            CString tip;
            tip.LoadString(kStrAddToPresets);
            m_ToolTip.AddTool(this, tip, &m_CornerBox, 1);
            m_ToolTip.Activate(TRUE);
        }
    }
    // Focus and selection changes alone draw nothing, so a pressed button looks the same as a
    // released one.
    if (!(lpDIS->itemAction & ODA_DRAWENTIRE)) return;
    HDC dc = lpDIS->hDC;
    const RECT r = lpDIS->rcItem;
    // The drags clip and scale by these bounds, so they need one full paint before them. A 100
    // pixel wide item gives 1 to 98 and a centre of 50. The centre ignores r.left and so relies on
    // the item starting at 0, 0.
    m_nInnerLeft = r.left + 1;
    m_nInnerRight = r.right - 2;
    m_nInnerTop = r.top + 1;
    m_nInnerBottom = r.bottom - 2;
    m_nCx = roundHalf(std::abs(r.right - r.left) / 2.0);
    m_nCy = roundHalf(std::abs(r.bottom - r.top) / 2.0);
    if (lpDIS->itemState & ODS_DISABLED) {
        const RECT face{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        DrawFilledRect(dc, &face, ::GetSysColor(COLOR_BTNFACE));
    } else {
        if (!m_pFill) return;
        // The step count is capped in the value itself for the time of the preview and put back
        // after drawing. Any new exit between the two would leave the caller's value changed.
        const int steps = m_pFill->m_nSteps;
        if (steps > kMaxPreviewSteps) m_pFill->m_nSteps = kMaxPreviewSteps;
        // Keeps the swatch off the border and out of the corner box; the clip has to be gone again
        // before the corner is drawn.
        const int saved = ::SaveDC(dc);
        ::IntersectClipRect(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        ::ExcludeClipRect(dc, m_CornerBox.left, m_CornerBox.top, m_CornerBox.right, m_CornerBox.bottom);
        const RECT swatch{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        if (m_bFillMode)
            DrawFillValuePreview(dc, swatch, m_pFill);
        else
            DrawTransparencyPreview(dc, swatch, m_pFill);
        ::RestoreDC(dc, saved);
        m_pFill->m_nSteps = steps;
        DrawFrameRect(dc, m_CornerBox.left, m_CornerBox.top, m_CornerBox.right, m_CornerBox.bottom, PS_SOLID, 1,
                      RGB(0, 0, 0));
        CImageList corner;
        if (kdrawctl::LoadImageStrip(corner, kCornerBitmap, kCornerImageWidth, kCornerMask))
            corner.Draw(dc, 0, CPoint(m_CornerBox.left + 1, m_CornerBox.top + 1), ILD_NORMAL);
    }
    DrawFrameRect(dc, r.left, r.top, r.right, r.bottom, PS_SOLID, 1, RGB(0, 0, 0));
}

BOOL CFillPreviewButton::PreTranslateMessage(MSG* pMsg)
{
    if (CButton::PreTranslateMessage(pMsg)) return TRUE;
    // The range runs from WM_MOUSEMOVE to WM_MBUTTONDBLCLK. The tip only listens: FALSE lets the
    // message go on to the button.
    if (pMsg->message >= 0x200 && pMsg->message <= 0x209 && m_ToolTip.m_hWnd) {
        m_ToolTip.RelayEvent(pMsg);
        m_ToolTip.Activate(TRUE);
    }
    return FALSE;
}

// With a black pen this mode inverts the pixels, so drawing the same line twice restores the
// picture. The caller releases the DC.
HDC CFillPreviewButton::feedbackDC()
{
    HDC dc = ::GetDC(m_hWnd);
    if (!dc) return nullptr;
    ::IntersectClipRect(dc, m_nInnerLeft, m_nInnerTop, m_nInnerRight, m_nInnerBottom);
    ::ExcludeClipRect(dc, m_CornerBox.left, m_CornerBox.top, m_CornerBox.right, m_CornerBox.bottom);
    ::SetROP2(dc, R2_NOTXORPEN);
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    return dc;
}

void CFillPreviewButton::drawCross(CPoint point)
{
    HDC dc = feedbackDC();
    if (!dc) return;
    ::MoveToEx(dc, point.x, m_nInnerTop, nullptr);
    ::LineTo(dc, point.x, m_nInnerBottom);
    ::MoveToEx(dc, m_nInnerLeft, point.y, nullptr);
    ::LineTo(dc, m_nInnerRight, point.y);
    ::ReleaseDC(m_hWnd, dc);
}

void CFillPreviewButton::drawAngleLine(CPoint point)
{
    HDC dc = feedbackDC();
    if (!dc) return;
    ::MoveToEx(dc, m_nCx, m_nCy, nullptr);
    ::LineTo(dc, point.x, point.y);
    ::ReleaseDC(m_hWnd, dc);
}

// Turns a point into percentages of the inner area: with bounds 1 to 98, x = 98 gives 100 and x =
// 1 gives 0.
void CFillPreviewButton::setCenter(CPoint point)
{
    const float x = float(point.x - m_nInnerLeft) / float(m_nInnerRight - m_nInnerLeft) * 100.0f;
    const float y = float(point.y - m_nInnerTop) / float(m_nInnerBottom - m_nInnerTop) * 100.0f;
    if (m_pCenterXEdit) m_pCenterXEdit->SetBuddyValue(x);
    if (m_pCenterYEdit) m_pCenterYEdit->SetBuddyValue(y);
}

void CFillPreviewButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Returns before the capture and the base call, so a click in the corner neither presses the
    // button nor starts a drag.
    if (::PtInRect(&m_CornerBox, point)) {
        // The corner keeps the value as a preset of the Styles gallery.
        if (m_pFill && ControlStyles().AddPreset) ControlStyles().AddPreset(m_bFillMode ? 2 : 4, m_pFill);
        return;
    }
    ::SetCapture(m_hWnd);
    if (m_bFillMode && m_pFill) {
        // Shift is tested before Ctrl, so with both held a type that has angle and centre gets the
        // angle drag. Neither drag calls the base, so the button is not pressed.
        if ((nFlags & MK_SHIFT) && hasAngle(m_pFill->m_nType)) {
            m_nDragMode = FILLDRAG_ANGLE;
            if (point.x != m_nCx || point.y != m_nCy) {
                m_nAngle = AngleOf(point.x, point.y, m_nCx, m_nCy);
                if (m_pAngleEdit) m_pAngleEdit->SetBuddyValue(float(m_nAngle));
            }
            // Drawn and remembered even at the centre, because the next move or the release erases
            // the line at m_LastPoint by drawing it again.
            drawAngleLine(point);
            m_LastPoint = point;
            return;
        }
        if ((nFlags & MK_CONTROL) && hasCenter(m_pFill->m_nType)) {
            m_nDragMode = FILLDRAG_CENTER;
            setCenter(point);
            drawCross(point);
            m_LastPoint = point;
            return;
        }
    }
    m_nDragMode = FILLDRAG_PRESSED;
    CButton::OnLButtonDown(nFlags, point);
}

void CFillPreviewButton::OnMouseMove(UINT nFlags, CPoint point)
{
    switch (m_nDragMode) {
    case FILLDRAG_IDLE: return;
    case FILLDRAG_CENTER: {
        // The capture sends moves from outside too; clamping keeps the centre within 0 to 100
        // percent.
        CPoint p(std::clamp(int(point.x), m_nInnerLeft, m_nInnerRight),
                 std::clamp(int(point.y), m_nInnerTop, m_nInnerBottom));
        drawCross(m_LastPoint);
        setCenter(p);
        drawCross(p);
        m_LastPoint = p;
        break;
    }
    case FILLDRAG_ANGLE:
        if (point.x != m_nCx || point.y != m_nCy) {
            m_nAngle = AngleOf(point.x, point.y, m_nCx, m_nCy);
            // The old line goes before the edit is set and the new one comes after, so a repaint
            // caused by the edit cannot leave half of an inverted pair behind.
            drawAngleLine(m_LastPoint);
            if (m_pAngleEdit) m_pAngleEdit->SetBuddyValue(float(m_nAngle));
            drawAngleLine(point);
            m_LastPoint = point;
        }
        break;
    default: {
        // Pressed and pulled out of the button: the value leaves as a style.
        RECT client{};
        GetClientRect(&client);
        if (m_pFill && !::PtInRect(&client, POINT{point.x, point.y})) {
            // The capture is given up first so that the style drag can take over the mouse.
            if (::GetCapture() == m_hWnd) ::ReleaseCapture();
            ControlStyles().DragFillStyle(m_pFill, m_bFillMode ? STYLEREC_FILL : STYLEREC_TRANSPARENCY, nullptr);
        }
        break;
    }
    }
    CButton::OnMouseMove(nFlags, point);
}

void CFillPreviewButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    // Erases the last feedback line; the mode is reset before the base call, so a click handler
    // already finds the button idle.
    if (m_nDragMode == FILLDRAG_CENTER) drawCross(m_LastPoint);
    if (m_nDragMode == FILLDRAG_ANGLE) drawAngleLine(m_LastPoint);
    m_nDragMode = FILLDRAG_IDLE;
    CButton::OnLButtonUp(nFlags, point);
}

void CFillPreviewButton::OnRButtonDown(UINT nFlags, CPoint point)
{
    CButton::OnRButtonDown(nFlags, point);
}

void CFillPreviewButton::OnRButtonUp(UINT nFlags, CPoint point)
{
    CButton::OnRButtonUp(nFlags, point);
}

// The base is not called, so the control's own handling of a lost focus does not run.
void CFillPreviewButton::OnKillFocus(HWND) {}

void CFillPreviewButton::OnDestroy()
{
    if (m_pDropRegistration) ControlStyles().RevokeDrop(m_pDropRegistration);
    // Cleared so that the destructor does not revoke a second time.
    m_pDropRegistration = nullptr;
    CButton::OnDestroy();
}

// ---- the fill-type combo ------------------------------------------------------------------

CFillTypeCombo::CFillTypeCombo()
{
    // A failed load is tolerated: DrawItem then writes the text without pictures.
    kdrawctl::LoadImageStrip(m_Images, kFillTypesBitmap, kFillTypeImageWidth, kFillTypesMask);
}

BOOL CFillTypeCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)); break;
    // Returns on its own because the result is an order, not a flag; the shared exit would turn 0
    // into TRUE, which means "sorts after".
    case WM_COMPAREITEM:
        if (pResult) *pResult = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        return TRUE;
    default: return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CFillTypeCombo::MeasureItem(LPMEASUREITEMSTRUCT lpMIS)
{
    lpMIS->itemHeight = 17;
}

int CFillTypeCombo::CompareItem(LPCOMPAREITEMSTRUCT)
{
    return 0;
}

// The item's index also picks its image, so the items must be in the order of the strip. Selecting
// and deselecting repaint the background; a plain full draw of an unselected item writes on the
// background it finds.
void CFillTypeCombo::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    // An empty combo asks for item -1, which has no text to fetch.
    if (lpDIS->itemID == UINT(-1)) return;
    HDC dc = lpDIS->hDC;
    const RECT r = lpDIS->rcItem;
    CString text;
    GetLBText(int(lpDIS->itemID), text);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const UINT action = lpDIS->itemAction, state = lpDIS->itemState;
    const RECT back{r.left, r.top, r.right + 1, r.bottom + 1};
    // The 22 pixel image starts 1 pixel in, which leaves 3 pixels before the text at 26.
    auto write = [&](UINT colorIndex, int y) {
        if (m_Images.m_hImageList) m_Images.Draw(dc, int(lpDIS->itemID), CPoint(r.left + 1, r.top + 1), ILD_NORMAL);
        const COLORREF old = ::SetTextColor(dc, ::GetSysColor(int(colorIndex)));
        ::TextOutA(dc, r.left + 26, y, text, int(std::strlen(text)));
        ::SetTextColor(dc, old);
    };
    if ((state & ODS_SELECTED) && (action & (ODA_DRAWENTIRE | ODA_SELECT))) {
        DrawFilledRect(dc, &back, ::GetSysColor(COLOR_HIGHLIGHT));
        write(COLOR_HIGHLIGHTTEXT, r.top + 1);
    } else if (!(state & ODS_SELECTED) && (action & ODA_SELECT)) {
        DrawFilledRect(dc, &back, ::GetSysColor(COLOR_WINDOW));
        write(COLOR_WINDOWTEXT, r.top + 1);
    } else if (action == ODA_DRAWENTIRE) {
        write((state & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT, r.top + 2);
    }
    ::SetBkMode(dc, oldMode);
}
