// TIFF through libtiff, read from memory with the library's own error
// handlers silenced per file and its allocations capped. Bilevel, palette,
// grey and 8-bit RGB strips are read row by row into the image's depth;
// everything else (CMYK, YCbCr, 16-bit colour, tiles, planes, other
// orientations) through the library's RGBA reader in row bands.
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

#include "codec.h"
#include "pixels.h"

namespace kbl {
namespace {

// Decodes and encodes TIFF pictures through libtiff. For reading, the callbacks serve the file's
// bytes from a Memory, which has to outlive the TIFF handle opened on it. ReadLayout collects the
// tags and decides between the direct row path and the RGBA reader; TiffInfo and TiffDecode share
// that decision, so the depth announced is the depth delivered. TiffEncode writes to a duplicate
// of the output's descriptor, sets the tags in the order the codecs need, then sends rows from the
// top down. Handles and options are released by small owning types on the early returns.
struct Memory {
    Bytes bytes;
    toff_t at = 0;
};

tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t n)
{
    auto* m = static_cast<Memory*>(h);
    if (n <= 0 || m->at >= m->bytes.size) return 0;
    // A read running past the end is cut short: asking for 20 bytes at position 90 of 100 gives
    // 10, and the next read gives 0.
    const size_t take = std::min(static_cast<size_t>(n), static_cast<size_t>(m->bytes.size - m->at));
    std::memcpy(buf, m->bytes.data + m->at, take);
    m->at += take;
    return static_cast<tsize_t>(take);
}
tsize_t WriteProc(thandle_t, tdata_t, tsize_t)
{
    return 0;
}
toff_t SeekProc(thandle_t h, toff_t off, int whence)
{
    auto* m = static_cast<Memory*>(h);
    std::uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->bytes.size : 0;
    // The offset type is unsigned, so steps backwards arrive as huge values and are read as signed
    // here. From the end of a 100-byte file, -8 leads to 92, while -101 is refused. Seeking beyond
    // the end is accepted, and ReadProc then returns 0.
    const auto delta = static_cast<std::int64_t>(off);
    if (delta < 0 && static_cast<std::uint64_t>(-delta) > base) return static_cast<toff_t>(-1);
    m->at = static_cast<toff_t>(base + delta);
    return m->at;
}
int CloseProc(thandle_t)
{
    return 0;
}
toff_t SizeProc(thandle_t h)
{
    return static_cast<Memory*>(h)->bytes.size;
}
// The bytes are in memory already: the library reads them as a mapping (its
// strict path for short reads refuses some valid tiled files).
int MapProc(thandle_t h, tdata_t* base, toff_t* size)
{
    auto* m = static_cast<Memory*>(h);
    *base = const_cast<BYTE*>(m->bytes.data);
    *size = m->bytes.size;
    return 1;
}
// Nothing to release: the mapping is the caller's own buffer.
void UnmapProc(thandle_t, tdata_t, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1; // handled: nothing goes to stderr
}

// Owns the open options, which carry the allocation cap and the silent handlers. They are needed
// just for the open call, as libtiff copies what it wants into the handle; OpenMemory can
// therefore free them on return.
struct OptionsPtr {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    OptionsPtr()
    {
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(KBL_MAX_BYTES));
        TIFFOpenOptionsSetErrorHandlerExtR(options, Quiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, Quiet, nullptr);
    }
    ~OptionsPtr() { TIFFOpenOptionsFree(options); }
};

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The handle keeps the address of `m`, so callers declare the Memory before the TiffPtr and it is
// destroyed after it. Gives an empty pointer when libtiff rejects the file.
TiffPtr OpenMemory(Memory& m)
{
    OptionsPtr options;
    return TiffPtr(TIFFClientOpenExt("memory", "r", &m, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                     UnmapProc, options.options));
}

// The initial values stand wherever a tag is absent and libtiff offers no default. A width or
// height left at 0 marks a picture without dimensions, which TiffInfo refuses.
struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE, predictor = 1, orientation = ORIENTATION_TOPLEFT;
    std::uint16_t extra = 0;
    bool tiled = false;
    float xres = 0, yres = 0;
    std::uint16_t unit = RESUNIT_INCH;
    // The direct path and its depth; 0: through the RGBA reader.
    int direct = 0;
};

