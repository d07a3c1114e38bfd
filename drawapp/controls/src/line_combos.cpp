// The line-type and arrow combos: a two-point line stroked with each line
// type's dash pattern, and each arrow drawn four times larger and reduced.
#include "controls/line_combos.h"

#include "shell/app_lists.h"

#include "kbl32c.h"
#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/poly_flatten.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/records/styles.h"
#include "kmf/render/stroker.h"
#include "kmf/runtime/color_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Fills two owner-drawn combos whose items hold empty strings, so that an item's number alone
// decides what is painted. FillList first swaps a plain combo for an owner-drawn one, then adds
// the items; the parent's reflected messages reach OnChildNotify, which measures and draws. The
// line-type combo strokes a sample line straight onto the item's DC. The arrow combo paints into
// an image four times as large and reduces it, which smooths the edges. Both keep a mode from
// FillList that DrawItem reads, so the drawing fits the list only after that call.
constexpr UINT kNoneText = 2104;
// A drop-down list's selection field around a line of text.
constexpr int kFieldFrame = 8;

// Sets the fields both combos share; the two pattern words carry the dashes, and the record's own
// size goes into dwReserved0.
tagMORPENSTYLEDATA PenRecord(int join, int miter, int width, COLORREF colour, DWORD pattern0, DWORD pattern1)
{
    tagMORPENSTYLEDATA pen{};
    pen.dwReserved0 = sizeof(tagMORPENSTYLEDATA);
    pen.dwReserved1 = 0;
    pen.nJoin = join;
    pen.nCap = 0;
    pen.nMiter = miter;
    pen.nWidth = width;
    pen.color = tagCOLORDATALITE{0, colour, nullptr};
    pen.fNibAngle = 0.0f;
    pen.fNibProportion = 1.0f;
    pen.dwPattern[0] = pattern0;
    pen.dwPattern[1] = pattern1;
    return pen;
}

BOOL AnswerMeasure(LPARAM lParam, int height)
{
    reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)->itemHeight = UINT(height);
    return TRUE;
}

// The lists draw their items, so their combo must be owner-drawn; a
// template's plain box (taken over by DDX_Control) gives way to an
// owner-drawn one of the same id, place, list height, font and tab position.
void MakeOwnerDrawn(CComboBox& combo)
{
    HWND old = combo.m_hWnd;
    // A combo that is already owner-drawn is left alone, so later FillList calls do not rebuild
    // the window.
    if (!old || (::GetWindowLongA(old, GWL_STYLE) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) return;
    HWND parentWindow = ::GetParent(old);
    CWnd* parent = parentWindow ? CWnd::FromHandle(parentWindow) : nullptr;
    if (!parent) return;
    RECT field{}, dropped{};
    ::GetWindowRect(old, &field);
    ::SendMessageA(old, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    ::MapWindowPoints(nullptr, parentWindow, reinterpret_cast<POINT*>(&field), 2);
    // The height given to a new combo includes its dropped list. With a field of 21 and a dropped
    // height of 120, passing 21 would leave the list no room.
    const int height = std::max(int(dropped.bottom - dropped.top), int(field.bottom - field.top));
    const DWORD style = DWORD(::GetWindowLongA(old, GWL_STYLE));
    const UINT id = UINT(::GetDlgCtrlID(old));
    // Tab order follows the window order, so the neighbour in front is noted now, while the old
    // window still has its place.
    HWND before = ::GetWindow(old, GW_HWNDPREV);
    auto font = WPARAM(::SendMessageA(old, WM_GETFONT, 0, 0));
    // Detaching before the destruction frees the object to take over the new window in Create.
    // Whatever is needed from the old window must have been read by this point.
    combo.UnsubclassWindow();
    ::DestroyWindow(old);
    // The remaining styles are dropped, sorting among them, so the items stay in the order they
    // are added.
    const DWORD kept = style & (WS_VISIBLE | WS_TABSTOP | WS_DISABLED | WS_GROUP | WS_VSCROLL);
    if (!combo.Create(kept | WS_CHILD | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                      CRect(field.left, field.top, field.right, field.top + height), parent, id))
        return;
    ::SetWindowPos(combo.m_hWnd, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A null font from WM_GETFONT means the system font was in use; the new combo takes the GUI
    // font instead.
    if (!font) font = reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT));
    combo.SendMessage(WM_SETFONT, font, TRUE);
}

} // namespace

// ---- line types -------------------------------------------------------------

