// The video window over the AVI file interface (see win/vfw.h). Frames are
// read in order on the window's thread at the file's rate; the last frame
// read is kept as a DIB and stretched over the client area. Sound plays on
// its own thread (sound.h); the window asks it where it is.
#include "win/gdi.h"
#include "win/user.h"
#include "win/vfw.h"

#include "avifile_internal.h"
#include "sound.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Plays videos and sounds in a window class driven by messages and timers. Each window owns a
// Player, kept in its user data from WM_CREATE to WM_NCDESTROY. Opening fills it with a frame
// reader and perhaps a sound track, or with a sound alone, and leaves it stopped. While playing, a
// frame timer shows the next picture, or a sound timer asks the sound for its place. Painting
// never decodes: it draws from the kept DIB or the position, so whatever changes these must also
// invalidate the window.
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT_PTR kSoundTimer = 2;
// Used when the file gives no rate: 40 ms is 25 frames a second.
constexpr UINT kDefaultFrameMs = 40;
constexpr UINT kSoundPollMs = 50;
// A sound alone shows its place on a bar of this client size.
constexpr int kSoundWidth = 320, kSoundHeight = 24;

// The mode tells which fields hold: not ready means nothing is open, while stopped and playing
// mean that either the frame reader or a sound alone is there.
struct Player {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    PGETFRAME frames = nullptr;
    long length = 0;
    // The frame shown, from 0 to length - 1; for a sound alone it is in ms and may equal the
    // length.
    long position = 0;
    int mode = MCI_MODE_NOT_READY;
    UINT frameMs = kDefaultFrameMs;
    int width = 0, height = 0;
    // A copy of the window's own, since the reader's buffer lasts only until its next call.
    std::vector<unsigned char> dib;
    std::string path;
    // The file's sound; with no pictures the length and place are in ms.
    std::unique_ptr<KvSound> sound;
    bool soundAlone = false;
    bool noOutput = false; // the last play found no audio output
};

