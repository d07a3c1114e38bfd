// The Edit Line Type dialog (template 1820) and its strip, preview and slider.
#include "dialogs/edit_line_type_dlg.h"

#include "owner_drawn_combo.h"
#include "shell/app_lists.h"

#include "kmf/geometry/dash_pattern.h"
#include "kmf/geometry/poly_flatten.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/render/stroker.h"
#include "kmf/runtime/color_transform.h"
#include "mfc/app.h"

#include <algorithm>

namespace {

constexpr int kAddButton = 1518, kDeleteButton = 1519, kStripId = 1520, kListId = 1521, kPreviewId = 1522,
              kReplaceButton = 1523, kSliderId = 1524;
constexpr UINT kDashLimitText = 2375;
constexpr int kMaxRuns = 11; // five dashes between the fixed first and last cells
// List items from here on can be replaced or deleted. Item a stands for entry a + 1 of
// g_PenStyles, so this is entry 6.
constexpr int kFirstUserItem = 5;
constexpr int kStripWidth = 451, kSliderWidth = 458;

// The length sits in the top six bits of the second word: 0x28000000 >> 26 is 10 cells. The clamp
// keeps a first and a last cell and stops indexing past m_bCells.
int lengthOf(DWORD pattern2)
{
    return std::clamp(int(pattern2 >> 26), 2, CDashPatternEdit::kMaxCells);
}

// Focus that arrives is handed back to the window that had it.
bool handFocusBack(UINT message, WPARAM wParam)
{
    // wParam of WM_SETFOCUS is the window losing the focus. True tells the caller to swallow the
    // message, so the base control never sees it.
    if (message != WM_SETFOCUS) return false;
    HWND previous = reinterpret_cast<HWND>(wParam);
    if (previous && ::IsWindow(previous)) ::SetFocus(previous);
    return true;
}

void box(HDC dc, const RECT& r, COLORREF frame, COLORREF fill)
{
    HPEN pen = ::CreatePen(PS_SOLID, 1, frame);
    HBRUSH brush = ::CreateSolidBrush(fill);
    HGDIOBJ oldPen = ::SelectObject(dc, pen), oldBrush = ::SelectObject(dc, brush);
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    ::DeleteObject(pen);
    ::DeleteObject(brush);
}

} // namespace

// ---- the strip -----------------------------------------------------------------------------------------

CDashPatternEdit::CDashPatternEdit() = default;

void CDashPatternEdit::SetPattern(DWORD pattern1, DWORD pattern2)
{
    // A pattern from a document or a dropped style may claim any length.
    m_nLength = lengthOf(pattern2);
    // Cells 0 to 30 are bits 0 to 30 of the first word, and later cells continue at bit 0 of the
    // second: cell 33 is its bit 2. Cells beyond the length are cleared, so a later lengthening
    // starts with gaps there.
    for (int i = 0; i < kMaxCells; ++i) {
        const bool inside = i < m_nLength;
        const DWORD bit = i < 31 ? (pattern1 >> i) & 1 : (pattern2 >> (i - 31)) & 1;
        m_bCells[i] = inside && bit ? TRUE : FALSE;
    }
    changed();
    if (m_hWnd) Invalidate();
    // The slider counts from 0 for the shortest pattern of two cells. TBM_SETPOS sends no
    // WM_HSCROLL, so this does not come back through SetLength.
    if (CWnd* parent = GetParent())
        ::SendDlgItemMessageA(parent->m_hWnd, kSliderId, TBM_SETPOS, TRUE, LPARAM(m_nLength - 2));
}

// Packs the cells the way SetPattern unpacks them, but forces the first cell on and the last off,
// whatever m_bCells holds. Ten cells with 0, 1 and 2 on give pattern1 = 7 and pattern2 =
// 0x28000000.
DashPattern CDashPatternEdit::GetPattern() const
{
    DashPattern p{0, DWORD(m_nLength) << 26};
    for (int i = 0; i < m_nLength; ++i) {
        const bool on = i == 0 || (i < m_nLength - 1 && m_bCells[i]);
        if (!on) continue;
        if (i < 31)
            p.pattern1 |= DWORD(1) << i;
        else
            p.pattern2 |= DWORD(1) << (i - 31);
    }
    return p;
}

