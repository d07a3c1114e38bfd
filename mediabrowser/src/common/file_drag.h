// The browser as a drag source: the selected files offered to other
// windows and programs in the standard file-drop format.
#pragma once

#include "win/data_object.h"

#include <string>
#include <vector>

namespace kme {

// A data object holding one file-drop block of the files (owned by the
// caller's reference; Release frees it).
IDataObject* MakeFileDropData(const std::vector<std::string>& files);

// What the drag does next for the state of the escape key and the buttons:
// cancelled by Escape, dropped when no button is held any more.
HRESULT ContinueFileDrag(BOOL escape, DWORD keys);

// Set while the browser drags its own files: its drop targets refuse them.
class SelfDrag {
public:
    SelfDrag();
    ~SelfDrag();
    SelfDrag(const SelfDrag&) = delete;
    SelfDrag& operator=(const SelfDrag&) = delete;
    static bool Active();
};

// Drags the files with copy and move allowed; the effect the drop took
// (DROPEFFECT_NONE when it was cancelled).
DWORD DragFiles(const std::vector<std::string>& files);

} // namespace kme
