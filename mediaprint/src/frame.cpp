// The print program's main frame (see frame.h).
#include "frame.h"

#include "app.h"
#include "bus_server.h"
#include "doc.h"
#include "print_state.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "mfc/app.h"
#include "win/commctrl.h"
#include "win/gdi_text.h"
#include "win/user.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kmeprint {

namespace {

// Runs a window of fixed size whose status bar takes its texts from the state behind AppState().
// setPanes and OnUpdatePane both fill the panes through paneTextOf, and the order of this table
// ties pane numbers to command ids. OnWndMsg sees messages ahead of the message map: it answers
// the registered ones and passes most others to the base class. The progress handlers lay a label
// and a bar over pane 0 between start and end, and m_progressShown keeps other messages out of
// that pane meanwhile.
const UINT kIndicators[] = {ID_SEPARATOR, ID_PANE_FILE, ID_PANE_FILES, ID_PANE_PAGES};

// The resource text itself is the format, so it may hold at most two int conversions. Output
// beyond 255 characters is cut off.
std::string formatted(UINT id, int a, int b)
{
    char buffer[256] = {};
    std::snprintf(buffer, sizeof buffer, LoadText(id).c_str(), a, b);
    return buffer;
}

std::string paneTextOf(UINT id)
{
    const PrintAppState& s = AppState();
    switch (id) {
    case ID_PANE_FILE: return s.fileNameText.empty() ? std::string(" ") : s.fileNameText;
    case ID_PANE_FILES: return formatted(IDS_STATUS_FILES, s.fileNumber, s.fileCount);
    case ID_PANE_PAGES: return formatted(IDS_STATUS_PAGES, s.pageNumber, s.pageCount);
    default: return " ";
    }
}

int textWidth(HWND window, const std::string& text)
{
    HDC dc = ::GetDC(window);
    // A new DC has the system font selected, so the window's own font must go in before measuring
    // or the width would belong to other glyphs.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return size.cx;
}

} // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_GETMINMAXINFO()
ON_COMMAND(ID_REFRESH_STATUS, OnRefreshStatus)
ON_UPDATE_COMMAND_UI(ID_PANE_FILE, OnUpdatePane)
ON_UPDATE_COMMAND_UI(ID_PANE_FILES, OnUpdatePane)
ON_UPDATE_COMMAND_UI(ID_PANE_PAGES, OnUpdatePane)
ON_MESSAGE(kgs::kProgressStartMessage, OnProgressStart)
ON_MESSAGE(kgs::kProgressStepMessage, OnProgressStep)
ON_MESSAGE(kgs::kProgressEndMessage, OnProgressEnd)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame()
{
    destroyProgress();
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    // Cleared after the base call so that styles added there go too. Without FWS_ADDTOTITLE, MFC
    // leaves the document's name out of the title.
    cs.style &= ~LONG(WS_MAXIMIZEBOX | WS_THICKFRAME | FWS_ADDTOTITLE);
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCTA cs)
{
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    PrintAppState& s = AppState();
    if (s.automationMode) {
        // The adjusted rectangle is written back so that the state matches the window. Only its
        // left top corner has effect on the window: OnWndMsg turns the requested size into
        // kFrameSize both ways.
        LONG l = s.normalLeft, t = s.normalTop, r = s.normalRight, b = s.normalBottom;
        kgs::FitRectToScreen(&l, &t, &r, &b);
        s.normalLeft = l, s.normalTop = t, s.normalRight = r, s.normalBottom = b;
        ::SetWindowPos(m_hWnd, nullptr, l, t, r - l, b - t, SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
        kgs::SaveAppWindowPlacement();
    }
    // Returning -1 from here makes the window's creation fail.
    if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 59393) ||
        !m_statusBar.SetIndicators(kIndicators, 4))
        return -1;
    m_statusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_NORMAL, 200);
    for (int i = 0; i < 4; ++i) m_statusBar.SetPaneText(i, " ");
    setPanes();
    return 0;
}

