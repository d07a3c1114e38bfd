// The commands of the main frame that concern the whole window: the
// preferences sheet, full-screen mode, the plug-in Tools entries and help;
// and the application's help route, which opens the help pages for a
// context.
#include "main_frame.h"

#include "child_frame.h"
#include "edit_menu.h"
#include "exe_app.h"
#include "exe_view.h"

#include "dialogs/preferences_sheet.h"
#include "dialogs/text_styles_dlg.h"
#include "dialogs/tip_of_the_day_dlg.h"

#include "kbl32c.h"

#include "kmf/runtime/library.h"
#include "kmf/runtime/tool_addins.h"
#include "win/htmlhelp.h"
#include "win/module.h"
#include "win/user.h"
#include "win/user_qt.h"

#include <QWidget>

#include <string>
#include <vector>

namespace {

constexpr UINT kPreferences = 20226, kSetUpPlugIns = 44999, kFullScreen = 20227, kTextStyles = 20290,
               kTipOfTheDay = 20292;
constexpr UINT kToolsEntryFirst = 43000, kToolsEntryLast = 43499;
constexpr UINT kHelpFinder = 57667, kHelpIndex = 57671, kHelp = 57670;
constexpr UINT kCreateArrow = 20313; // names the Tools popup
constexpr DWORD kHelpCommandBase = 0x10000;
constexpr char kProgramName[] = "kdraw";
// The framework's help commands: the contents, and one context.
constexpr UINT kHelpFinderCommand = 11, kHelpContextCommand = 1;
// The page of the preferences sheet the plug-ins live on.
constexpr UINT kPlugInsPage = 3;

// Full-screen mode: one main frame, so one state.
struct FullScreenState {
    bool on = false;
    bool wasMaximised = false;
    WINDOWPLACEMENT saved{};
};

FullScreenState& fullScreen()
{
    static FullScreenState s;
    return s;
}

bool toolsEntriesAppended = false;

// Palette realisation (8-bit displays): the next query skipped after the
// frame's own activation, and whether the frame was left for another window.
struct PaletteState {
    bool skipQuery = false;
    bool deactivated = false;
};

PaletteState& paletteState()
{
    static PaletteState s;
    return s;
}

// The bitmap library's 256 colours into the frame's DC; when they changed
// the palette, every drawing view paints again. On true-colour displays
// there is nothing to realise and this answers 0.
LRESULT realisePalette(HWND frame)
{
    HDC dc = ::GetWindowDC(frame);
    const int changed = dc ? KBLSet256PaletteToDC(dc, 0) : 0;
    if (dc) ::ReleaseDC(frame, dc);
    if (changed)
        if (auto* app = dynamic_cast<CExeApp*>(AfxGetApp()); app && app->DocTemplate())
            for (CDocument* d : std::vector<CDocument*>(app->DocTemplate()->GetDocuments()))
                for (CView* v : d->GetViews())
                    if (v->m_hWnd) ::InvalidateRect(v->m_hWnd, nullptr, TRUE);
    return changed;
}

bool isViewOfTheApplication(HWND window)
{
    auto* app = dynamic_cast<CExeApp*>(AfxGetApp());
    if (!app || !app->DocTemplate()) return false;
    for (CDocument* d : app->DocTemplate()->GetDocuments())
        for (CView* v : d->GetViews())
            if (v->m_hWnd == window) return true;
    return false;
}

// The caption and menu bar's height that full-screen mode puts above the screen.
int hiddenTop()
{
    return ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYMENUSIZE) + 3;
}

bool isToolsPopup(HMENU popup)
{
    for (int i = 0, n = ::GetMenuItemCount(popup); i < n; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        if (id == 20329 || id == 20066 || id == 20011) return false;
        if (id == kCreateArrow) return true;
    }
    return false;
}

} // namespace

