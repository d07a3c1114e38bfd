// The multimedia services the slide show plays films through: the format
// recognition of the multimedia library and the playback window of the video
// library. They come with the media browser's libraries; until those are
// installed the defaults say so: no file is a film, and no playback window
// can be made (the slide show then warns, message 1105).
#pragma once

#include "win/types.h"

namespace kpv {

struct MediaServices {
    DWORD cbSize;
    // The multimedia library's format code of the file, 0 when it is none of its.
    int(WINAPI* GetFormatFile)(const char* path);
    // A playback window (parent, instance, window style); null when the video
    // library is missing (*libraryMissing TRUE) or has no window.
    HWND(WINAPI* CreatePlaybackWindow)(HWND parent, HINSTANCE instance, DWORD style, BOOL* libraryMissing);
    // Opens the file in the window and plays it; FALSE when it cannot.
    BOOL(WINAPI* Play)(HWND window, const char* path);
    void(WINAPI* Stop)(HWND window);
    void(WINAPI* Close)(HWND window);
};

const MediaServices& Media();
// Installs the services (copied; null or a smaller record goes back to the defaults).
void SetMediaServices(const MediaServices* services);
// Installs the multimedia library's services from the module folder, as the
// viewer does when it starts; FALSE (the defaults kept) when the library is
// missing. The library itself opens with the first call to its services,
// which answer as the defaults do when it cannot open or lacks a call.
BOOL InstallLibraryMediaServices();

} // namespace kpv