void CMainFrame::setPanes()
{
    // The refresh command and the progress messages may arrive without a status bar, so each path
    // checks for its window.
    if (!m_statusBar.m_hWnd) return;
    const int minimum[] = {80, 65, 55};
    for (int i = 0; i < 3; ++i) {
        const UINT id = kIndicators[i + 1];
        const std::string text = paneTextOf(id);
        // The file name pane stays 80 wide whatever the name; the counters grow with their text. A
        // file counter 50 pixels wide gets 65, one of 70 gets 70.
        const int width = i == 0 ? 80 : std::max(minimum[i], textWidth(m_statusBar.m_hWnd, text));
        m_statusBar.SetPaneInfo(i + 1, id, SBPS_NORMAL, width);
        m_statusBar.SetPaneText(i + 1, text.c_str());
    }
}

std::string CMainFrame::PaneText(int pane) const
{
    // Pane 0 holds messages or the progress display and has no text of its own here, so it gives
    // an empty string, as do numbers out of range.
    return pane >= 1 && pane <= 3 ? paneTextOf(kIndicators[pane]) : std::string();
}

void CMainFrame::OnUpdatePane(CCmdUI* ui)
{
    // MFC draws no text in a disabled pane. This handler renews only the text; widths change in
    // setPanes.
    ui->Enable(TRUE);
    ui->SetText(paneTextOf(ui->m_nID).c_str());
}

void CMainFrame::OnRefreshStatus()
{
    setPanes();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMaxSize = POINT{kFrameSize, kFrameSize};
    info->ptMinTrackSize = POINT{kFrameSize, kFrameSize};
    info->ptMaxTrackSize = POINT{kFrameSize, kFrameSize};
}

CWnd* CMainFrame::GetMessageBar()
{
    // Menu prompts never overwrite the progress label.
    return m_progressShown ? nullptr : CFrameWnd::GetMessageBar();
}

void CMainFrame::StorePlacement()
{
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement fails unless the length is set first. On failure the state keeps its
    // former placement.
    wp.length = sizeof wp;
    if (!::GetWindowPlacement(m_hWnd, &wp)) return;
    PrintAppState& s = AppState();
    RECT normal = wp.rcNormalPosition;
    // rcNormalPosition is in workspace coordinates, which a taskbar at the top or left shifts
    // against the screen. While the window is shown normally its screen rectangle is stored
    // instead.
    if (wp.showCmd == SW_SHOWNORMAL) ::GetWindowRect(m_hWnd, &normal);
    s.minX = wp.ptMinPosition.x, s.minY = wp.ptMinPosition.y;
    s.maxX = wp.ptMaxPosition.x, s.maxY = wp.ptMaxPosition.y;
    s.normalLeft = normal.left, s.normalTop = normal.top, s.normalRight = normal.right, s.normalBottom = normal.bottom;
}

void CMainFrame::OnClose()
{
    PrintAppState& s = AppState();
    CKMEPrintDoc* doc = DYNAMIC_DOWNCAST(CKMEPrintDoc, GetActiveDocument());
    // Without a connected client, or without a document, the close is a real one and runs on to
    // the base class.
    if (s.clientConnected && doc) {
        // The client keeps its print program: the job ends, the window hides.
        if (doc->m_job->job.active) {
            // Posted, so the cancelling starts only after this handler has returned.
            PostMessage(WM_COMMAND, ID_CANCEL_JOB);
        } else if (doc->m_job->job.hasFolderList) {
            doc->m_job->job.folders.clear();
            // With the flag cleared, a further close reaches the last branch unless a new folder
            // list has come in.
            doc->m_job->job.hasFolderList = FALSE;
            doc->StopJob(FALSE);
        } else {
            // Both commands are sent, not posted, so they are finished before the document is
            // looked up again. The pointer doc may be stale after ID_FILE_NEW and is not used any
            // more.
            SendMessage(WM_COMMAND, ID_END_PRINT_JOB);
            SendMessage(WM_COMMAND, ID_FILE_NEW);
            if (CKMEPrintDoc* fresh = DYNAMIC_DOWNCAST(CKMEPrintDoc, GetActiveDocument())) fresh->ShowWindowApp(0);
            BroadcastPrintMessage(1);
            ::MessageBeep(0xFFFFFFFF);
        }
        return;
    }
    // The placement has to be read first, because the base class may destroy the window.
    StorePlacement();
    CFrameWnd::OnClose();
}