// Cells cut off by a shorter length keep their values, so moving the slider back brings the dashes
// back. An unchanged length returns before the change handler runs.
void CDashPatternEdit::SetLength(int position)
{
    const int n = std::clamp(position + 2, 2, kMaxCells);
    if (n == m_nLength) return;
    m_nLength = n;
    changed();
    if (m_hWnd) Invalidate();
}

int CDashPatternEdit::HitTest(POINT p) const
{
    // The borders themselves count as outside. The area covers kMaxCells cells, so the result may
    // lie beyond m_nLength and the caller must check it.
    if (p.y <= 0 || p.y >= kCell || p.x <= m_nOrigin || p.x >= m_nOrigin + kPitch * kMaxCells) return -1;
    return (p.x - m_nOrigin) / kPitch;
}

void CDashPatternEdit::changed()
{
    if (m_onChange) m_onChange();
}

void CDashPatternEdit::firstPaint()
{
    // Cleared before the windows move, so a repaint caused by the move does not lay them out
    // again.
    m_bFirstPaint = FALSE;
    CWnd* parent = GetParent();
    if (!parent) return;
    CRect client, own;
    parent->GetClientRect(&client);
    GetWindowRect(&own);
    ::MapWindowPoints(nullptr, parent->m_hWnd, reinterpret_cast<POINT*>(&own), 2);
    // Centres the strip in the dialog: a client width of 500 gives (500 - 450) / 2 = 25.
    const int x = (client.Width() - (kStripWidth - 1)) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, own.top, kStripWidth, kCell, SWP_NOZORDER | SWP_NOACTIVATE);
    // The range goes in before the position, as a trackbar limits the position to its range.
    if (HWND slider = ::GetDlgItem(parent->m_hWnd, kSliderId)) {
        ::SendMessageA(slider, TBM_SETRANGE, FALSE, MAKELPARAM(0, kMaxCells - 2));
        RECT s{};
        ::GetWindowRect(slider, &s);
        ::SetWindowPos(slider, nullptr, x + 6, own.top + 15, kSliderWidth, s.bottom - s.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageA(slider, TBM_SETPAGESIZE, 0, 3);
        ::SendMessageA(slider, TBM_SETPOS, TRUE, LPARAM(m_nLength - 2));
    }
}

BOOL CDashPatternEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CDashPatternEdit::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (!item || !(item->itemAction & ODA_DRAWENTIRE)) return;
    if (m_bFirstPaint) firstPaint();
    HDC dc = item->hDC;
    const COLORREF red = RGB(255, 0, 0), black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    auto cell = [&](int i) {
        const RECT r{m_nOrigin + kPitch * i, 0, m_nOrigin + kPitch * i + kCell, kCell};
        // The order of the tests matters: cells past the length are shown greyed whatever they
        // hold, and the two end cells ignore m_bCells, just as GetPattern does.
        if (i > m_nLength - 1)
            box(dc, r, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNFACE));
        else if (i == 0)
            box(dc, r, red, black);
        else if (i == m_nLength - 1)
            box(dc, r, red, white);
        else
            box(dc, r, black, m_bCells[i] ? black : white);
    };
    // The fixed cells last, so that their red frames lie on top.
    for (int i = 1; i < kMaxCells; ++i)
        if (i != m_nLength - 1) cell(i);
    cell(0);
    cell(m_nLength - 1);
}

BOOL CDashPatternEdit::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (handFocusBack(message, wParam)) return TRUE;
    // The second click of a quick pair arrives as a double click; taking both lets each click flip
    // a cell.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int c = HitTest(p);
        if (c > 0 && c < m_nLength - 1) {
            m_bCells[c] = !m_bCells[c];
            Invalidate();
            changed();
        }
    }
    return CButton::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the preview ---------------------------------------------------------------------------------------

