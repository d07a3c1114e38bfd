// The multimedia services of the slide show and their defaults (see media.h).
#include "media.h"

#include "win/debug.h"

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

} // namespace

const MediaServices& Media()
{
    return g_media;
}

void SetMediaServices(const MediaServices* services)
{
    g_media = services && services->cbSize >= sizeof(MediaServices) ? *services : kMissing;
}

} // namespace kpv