BOOL CMainFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_WINDOWPOSCHANGING && lParam) {
        // No size but the frame's own.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // Only the requested size is altered; the message still goes on to the base class below,
        // as it matches no registered number.
        if (!(pos->flags & SWP_NOSIZE)) pos->cx = pos->cy = kFrameSize;
    } else if (message == WM_ENDSESSION && wParam) {
        // A nonzero wParam means the session really ends. The process may be terminated once this
        // returns, so the settings are saved here and not left to the normal exit.
        StorePlacement();
        SavePrintSettings();
    } else if (message == WM_SETMESSAGESTRING) {
        const BOOL handled = CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
        // Painted at once, so the message shows even if the program is busy afterwards.
        if (m_statusBar.m_hWnd) ::UpdateWindow(m_statusBar.m_hWnd);
        return handled;
    } else if (message == WM_QUERYNEWPALETTE || message == WM_PALETTECHANGED) {
        // The displays are true colour: no palette is realised.
        *pResult = 0;
        return TRUE;
    }
    // The registered messages of this process (the bus carries the others'
    // and those with data).
    int index = -1;
    // An entry of 0 is skipped, since it would otherwise match WM_NULL. Indexes 0 and 1 are left
    // to the base class.
    for (int i = 2; i < kPrintMessageCount; ++i)
        if (g_printMessages[i] && g_printMessages[i] == message) index = i;
    if (index < 0) return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
    PrintAppState& s = AppState();
    *pResult = 0;
    // Reading the mark also clears it: a second query gives 0 until the flag is set again.
    if (index == 2) { // ClearMark
        *pResult = s.markFlag ? 1 : 0;
        s.markFlag = FALSE;
        return TRUE;
    }
    if (index == 3) { // ExitApp
        // Posted, so the sender gets its answer of 1 before the exit command runs.
        PostMessage(WM_COMMAND, ID_PRINT_PROGRAM_EXIT);
        *pResult = 1;
        return TRUE;
    }
    CKMEPrintDoc* doc = DYNAMIC_DOWNCAST(CKMEPrintDoc, GetActiveDocument());
    // The message counts as handled with result 0. The two requests above work without a document.
    if (!doc) return TRUE;
    switch (index) {
    // The low 16 bits are taken as signed: 0xFFFF arrives as -1.
    case 5: doc->ShowWindowApp(short(LOWORD(wParam))), *pResult = 1; break;
    case 8: *pResult = doc->GetPrintDataBlock().status; break;
    case 9: doc->CancelPrintJob(), *pResult = 1; break;
    case 10: doc->DoPrintDialog(LONG(lParam)), *pResult = 1; break;
    case 11: doc->OLEConnect(wParam != 0, lParam != 0), *pResult = 1; break;
    default: break; // the messages with data come over the bus
    }
    return TRUE;
}

// ---- progress ----

