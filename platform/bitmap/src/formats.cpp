// File formats by extension.
#include <cstring>
#include <strings.h>

#include "kbl32c.h"

namespace {

const struct {
    const char* extension;
    short code;
} kExtensions[] = {
    {"bmp", KBL_FORMAT_BMP},   {"dib", KBL_FORMAT_BMP},  {"rle", KBL_FORMAT_BMP},   {"jpg", KBL_FORMAT_JPEG},
    {"jpeg", KBL_FORMAT_JPEG}, {"jpe", KBL_FORMAT_JPEG}, {"jfif", KBL_FORMAT_JPEG}, {"png", KBL_FORMAT_PNG},
    {"gif", KBL_FORMAT_GIF},   {"tif", KBL_FORMAT_TIFF}, {"tiff", KBL_FORMAT_TIFF}, {"pcx", KBL_FORMAT_PCX},
    {"tga", KBL_FORMAT_TGA},
};

} // namespace

short WINAPI KBLGetFormatFileExt(const char* path)
{
    if (!path) return KBL_FORMAT_UNKNOWN;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    const char* extension = dot ? dot + 1 : name;
    for (const auto& e : kExtensions)
        if (strcasecmp(extension, e.extension) == 0) return e.code;
    return KBL_FORMAT_UNKNOWN;
}
