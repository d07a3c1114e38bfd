// Why a drawing could not be opened or saved, in words for the person: the
// file or folder by name and the one cause that applies.
#pragma once

#include "win/types.h"

#include <string>

namespace kdraw {

// A file that cannot be a drawing before anything reads it (missing, a
// folder, unreadable, empty): the sentence that says so; empty when the
// file may be opened.
std::string RefusalBeforeOpen(const std::string& path);
// After the drawing's reader refused path with result: what was wrong with
// the file (a refusal before opening if one has come up since, else "not a
// drawing", "made by a newer version", "damaged" with how).
std::string OpenFailure(const std::string& path, HRESULT result);
// After a save to path failed with result: the folder that is missing or
// refuses writes, the read-only file, the full disk, or the file that is a
// folder.
std::string SaveFailure(const std::string& path, HRESULT result);

} // namespace kdraw
