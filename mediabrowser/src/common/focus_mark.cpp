// The focused pane's mark (see focus_mark.h).
#include "common/focus_mark.h"

#include "win/gdi.h"

#include <algorithm>

namespace kme {

namespace {

// How far a pane's edge may stand from a bar and still meet it: a nested
// splitter's border lies between its panes and the outer splitter's bar.
constexpr int kReach = 2;

CSplitterWnd* splitterOf(HWND window)
{
    return window ? dynamic_cast<CSplitterWnd*>(CWnd::FromHandlePermanent(window)) : nullptr;
}

} // namespace

bool FocusWithin(HWND window)
{
    if (!window) return false;
    for (HWND w = ::GetFocus(); w; w = ::GetParent(w))
        if (w == window) return true;
    return false;
}

void InvalidateFocusMark(HWND window)
{
    // Every focus splitter above: a pane's edges can meet the bars of more
    // than one.
    for (HWND w = window ? ::GetParent(window) : nullptr; w; w = ::GetParent(w))
        if (dynamic_cast<CFocusSplitter*>(CWnd::FromHandlePermanent(w))) ::InvalidateRect(w, nullptr, FALSE);
}

void CFocusSplitter::RecalcLayout()
{
    CStaticSplitterWnd::RecalcLayout();
    // The panes moved along the bars of the splitters round this one too.
    InvalidateFocusMark(m_hWnd);
}

void CFocusSplitter::leaves(std::vector<HWND>& out) const
{
    for (int r = 0; r < m_nRows; ++r)
        for (int c = 0; c < m_nCols; ++c) {
            CWnd* pane = GetPane(r, c);
            if (!pane || !pane->m_hWnd) continue;
            if (auto* nested = dynamic_cast<CFocusSplitter*>(splitterOf(pane->m_hWnd)))
                nested->leaves(out);
            else
                out.push_back(pane->m_hWnd);
        }
}

std::vector<CRect> CFocusSplitter::MarksOf(HWND pane) const
{
    std::vector<CRect> marks;
    if (!m_hWnd || !pane) return marks;
    CRect at;
    ::GetWindowRect(pane, &at);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&at), 2);
    CRect inside;
    GetInsideRect(inside);
    const auto meets = [](int edge, int barSide) { return std::abs(edge - barSide) <= kReach; };
    if (m_nRows > 1) {
        const CRect bar(inside.left, m_rowInfo[0].nCurSize, inside.right, m_rowInfo[0].nCurSize + m_cySplitterGap);
        const int left = std::max(at.left, bar.left), right = std::min(at.right, bar.right);
        if (left < right) {
            if (meets(at.bottom, bar.top)) marks.emplace_back(left, bar.top, right, bar.top + kFocusMarkWidth);
            if (meets(at.top, bar.bottom)) marks.emplace_back(left, bar.bottom - kFocusMarkWidth, right, bar.bottom);
        }
    }
    if (m_nCols > 1) {
        const CRect bar(m_colInfo[0].nCurSize, inside.top, m_colInfo[0].nCurSize + m_cxSplitterGap, inside.bottom);
        const int top = std::max(at.top, bar.top), bottom = std::min(at.bottom, bar.bottom);
        if (top < bottom) {
            if (meets(at.right, bar.left)) marks.emplace_back(bar.left, top, bar.left + kFocusMarkWidth, bottom);
            if (meets(at.left, bar.right)) marks.emplace_back(bar.right - kFocusMarkWidth, top, bar.right, bottom);
        }
    }
    return marks;
}

void CFocusSplitter::OnDrawSplitter(HDC hdc, const CRect& rect)
{
    CStaticSplitterWnd::OnDrawSplitter(hdc, rect);
    if (rect.IsRectEmpty()) return;
    std::vector<HWND> panes;
    leaves(panes);
    for (HWND pane : panes) {
        if (!FocusWithin(pane)) continue;
        for (const CRect& mark : MarksOf(pane)) {
            RECT part;
            if (::IntersectRect(&part, &mark, &rect)) ::FillRect(hdc, &part, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        }
    }
}

} // namespace kme
