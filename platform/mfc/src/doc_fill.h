// What the templates do to a document they made or reuse (doc.cpp).
#pragma once

#include "mfc/doc.h"

namespace kvfx {

// A new document without a path, else the file read and the path taken; false when that fails.
bool newOrOpen(CDocument* doc, LPCSTR lpszPathName);

} // namespace kvfx
