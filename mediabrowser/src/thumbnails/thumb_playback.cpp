// The inline playback of a cell while its entry is current (see
// thumb_cell.h): one tick drives the animation player and the media player
// alike.
#include "thumbnails/thumb_cell.h"

#include "common/browser_state.h"
#include "document/listing_thread.h"

#include "gifanim/anim_player.h"
#include "gifanim/app_shell.h"
#include "mfc/app.h"
#include "win/vfw.h"

namespace kme {

bool CKThumbCell::playsSound() const
{
    return m_node && m_node->kind == kKindSound;
}

bool CKThumbCell::animated() const
{
    return m_inUse && m_node && (m_image.Flags() & 0xFF) == CKThumbImage::kBadgeAnimation;
}

bool CKThumbCell::playable()
{
    if (animated()) return true;
    // Video and sound. Pictures play whether or not there is a sound output,
    // which the holder's badge bits stand for, so the entry's kind decides;
    // the format is asked once per entry.
    if (!m_inUse || !m_node || (m_node->kind != kKindVideo && !playsSound())) return false;
    if (m_playCode == -2) m_playCode = MediaGetFormat(m_path.c_str());
    if (playsSound()) return m_playCode > 3000 && m_playCode < 4000;
    return m_playCode > 2000 && m_playCode < 3000 && m_playCode != 2020 && m_playCode != 2030;
}

namespace {

// The inline player's input is also the cell's (posted to it by the
// forwarding subclass): a click on the playing picture is a click on the
// cell. The released right button makes the cell's own menu, so the
// player's default passing of a context menu to the cell is dropped.
WNDPROC g_inlinePrevious = nullptr;
LRESULT CALLBACK inlinePlayerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CONTEXTMENU) return 0;
    return ::CallWindowProcA(g_inlinePrevious, window, message, wParam, lParam);
}

} // namespace

void CKThumbCell::StartPlayback()
{
    if (animated())
        startAnimation();
    else
        startMediaPlayer();
}

void CKThumbCell::startMediaPlayer()
{
    if (m_playing || !playable() || !mayStartPlayer()) return;
    const RECT r = PictureRect();
    m_placedSize = CurrentSizeIndex();
    m_video = MediaCreateVideoWindow(m_hWnd, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | MCIWNDF_NOERRORDLG |
                                                 MCIWNDF_NOMENU | MCIWNDF_NOPLAYBAR);
    if (!m_video) return;
    ::SetWindowTextA(m_video, playsSound() ? "PlaySOUND" : "PlayAVI");
    m_soundPlays = 0;
    m_image.SetFlags(m_image.Flags() | CKThumbImage::kNoBadge);
    Invalidate(FALSE);
    const auto previous =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(m_video, GWLP_WNDPROC, LONG_PTR(&inlinePlayerProc)));
    if (previous != &inlinePlayerProc) g_inlinePrevious = previous;
    kga::ForwardInputToParent(m_video);
    if (::SendMessageA(m_video, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(m_path.c_str())) != 0) {
        ::DestroyWindow(m_video);
        m_video = nullptr;
        m_image.SetFlags(m_image.Flags() & 0xFF);
        return;
    }
    ::SetWindowPos(m_video, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    m_playing = true;
}

