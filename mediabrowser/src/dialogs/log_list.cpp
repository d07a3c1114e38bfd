// The conversion dialog's log list box (see log_list.h).
#include "dialogs/log_list.h"

#include "res/resource.h"
#include "common/utilities.h"

#include "mfc/app.h"

#include <algorithm>
#include <cstring>

namespace kme {

namespace {
// Draws the conversion log as a list box whose lines carry a kind letter in front, shown as an
// icon instead of as text. LoadIcons has to run after subclassing, since it measures the icons and
// sends the row height to the window. AddLine stores the whole line, letter included, and forces a
// repaint; drawItem later fetches the line and splits the letter off. This table's order is the
// slot order that KindSlot returns.
constexpr UINT kIconIds[4] = {IDI_LOG_ERROR, IDI_LOG_INFO, IDI_LOG_SUCCESS, IDI_LOG_WARNING};
} // namespace

CLogListBox::~CLogListBox()
{
    for (HICON& icon : m_icons)
        if (icon) {
            ::DestroyIcon(icon);
            icon = nullptr;
        }
}

// Slots already filled are kept, so a second call loads only what is absent. The first icon's size
// stands for all four.
void CLogListBox::LoadIcons()
{
    for (int i = 0; i < 4; ++i)
        if (!m_icons[i]) m_icons[i] = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kIconIds[i]));
    if (m_icons[0]) {
        const SIZE s = GetIconSize(m_icons[0]);
        if (s.cx > 0 && s.cy > 0) m_iconSize = s;
    }
    // WM_MEASUREITEM is sent while the list box is being created, before subclassing, so the
    // height is set here. An icon 32 high gives rows of 34.
    SendMessage(LB_SETITEMHEIGHT, 0, std::max<LONG>(m_iconSize.cy + 2, 16));
}

int CLogListBox::KindSlot(char kind)
{
    switch (kind) {
    case 'E': return 0;
    case 'I': return 1;
    case 'S': return 2;
    case 'W': return 3;
    default: return -1;
    }
}

void CLogListBox::AddLine(const char* text)
{
    AddString(text);
    const int count = GetCount();
    // With 12 lines the top index is 7, which leaves the last five in view.
    SendMessage(LB_SETTOPINDEX, WPARAM(std::max(count - 5, 0)));
    Invalidate(FALSE);
    // Paints now, as the caller may be busy with the next picture before messages are handled
    // again.
    UpdateWindow();
}

// The owner-draw messages go to the parent window, and MFC hands them back to the control through
// this method.
BOOL CLogListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_MEASUREITEM) {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        m->itemHeight = UINT(std::max<LONG>(m_iconSize.cy + 2, 16));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        drawItem(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        if (pResult) *pResult = TRUE;
        return TRUE;
    }
    return CListBox::OnChildNotify(message, wParam, lParam, pResult);
}

void CLogListBox::drawItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF fore = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    // The whole row is cleared in the window colour even when selected; the highlight appears only
    // behind the text.
    HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
    // An item id of -1 comes with an empty list that has the focus, and there is no text to fetch.
    if (int(item.itemID) < 0) return;
    CString line;
    GetText(int(item.itemID), line);
    const char* text = line;
    if (!text || !*text) return;
    const int slot = KindSlot(text[0]);
    if (slot >= 0 && m_icons[slot]) ::DrawIconEx(dc, r.left + 3, r.top + 1, m_icons[slot], 0, 0, 0, nullptr, DI_NORMAL);
    // The first character is left out even if it is no known kind letter. With a 16-pixel icon the
    // text starts 26 pixels from the left.
    const char* rest = text + 1;
    ::SetBkMode(dc, OPAQUE);
    ::SetBkColor(dc, back);
    ::SetTextColor(dc, fore);
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::TextOutA(dc, r.left + m_iconSize.cx + 10, r.top + 1, rest, int(std::strlen(rest)));
    ::SelectObject(dc, old);
}

} // namespace kme
