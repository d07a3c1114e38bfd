// The splash window (see splash_window.h).
#include "dialogs/splash_window.h"

#include "controls/small_controls.h"

#include "kbl32c.h"
#include "mfc/app.h"
#include "win/gdi.h"
#include "win/user.h"

#include <string>

namespace {

constexpr const char* kSplashClass = "KavrenSplash";
bool g_enabled = false;
CSplashWindow* g_splash = nullptr;
std::string g_bundle;

bool registerSplashClass()
{
    WNDCLASSA existing{};
    if (::GetClassInfoA(AfxGetInstanceHandle(), kSplashClass, &existing)) return true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // No background: the picture covers the whole window.
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kSplashClass;
    return ::RegisterClassA(&wc) != 0;
}

} // namespace

void CSplashWindow::EnableSplash(BOOL enable)
{
    g_enabled = enable != FALSE;
}

CSplashWindow* CSplashWindow::Current()
{
    return g_splash;
}

void CSplashWindow::SetPictureBundle(const char* path)
{
    g_bundle = path ? path : "";
}

void CSplashWindow::ShowSplash(CWnd* mainFrame)
{
    if (!g_enabled || g_splash) return;
    g_splash = new CSplashWindow;
    if (!g_splash->create(mainFrame)) {
        delete g_splash;
        return;
    }
    g_splash->UpdateWindow();
}

BOOL CSplashWindow::create(CWnd* mainFrame)
{
    m_hImage = g_bundle.empty() ? LoadBundleImage(0) : LoadBundleImageFrom(g_bundle.c_str(), 0);
    if (!m_hImage || !registerSplashClass()) return FALSE;
    // A tool window: the desktop draws no frame around it and keeps it above
    // the program's windows. It is not owned by the frame, which is still
    // hidden: an owner would get its desktop window made before its placement
    // is restored, and the restored bars would then be laid out for another
    // size.
    (void)mainFrame;
    return CreateEx(WS_EX_TOOLWINDOW, kSplashClass, nullptr, WS_POPUP | WS_VISIBLE, 0, 0, KBLWidth(m_hImage),
                    KBLHeight(m_hImage), nullptr, nullptr, nullptr);
}

CSplashWindow::~CSplashWindow()
{
    if (m_hImage) KBLDeleteImage(m_hImage);
    if (g_splash == this) g_splash = nullptr;
}

BOOL CSplashWindow::HandleAppMessage(MSG* pMsg)
{
    if (!g_splash || !pMsg) return FALSE;
    switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: g_splash->hide(); return TRUE;
    default: return FALSE;
    }
}

void CSplashWindow::hide()
{
    if (m_hImage) KBLDeleteImage(m_hImage);
    m_hImage = 0;
    CWnd* main = AfxGetMainWnd();
    // The object goes with its window (PostNcDestroy).
    DestroyWindow();
    if (main && main->m_hWnd) main->UpdateWindow();
}

void CSplashWindow::PostNcDestroy()
{
    delete this;
}

BOOL CSplashWindow::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_CREATE:
        CenterWindow();
        SetTimer(kTimer, kShowMs);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        if (m_hImage) {
            const RECT whole{0, 0, KBLWidth(m_hImage), KBLHeight(m_hImage)};
            KBLBitBlt(dc, whole, m_hImage, whole, 0, SRCCOPY, 1);
        }
        ::EndPaint(m_hWnd, &ps);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    case WM_TIMER:
        if (wParam == kTimer) {
            ::KillTimer(m_hWnd, kTimer);
            hide();
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}
