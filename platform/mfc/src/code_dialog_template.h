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

} // namespace kvfx
