// The multimedia services of the slide show and their defaults (see media.h).
#include "media.h"

#include "libraries.h"

#include "win/debug.h"
#include "win/file.h"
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

const char kLibrary[] = "kml32c.dll";

// The library is opened by the first call that needs it: it brings the
// video decoders and their libraries (near two hundred), which a viewer
// that shows pictures never uses. Null when it or one of its calls is
// missing: the defaults answer then.
const LibraryCalls* library()
{
    static const LibraryCalls calls = [] {
        LibraryCalls c;
        const HMODULE module = ::LoadLibraryA(ModulePath(kLibrary).c_str());
        if (!module) return c;
        c.format = reinterpret_cast<decltype(c.format)>(::GetProcAddress(module, "KMLGetFormatFile"));
        c.registerClass = reinterpret_cast<decltype(c.registerClass)>(::GetProcAddress(module, "MCIWndRegisterClass"));
        c.create = reinterpret_cast<decltype(c.create)>(::GetProcAddress(module, "MCIWndCreateA"));
        if (!c.format || !c.registerClass || !c.create) return LibraryCalls{};
        return c;
    }();
    return calls.format ? &calls : nullptr;
}

int WINAPI libraryFormat(const char* path)
{
    const LibraryCalls* calls = library();
    if (!calls) return noFormat(path);
    return path ? calls->format(path) : 0;
}

HWND WINAPI libraryWindow(HWND parent, HINSTANCE instance, DWORD style, BOOL* libraryMissing)
{
    const LibraryCalls* calls = library();
    if (!calls) return noWindow(parent, instance, style, libraryMissing);
    if (libraryMissing) *libraryMissing = FALSE;
    if (!calls->registerClass()) return nullptr;
    return calls->create(parent, instance, style, nullptr);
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
    // Only the file is looked for here; the library opens with the first film.
    if (::GetFileAttributesA(ModulePath(kLibrary).c_str()) == INVALID_FILE_ATTRIBUTES) return FALSE;
    const MediaServices services{sizeof(MediaServices), &libraryFormat, &libraryWindow,
                                 &libraryPlay,          &libraryStop,   &libraryClose};
    SetMediaServices(&services);
    return TRUE;
}

} // namespace kpv
