// The window-free parts of the file dialogs library: filter texts, the
// copying of results into the callers' buffers, and cached previews.
#pragma once

#include "win/types.h"

#include <string>

namespace filedlg {

// The all-supported entry in front of a filter text: format holds three
// "%s" (the pattern list, the pattern list again, the whole filter).
std::string MakeAllSupportedFilter(const std::string& filter, const std::string& format);

// Copies text with its NUL into a buffer of size bytes. A text that does not
// fit is refused (false, the buffer left alone): a cut path names another file.
bool CopyOut(char* buffer, int size, const std::string& text);

// A preview of at most 100 x 100 for the dialog's loader threads, through
// the preview cache; force skips the cache read.
short GetCachedPreview(const char* path, BOOL force);

} // namespace filedlg