LRESULT CMainFrame::OnProgressStart(WPARAM wParam, LPARAM lParam)
{
    if (!m_statusBar.m_hWnd) return 0;
    // A second start while the display is up keeps its total, format and windows; only the step
    // count begins again.
    if (!m_progressShown) {
        m_statusBar.SetPaneText(0, " ");
        m_progressShown = TRUE;
        m_progressPosition = 0;
        // A total of 0 counts as 1: the percentage divides by it.
        m_progressTotal = lParam > 0 ? int(lParam) : 1;
        m_progressFormat = LoadText(UINT(wParam));
        // The label's width is fixed from the text at 0 percent plus 10 pixels; showPosition later
        // changes the text only.
        char text[256] = {};
        std::snprintf(text, sizeof text, m_progressFormat.c_str(), 0);
        HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        HDC dc = ::GetDC(m_statusBar.m_hWnd);
        HGDIOBJ old = ::SelectObject(dc, font);
        SIZE size{};
        ::GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(m_statusBar.m_hWnd, dc);
        CRect bar;
        m_statusBar.GetClientRect(&bar);
        CRect pane;
        m_statusBar.GetItemRect(1, &pane);
        // Centres the text, one pixel low: in a bar 20 high, text 13 high starts at 3 + 1 = 4.
        const int labelTop = bar.top + (bar.Height() - size.cy) / 2 + 1;
        m_progressLabel = ::CreateWindowExA(0, "Static", text, WS_CHILD | WS_VISIBLE, 5, labelTop, size.cx + 10,
                                            bar.bottom - labelTop, m_statusBar.m_hWnd,
                                            reinterpret_cast<HMENU>(UINT_PTR(0xFFFF)), nullptr, nullptr);
        ::SendMessageA(m_progressLabel, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        // The label ends at size.cx + 15, so this leaves a gap of 2. With text 60 wide and the
        // next pane at 150, the bar runs from 77 to 147.
        const int left = size.cx + 17;
        const int right = std::min(200, int(pane.left) - 3);
        m_progressBar = ::CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, left, bar.top + 4,
                                          std::max(0, right - left), bar.Height() - 6, m_statusBar.m_hWnd,
                                          reinterpret_cast<HMENU>(UINT_PTR(1200)), nullptr, nullptr);
        ::SendMessageA(m_progressBar, PBM_SETRANGE32, 0, m_progressTotal);
        ::SendMessageA(m_progressBar, PBM_SETPOS, 0, 0);
        ::UpdateWindow(m_statusBar.m_hWnd);
    }
    m_progressCounter = 0;
    return 0;
}

void CMainFrame::showPosition(int position)
{
    // Skips needless repaints. The new position must be stored before ProgressLabel is called,
    // which reads it.
    if (position == m_progressPosition) return;
    m_progressPosition = position;
    ::SendMessageA(m_progressBar, PBM_SETPOS, WPARAM(position), 0);
    ::SetWindowTextA(m_progressLabel, ProgressLabel().c_str());
}

std::string CMainFrame::ProgressLabel() const
{
    char text[256] = {};
    // Integer division rounds down: 3 of 8 gives 37. The total is at least 1 through
    // OnProgressStart.
    std::snprintf(text, sizeof text, m_progressFormat.c_str(), m_progressPosition * 100 / m_progressTotal);
    return text;
}

LRESULT CMainFrame::OnProgressStep(WPARAM, LPARAM)
{
    if (!m_progressShown) return 0;
    ++m_progressCounter;
    // Only multiples of the divisor are shown, plus the end. With a total of 7 and a divisor of 3,
    // the display moves at 3, 6 and 7.
    const int divisor = AppState().progressDivisor > 0 ? AppState().progressDivisor : 1;
    if (m_progressCounter % divisor == 0)
        showPosition(m_progressCounter);
    else if (m_progressCounter >= m_progressTotal)
        showPosition(m_progressTotal);
    return 0;
}

void CMainFrame::destroyProgress()
{
    if (m_progressLabel) ::DestroyWindow(m_progressLabel);
    if (m_progressBar) ::DestroyWindow(m_progressBar);
    // Cleared handles make a repeated call harmless.
    m_progressLabel = m_progressBar = nullptr;
    m_progressShown = FALSE;
}

LRESULT CMainFrame::OnProgressEnd(WPARAM, LPARAM)
{
    // The display must go first: while m_progressShown is set, GetMessageBar returns null and the
    // idle text would have no bar to appear in.
    destroyProgress();
    SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    return 0;
}

} // namespace kmeprint
