// The media layer's classification of a file and the texts shown for it:
// the kind class of a format code, the directory-entry size, and the size
// and picture-information texts of the table and the tool tips.
#pragma once

#include "kbl32c.h"

#include <cstdint>
#include <string>

namespace kme {

// The kind class of a listed file (stored with each file).
using MediaKind = uint8_t;
inline constexpr MediaKind kKindNone = 0;
inline constexpr MediaKind kKindBitmap = 1;   // codes 1..999, the bitmap library
inline constexpr MediaKind kKindVector = 2;   // 1001..1999, the vector library
inline constexpr MediaKind kKindVideo = 4;    // 2001..2999, animations and video
inline constexpr MediaKind kKindSound = 8;    // 3001..3999
inline constexpr MediaKind kKindUnknown = 16; // code 0: no library knows the file
inline constexpr MediaKind kKindFolder = 255; // code -1

inline constexpr int kCodeUnknown = 0;
inline constexpr int kCodeFolder = -1;

// The class of a format code; 1000, 2000, 3000 and values outside the
// ranges belong to none.
MediaKind MediaKindOfCode(int code);

// The size of the file's directory entry; 0 for an empty name, a missing
// file or a folder. Sizes past 4 GiB stay whole.
int64_t MediaGetFileSize(const char* path);

// The size text: the unit follows the number of three-digit groups above the
// first (bytes, KB, MB, GB, TB) while the value is divided by powers of 1024.
std::string FormatSizeText(int64_t bytes);

// "width x height x bits (colours)" of a picture's information record.
std::string FormatImageInfoText(const KBLINFO& info);

} // namespace kme
