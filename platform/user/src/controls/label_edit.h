// The in-place label editor of tree and list views: a real EDIT window over
// the item's label (the caller may subclass it, TVM_GETEDITCONTROL hands it
// out) that Enter and a lost focus commit and Escape cancels.
#pragma once

#include "win/user.h"

#include <functional>
#include <string>

namespace kvuser {

// done(cancelled, text) runs once, after which the editor window is destroyed.
HWND beginLabelEdit(HWND owner, const RECT& rc, const std::string& text, HFONT font,
                    std::function<void(bool cancelled, const std::string& text)> done);
// Ends an open editor as if Enter (commit) or Escape (cancel) was pressed.
void endLabelEdit(HWND edit, bool cancel);

} // namespace kvuser
