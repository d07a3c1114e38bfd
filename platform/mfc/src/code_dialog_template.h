// The template of a dialog whose items its procedure makes in WM_INITDIALOG,
// in pixels: no menu, class or title, the suite's dialog font.
#pragma once

#include "win/user.h"

namespace kvfx {

struct CodeDialogTemplate {
    alignas(4) DLGTEMPLATE head;
    WORD menu = 0, cls = 0, title = 0, points = 8;
    WORD face[5] = {'S', 'a', 'n', 's', 0};
};

// A visible child control of such a dialog, in pixels, with the dialog's font.
inline HWND addDialogChild(HWND dialog, const char* cls, const char* text, DWORD style, int x, int y, int w, int h,
                           int id)
{
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(dialog, WM_GETFONT, 0, 0));
    HWND c = ::CreateWindowExA(0, cls, text, style | WS_CHILD | WS_VISIBLE, x, y, w, h, dialog,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
    if (c && font) ::SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

} // namespace kvfx
