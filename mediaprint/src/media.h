// The multimedia library's calls the print program makes: a format code per
// file (0 for a file it does not handle), the file information of animations
// and video and of sounds, and a format's display name. Until the suite's
// multimedia library is linked, the codes come from the file's extension.
#pragma once

#include "win/types.h"

#include <string>

namespace kmeprint {

inline constexpr INT kMediaVideoCode = 2010; // printed with placeholder 2
inline constexpr INT kMediaSoundCode = 3010; // printed with placeholder 0

INT MediaGetFormatFile(const char* path);
// The file size of an animation or video (video) or a sound; FALSE when the
// file cannot be read.
BOOL MediaGetInfoFile(const char* path, BOOL video, INT* fileSize);
// The display name of a format code; empty for a code it does not know.
std::string MediaGetFormatName(INT code);

} // namespace kmeprint
