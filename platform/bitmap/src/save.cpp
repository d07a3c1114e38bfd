// Saving pictures and the GIF notice.
#include <cerrno>
#include <cstring>

#include "codec.h"
#include "win/errors.h"

namespace {

// The alternative option bits a save uses for one depth of a format: the
// asked one when the format has it there, else the first it has; the
// switches it has are kept.
int ResolveOptions(short code, int depth, int asked)
{
    const int byte = KblFormatDepthByte(KBLGetFormatCapability(code), depth);
    int alternatives = asked & 0x1F & byte;
    if (code == KBL_FORMAT_BMP && (asked & KBL_SAVE_RLE)) alternatives = KBL_SAVE_RLE; // also RLE, see the header
    if (!alternatives) {
        for (int bit = 1; bit <= 0x10; bit <<= 1)
            if (byte & bit) {
                alternatives = bit;
                break;
            }
    } else {
        alternatives &= -alternatives; // one of them: the lowest
    }
    int switches = asked & byte & (KBL_SAVE_PREDICTOR | KBL_SAVE_INTERLACED);
    if (code == KBL_FORMAT_JPEG_PROGRESSIVE) switches |= KBL_SAVE_INTERLACED;
    return alternatives | switches;
}

} // namespace

BOOL WINAPI KBLSaveImage(short image, const char* path, short code, int options, int quality, KBLPROGRESS progress)
{
    kbl::ImagePtr source = kbl::Get(image);
    if (!source) return FALSE;
    const kbl::Codec* codec = kbl::FindCodec(code);
    bool writable = false;
    for (const KBLFORMATDESC& d : kKblFormats)
        if (d.code == code && d.writable) writable = true;
    if (!codec || !writable || !codec->encode) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Icons have no export depths but write every depth up to 256 pixels a side.
    if (code != KBL_FORMAT_ICO && !KblFormatDepthByte(KBLGetFormatCapability(code), source->bpp)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    kbl::SaveFile out;
    if (!out.Open(path)) return FALSE;
    kbl::Progress rows(progress, source->height);
    errno = 0;
    if (!codec->encode(*source, out, ResolveOptions(code, source->bpp, options), quality, rows)) {
        SetLastError(out.WriteFailure(errno));
        return FALSE; // the temporary file goes with `out`
    }
    return out.Commit() ? TRUE : FALSE;
}

int WINAPI KBLSupportGifLicenseText(char* buffer, int limit)
{
    static const char kText[] =
        "GIF pictures are read and written with LZW compression. The patents that once covered LZW "
        "have expired everywhere; no licence is needed to use it.";
    if (!buffer || limit < 0) return 0;
    const int n = std::min<int>(limit, static_cast<int>(sizeof kText) - 1);
    std::memcpy(buffer, kText, static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}