void ReadLayout(TIFF* t, Layout& l)
{
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    // Without the photometric tag the meaning is guessed from the sample count: three or more are
    // taken as RGB, fewer as grey with black at zero.
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &l.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &l.predictor);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &l.orientation);
    std::uint16_t* types = nullptr;
    // libtiff returns a count and an array for this tag. Only the count is kept, but the call
    // still needs somewhere to put the pointer.
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &l.extra, &types);
    l.tiled = TIFFIsTiled(t) != 0;
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &l.xres);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &l.yres);
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &l.unit);
    // Separate planes make no difference with a single sample per pixel, so those pictures still
    // qualify for the direct path.
    const bool rows =
        !l.tiled && l.orientation == ORIENTATION_TOPLEFT && (l.planar == PLANARCONFIG_CONTIG || l.spp == 1);
    if (!rows) return;
    const bool grey = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    // Samples of 2 bits are widened to 4, the next depth used here, and 16-bit grey is narrowed to
    // 8. Combinations that match no branch keep direct at 0 and go through the RGBA reader.
    if (l.spp == 1 && grey && l.bps == 1)
        l.direct = 1;
    else if (l.spp == 1 && grey && (l.bps == 2 || l.bps == 4))
        l.direct = 4;
    else if (l.spp == 1 && grey && (l.bps == 8 || l.bps == 16))
        l.direct = 8;
    else if (l.spp == 1 && l.photometric == PHOTOMETRIC_PALETTE && (l.bps == 1 || l.bps == 4 || l.bps == 8))
        l.direct = l.bps;
    else if (l.spp == 1 && l.photometric == PHOTOMETRIC_PALETTE && l.bps == 2)
        l.direct = 4;
    else if (l.bps == 8 && l.photometric == PHOTOMETRIC_RGB && l.spp >= 3)
        l.direct = 24;
    else if (l.bps == 8 && l.photometric == PHOTOMETRIC_YCBCR && l.compression == COMPRESSION_JPEG && l.spp == 3)
        l.direct = 24; // the JPEG codec hands out RGB
}

int Dpi(float res, std::uint16_t unit)
{
    // Written as a negated comparison so that a NaN resolution also gives 0. The upper limit keeps
    // the conversion to int in range.
    if (!(res > 0) || res > 1e6f) return 0;
    // A resolution of 118.11 per centimetre becomes about 299.9994, and adding one half before
    // truncation gives 300. Units other than centimetres are taken as per inch.
    return static_cast<int>((unit == RESUNIT_CENTIMETER ? res * 2.54f : res) + 0.5f);
}

// Maps the file's compression to the nearest save option. Both deflate codes are reported as LZW,
// and a compression not listed adds no flag.
int OptionsOf(const Layout& l)
{
    int o = 0;
    switch (l.compression) {
    case COMPRESSION_NONE: o = KBL_SAVE_STORED; break;
    case COMPRESSION_PACKBITS: o = KBL_SAVE_RLE; break;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: o = KBL_SAVE_LZW; break;
    case COMPRESSION_CCITTFAX4: o = KBL_SAVE_CCITT4; break;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: o = KBL_SAVE_JPEG; break;
    }
    if (l.predictor == 2) o |= KBL_SAVE_PREDICTOR;
    return o;
}

} // namespace

bool TiffProbe(Bytes b)
{
    // Two equal letters give the byte order, and the number 42, or 43 for BigTIFF, follows in that
    // order. Its zero byte therefore comes last after II and first after MM.
    return b.size >= 8 &&
           ((b.data[0] == 'I' && b.data[1] == 'I' && (b.data[2] == 42 || b.data[2] == 43) && !b.data[3]) ||
            (b.data[0] == 'M' && b.data[1] == 'M' && !b.data[2] && (b.data[3] == 42 || b.data[3] == 43)));
}

bool TiffInfo(Bytes b, FileFacts& facts)
{
    if (!TiffProbe(b)) return false;
    Memory m{b, 0};
    TiffPtr t = OpenMemory(m);
    if (!t) return false;
    Layout l;
    ReadLayout(t.get(), l);
    if (!l.width || !l.height) return false;
    FileInfoRecord& info = facts.info;
    info.code = KBL_FORMAT_TIFF;
    // The tags are unsigned 32-bit values, so they are capped to stay positive as int.
    info.width = static_cast<int>(std::min<std::uint32_t>(l.width, 0x7FFFFFFF));
    info.height = static_cast<int>(std::min<std::uint32_t>(l.height, 0x7FFFFFFF));
    info.xDpi = Dpi(l.xres, l.unit);
    info.yDpi = Dpi(l.yres, l.unit);
    info.bitsPerPixel = l.bps * l.spp;
    info.imageCount = TIFFNumberOfDirectories(t.get());
    info.options = OptionsOf(l);
    const char* text = "rgb";
    switch (l.photometric) {
    case PHOTOMETRIC_SEPARATED: text = "cmyk"; break;
    case PHOTOMETRIC_PALETTE: text = "palette"; break;
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: text = l.bps == 1 && l.spp == 1 ? "bilevel" : "grey"; break;
    default: text = l.extra ? "rgba" : "rgb"; break;
    }
    SetInfoText(info, text);
    // Has to follow the same rule as `depth` in TiffDecode.
    facts.loadedBpp = l.direct ? l.direct : 24;
    return true;
}