Player* playerOf(HWND window)
{
    // Null before WM_CREATE and after WM_NCDESTROY, so handlers have to test it.
    return reinterpret_cast<Player*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void closeFile(Player* p)
{
    // The reader goes before the file, as it decodes from the file's context. Null handles are
    // skipped, so closing twice does no harm.
    if (p->frames) AVIStreamGetFrameClose(p->frames);
    if (p->stream) AVIStreamRelease(p->stream);
    if (p->file) AVIFileRelease(p->file);
    p->frames = nullptr;
    p->stream = nullptr;
    p->file = nullptr;
    p->length = p->position = 0;
    p->mode = MCI_MODE_NOT_READY;
    // Without a DIB the next paint fills the client area black.
    p->dib.clear();
    p->sound.reset();
    p->soundAlone = p->noOutput = false;
}

// The sound's state taken over by the window: a playback that ended (or
// found no output) leaves the window stopped.
void pollSound(HWND window, Player* p)
{
    if (!p->sound) return;
    if (p->soundAlone) p->position = long(std::min<long long>(p->sound->PositionMs(), LONG_MAX));
    // Only a change from playing to not playing matters from here on.
    if (p->mode != MCI_MODE_PLAY || p->sound->Playing()) return;
    if (p->soundAlone) {
        KillTimer(window, kSoundTimer);
        p->noOutput = p->sound->OutputFailed();
        // The last place polled may fall short of the length; setting it to the length fills the
        // bar and makes the next MCI_PLAY start from 0.
        if (p->sound->Ended() && p->length > 0) p->position = p->length;
        p->mode = MCI_MODE_STOP;
        InvalidateRect(window, nullptr, FALSE);
    } else {
        // The pictures go on without the sound.
        p->noOutput = p->sound->OutputFailed();
    }
}

bool showFrame(HWND window, Player* p, long position)
{
    RECT client{};
    GetClientRect(window, &client);
    // Asking for the client size lets a large picture be scaled down once here; an empty client
    // area gives the frame's own size.
    const auto* frame =
        static_cast<const unsigned char*>(KvAviGetFrameSized(p->frames, position, client.right, client.bottom));
    // On failure the previous picture stays in the DIB.
    if (!frame) return false;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(frame);
    // Takes the header and the bits, leaving out the spare bytes the reader keeps at the end.
    p->dib.assign(frame, frame + header->biSize + header->biSizeImage);
    InvalidateRect(window, nullptr, FALSE);
    return true;
}

// The caption with the file's name and the mode, when the style asks.
void updateTitle(HWND window, const Player* p)
{
    const DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
    // A child window has no caption to set.
    if (style & WS_CHILD) return;
    std::string title;
    if (style & MCIWNDF_SHOWNAME) {
        const size_t slash = p->path.find_last_of('/');
        title = slash == std::string::npos ? p->path : p->path.substr(slash + 1);
    }
    if (style & MCIWNDF_SHOWMODE) {
        // Playing is tested first, so pictures that go on without their sound still read
        // "playing"; "no sound output" shows once they stop.
        const char* mode = p->mode == MCI_MODE_PLAY   ? "playing"
                           : p->noOutput              ? "no sound output"
                           : p->mode == MCI_MODE_STOP ? "stopped"
                                                      : "not ready";
        // Gives "clip.avi (playing)" with both styles, or "playing" with the mode alone.
        title += title.empty() ? std::string(mode) : " (" + std::string(mode) + ")";
    }
    if (style & (MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE)) SetWindowTextA(window, title.c_str());
}

void autosize(HWND window, int width, int height)
{
    const DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
    if (style & WS_CHILD || style & MCIWNDF_NOAUTOSIZEWINDOW) return;
    RECT outer{}, inner{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    // Outer less inner size is what the borders take: 640 wanted with 336 outside and 320 inside
    // gives 656.
    const int w = width + (outer.right - outer.left) - (inner.right - inner.left);
    const int h = height + (outer.bottom - outer.top) - (inner.bottom - inner.top);
    SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A file without pictures: its sound alone, when it has one.
LRESULT openSound(HWND window, Player* p, bool exists)
{
    p->sound = KvSound::Open(p->path);
    if (!p->sound) {
        // Puts the player back to not ready; the flag then separates a missing file from one that
        // cannot be played.
        closeFile(p);
        return exists ? MCIERR_UNSUPPORTED_FUNCTION : MCIERR_FILE_NOT_FOUND;
    }
    p->soundAlone = true;
    // A negative length becomes 0, for which paint draws no progress.
    p->length = long(std::clamp<long long>(p->sound->LengthMs(), 0, LONG_MAX));
    p->mode = MCI_MODE_STOP;
    autosize(window, kSoundWidth, kSoundHeight);
    InvalidateRect(window, nullptr, FALSE);
    updateTitle(window, p);
    return 0;
}

LRESULT openFile(HWND window, Player* p, const char* path)
{
    // Both timers stop first, so that the old file's ticks do not drive the new one.
    KillTimer(window, kFrameTimer);
    KillTimer(window, kSoundTimer);
    closeFile(p);
    if (!path || !*path) return MCIERR_FILE_NOT_FOUND;
    p->path = path;
    if (AVIFileOpenA(&p->file, path, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK) {
        // Sequences are no stream libavformat reads.
        p->file = nullptr;
        struct stat st {};
        return openSound(window, p, ::stat(path, &st) == 0);
    }
    AVIFILEINFOA info{};
    AVIFileInfoA(p->file, &info, sizeof info);
    // Tested in order: the reader is opened only once there is a stream. A file without frames
    // also goes the way of a sound alone, so the clean-up below meets any mix of handles.
    if (AVIFileGetStream(p->file, &p->stream, streamtypeVIDEO, 0) != AVIERR_OK ||
        !(p->frames = AVIStreamGetFrameOpen(p->stream, nullptr)) || info.dwLength == 0) {
        if (p->frames) AVIStreamGetFrameClose(p->frames);
        if (p->stream) AVIStreamRelease(p->stream);
        AVIFileRelease(p->file);
        // Cleared because openSound may call closeFile, which would release them a second time.
        p->frames = nullptr;
        p->stream = nullptr;
        p->file = nullptr;
        return openSound(window, p, true);
    }
    // The pictures' sound track, when they have one, plays along.
    p->sound = KvSound::Open(path);
    p->length = long(info.dwLength);
    p->width = int(info.dwWidth);
    p->height = int(info.dwHeight);
    // Time per frame: 1000 * 1001 / 30000 is 33 ms, kept between 5 and 1000. The product is
    // 64-bit, as a large scale would overflow 32 bits.
    p->frameMs = info.dwRate ? UINT(std::clamp<unsigned long long>(1000ULL * info.dwScale / info.dwRate, 5, 1000))
                             : kDefaultFrameMs;
    // Set before the resize below, since WM_SIZE reads the frame again only in a mode that is
    // neither not ready nor playing.
    p->mode = MCI_MODE_STOP;
    showFrame(window, p, 0);
    // The window takes the pictures' size.
    autosize(window, p->width, p->height);
    updateTitle(window, p);
    return 0;
}

void paint(HWND window, const Player* p)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    if (p && p->soundAlone) {
        // The place on a bar over the client.
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        // A strip 6 pixels high with margins of 4: in a client area 24 high it runs from 9 to 15.
        RECT bar{4, client.bottom / 2 - 3, client.right - 4, client.bottom / 2 + 3};
        FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNSHADOW));
        if (p->length > 0 && bar.right > bar.left) {
            // At 5000 of 20000 ms a bar 312 wide is filled for 78 pixels. The product is widened
            // so that long sounds do not overflow it.
            bar.right =
                bar.left + int((long long)(bar.right - bar.left) * std::min(p->position, p->length) / p->length);
            FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
    } else if (p && !p->dib.empty()) {
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(p->dib.data());
        SetStretchBltMode(dc, HALFTONE);
        // A positive biHeight tells GDI that the rows are bottom-up, as the reader writes them.
        StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, header->biWidth, header->biHeight,
                      p->dib.data() + header->biSize, reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS,
                      SRCCOPY);
    } else {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK videoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Player* p = playerOf(window);
    switch (message) {
    case WM_CREATE: {
        p = new Player;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The result is dropped: the window is created even when the file does not open, and its
        // mode then reads not ready.
        if (cs && cs->lpCreateParams) openFile(window, p, static_cast<const char*>(cs->lpCreateParams));
        return 0;
    }
    case MCIWNDM_OPENA: return p ? openFile(window, p, reinterpret_cast<const char*>(lParam)) : MCIERR_FILE_NOT_FOUND;
    case MCI_PLAY:
        if (!p || p->mode == MCI_MODE_NOT_READY) return MCIERR_FILE_NOT_FOUND;
        if (p->mode == MCI_MODE_PLAY) return 0;
        // Each play tries the output afresh, so the last failure is forgotten.
        p->noOutput = false;
        if (p->soundAlone) {
            // A sound at its end starts over; one stopped midway goes on from its place.
            if (p->length > 0 && p->position >= p->length) p->position = 0;
            p->mode = MCI_MODE_PLAY;
            p->sound->Play(p->position);
            SetTimer(window, kSoundTimer, kSoundPollMs, nullptr);
            updateTitle(window, p);
            return 0;
        }
        // Played from the start again once at the end.
        if (p->position >= p->length - 1) {
            p->position = 0;
            showFrame(window, p, 0);
        }
        p->mode = MCI_MODE_PLAY;
        // The sound starts where the picture is: frame 100 at 40 ms is 4000 ms.
        if (p->sound) p->sound->Play((long long)p->position * p->frameMs);
        SetTimer(window, kFrameTimer, p->frameMs, nullptr);
        updateTitle(window, p);
        return 0;
    case MCI_STOP:
        KillTimer(window, kFrameTimer);
        KillTimer(window, kSoundTimer);
        if (p && p->sound) {
            p->sound->Stop();
            // Keeps the place where the sound stopped, from which the next MCI_PLAY resumes.
            if (p->soundAlone) p->position = long(std::min<long long>(p->sound->PositionMs(), LONG_MAX));
        }
        if (p && p->mode == MCI_MODE_PLAY) {
            p->mode = MCI_MODE_STOP;
            updateTitle(window, p);
        }
        return 0;
    case MCI_CLOSE:
        KillTimer(window, kFrameTimer);
        KillTimer(window, kSoundTimer);
        if (p) closeFile(p);
        // The window itself stays and is painted black.
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case MCIWNDM_GETMODEA:
        if (!p) return MCI_MODE_NOT_READY;
        // Polled here as well, so a caller waiting on the mode sees the end of a sound before the
        // next timer tick.
        if (p->soundAlone && p->mode == MCI_MODE_PLAY) {
            pollSound(window, p);
            if (p->mode != MCI_MODE_PLAY) updateTitle(window, p);
        }
        return p->mode;
    case MCIWNDM_GETPOSITIONA: return p ? p->position : 0;
    case MCIWNDM_GETLENGTH: return p ? p->length : 0;
    case WM_TIMER:
        if (!p) break;
        if (wParam == kSoundTimer) {
            const long before = p->position;
            pollSound(window, p);
            // pollSound has already stopped the timer and asked for a repaint, so only the caption
            // is left to change.
            if (p->mode != MCI_MODE_PLAY)
                updateTitle(window, p);
            else if (p->position != before)
                InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        if (wParam != kFrameTimer) break;
        // The next frame is read only when it lies within the length, and the position moves only
        // after it is shown. With 100 frames, the tick at position 99 ends the playback.
        if (p->mode != MCI_MODE_PLAY || p->position + 1 >= p->length || !showFrame(window, p, p->position + 1)) {
            // The end (or a frame that cannot be read): stopped on the last.
            // The sound track's queued end is still heard.
            KillTimer(window, kFrameTimer);
            // Must come before the mode changes, as pollSound looks for a failed output only while
            // playing.
            if (p->sound) pollSound(window, p);
            // Also set after an unreadable frame, so the next MCI_PLAY begins again at 0.
            if (p->mode == MCI_MODE_PLAY) p->position = p->length - 1;
            p->mode = MCI_MODE_STOP;
            updateTitle(window, p);
            return 0;
        }
        ++p->position;
        return 0;
    // While playing nothing is read here, because the next tick brings a frame at the new size.
    case WM_SIZE:
        // The shown frame again at the new size (a paused or stopped picture).
        if (p && p->frames && p->mode != MCI_MODE_NOT_READY && p->mode != MCI_MODE_PLAY)
            showFrame(window, p, std::min(p->position, p->length - 1));
        break;
    // Says the background is done; paint covers the whole client area itself, and erasing first
    // would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(window, p); return 0;
    // The last message a window gets, so the player is freed here and its pointer cleared.
    case WM_NCDESTROY:
        KillTimer(window, kFrameTimer);
        KillTimer(window, kSoundTimer);
        if (p) {
            closeFile(p);
            delete p;
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        }
        break;
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

BOOL WINAPI MCIWndRegisterClass()
{
    WNDCLASSA existing{};
    // A class already registered counts as success, so each MCIWndCreateA can call this.
    if (GetClassInfoA(nullptr, MCIWND_WINDOW_CLASS, &existing)) return TRUE;
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = videoWindowProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = MCIWND_WINDOW_CLASS;
    return RegisterClassA(&wc) != 0;
}

HWND WINAPI MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, LPCSTR file)
{
    if (!MCIWndRegisterClass()) return nullptr;
    // A style without child, popup or caption bits becomes an ordinary visible window; otherwise
    // the caller has to ask for WS_VISIBLE.
    if (!(style & (WS_CHILD | WS_POPUP | WS_CAPTION))) style |= WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    // The file name reaches WM_CREATE as the creation parameter and is copied there, so it need
    // only last for this call. 320x240 holds until an opened file resizes the window.
    return CreateWindowExA(0, MCIWND_WINDOW_CLASS, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, parent,
                           nullptr, instance, const_cast<char*>(file));
}
