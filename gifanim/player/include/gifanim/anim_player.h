// The animation player window, "KavrenAnimGIFv4 Class": plays a GIF's
// composed frames with the file's delays, or a FLIC at its header's speed,
// as a child of a program's window or as a top-level window. Driven by
// messages; Enter and Escape close it.
#pragma once

#include "win/user.h"

namespace kga {

inline constexpr char kAnimPlayerClass[] = "KavrenAnimGIFv4 Class";

// Messages of the player.
inline constexpr UINT kAnimLoad = WM_USER + 100;       // 1124: lParam the path; 1 when it plays
inline constexpr UINT kAnimRestart = WM_USER + 101;    // 1125: from the first frame
inline constexpr UINT kAnimStop = WM_USER + 102;       // 1126
inline constexpr UINT kAnimDisplay = WM_USER + 104;    // 1128: lParam the display option
inline constexpr UINT kAnimIsStopped = WM_USER + 105;  // 1129: 1 stopped or ended
inline constexpr UINT kAnimStartTicks = WM_USER + 114; // 1138: the tick thread

// Style bits the player reads.
inline constexpr DWORD kAnimCentred = 0x1;       // the picture centred in the client
inline constexpr DWORD kAnimShrinkToFit = 0x2;   // a picture larger than the client shrinks to it
inline constexpr DWORD kAnimNoToolbar = 0x4;     // without it the player has its own toolbar
inline constexpr DWORD kAnimWindowColour = 0x10; // round the picture the window's colour, else black
inline constexpr DWORD kAnimTitleFromFile = 0x20;
inline constexpr DWORD kAnimKeepInput = 0x40; // clear: keys and the mouse are also posted to the parent

// Display option of 1128: 1 scales the picture to the client keeping its shape.
inline constexpr LPARAM kAnimDisplayFit = 1;

// The height of the player's own toolbar and its buttons' width.
inline constexpr int kAnimToolbarHeight = 24;
inline constexpr int kAnimToolbarButton = 24;

// Non-zero when the class is (or already was) registered.
BOOL RegisterAnimPlayerClass();

// Posts the window's keys (down, up, characters) and its mouse moves and
// left and right button messages to its parent (points in the parent's
// client coordinates) before its own procedure handles them. All windows
// subclassed so share one class: the procedure is kept in one slot.
void ForwardInputToParent(HWND window);

// The clock of the players' frame times (milliseconds); tests run them on
// one of their own. Null restores GetTickCount.
void SetAnimPlayerClock(DWORD (*clock)());

} // namespace kga
