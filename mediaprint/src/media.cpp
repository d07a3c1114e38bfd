// The multimedia calls (see media.h), by the file's extension.
#include "media.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace kmeprint {

namespace {

// Answers multimedia queries from a fixed table, without reading file contents. MediaGetFormatFile
// maps an extension to a code, which MediaGetInfoFile checks against the wanted side before asking
// the file system for the size. MediaGetFormatName maps a code back to its name.
struct MediaFormat {
    const char* ext;
    INT code;
    const char* name;
};

const MediaFormat kFormats[] = {
    {".avi", 2010, "AVI video"},       {".mpg", 2020, "MPEG video"},   {".mpeg", 2020, "MPEG video"},
    {".mov", 2030, "QuickTime movie"}, {".mp4", 2040, "MPEG-4 video"}, {".fli", 2050, "FLIC animation"},
    {".flc", 2050, "FLIC animation"},  {".wav", 3010, "Wave sound"},   {".mid", 3020, "MIDI sequence"},
    {".midi", 3020, "MIDI sequence"},  {".mp3", 3030, "MPEG audio"},
};

std::string lowerExtension(const char* path)
{
    if (!path) return std::string();
    const char* slash = std::strrchr(path, '/');
    // Searching after the last slash keeps a dot in a folder name out: "/a.b/clip" has no
    // extension.
    const char* dot = std::strrchr(slash ? slash : path, '.');
    std::string ext = dot ? dot : "";
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

INT MediaGetFormatFile(const char* path)
{
    const std::string ext = lowerExtension(path);
    for (const MediaFormat& f : kFormats)
        if (ext == f.ext) return f.code;
    return 0;
}

BOOL MediaGetInfoFile(const char* path, BOOL video, INT* fileSize)
{
    const INT code = MediaGetFormatFile(path);
    // Codes below 3000 count as video, so a .wav file (3010) asked for as video gives FALSE.
    if (code == 0 || (code < 3000) != (video != FALSE)) return FALSE;
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
    if (fileSize) *fileSize = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : INT(st.st_size);
    return TRUE;
}

std::string MediaGetFormatName(INT code)
{
    for (const MediaFormat& f : kFormats)
        if (f.code == code) return f.name;
    return std::string();
}

} // namespace kmeprint
