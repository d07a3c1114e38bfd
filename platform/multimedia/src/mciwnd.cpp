// The video window over the AVI file interface (see win/vfw.h). Frames are
// read in order on the window's thread at the file's rate; the last frame
// read is kept as a DIB and stretched over the client area.
#include "win/gdi.h"
#include "win/user.h"
#include "win/vfw.h"

#include "avifile_internal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kDefaultFrameMs = 40;

struct Player {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    PGETFRAME frames = nullptr;
    long length = 0;
    long position = 0;
    int mode = MCI_MODE_NOT_READY;
    UINT frameMs = kDefaultFrameMs;
    int width = 0, height = 0;
    std::vector<unsigned char> dib;
    std::string path;
};

Player* playerOf(HWND window)
{
    return reinterpret_cast<Player*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void closeFile(Player* p)
{
    if (p->frames) AVIStreamGetFrameClose(p->frames);
    if (p->stream) AVIStreamRelease(p->stream);
    if (p->file) AVIFileRelease(p->file);
    p->frames = nullptr;
    p->stream = nullptr;
    p->file = nullptr;
    p->length = p->position = 0;
    p->mode = MCI_MODE_NOT_READY;
    p->dib.clear();
}

bool showFrame(HWND window, Player* p, long position)
{
    RECT client{};
    GetClientRect(window, &client);
    const auto* frame =
        static_cast<const unsigned char*>(KvAviGetFrameSized(p->frames, position, client.right, client.bottom));
    if (!frame) return false;
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(frame);
    p->dib.assign(frame, frame + header->biSize + header->biSizeImage);
    InvalidateRect(window, nullptr, FALSE);
    return true;
}

// The caption with the file's name and the mode, when the style asks.
void updateTitle(HWND window, const Player* p)
{
    const DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
    if (style & WS_CHILD) return;
    std::string title;
    if (style & MCIWNDF_SHOWNAME) {
        const size_t slash = p->path.find_last_of('/');
        title = slash == std::string::npos ? p->path : p->path.substr(slash + 1);
    }
    if (style & MCIWNDF_SHOWMODE) {
        const char* mode = p->mode == MCI_MODE_PLAY ? "playing" : p->mode == MCI_MODE_STOP ? "stopped" : "not ready";
        title += title.empty() ? std::string(mode) : " (" + std::string(mode) + ")";
    }
    if (style & (MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE)) SetWindowTextA(window, title.c_str());
}

LRESULT openFile(HWND window, Player* p, const char* path)
{
    KillTimer(window, kFrameTimer);
    closeFile(p);
    if (!path || !*path) return MCIERR_FILE_NOT_FOUND;
    p->path = path;
    if (AVIFileOpenA(&p->file, path, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK) {
        p->file = nullptr;
        return MCIERR_FILE_NOT_FOUND;
    }
    AVIFILEINFOA info{};
    AVIFileInfoA(p->file, &info, sizeof info);
    // Only pictures are played: a file without them is refused.
    if (AVIFileGetStream(p->file, &p->stream, streamtypeVIDEO, 0) != AVIERR_OK ||
        !(p->frames = AVIStreamGetFrameOpen(p->stream, nullptr)) || info.dwLength == 0) {
        closeFile(p);
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    p->length = long(info.dwLength);
    p->width = int(info.dwWidth);
    p->height = int(info.dwHeight);
    p->frameMs = info.dwRate ? UINT(std::clamp<unsigned long long>(1000ULL * info.dwScale / info.dwRate, 5, 1000))
                             : kDefaultFrameMs;
    p->mode = MCI_MODE_STOP;
    showFrame(window, p, 0);
    const DWORD style = DWORD(GetWindowLongA(window, GWL_STYLE));
    if (!(style & WS_CHILD) && !(style & MCIWNDF_NOAUTOSIZEWINDOW)) {
        // The window takes the pictures' size.
        RECT outer{}, inner{};
        GetWindowRect(window, &outer);
        GetClientRect(window, &inner);
        const int w = p->width + (outer.right - outer.left) - (inner.right - inner.left);
        const int h = p->height + (outer.bottom - outer.top) - (inner.bottom - inner.top);
        SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    updateTitle(window, p);
    return 0;
}

void paint(HWND window, const Player* p)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    if (p && !p->dib.empty()) {
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(p->dib.data());
        SetStretchBltMode(dc, HALFTONE);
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
        if (cs && cs->lpCreateParams) openFile(window, p, static_cast<const char*>(cs->lpCreateParams));
        return 0;
    }
    case MCIWNDM_OPENA: return p ? openFile(window, p, reinterpret_cast<const char*>(lParam)) : MCIERR_FILE_NOT_FOUND;
    case MCI_PLAY:
        if (!p || p->mode == MCI_MODE_NOT_READY) return MCIERR_FILE_NOT_FOUND;
        // Played from the start again once at the end.
        if (p->position >= p->length - 1) {
            p->position = 0;
            showFrame(window, p, 0);
        }
        p->mode = MCI_MODE_PLAY;
        SetTimer(window, kFrameTimer, p->frameMs, nullptr);
        updateTitle(window, p);
        return 0;
    case MCI_STOP:
        KillTimer(window, kFrameTimer);
        if (p && p->mode == MCI_MODE_PLAY) {
            p->mode = MCI_MODE_STOP;
            updateTitle(window, p);
        }
        return 0;
    case MCI_CLOSE:
        KillTimer(window, kFrameTimer);
        if (p) closeFile(p);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case MCIWNDM_GETMODEA: return p ? p->mode : MCI_MODE_NOT_READY;
    case MCIWNDM_GETPOSITIONA: return p ? p->position : 0;
    case MCIWNDM_GETLENGTH: return p ? p->length : 0;
    case WM_TIMER:
        if (wParam != kFrameTimer || !p) break;
        if (p->mode != MCI_MODE_PLAY || p->position + 1 >= p->length || !showFrame(window, p, p->position + 1)) {
            // The end (or a frame that cannot be read): stopped on the last.
            KillTimer(window, kFrameTimer);
            if (p->mode == MCI_MODE_PLAY) p->position = p->length - 1;
            p->mode = MCI_MODE_STOP;
            updateTitle(window, p);
            return 0;
        }
        ++p->position;
        return 0;
    case WM_SIZE:
        // The shown frame again at the new size (a paused or stopped picture).
        if (p && p->frames && p->mode != MCI_MODE_NOT_READY && p->mode != MCI_MODE_PLAY)
            showFrame(window, p, std::min(p->position, p->length - 1));
        break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(window, p); return 0;
    case WM_NCDESTROY:
        KillTimer(window, kFrameTimer);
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
    if (!(style & (WS_CHILD | WS_POPUP | WS_CAPTION))) style |= WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    return CreateWindowExA(0, MCIWND_WINDOW_CLASS, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, parent,
                           nullptr, instance, const_cast<char*>(file));
}
