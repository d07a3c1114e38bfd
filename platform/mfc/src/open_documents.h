// The documents the templates hold open, looked up by their file.
#pragma once

#include "mfc/doc.h"

#include <vector>

namespace kvfx {

// The open document whose file is path (the same file by another name
// included), its frame brought forward; null when none holds it.
CDocument* activateOpenDocument(const std::vector<CDocTemplate*>& templates, LPCSTR path);

} // namespace kvfx
