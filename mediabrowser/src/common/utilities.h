// The browser's small helpers: size and image texts, unique file names, the
// settings paths, item-id lists and name lists.
#pragma once

#include "thumbcache/thumb_cache.h"
#include "win/shell_namespace.h"
#include "win/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kme {

// The user's Start Menu folder: the registry's "Start Menu" of the shell
// folders when it is there, else the applications folder of the path rules.
std::string GetStartMenuFolder();
// The DWORD "wndOleWindow" under "Settings" (0 when missing), written back as
// 0: the native top-level window id a client left for the in-place frame.
DWORD TakeOleOwnerWindow();
// The file's full last-write time (0 when it is no file that can be read):
// the time part of the thumbnail cache's key (ThumbCacheKeyOf), whose text
// holds the path and the size.
ThumbTime FileTimeKey(const char* path);
// "SOFTWARE\KAVREN" and, with a sub-key, "\<sub-key>".
std::string GetMakerRegKeyPath(const char* subKey);
// 9099 below 1000 bytes, else KB, MB or GB with one, two or three decimals.
std::string FormatFileSize(int64_t bytes);
// A display name of an item of a shell folder as text (at most 259 characters).
std::string StrRetToNarrow(IShellFolder* folder, LPCITEMIDLIST item, DWORD flags);
LPITEMIDLIST ItemIdListNext(LPCITEMIDLIST list);
UINT ItemIdListSize(LPCITEMIDLIST list);
// Zero-filled, from the shell's allocator.
LPITEMIDLIST ItemIdListAlloc(UINT size);
// The first list without its terminator followed by the second.
LPITEMIDLIST ItemIdListConcat(LPCITEMIDLIST first, LPCITEMIDLIST second);
int CountBits16(UINT value);
// "%i x %i x %i (%s)" with the colour text of the bits per pixel.
std::string FormatImageInfo(int width, int height, int bitsPerPixel, const char* colourModel);
// The size of an icon's colour bitmap (0, 0 for none or a cursor).
SIZE GetIconSize(HICON icon);
// The number of strings of a name list.
int CountNames(const char* names);
bool FileExists(const char* path);
// The path when it is free, else "<base>_1.ext", "<base>_2.ext", ...
std::string MakeUniqueFileName(const std::string& path);
// Opens the first submenu of a menu resource at a screen point with its
// default item (42054, open, unless told), tracked with the right button; the chosen
// command goes to the owner.
void TrackContextMenu(UINT menuResource, HWND owner, POINT screen, UINT defaultItem = 42054);
// The owner of a view's context menu: its nearest ancestor that is not a
// child window.
HWND TopLevelOf(HWND window);
// The point of a context menu asked by the keyboard: the window's client
// top-left corner on the screen moved by 5, 5.
POINT KeyboardMenuPoint(HWND window);
// Shift+F10, as a key down or system key down.
bool IsShiftF10(const MSG& message);
// Ctrl held, and neither Shift nor Alt: a Ctrl+letter shortcut.
bool IsCtrlAlone();
// The window the progress callbacks step (message 1125), or none.
void SetProgressWindow(HWND window);
void SignalProgressWindow();

// Starts a program of the suite from the program folder with these
// arguments, each one word (no shell reads them); FALSE when it cannot run.
BOOL StartSuiteProgram(const char* program, const std::vector<std::string>& arguments);

// Starts the GIF animator, opening file when one is given; FALSE when it
// cannot run.
BOOL StartGifAnimator(const std::string& file = {});

// A drag starts once the pointer is more than 5 pixels from the press point
// along either axis.
bool IsDragDistance(POINT press, POINT now);

} // namespace kme
