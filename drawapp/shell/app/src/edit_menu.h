// The Edit and Tools popups of the drawing's menu bar, filled as they open.
#pragma once

#include "mfc/doc.h"
#include "win/types.h"

#include <string>

namespace kdraw {

// "Undo: <step>\tCtrl+Z" and "Redo: <step>\tCtrl+Y" from the resource
// library; with no step (null or empty) the colon becomes a blank.
std::string UndoEntryText(const char* stepName);
std::string RedoEntryText(const char* stepName);
// When popup is the Edit popup: its Undo and Redo entries name the tracked
// document's next steps (the empty form without a document).
void FillEditPopup(HMENU popup, CDocument* tracked);
// When popup is the Tools popup: the tool add-ins' entries (commands from
// 43000), appended once per run after a separator (frame_commands.cpp).
void FillToolsPopup(HMENU popup);

} // namespace kdraw
