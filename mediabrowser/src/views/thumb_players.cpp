// The players of a file played whole from the thumbnails: the media
// player's window for video and sound, the animation player for animations
// (see thumbnails.h).
#include "views/thumbnails.h"

#include "common/browser_state.h"

#include "gifanim/anim_player.h"
#include "mfc/app.h"
#include "win/vfw.h"

#include <algorithm>

namespace kme {

POINT PlayerPlace(POINT corner, SIZE window, SIZE screen)
{
    LONG x = corner.x - window.cx / 2;
    if (x + window.cx > screen.cx) x = screen.cx - window.cx;
    LONG y = corner.y - 20;
    if (corner.y + window.cy - 20 > screen.cy) y = screen.cy - window.cy;
    return POINT{std::max<LONG>(x, 0), std::max<LONG>(y, 0)};
}

namespace {

// The video window's own procedure under the browser's (one player at a time).
WNDPROC g_playerPrevious = nullptr;

// The video window's own keys: Enter and Escape close it; closing stops
// the playback first.
LRESULT CALLBACK playerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC previous = g_playerPrevious;
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        ::PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (message == WM_CLOSE) ::SendMessageA(window, MCI_STOP, 0, 0);
    if (message == WM_NCDESTROY) ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    return previous ? ::CallWindowProcA(previous, window, message, wParam, lParam)
                    : ::DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

void CKThumbnailWnd::playInWindow(const std::string& path)
{
    bool made = false;
    if (!m_player || !::IsWindow(m_player)) {
        CWnd* main = AfxGetMainWnd();
        m_player = MediaCreateVideoWindow(main ? main->m_hWnd : nullptr,
                                          WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE);
        if (!m_player) {
            ::MessageBeep(UINT(-1));
            return;
        }
        g_playerPrevious =
            reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(m_player, GWLP_WNDPROC, LONG_PTR(&playerProc)));
        made = true;
    }
    ::SendMessageA(m_player, MCI_STOP, 0, 0);
    if (made) {
        POINT corner{100, 100};
        auto* n = static_cast<ThumbNode*>(Shared().current.load());
        if (n && n->cell) {
            corner = POINT{0, 0};
            ::ClientToScreen(n->cell->m_hWnd, &corner);
        }
        CRect r;
        ::GetWindowRect(m_player, &r);
        const POINT at = PlayerPlace(corner, SIZE{r.Width(), r.Height()},
                                     SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
        ::SetWindowPos(m_player, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!::IsWindowVisible(m_player)) ::ShowWindow(m_player, SW_SHOW);
    // A file the player cannot open or play is put away.
    if (::SendMessageA(m_player, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(path.c_str())) != 0 ||
        ::SendMessageA(m_player, MCI_PLAY, 0, 0) != 0) {
        ::ShowWindow(m_player, SW_HIDE);
        ::MessageBeep(UINT(-1));
    }
}

namespace {

// A player window just made goes where the current cell's corner says.
void placeAtCurrentCell(HWND window)
{
    POINT corner{100, 100};
    auto* n = static_cast<ThumbNode*>(Shared().current.load());
    if (n && n->cell) {
        corner = POINT{0, 0};
        ::ClientToScreen(n->cell->m_hWnd, &corner);
    }
    CRect r;
    ::GetWindowRect(window, &r);
    const POINT at = PlayerPlace(corner, SIZE{r.Width(), r.Height()},
                                 SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
    ::SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void CKThumbnailWnd::playAnimation(const std::string& path)
{
    if (!kga::RegisterAnimPlayerClass()) return;
    bool made = false;
    if (!m_animPlayer || !::IsWindow(m_animPlayer)) {
        CWnd* main = AfxGetMainWnd();
        // Its own toolbar, the file's name as its title, centred, its input its own.
        m_animPlayer =
            ::CreateWindowExA(0, kga::kAnimPlayerClass, nullptr, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | 0x61, 0, 0,
                              0, 0, main ? main->m_hWnd : nullptr, nullptr, nullptr, nullptr);
        if (!m_animPlayer) return;
        made = true;
    }
    ::SendMessageA(m_animPlayer, kga::kAnimStop, 0, 0);
    if (made) placeAtCurrentCell(m_animPlayer);
    if (!::IsWindowVisible(m_animPlayer)) ::ShowWindow(m_animPlayer, SW_SHOW);
    ::SendMessageA(m_animPlayer, kga::kAnimStartTicks, 0, 1);
    if (!::SendMessageA(m_animPlayer, kga::kAnimLoad, 0, reinterpret_cast<LPARAM>(path.c_str()))) {
        ::ShowWindow(m_animPlayer, SW_HIDE);
        ::MessageBeep(UINT(-1));
        return;
    }
    ::SendMessageA(m_animPlayer, kga::kAnimRestart, 0, 0);
}

} // namespace kme