void CKThumbCell::startAnimation()
{
    if (m_playing || !animated() || !kga::RegisterAnimPlayerClass()) return;
    ThumbCellHost* grid = host();
    if (grid && grid->FullAnimPlayer()) return;
    if (!mayStartPlayer()) return;
    const RECT r = PictureRect();
    m_placedSize = CurrentSizeIndex();
    // The player's own bits: centred, shrunk to fit, no toolbar, the window's
    // colour round the picture; its input also reaches the cell.
    m_anim =
        ::CreateWindowExA(0, kga::kAnimPlayerClass, "PlayANIMGIF", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 0x17,
                          0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
    if (!m_anim) return;
    m_image.SetFlags(m_image.Flags() | CKThumbImage::kNoBadge);
    Invalidate(FALSE);
    ::MoveWindow(m_anim, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    ::SendMessageA(m_anim, kga::kAnimDisplay, 0, kga::kAnimDisplayFit);
    // A file the player cannot read leaves the cell not playing.
    if (!::SendMessageA(m_anim, kga::kAnimLoad, 0, reinterpret_cast<LPARAM>(m_path.c_str()))) {
        ::DestroyWindow(m_anim);
        m_anim = nullptr;
        m_image.SetFlags(m_image.Flags() & 0xFF);
        Invalidate(FALSE);
        return;
    }
    m_playing = true;
}

bool CKThumbCell::mayStartPlayer() const
{
    // Not while a folder is being read, and only while the browser is the
    // active program.
    if (CThreadAdresar::IsReading()) return false;
    CWnd* main = AfxGetMainWnd();
    return State().serverMode || (main && ::GetActiveWindow() == main->m_hWnd);
}

bool CKThumbCell::tickPlayer()
{
    if (m_image.Picture() == 0) return false;
    if (!m_playing) {
        if (m_startDelay < 3) {
            ++m_startDelay;
            return false;
        }
        StartPlayback();
        if (!m_playing) return false;
    }
    m_paused = false;
    return true;
}

void CKThumbCell::placePlayer(HWND player, bool video)
{
    const RECT r = PictureRect();
    if (!video) {
        ::MoveWindow(player, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        return;
    }
    ::SetWindowPos(player, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    Invalidate(FALSE);
}

void CKThumbCell::soundStep(bool stopped)
{
    // Told to play at the first stopped step; stopped again (at its end, for
    // want of an output, or paused), it shows its badge: a sound plays once.
    // Its window stays hidden over the picture.
    if (stopped && m_soundPlays < 1) {
        ::SendMessageA(m_video, MCI_PLAY, 0, 0);
        m_soundPlays = 1;
    } else if (stopped && ++m_soundPlays == 2) {
        m_image.SetFlags(m_image.Flags() & ~CKThumbImage::kNoBadge);
        Invalidate(FALSE);
    }
}

void CKThumbCell::PlaybackTick()
{
    if (!playable()) return;
    // An animation plays in the animation player, video and sound in the
    // media player; each stops while the same kind of player shows a file
    // whole, and video and sound while their setting is off.
    const bool animation = animated();
    ThumbCellHost* grid = host();
    const bool on = animation || (playsSound() ? Settings().autoSoundPlay : Settings().autoVideoPlay);
    if (!on || (grid && (animation ? grid->FullAnimPlayer() : grid->FullPlayer()))) {
        StopPlayback();
        return;
    }
    const bool resuming = m_paused;
    if (!tickPlayer()) return;
    const bool resized = m_placedSize != CurrentSizeIndex();
    if (resized) m_placedSize = CurrentSizeIndex();
    HWND player = animation ? m_anim : m_video;
    if (!player || !::IsWindow(player)) return;
    if (animation) {
        // The player loops as the file says; only a pause of the cell's own
        // plays it again. An animation that ended rests on its last frame.
        if (resuming && ::SendMessageA(m_anim, kga::kAnimIsStopped, 0, 0) == 1)
            ::SendMessageA(m_anim, kga::kAnimRestart, 0, 0);
    } else {
        const bool stopped = ::SendMessageA(m_video, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP;
        if (playsSound()) {
            soundStep(stopped);
        } else if (stopped) {
            // Stopped (at the end, or paused): shown and played again, so the clip loops.
            ::ShowWindow(m_video, SW_SHOWNA);
            ::SendMessageA(m_video, MCI_PLAY, 0, 0);
        }
    }
    if (resized) placePlayer(player, !animation);
}

void CKThumbCell::PausePlayback()
{
    if (!m_playing || m_paused) return;
    m_paused = true;
    if (m_video) ::SendMessageA(m_video, MCI_STOP, 0, 0);
    if (m_anim && ::IsWindow(m_anim)) ::SendMessageA(m_anim, kga::kAnimStop, 0, 0);
}

void CKThumbCell::StopPlayback()
{
    if (m_video) {
        if (::IsWindow(m_video)) {
            ::SendMessageA(m_video, MCI_STOP, 0, 0);
            ::DestroyWindow(m_video);
        }
        m_video = nullptr;
        m_image.SetFlags(m_image.Flags() & 0xFF);
        if (m_hWnd) Invalidate(FALSE);
    }
    if (m_anim) {
        if (::IsWindow(m_anim)) {
            ::SendMessageA(m_anim, kga::kAnimStop, 0, 0);
            ::DestroyWindow(m_anim);
        }
        m_anim = nullptr;
        m_image.SetFlags(m_image.Flags() & 0xFF);
        if (m_hWnd) Invalidate(FALSE);
    }
    m_playing = m_paused = false;
    m_startDelay = 0;
}

} // namespace kme