ImagePtr TiffDecode(Bytes b, LoadControl& control, const DecodeOptions&)
{
    if (!TiffProbe(b)) return nullptr;
    Memory m{b, 0};
    TiffPtr t = OpenMemory(m);
    if (!t) return nullptr;
    Layout l;
    ReadLayout(t.get(), l);
    const int depth = l.direct ? l.direct : 24;
    // Checked on the unsigned tag values, before they are narrowed to int for NewImage.
    if (!SizeAllowed(l.width, l.height, depth)) return nullptr;
    ImagePtr image = NewImage(static_cast<int>(l.width), static_cast<int>(l.height), depth);
    if (!image) return nullptr;
    image->xDpi = Dpi(l.xres, l.unit);
    image->yDpi = Dpi(l.yres, l.unit);
    image->Header().biXPelsPerMeter = PpmFromDpi(image->xDpi);
    image->Header().biYPelsPerMeter = PpmFromDpi(image->yDpi);
    const int w = image->width, h = image->height;

    if (l.direct) {
        // Has to come before TIFFScanlineSize and the first row read, because asking the codec for
        // RGB changes both the line size and the samples it delivers.
        if (l.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        const bool white = l.photometric == PHOTOMETRIC_MINISWHITE;
        if (l.photometric == PHOTOMETRIC_PALETTE) {
            std::uint16_t *r = nullptr, *g = nullptr, *bl = nullptr;
            if (!TIFFGetField(t.get(), TIFFTAG_COLORMAP, &r, &g, &bl)) return nullptr;
            // The file's map has 2 to the power of bps entries, which can be fewer than the
            // image's table. For a 2-bit file loaded at 4 bits, entries 0 to 3 are copied and 4 to
            // 15 become black; reading further would overrun the map.
            const int n = 1 << l.bps;
            for (int i = 0; i < image->PaletteSize(); ++i)
                image->Table()[i] = i < n ? RGBQUAD{Narrow(bl[i]), Narrow(g[i]), Narrow(r[i]), 0} : RGBQUAD{};
        } else if (depth <= 4) {
            const int levels = 1 << l.bps;
            for (int i = 0; i < image->PaletteSize(); ++i) {
                // Spreads the levels evenly over 0 to 255: 2-bit samples give 0, 85, 170 and 255.
                // With white at zero the table is reversed and the pixels stay as they are.
                const BYTE v = static_cast<BYTE>(i < levels ? i * 255 / (levels - 1) : 0);
                const BYTE shown = white ? static_cast<BYTE>(255 - v) : v;
                image->Table()[i] = RGBQUAD{shown, shown, shown, 0};
            }
        }
        SyncPalette(*image);
        const tmsize_t lineSize = TIFFScanlineSize(t.get());
        // The row reads below take this many bytes of each line.
        const int step = l.photometric == PHOTOMETRIC_YCBCR ? 3 : l.spp;
        // For RGB with a fourth sample, step is 4, so a row of 100 pixels needs 400 bytes although
        // 300 are kept. A line shorter than this is refused, since the loops below index it
        // without further checks.
        const size_t needed = depth == 24 ? static_cast<size_t>(w) * step : PackedBytes(w, l.bps * l.spp);
        if (lineSize <= 0 || static_cast<size_t>(lineSize) < needed) return nullptr;
        std::vector<BYTE> line(static_cast<size_t>(lineSize));
        for (int y = 0; y < h; ++y) {
            if (TIFFReadScanline(t.get(), line.data(), static_cast<std::uint32_t>(y), 0) < 0) return nullptr;
            BYTE* row = image->Row(y);
            const BYTE* p = line.data();
            switch (depth) {
            case 1:
            case 8:
                if (l.bps == 16) {
                    for (int x = 0; x < w; ++x) {
                        std::uint16_t v; // the library hands samples out in host order
                        std::memcpy(&v, p + 2 * x, 2);
                        row[x] = Narrow(v);
                    }
                } else {
                    // Takes the smaller of the two sizes, so neither the line buffer nor the
                    // packed part of the image row is overrun.
                    std::memcpy(row, p, std::min(line.size(), PackedBytes(w, depth)));
                }
                // 8-bit grey is inverted in the pixels, unlike the smaller depths, where the table
                // carries the inversion. It runs after the 16-bit narrowing and so covers both
                // sample sizes.
                if (white && depth == 8 && l.photometric != PHOTOMETRIC_PALETTE)
                    for (int x = 0; x < w; ++x) row[x] = static_cast<BYTE>(255 - row[x]);
                break;
            case 4:
                if (l.bps == 4) {
                    std::memcpy(row, p, std::min(line.size(), PackedBytes(w, 4)));
                } else {
                    // Four pixels share a byte, the first in the top bits. Pixel 5 is in byte 1,
                    // shifted down by 6 - 2 = 4.
                    for (int x = 0; x < w; ++x) PutIndex(row, x, 4, (p[x >> 2] >> (6 - 2 * (x & 3))) & 3);
                }
                break;
            case 24: {
                for (int x = 0; x < w; ++x) {
                    // The file's order is red, green, blue and the image's is the reverse. Samples
                    // after the third are stepped over.
                    row[3 * x] = p[step * x + 2];
                    row[3 * x + 1] = p[step * x + 1];
                    row[3 * x + 2] = p[step * x];
                }
                break;
            }
            }
            // Lets the control stop the load after each 16 full rows; returning drops the partly
            // filled image.
            if ((y & 15) == 15 && !control.Band(y + 1)) return nullptr;
        }
        // A 1-bit white-is-zero picture keeps its bits: the palette says so.
        if (depth == 1 && l.photometric != PHOTOMETRIC_PALETTE) {
            image->SetColour(0, white ? 0xFFFFFF : 0);
            image->SetColour(1, white ? 0 : 0xFFFFFF);
            SyncPalette(*image);
        }
        control.Rows(h);
        return image;
    }

    char message[1024] = {};
    if (!TIFFRGBAImageOK(t.get(), message)) return nullptr;
    TIFFRGBAImage reader{};
    // The 0 tells libtiff not to stop on errors, so this path carries on past data it cannot read,
    // whereas the direct path gives up at the first failed row.
    if (!TIFFRGBAImageBegin(&reader, t.get(), 0, message)) return nullptr;
    // Ends the reader on each way out from here. It is declared after the TiffPtr, so it runs
    // while the handle is still open.
    struct End {
        TIFFRGBAImage* r;
        ~End() { TIFFRGBAImageEnd(r); }
    } end{&reader};
    // TIFFRGBAImageBegin sets this field itself, so the request has to come after it.
    reader.req_orientation = ORIENTATION_TOPLEFT;
    constexpr int kBand = 64;
    std::vector<std::uint32_t> band(static_cast<size_t>(w) * kBand);
    for (int y = 0; y < h; y += kBand) {
        // The last band may be shorter: 150 rows are read as 64, 64 and 22. The buffer holds 64
        // full rows and is reused, which bounds the extra memory whatever the height.
        const int rows = std::min(kBand, h - y);
        reader.row_offset = y;
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, band.data(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(rows)))
            return nullptr;
        for (int i = 0; i < rows; ++i) {
            BYTE* row = image->Row(y + i);
            const std::uint32_t* p = band.data() + static_cast<size_t>(i) * w;
            for (int x = 0; x < w; ++x) {
                // The library packs each pixel into a 32-bit value, taken apart with its own
                // macros; the alpha part is dropped.
                row[3 * x] = static_cast<BYTE>(TIFFGetB(p[x]));
                row[3 * x + 1] = static_cast<BYTE>(TIFFGetG(p[x]));
                row[3 * x + 2] = static_cast<BYTE>(TIFFGetR(p[x]));
            }
        }
        if (!control.Band(y + rows)) return nullptr;
    }
    return image;
}

