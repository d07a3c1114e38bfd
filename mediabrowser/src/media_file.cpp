// The media layer's classification and texts (see media_file.h).
#include "media_file.h"

#include "res/resource.h"
#include "utilities.h"

#include "mfc/app.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kme {

// Sorts format codes into kind classes by range and prepares the size and picture texts shown for
// a file. The functions keep no state and do not depend on each other.
MediaKind MediaKindOfCode(int code)
{
    if (code == kCodeFolder) return kKindFolder;
    if (code == kCodeUnknown) return kKindUnknown;
    if (code >= 1 && code <= 999) return kKindBitmap;
    if (code >= 1001 && code <= 1999) return kKindVector;
    if (code >= 2001 && code <= 2999) return kKindVideo;
    if (code >= 3001 && code <= 3999) return kKindSound;
    return kKindNone;
}

int64_t MediaGetFileSize(const char* path)
{
    if (!path || !*path) return 0;
    struct stat st {};
    // stat follows links, so a link to a file gives the size of its target.
    if (::stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    return int64_t(st.st_size);
}

std::string FormatSizeText(int64_t bytes)
{
    // Below four groups the file view's size text is the same.
    if (bytes < 1000000000000LL) return FormatFileSize(bytes);
    char text[64];
    // The switch to TB is decimal but the divisor is 1024 to the fourth power, so 1000000000000
    // bytes show as "0.909 TB".
    std::snprintf(text, sizeof text, "%.3f ", double(bytes) / 1099511627776.0);
    CString unit;
    if (!unit.LoadString(IDS_SIZE_TB)) unit = "TB";
    return std::string(text) + unit.str();
}

std::string FormatImageInfoText(const KBLINFO& info)
{
    // The extra zero byte ends the text even when info.text is filled to its last character.
    char model[sizeof info.text + 1] = {};
    std::memcpy(model, info.text, sizeof info.text);
    return FormatImageInfo(info.width, info.height, info.bitsPerPixel, model);
}

} // namespace kme
