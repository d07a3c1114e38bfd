// The in-place frame of server mode (see inplace_frame.h).
#include "inplace_frame.h"

#include "common/browser_state.h"
#include "views/folder_tree.h"
#include "frame.h"
#include "res/resource.h"
#include "common/small_windows.h"

#include <algorithm>

namespace kme {

// Builds the pop-up frame with its tool bar, size slider and two-row splitter, and passes on to
// the main frame what the user does there. CreateFrame has to come before CreatePanes, because the
// splitter is a child of the frame's window. A slider move to 3 posts ID_SIZE_FIRST + 3 to this
// frame, whose OnCmdMsg posts it on to the main frame and sets the slider to 3 again. The slider's
// remembered position keeps that last step from starting another round.
void CKSizeSlider::SetPosition(int pos)
{
    SetPos(pos);
    // Read back rather than copied from pos, since the control clamps to its range: with 0 to 4, a
    // 7 is remembered as 4.
    m_last = GetPos();
}

void CKSizeSlider::noticeChange()
{
    const int pos = GetPos();
    // One move can be noticed by several messages, such as the button release and the dialog code
    // request; only the first finds a new position and posts.
    if (pos == m_last) return;
    m_last = pos;
    if (m_frame && m_frame->m_hWnd) m_frame->PostMessage(WM_COMMAND, WPARAM(ID_SIZE_FIRST + pos));
}

BOOL CKSizeSlider::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const BOOL handled = CSliderCtrl::OnWndMsg(message, wParam, lParam, pResult);
    // Checked after the base class has handled the message, so GetPos already gives the position
    // the key or mouse led to.
    if (message == WM_GETDLGCODE || message == WM_LBUTTONUP || message == WM_KEYUP) noticeChange();
    return handled;
}

BOOL CKMainOleFrame::CreateFrame(CWnd* owner)
{
    CString title;
    if (!title.LoadString(IDS_INPLACE_TITLE)) title.Empty();
    const CRect rect(-1, -1, -100, -100);
    if (!CreateEx(0, nullptr, title, WS_POPUP | WS_OVERLAPPEDWINDOW, rect, owner, 0)) return FALSE;

    if (!m_toolBar.CreateBar(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS, AFX_IDW_TOOLBAR) ||
        !m_toolBar.LoadToolBar(IDR_INPLACE_BAR))
        return FALSE;
    m_toolBar.SetBarStyle(m_toolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_FIXED);
    m_toolBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);

    // The slider takes the place of its button.
    const int index = m_toolBar.CommandToIndex(ID_SIZE_SLIDER);
    if (index < 0) return FALSE;
    // As a separator the item is just a gap 50 pixels wide. Its rectangle is fetched only
    // afterwards, so that the slider lands in the resized gap.
    m_toolBar.SetButtonInfo(index, ID_SIZE_SLIDER, TBBS_SEPARATOR, 50);
    CRect r;
    m_toolBar.GetItemRect(index, &r);
    m_slider = std::make_unique<CKSizeSlider>(this);
    if (!m_slider->Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS | TBS_TOP, CRect(r.left, r.top, r.left + 50, r.bottom),
                          &m_toolBar, ID_SIZE_SLIDER))
        return FALSE;
    m_slider->SetRange(0, 4);
    // Set through SetPosition so that the stored size counts as known; with a plain SetPos the
    // first dialog code request would post a size command.
    m_slider->SetPosition(Settings().previewSize);
    return TRUE;
}

BOOL CKMainOleFrame::CreatePanes(CCreateContext* context)
{
    if (!m_splitter.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE | WS_BORDER, AFX_IDW_PANE_FIRST)) return FALSE;
    if (!m_splitter.CreateView(0, 0, RUNTIME_CLASS(CKAdresarView), CSize(0, 0), context) ||
        !m_splitter.CreateView(1, 0, RUNTIME_CLASS(CKViewerView), CSize(0, 100), context))
        return FALSE;
    // The tree row stays collapsed until Place gives it a height.
    m_splitter.SetRowInfo(0, 0, 0);
    if (context) InitialUpdateFrame(context->m_pCurrentDoc, FALSE);
    RecalcLayout();
    return TRUE;
}

CKAdresarView* CKMainOleFrame::TreeView() const
{
    // Before CreatePanes has made the splitter window there are no panes to ask for, and the
    // result is null.
    return DYNAMIC_DOWNCAST(CKAdresarView, m_splitter.m_hWnd ? m_splitter.GetPane(0, 0) : nullptr);
}

CWnd* CKMainOleFrame::FileView() const
{
    return m_splitter.m_hWnd ? m_splitter.GetPane(1, 0) : nullptr;
}

void CKMainOleFrame::PostNcDestroy()
{
    // The main frame must drop its pointer before the base class call, after which this object may
    // no longer exist. m_main is null once DetachMain was called.
    if (m_main) m_main->ForgetInPlaceFrame(this);
    CMiniFrameWnd::PostNcDestroy();
}

BOOL CKMainOleFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    const bool forMain = nID == ID_FILTER_DIALOG || nID == ID_TREE_PARENT || nID == ID_TREE_REFRESH ||
                         nID == ID_SETTINGS_SHEET || nID == ID_FAVOURITES ||
                         (nID >= ID_SIZE_FIRST && nID <= ID_SIZE_LAST);
    if (forMain && m_main && m_main->m_hWnd) {
        // Anything but the command itself, such as an update of a button's state, is answered by
        // the main frame at once, as the caller needs the result on return.
        if (nCode != CN_COMMAND) return m_main->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
        // With pHandlerInfo the caller only asks whether a handler exists, so the command is
        // claimed but not run.
        if (pHandlerInfo) return TRUE;
        m_main->PostMessage(WM_COMMAND, WPARAM(nID));
        // A size command need not come from the slider, so the slider follows it: ID_SIZE_FIRST +
        // 2 moves it to 2.
        if (nID >= ID_SIZE_FIRST && nID <= ID_SIZE_LAST && m_slider) m_slider->SetPosition(int(nID - ID_SIZE_FIRST));
        return TRUE;
    }
    return CMiniFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CKMainOleFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_CLOSE && m_main && m_main->m_hWnd) {
        // The tree and the file view are the document's: closing this frame
        // alone would leave the document pointing at destroyed views, so a
        // close without a client is the program's ordered close.
        if (m_connected) {
            ShowWindow(SW_HIDE);
            m_main->SendMessage(WM_COMMAND, WPARAM(ID_INPLACE_TREE_FOCUS));
        } else {
            m_main->PostMessage(WM_CLOSE);
        }
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CMiniFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}

RECT CKMainOleFrame::ScreenRect()
{
    CRect r;
    GetWindowRect(&r);
    return r;
}

int CKMainOleFrame::TreeRowHeight()
{
    // GetRowInfo fills both values; the minimum is not needed here.
    int row = 0, rowMin = 0;
    m_splitter.GetRowInfo(0, row, rowMin);
    return row;
}

void CKMainOleFrame::Place(int x, int y, int width, int height, int treeHeight)
{
    MoveWindow(x, y, width, height, FALSE);
    // SetRowInfo only stores the height; the panes move when RecalcLayout runs, so it has to come
    // last.
    m_splitter.SetRowInfo(0, treeHeight, 0);
    m_splitter.RecalcLayout();
}

void CKMainOleFrame::ShowSteered(BOOL show)
{
    ShowWindow(show ? SW_SHOW : SW_HIDE);
    UpdateWindow();
}

} // namespace kme