void CLineTypeCombo::FillList(int mode)
{
    m_nMode = mode;
    MakeOwnerDrawn(*this);
    SendMessage(CB_RESETCONTENT);
    // With five pen styles, mode 0 has six items: item 0 is the "none" text and item k shows style
    // k - 1. Other modes have four items and leave out style 0, so item k shows style k + 1.
    // DrawItem must use the same shift.
    const int count = mode == 0 ? g_nPenStyles + 1 : g_nPenStyles - 1;
    for (int i = 0; i < count; ++i) SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
}

BOOL CLineTypeCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: AnswerMeasure(lParam, kItemHeight); break;
    case WM_COMPAREITEM:
        if (pResult) *pResult = 0;
        return TRUE;
    default: return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CLineTypeCombo::DrawItem(LPDRAWITEMSTRUCT d)
{
    if (!d || int(d->itemID) < 0) return;
    HDC dc = d->hDC;
    const RECT r = d->rcItem;
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    const bool entire = (d->itemAction & ODA_DRAWENTIRE) != 0, change = (d->itemAction & ODA_SELECT) != 0;
    COLORREF ink;
    // A negative value leaves the background alone, which is the case when an unselected item is
    // drawn whole.
    int background = -1;
    if (selected && (entire || change)) {
        background = COLOR_HIGHLIGHT;
        ink = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (!selected && change) {
        background = COLOR_WINDOW;
        ink = ::GetSysColor(COLOR_WINDOWTEXT);
    } else if (!selected && entire) {
        ink = ::GetSysColor((d->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    } else {
        // A change of focus alone, for instance, paints nothing.
        return;
    }
    if (background >= 0) {
        // With a null pen, Rectangle covers one pixel less to the right and below, which the added
        // ones make up for.
        HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
        HBRUSH brush = ::CreateSolidBrush(::GetSysColor(background));
        HGDIOBJ oldBrush = ::SelectObject(dc, brush);
        ::Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(brush);
        ::SelectObject(dc, oldPen);
    }
    const int item = int(d->itemID);
    if (item == 0 && m_nMode == 0) {
        CString none;
        none.LoadString(kNoneText);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ink);
        ::TextOutA(dc, r.left, r.top + 1, none, none.GetLength());
        return;
    }
    int pattern[2] = {0, 0};
    GetPenStyle(m_nMode == 0 ? item - 1 : item + 1, pattern);
    tagMORPENSTYLEDATA pen = PenRecord(2, 0, 2, ink, DWORD(pattern[0]), DWORD(pattern[1]));
    tagPenStylePack pack{&pen, nullptr, 0.0f, nullptr, 0.0f, 1};
    IMorColorTransform* transform = nullptr;
    // Without a transform the line is still stroked, with null passed on.
    if (FAILED(colCreateColorTransform(&transform))) transform = nullptr;
    // One float line of two points across the item's middle.
    FPPOLY line{};
    // The one-entry arrays are built with new[] because the polygon owns them until Delete at the
    // end.
    line.nPolys = 1;
    line.lpCounts = new INT[1]{2};
    line.lppPoints = new tagFPOINT*[1];
    // An item from 16 to 32 gets its line at y 24, one pixel short of both sides.
    const float y = float(r.top + (r.bottom - r.top) / 2);
    line.lppPoints[0] = new tagFPOINT[2]{{float(r.left + 1), y}, {float(r.right - 1), y}};
    ParaLine(dc, &pack, transform, line, nullptr, nullptr);
    if (transform) transform->Release();
    Delete(line);
}

// ---- arrows -----------------------------------------------------------------

void CArrowCombo::FillList(int lineEnd)
{
    MakeOwnerDrawn(*this);
    SendMessage(CB_RESETCONTENT);
    m_nLineEnd = lineEnd;
    // One item more than there are arrows: item 0 is the plain line, item k shows arrow k - 1.
    for (int i = 0; i < g_nArrows + 1; ++i) SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
}

BOOL CArrowCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_MEASUREITEM: {
        // Items a third taller than the selection field. While the box is
        // made its window still has the dropped list's height: the field is
        // then the offered text height with its frame.
        auto* m = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
        RECT client{};
        if (m_hWnd) ::GetClientRect(m_hWnd, &client);
        const int frame = int(m->itemHeight) + kFieldFrame;
        int field = int(client.bottom - client.top);
        // A client height of 200 with an offered text height of 16 is cut to 24, and the item
        // becomes 31 high. Before there is a window the height is 0 and takes the same path.
        if (field <= 0 || field > frame) field = frame;
        AnswerMeasure(lParam, int(float(field) * 1.3f + 0.5f));
        break;
    }
    case WM_COMPAREITEM:
        if (pResult) *pResult = 0;
        return TRUE;
    default: return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CArrowCombo::DrawItem(LPDRAWITEMSTRUCT d)
{
    if (!d) return;
    if (m_bFirstDrawing) {
        // The first request only makes the selection field three quarters
        // of an item's height.
        const int height = std::abs(int(d->rcItem.bottom - d->rcItem.top));
        // A WPARAM of -1 addresses the selection field. An item height of 31 gives a field of 23.
        SendMessage(CB_SETITEMHEIGHT, WPARAM(-1), LPARAM(int(float(height) / 4.0f * 3.0f + 0.5f)));
        m_bFirstDrawing = FALSE;
        return;
    }
    if (int(d->itemID) < 0) return;
    const int w = d->rcItem.right - d->rcItem.left, h = d->rcItem.bottom - d->rcItem.top;
    if (w <= 0 || h <= 0) return;
    const short large = KBLCreateImage(4 * w + 1, 4 * h + 1, 24), small = KBLCreateImage(w + 1, h + 1, 24);
    // Both images are needed, so the failure of either one ends the drawing and gives up the
    // other.
    if (large <= 0 || small <= 0) {
        KBLDeleteImage(large);
        KBLDeleteImage(small);
        return;
    }
    HDC memory = ::CreateCompatibleDC(d->hDC);
    HGDIOBJ oldBitmap = ::SelectObject(memory, KBLGetBitmap(large));
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    const int face = (d->itemState & ODS_DISABLED) ? COLOR_BTNFACE : selected ? COLOR_HIGHLIGHT : COLOR_WINDOW;
    {
        HGDIOBJ oldPen = ::SelectObject(memory, ::GetStockObject(NULL_PEN));
        HBRUSH brush = ::CreateSolidBrush(::GetSysColor(face));
        HGDIOBJ oldBrush = ::SelectObject(memory, brush);
        ::Rectangle(memory, 0, 0, 4 * w + 2, 4 * h + 2);
        ::SelectObject(memory, oldBrush);
        ::DeleteObject(brush);
        ::SelectObject(memory, oldPen);
    }
    HGDIOBJ oldPen = ::SelectObject(memory, ::GetStockObject(selected ? WHITE_PEN : BLACK_PEN));
    HGDIOBJ oldBrush = ::SelectObject(memory, ::GetStockObject(selected ? WHITE_BRUSH : BLACK_BRUSH));
    // From here on, sizes are in pixels of the large image: its height, the line's thickness of a
    // twentieth of that, and half the height.
    const int B = 4 * h;
    const float C = float(B) / 20.0f;
    const int D = int(float(B) / 2.0f + 0.5f);
    ArrowEntry arrow{};
    float F = 0.0f;
    const int item = int(d->itemID);
    if (item > 0) {
        GetArrow(item - 1, &arrow);
        F = arrow.width;
    }
    // For an item 20 high the height is 80, the thickness 4 and the middle 40, so the line runs
    // from 38 to 42.
    const int top = int(float(D) - C / 2.0f + 0.5f), bottom = int(float(D) + C / 2.0f + 0.5f);
    // The arrow's width counts in line thicknesses: a width of 3 with a thickness of 4 shortens
    // the line by 12, so that it does not show through the head. Item 0 has width 0 and no
    // shortening.
    const int inset = int(C * F + 0.5f);
    if (m_nLineEnd)
        ::Rectangle(memory, 0, top, 4 * w - D - inset + 1, bottom + 1);
    else
        ::Rectangle(memory, D + inset, top, 4 * w + 1, bottom + 1);
    if (item > 0 && arrow.curve) {
        tagMORPENSTYLEDATA pen =
            PenRecord(0, 3, int(C + 0.5f), selected ? RGB(255, 255, 255) : RGB(0, 0, 0), DWORD(-1), DWORD(-1));
        pen.dwReserved0 = sizeof(tagMORPENSTYLEDATA);
        pen.nJoin = 0;
        tagPenStylePack pack{&pen, nullptr, 0.0f, nullptr, 0.0f, 1};
        RECT box{0, 0, 4 * w, 4 * h};
        DrawArrow(memory, box, arrow.curve, pack, m_nLineEnd ? 1 : 0);
    }
    ::SelectObject(memory, oldBrush);
    ::SelectObject(memory, oldPen);
    ::SelectObject(memory, oldBitmap);
    ::DeleteDC(memory);
    // The reduction runs after the bitmap has left the memory DC, so GDI no longer holds it.
    IPLDecimate(large, small, w + 1, h + 1, 3);
    const RECT dest = d->rcItem, clip = d->rcItem;
    KBLBitBlt(d->hDC, dest, small, clip, 0, SRCCOPY, 0);
    KBLDeleteImage(large);
    KBLDeleteImage(small);
}