namespace kdraw {

void FillToolsPopup(HMENU popup)
{
    if (!popup || toolsEntriesAppended || !isToolsPopup(popup)) return;
    const int count = KmfADNGetToolsMenuCount();
    if (count > 0) ::AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    for (int i = 0; i < count && kToolsEntryFirst + UINT(i) <= kToolsEntryLast; ++i) {
        const char* text = nullptr;
        int state = 0;
        if (SUCCEEDED(KmfADNGetToolsMenuInfo(i, &text, &state)) && text)
            ::AppendMenuA(popup, MF_STRING, kToolsEntryFirst + UINT(i), text);
    }
    toolsEntriesAppended = true;
}

} // namespace kdraw

BOOL CMainFrame::IsFullScreen() const
{
    return fullScreen().on;
}

void CMainFrame::ToggleFullScreen()
{
    FullScreenState& s = fullScreen();
    QWidget* widget = kvWidgetOfWindow(m_hWnd);
    if (!s.on) {
        s.wasMaximised = ::IsZoomed(m_hWnd) != 0;
        s.on = true;
        s.saved = WINDOWPLACEMENT{};
        s.saved.length = sizeof(WINDOWPLACEMENT);
        ::GetWindowPlacement(m_hWnd, &s.saved);
        // The window system's full-screen state stands for a caption placed
        // above the screen's top, which a window manager does not allow.
        if (widget) widget->window()->showFullScreen();
        return;
    }
    s.on = false;
    if (widget) widget->window()->showNormal();
    WINDOWPLACEMENT back = s.saved;
    if (s.wasMaximised) {
        back.showCmd = SW_SHOWNORMAL;
        ::SetWindowPlacement(m_hWnd, &back);
        back.showCmd = SW_SHOWMAXIMIZED;
    }
    ::SetWindowPlacement(m_hWnd, &back);
}

void CMainFrame::ShowPreferences(UINT page)
{
    auto* app = dynamic_cast<CExeApp*>(AfxGetApp());
    if (!app) return;
    const BOOL textAsCurves = app->m_prefs.m_bTextScreenCurves;
    CPreferencesSheet sheet(this, page, &app->m_prefs);
    if (sheet.DoModal() == IDOK && app->m_prefs.m_bTextScreenCurves != textAsCurves)
        KmfSetView_TextAsCurves(app->m_prefs.m_bTextScreenCurves);
    PreferencesClosed();
}

void CMainFrame::GetMessageString(UINT nID, CString& rMessage) const
{
    constexpr UINT kPaste = 20061;
    if (nID == kPaste)
        if (auto* view = dynamic_cast<CExeView*>(TrackedView())) {
            const CString why = view->PasteRefusal();
            if (!why.IsEmpty()) {
                rMessage = why;
                return;
            }
        }
    CMDIFrameWnd::GetMessageString(nID, rMessage);
}

BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    const bool command = nCode == CN_COMMAND, update = nCode == CN_UPDATE_COMMAND_UI;
    auto* ui = update ? static_cast<CCmdUI*>(pExtra) : nullptr;
    const bool ours = nID == kPreferences || nID == kSetUpPlugIns || nID == kFullScreen || nID == kTextStyles ||
                      nID == kTipOfTheDay || (nID >= kToolsEntryFirst && nID <= kToolsEntryLast) ||
                      nID == kHelpFinder || nID == kHelpIndex || nID == kHelp;
    if (!ours || !(command || (update && ui))) return CMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    if (pHandlerInfo) return TRUE;
    if (update) {
        // The styles are the active drawing's.
        ui->Enable(nID != kTextStyles || MDIGetActive() != nullptr);
        if (nID == kFullScreen) ui->SetCheck(fullScreen().on ? 1 : 0);
        return TRUE;
    }
    auto* app = dynamic_cast<CExeApp*>(AfxGetApp());
    switch (nID) {
    case kPreferences: ShowPreferences(0); break;
    case kSetUpPlugIns: ShowPreferences(kPlugInsPage); break;
    case kFullScreen: ToggleFullScreen(); break;
    case kTipOfTheDay: {
        CTipOfTheDayDlg dialog(nullptr);
        dialog.DoModal();
        break;
    }
    case kTextStyles: {
        CTextStylesDlg dialog(this);
        dialog.DoModal();
        break;
    }
    case kHelpFinder:
    case kHelpIndex:
        if (app) app->WinHelp(0, kHelpFinderCommand);
        break;
    case kHelp: {
        // The active drawing window's context (its current tool's command),
        // else the frame's own.
        UINT context = m_nIDHelp;
        if (auto* child = dynamic_cast<CChildFrame*>(MDIGetActive()); child && child->m_nIDHelp)
            context = child->m_nIDHelp;
        if (app) app->WinHelp(context >= 20000 ? kHelpCommandBase + context : context, kHelpContextCommand);
        break;
    }
    default: KmfADNStartToolsMenu(int(nID - kToolsEntryFirst)); break;
    }
    return TRUE;
}

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Closing in full-screen mode puts the earlier placement back first, so
    // that it is the one kept.
    if (message == WM_CLOSE && fullScreen().on) ToggleFullScreen();
    PaletteState& palette = paletteState();
    switch (message) {
    case WM_QUERYNEWPALETTE:
        if (palette.skipQuery) {
            palette.skipQuery = false;
            return 0;
        }
        return realisePalette(m_hWnd);
    case WM_PALETTECHANGED: {
        const auto other = reinterpret_cast<HWND>(wParam);
        if (other != m_hWnd && !isViewOfTheApplication(other)) realisePalette(m_hWnd);
        return 0;
    }
    case WM_NCACTIVATE:
        if (wParam) palette.skipQuery = true;
        break;
    default: break;
    }
    const LRESULT result = CMDIFrameWnd::WindowProc(message, wParam, lParam);
    if (message == WM_ACTIVATE) {
        const auto other = reinterpret_cast<HWND>(lParam);
        if (other && ::IsWindow(other) && !(::GetParent(other) == m_hWnd && !palette.deactivated)) {
            palette.deactivated = LOWORD(wParam) == WA_INACTIVE;
            HDC screen = ::GetDC(nullptr);
            const int bits = screen ? ::GetDeviceCaps(screen, BITSPIXEL) : 32;
            if (screen) ::ReleaseDC(nullptr, screen);
            if (bits == 8) {
                palette.skipQuery = false;
                realisePalette(m_hWnd);
            }
        }
    }
    if (message == WM_GETMINMAXINFO && fullScreen().on && lParam) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const int h = hiddenTop();
        const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN) + h;
        info->ptMaxSize = POINT{cx, cy};
        info->ptMaxTrackSize = POINT{cx, cy};
        info->ptMaxPosition = POINT{0, -h};
    }
    return result;
}

void CExeApp::WinHelp(DWORD_PTR context, UINT command)
{
    (void)command; // the context alone chooses the page
    CWnd* main = AfxGetMainWnd();
    m_bHelpMode = FALSE;
    if (auto* frame = dynamic_cast<CFrameWnd*>(main)) frame->ExitHelpMode();
    if (main && main->m_hWnd) {
        ::PostMessageA(main->m_hWnd, WM_KICKIDLE, 0, 0);
        ::SendMessageA(main->m_hWnd, WM_CANCELMODE, 0, 0);
    }
    if (HWND capture = ::GetCapture()) ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    // <program folder>/<program><language extension>.chm
    const char* ext = KmfGetResourceLngExt();
    const std::string file = std::string(kvModuleFolder()) + "/" + kProgramName + (ext ? ext : "") + ".chm";
    HWND window = ::HtmlHelpA(::GetDesktopWindow(), file.c_str(), HH_HELP_CONTEXT, context);
    if (!window) window = ::HtmlHelpA(::GetDesktopWindow(), file.c_str(), HH_DISPLAY_TOC, 0);
    // A help window of the program's own goes to the main window's right edge.
    if (window && ::IsWindow(window) && main && main->m_hWnd) {
        RECT r{};
        ::GetWindowRect(main->m_hWnd, &r);
        ::SetWindowPos(window, nullptr, r.right - 700, r.top + 4, 696, (r.bottom - r.top) - 7, SWP_NOZORDER);
    }
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
}