CLineTypePreview::CLineTypePreview()
{
    m_PenData.dwReserved0 = sizeof(tagMORPENSTYLEDATA);
    m_PenData.dwReserved1 = 0;
    m_PenData.nJoin = 2;
    m_PenData.nCap = 0;
    m_PenData.nMiter = 2; // as the pen dialog's records; a straight line ignores it
    m_PenData.nWidth = 5;
    m_PenData.fNibAngle = 0;
    m_PenData.fNibProportion = 1.0f;
    m_PenData.dwPattern[0] = m_PenData.dwPattern[1] = 0xFFFFFFFF;
}

void CLineTypePreview::SetPattern(DWORD pattern1, DWORD pattern2)
{
    m_PenData.dwPattern[0] = pattern1;
    m_PenData.dwPattern[1] = pattern2;
    if (m_hWnd) Invalidate();
}

BOOL CLineTypePreview::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

BOOL CLineTypePreview::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (handFocusBack(message, wParam)) return TRUE;
    return CButton::OnWndMsg(message, wParam, lParam, pResult);
}

void CLineTypePreview::DrawItem(LPDRAWITEMSTRUCT item)
{
    if (!item || !(item->itemAction & ODA_DRAWENTIRE)) return;
    HDC dc = item->hDC;
    const RECT r = item->rcItem;
    box(dc, r, RGB(0, 0, 0), RGB(255, 255, 255));
    const float y = float(r.bottom - r.top) / 2;
    // One line of two points across the button at mid height, built on the heap and released by
    // Delete below.
    FPPOLY line{};
    line.nPolys = 1;
    line.lpCounts = new INT[1]{2};
    line.lppPoints = new tagFPOINT*[1];
    line.lppPoints[0] = new tagFPOINT[2]{{float(r.left), y}, {float(r.right), y}};
    tagMORPENSTYLEDATA pen = m_PenData; // the stroker may write while it works
    tagPenStylePack pack{&pen, nullptr, 0.0f, nullptr, 0.0f, pen.nWidth};
    IMorColorTransform* transform = nullptr;
    // Without a transform the line is still drawn with a null one, and the Release below is
    // skipped.
    if (FAILED(colCreateColorTransform(&transform))) transform = nullptr;
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    ParaLine(dc, &pack, transform, line, nullptr, nullptr);
    ::SelectObject(dc, oldPen);
    if (transform) transform->Release();
    Delete(line);
}

// ---- the slider ----------------------------------------------------------------------------------------

BOOL CPatternLengthSlider::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (handFocusBack(message, wParam)) return TRUE;
    return CSliderCtrl::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the dialog ----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEditLineTypeDlg, CDialog)
ON_CBN_SELCHANGE(kListId, OnSelChange)
ON_BN_CLICKED(kAddButton, OnAdd)
ON_BN_CLICKED(kReplaceButton, OnReplace)
ON_BN_CLICKED(kDeleteButton, OnDelete)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CEditLineTypeDlg::CEditLineTypeDlg(CWnd* parent, int index) : CDialog(IDD, parent), m_nIndex(index) {}

void CEditLineTypeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kStripId, m_Strip);
    DDX_Control(pDX, kPreviewId, m_Preview);
    DDX_Control(pDX, kSliderId, m_Slider);
}

BOOL CEditLineTypeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    MakeOwnerDrawnCombo(*this, kListId, m_List);
    // Must be set before the first selectionStep, whose SetPattern reaches the preview and the
    // buttons through this handler.
    m_Strip.SetChangeHandler([this] { patternChanged(); });
    m_Slider.SetRange(0, CDashPatternEdit::kMaxCells - 2);
    m_List.FillList(1);
    // "None" and the solid line of the pen dialog start on the first dashes.
    m_nIndex = m_nIndex > 1 ? m_nIndex - 2 : 0;
    m_List.SetCurSel(m_nIndex);
    selectionStep();
    return TRUE;
}

void CEditLineTypeDlg::selectionStep()
{
    const int a = std::max(0, int(m_List.GetCurSel()));
    m_nIndex = a;
    int pair[2] = {-1, -1};
    GetPenStyle(a + 1, pair);
    m_Strip.SetPattern(DWORD(pair[0]), DWORD(pair[1]));
    if (CWnd* del = GetDlgItem(kDeleteButton)) del->EnableWindow(a >= kFirstUserItem);
    // Must follow SetPattern. That runs patternChanged, which enables Add if the pattern read back
    // from the strip matches no entry, as when GetPattern has changed a stored last cell.
    if (CWnd* add = GetDlgItem(kAddButton)) add->EnableWindow(FALSE);
}

