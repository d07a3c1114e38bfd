// The multimedia services of the slide show and their defaults (see media.h).
#include "media.h"

#include "libraries.h"

#include "win/debug.h"
#include "win/module.h"
#include "win/user.h"
#include "win/vfw.h"

namespace kpv {

namespace {

int WINAPI noFormat(const char*)
{
    ::OutputDebugStringA("kviewer: the multimedia library is missing; no file plays as a film\n");
    return 0;
}

HWND WINAPI noWindow(HWND, HINSTANCE, DWORD, BOOL* libraryMissing)
{
    if (libraryMissing) *libraryMissing = TRUE;
    return nullptr;
}

BOOL WINAPI noPlay(HWND, const char*)
{
    return FALSE;
}

void WINAPI noStop(HWND) {}

const MediaServices kMissing{sizeof(MediaServices), &noFormat, &noWindow, &noPlay, &noStop, &noStop};
MediaServices g_media = kMissing;

// ---- the multimedia library's services ----

struct LibraryCalls {
    int(WINAPI* format)(const char*) = nullptr;
    BOOL(WINAPI* registerClass)() = nullptr;
    HWND(WINAPI* create)(HWND, HINSTANCE, DWORD, LPCSTR) = nullptr;
};
LibraryCalls g_library;

int WINAPI libraryFormat(const char* path)
{
    return path ? g_library.format(path) : 0;
}

HWND WINAPI libraryWindow(HWND parent, HINSTANCE instance, DWORD style, BOOL* libraryMissing)
{
    if (libraryMissing) *libraryMissing = FALSE;
    if (!g_library.registerClass()) return nullptr;
    return g_library.create(parent, instance, style, nullptr);
}

BOOL WINAPI libraryPlay(HWND window, const char* path)
{
    if (!window || !path) return FALSE;
    return ::SendMessageA(window, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(path)) == 0 &&
           ::SendMessageA(window, MCI_PLAY, 0, 0) == 0;
}

void WINAPI libraryStop(HWND window)
{
    if (window) ::SendMessageA(window, MCI_STOP, 0, 0);
}

// The file closed and the window with it: the document forgets it.
void WINAPI libraryClose(HWND window)
{
    if (!window || !::IsWindow(window)) return;
    ::SendMessageA(window, MCI_CLOSE, 0, 0);
    ::DestroyWindow(window);
}

} // namespace

const MediaServices& Media()
{
    return g_media;
}

void SetMediaServices(const MediaServices* services)
{
    g_media = services && services->cbSize >= sizeof(MediaServices) ? *services : kMissing;
}

BOOL InstallLibraryMediaServices()
{
    static const HMODULE module = ::LoadLibraryA(ModulePath("kml32c.dll").c_str());
    if (!module) return FALSE;
    g_library.format = reinterpret_cast<decltype(g_library.format)>(::GetProcAddress(module, "KMLGetFormatFile"));
    g_library.registerClass =
        reinterpret_cast<decltype(g_library.registerClass)>(::GetProcAddress(module, "MCIWndRegisterClass"));
    g_library.create = reinterpret_cast<decltype(g_library.create)>(::GetProcAddress(module, "MCIWndCreateA"));
    if (!g_library.format || !g_library.registerClass || !g_library.create) return FALSE;
    const MediaServices services{sizeof(MediaServices), &libraryFormat, &libraryWindow,
                                 &libraryPlay,          &libraryStop,   &libraryClose};
    SetMediaServices(&services);
    return TRUE;
}

} // namespace kpv
