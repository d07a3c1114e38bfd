// The context menu object of file-system items (see win/shell_menu.h).
#pragma once

#include "win/shell.h"

#include <string>
#include <vector>

namespace kvsh {

// A menu for the absolute paths, answering riid.
HRESULT MakeContextMenu(HWND owner, std::vector<std::string> paths, REFIID riid, void** out);

} // namespace kvsh
