// What the person is told after an import that came in only in part.
#pragma once

#include "win/types.h"

#include <string>

namespace kdraw {

// After the import of path answered result: when only the part of a
// damaged picture before its damage came in, a box over owner says so,
// naming the file. Other results say nothing here.
void TellImportResult(HWND owner, const std::string& path, HRESULT result);

} // namespace kdraw