bool TiffEncode(const Image& image, SaveFile& out, int options, int quality, Progress& progress)
{
    // TIFFClose closes the descriptor it was given. Working on a duplicate leaves the one
    // belonging to `out` open for its owner.
    const int fd = dup(out.fd());
    if (fd < 0) return false;
    OptionsPtr o;
    TiffPtr t(TIFFFdOpenExt(fd, "output", "w", o.options));
    if (!t) {
        // With no handle made, nothing else would close the duplicate.
        close(fd);
        return false;
    }
    TIFF* tif = t.get();
    const int w = image.width, h = image.height;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // A 1-bit image counts as bilevel only with pure black and white, in either order. Other
    // colour pairs are written with a palette, as the bits alone would lose them.
    const bool bilevelBlack = image.bpp == 1 && image.Colour(0) == 0 && image.Colour(1) == 0xFFFFFF;
    const bool bilevelWhite = image.bpp == 1 && image.Colour(0) == 0xFFFFFF && image.Colour(1) == 0;
    std::uint16_t compression = COMPRESSION_NONE;
    // Later matches override earlier ones, so RLE and LZW together give LZW. Fax compression needs
    // a bilevel image and JPEG needs 24 bits; where that fails, the earlier choice stands, which
    // is no compression if nothing else was asked for.
    if (options & KBL_SAVE_RLE) compression = COMPRESSION_PACKBITS;
    if (options & KBL_SAVE_LZW) compression = COMPRESSION_LZW;
    if ((options & KBL_SAVE_CCITT4) && (bilevelBlack || bilevelWhite)) compression = COMPRESSION_CCITTFAX4;
    if ((options & KBL_SAVE_JPEG) && image.bpp == 24) compression = COMPRESSION_JPEG;
    if (image.bpp == 24) {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, compression == COMPRESSION_JPEG ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB);
    } else {
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, image.bpp);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        if (bilevelBlack || bilevelWhite) {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bilevelBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
        } else {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            // One array holds all reds, then all greens, then all blues. At 8 bits that is 768
            // values, with green starting at 256 and blue at 512.
            std::vector<std::uint16_t> map(3u << image.bpp);
            const size_t n = static_cast<size_t>(1) << image.bpp;
            for (size_t i = 0; i < n; ++i) {
                const RGBQUAD& q = image.Table()[i];
                // Multiplying by 257 stretches 8 bits exactly over 16: 255 becomes 65535 and 0
                // stays 0.
                map[i] = static_cast<std::uint16_t>(q.rgbRed * 257);
                map[n + i] = static_cast<std::uint16_t>(q.rgbGreen * 257);
                map[2 * n + i] = static_cast<std::uint16_t>(q.rgbBlue * 257);
            }
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
        }
    }
    // Has to precede the quality, colour mode and predictor tags, which libtiff knows only once
    // the codec they belong to is selected.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, Clamp(quality, 5, 100));
        // Rows are handed over as RGB, and the codec converts them to the YCbCr declared in the
        // photometric tag.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    // The predictor stores differences between neighbouring samples, which libtiff does not
    // support for samples under 8 bits.
    if (compression == COMPRESSION_LZW && (options & KBL_SAVE_PREDICTOR) && image.bpp >= 8)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (image.xDpi > 0 && image.yDpi > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(image.xDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(image.yDpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    // JPEG strips have to be a multiple of the coding block height, which is 16 rows with the
    // codec's default halved chroma. Otherwise the library chooses from the line size, so the
    // dimensions and sample tags must be set by now.
    const std::uint32_t strip = compression == COMPRESSION_JPEG ? 16 : TIFFDefaultStripSize(tif, 0);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, strip);
    std::vector<BYTE> line(static_cast<size_t>(KBLCalcScanBytes(w, image.bpp)));
    for (int y = 0; y < h; ++y) {
        const BYTE* row = image.Row(y);
        if (image.bpp == 24) {
            for (int x = 0; x < w; ++x) {
                line[3 * static_cast<size_t>(x)] = row[3 * x + 2];
                line[3 * static_cast<size_t>(x) + 1] = row[3 * x + 1];
                line[3 * static_cast<size_t>(x) + 2] = row[3 * x];
            }
        } else {
            std::memcpy(line.data(), row, line.size());
        }
        // On failure the TiffPtr closes the handle, and with it the duplicate descriptor.
        if (TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0) return false;
        progress.Rows(y + 1);
    }
    // Flushes the last strip and writes the directory that makes the rows readable; its result
    // decides the return value.
    const bool ok = TIFFWriteDirectory(tif) != 0;
    // Released first so that the TiffPtr does not close the handle a second time.
    TIFF* raw = t.release();
    TIFFClose(raw);
    return ok;
}

} // namespace kbl
