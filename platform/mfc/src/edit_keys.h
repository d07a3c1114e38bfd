// Keys that belong to a focused text field rather than to a frame's
// accelerators (frame.cpp, mdi_frame.cpp, ole_ipframe.cpp).
#pragma once

#include "win/user.h"

namespace kvfx {

// Whether the key message goes to an edit (or an editable combo box) that
// uses it for its own editing: typing, moving the caret, selecting all,
// the clipboard and undo. Frames that ask for it (m_bFieldsKeepEditingKeys)
// then leave their accelerators out, so Ctrl+A selects the field's text, not
// the document. Function keys, Escape,
// Enter, Tab, Alt combinations and other Ctrl combinations stay the frame's.
bool IsEditingKey(const MSG* pMsg);

} // namespace kvfx
