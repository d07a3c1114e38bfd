// The format registry: codes, extensions, names, lists, and the codecs
// behind them.
#include <cstring>
#include <strings.h>

#include "codec.h"

namespace kbl {
namespace {

// Each row pairs a code with its probe, info, decode and encode functions. ProbeCodec tries the
// rows from top to bottom, so the order decides when more than one probe would accept the same
// bytes.
const Codec kCodecs[] = {
    {KBL_FORMAT_PNG, PngProbe, PngInfo, PngDecode, PngEncode},
    {KBL_FORMAT_JPEG, JpegProbe, JpegInfo, JpegDecode, JpegEncode},
    {KBL_FORMAT_GIF, GifProbe, GifInfo, GifDecode, GifEncode},
    {KBL_FORMAT_TIFF, TiffProbe, TiffInfo, TiffDecode, TiffEncode},
    {KBL_FORMAT_BMP, BmpProbe, BmpInfo, BmpDecode, BmpEncode},
    {KBL_FORMAT_ICO, IcoProbe, IcoInfo, IcoDecode, IcoEncode},
    {KBL_FORMAT_PCX, PcxProbe, PcxInfo, PcxDecode, PcxEncode},
    {KBL_FORMAT_TGA, TgaProbe, TgaInfo, TgaDecode, TgaEncode},
};

const KBLFORMATDESC* Describe(int code)
{
    for (const KBLFORMATDESC& d : kKblFormats)
        if (d.code == code) return &d;
    return nullptr;
}

// Only the first entry of the semicolon-separated extension list is copied, so ".tif;.tiff" would
// give ".tif". Both copies stop one byte short of their field, and the cleared record supplies the
// terminating zero.
void Fill(const KBLFORMATDESC& d, KBLFORMAT* record)
{
    std::memset(record, 0, sizeof *record);
    const char* end = std::strchr(d.extensions, ';');
    const size_t n = end ? static_cast<size_t>(end - d.extensions) : std::strlen(d.extensions);
    std::memcpy(record->ext, d.extensions, std::min(n, sizeof record->ext - 1));
    record->code = d.code;
    std::strncpy(record->name, d.name, sizeof record->name - 1);
}

// The n-th format of a list (readable or writable ones).
const KBLFORMATDESC* Nth(int index, bool writable)
{
    if (index < 0) return nullptr;
    // The index drops only on formats that belong to the list, because && skips the decrement for
    // the others. With index 1, the first match lowers it to 0 and the second is returned.
    for (const KBLFORMATDESC& d : kKblFormats)
        if ((writable ? d.writable : d.readable) && index-- == 0) return &d;
    return nullptr;
}

// Uses the same test as Nth, so the valid indexes run from 0 to this count less one.
short Count(bool writable)
{
    short n = 0;
    for (const KBLFORMATDESC& d : kKblFormats)
        if (writable ? d.writable : d.readable) ++n;
    return n;
}

} // namespace

const Codec* FindCodec(int code)
{
    // Both JPEG codes share one codec, and the table has a row only for the plain one.
    if (code == KBL_FORMAT_JPEG_PROGRESSIVE) code = KBL_FORMAT_JPEG;
    for (const Codec& c : kCodecs)
        if (c.code == code) return &c;
    return nullptr;
}

const Codec* ProbeCodec(Bytes bytes)
{
    for (const Codec& c : kCodecs)
        if (c.probe(bytes)) return &c;
    return nullptr;
}

} // namespace kbl

// Judges by the name alone and never opens the file. Formats that are not readable are passed
// over.
short WINAPI KBLGetFormatFileExt(const char* path)
{
    if (!path) return KBL_FORMAT_UNKNOWN;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    // The search starts after the last separator, so a dot in a folder name is not taken for the
    // extension. A name without a dot is itself matched as an extension: "png" is looked up like
    // "x.png".
    const char* dot = std::strrchr(name, '.');
    const char* extension = dot ? dot + 1 : name;
    if (!*extension) return KBL_FORMAT_UNKNOWN;
    for (const KBLFORMATDESC& d : kKblFormats) {
        if (!d.readable) continue;
        for (const char* e = d.extensions; *e;) {
            const char* end = std::strchr(e, ';');
            const size_t n = end ? static_cast<size_t>(end - e) : std::strlen(e);
            // Each entry's first character is skipped, and the lengths must agree, since comparing
            // n - 1 characters alone would let "tiff" match ".tif".
            if (n - 1 == std::strlen(extension) && strncasecmp(e + 1, extension, n - 1) == 0)
                return static_cast<short>(d.code);
            // Steps over the entry and its semicolon; after the last entry it lands on the
            // terminating zero, which ends the loop.
            e += n + (end ? 1 : 0);
        }
    }
    return KBL_FORMAT_UNKNOWN;
}

// Goes by the file's content, whatever its name says.
short WINAPI KBLGetFormatFile(const char* path)
{
    kbl::FileView view;
    if (!view.Open(path, 0)) return KBL_FORMAT_UNKNOWN;
    const kbl::Codec* codec = kbl::ProbeCodec(view.bytes());
    if (!codec) return KBL_FORMAT_UNKNOWN;
    // The codec's own code cannot tell the two JPEG codes apart, so the code comes from the file's
    // info; if that fails, the plain code is returned.
    if (codec->code == KBL_FORMAT_JPEG) {
        kbl::FileFacts facts;
        if (codec->info(view.bytes(), facts)) return static_cast<short>(facts.info.code);
    }
    return static_cast<short>(codec->code);
}

BOOL WINAPI KBLGetFormatName(short code, KBLFORMAT* record)
{
    const KBLFORMATDESC* d = kbl::Describe(code);
    if (!d || !record) return FALSE;
    kbl::Fill(*d, record);
    return TRUE;
}

short WINAPI KBLCountImportFormats()
{
    return kbl::Count(false);
}

short WINAPI KBLCountExportFormats()
{
    return kbl::Count(true);
}

// The index counts readable formats only, so the same number may mean another format in the export
// list. FALSE past the end lets a caller count up from 0 until it stops.
BOOL WINAPI KBLEnumerateImportFormats(int index, KBLFORMAT* record)
{
    const KBLFORMATDESC* d = kbl::Nth(index, false);
    if (!d || !record) return FALSE;
    kbl::Fill(*d, record);
    return TRUE;
}

BOOL WINAPI KBLEnumerateExportFormats(int index, KBLFORMAT* record)
{
    const KBLFORMATDESC* d = kbl::Nth(index, true);
    if (!d || !record) return FALSE;
    kbl::Fill(*d, record);
    return TRUE;
}

// An unknown code gives 0.
DWORD WINAPI KBLGetFormatCapability(short code)
{
    const KBLFORMATDESC* d = kbl::Describe(code);
    return d ? d->capability : 0;
}

DWORD WINAPI KBLGetFormatOptions(short code)
{
    const KBLFORMATDESC* d = kbl::Describe(code);
    return d ? d->options : 0;
}