void CEditLineTypeDlg::patternChanged()
{
    if (!m_List.m_hWnd) return;
    const DashPattern p = m_Strip.GetPattern();
    m_Preview.SetPattern(p.pattern1, p.pattern2);
    bool known = false;
    int i = 0;
    // Entry 0 is not in this list and is skipped. A pattern that is already listed can be neither
    // added nor put in place of another.
    for (LinkNode<PenStyleEntry>* n = g_PenStyles.head; n && !known; n = n->next, ++i)
        known = i >= 1 && i < g_nPenStyles && n->payload.pattern1 == p.pattern1 && n->payload.pattern2 == p.pattern2;
    CWnd* add = GetDlgItem(kAddButton);
    CWnd* replace = GetDlgItem(kReplaceButton);
    if (add) add->EnableWindow(!known);
    if (replace) replace->EnableWindow(!known && m_List.GetCurSel() >= kFirstUserItem);
}

BOOL CEditLineTypeDlg::withinDashLimit()
{
    const DashPattern p = m_Strip.GetPattern();
    tagMORPENSTYLEDATA pen{};
    pen.dwPattern[0] = p.pattern1;
    pen.dwPattern[1] = p.pattern2;
    // Only the count of runs is needed, so no output array is passed. Eleven runs pass; twelve
    // bring up the message and stop the caller.
    if (CreatePatternArray(&pen, nullptr) <= kMaxRuns) return TRUE;
    CString text;
    text.LoadString(kDashLimitText);
    AfxMessageBox(text, MB_OK);
    return FALSE;
}

// SetCurSel sends no notification, so selectionStep is called to bring m_nIndex, the strip and the
// buttons in line with the new selection.
void CEditLineTypeDlg::refill(int select)
{
    m_List.FillList(1);
    m_List.SetCurSel(select);
    selectionStep();
}

void CEditLineTypeDlg::OnSelChange()
{
    selectionStep();
}

void CEditLineTypeDlg::OnAdd()
{
    if (!withinDashLimit()) return;
    const DashPattern p = m_Strip.GetPattern();
    // The shared list changes at once, so closing the dialog with Cancel does not undo it.
    LinkListAppend(g_PenStyles, PenStyleEntry{p.pattern1, p.pattern2});
    ++g_nPenStyles;
    // With 8 styles after the append the list has 7 items, and the new one is item 6.
    refill(g_nPenStyles - 2);
}

void CEditLineTypeDlg::OnReplace()
{
    const int a = int(m_List.GetCurSel());
    if (a < kFirstUserItem || !withinDashLimit()) return;
    if (LinkNode<PenStyleEntry>* n = LinkListAt(g_PenStyles, a + 1)) {
        const DashPattern p = m_Strip.GetPattern();
        n->payload = PenStyleEntry{p.pattern1, p.pattern2};
    }
    refill(a);
}

void CEditLineTypeDlg::OnDelete()
{
    const int a = int(m_List.GetCurSel());
    if (a < kFirstUserItem) return;
    LinkNode<PenStyleEntry>* n = LinkListAt(g_PenStyles, a + 1);
    if (!n) return;
    if (n->prev)
        n->prev->next = n->next;
    else
        g_PenStyles.head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        g_PenStyles.tail = n->prev;
    delete n;
    --g_nPenStyles;
    // The item that moved up is selected, or the one before if the last was deleted: with 7 styles
    // left there are 6 items, so deleting item 6 selects 5.
    const int items = g_nPenStyles - 1;
    refill(a < items ? a : a - 1);
}

void CEditLineTypeDlg::OnHScroll(UINT, int, HWND scrollBar)
{
    // Every move of the slider counts: keys, Home and End as well as the mouse.
    if (scrollBar == m_Slider.m_hWnd) m_Strip.SetLength(m_Slider.GetPos());
}
