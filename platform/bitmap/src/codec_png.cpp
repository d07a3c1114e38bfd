// PNG through libpng. Errors of the library jump back here with everything
// owned by one state record that is freed on the way out; no C++ object with
// a destructor lives between setjmp and the library's calls.
#include <csetjmp>
#include <png.h>
#include <vector>

#include "codec.h"
#include "pixels.h"

namespace kbl {
namespace {

constexpr BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Reader {
    Bytes bytes;
    size_t at = 8;
};

void ReadFn(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (n > r->bytes.size - r->at) png_error(png, "truncated");
    std::memcpy(out, r->bytes.data + r->at, n);
    r->at += n;
}

[[noreturn]] void ErrorFn(png_structp png, png_const_charp)
{
    longjmp(png_jmpbuf(png), 1);
}

void WarningFn(png_structp, png_const_charp) {}

struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Reader reader;
    ImagePtr image;
    ImagePtr mask;
    std::vector<BYTE> buffer; // whole picture, for interlaced or alpha pictures
    std::vector<png_bytep> rows;
    std::int64_t rowsRead = 0; // rows the library handed out, over all passes
    ~ReadState()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Depth of the image a PNG loads into.
int LoadedDepth(int colourType, int bitDepth)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_PALETTE:
    case PNG_COLOR_TYPE_GRAY: return bitDepth == 1 ? 1 : bitDepth <= 4 ? 4 : 8;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 8;
    default: return 24;
    }
}

struct Ihdr {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
};

bool ReadIhdr(Bytes b, Ihdr& h)
{
    if (b.size < 33 || std::memcmp(b.data, kSignature, 8) != 0 || std::memcmp(b.data + 12, "IHDR", 4) != 0)
        return false;
    h.width = B32(b.data + 16);
    h.height = B32(b.data + 20);
    h.bitDepth = b.data[24];
    h.colourType = b.data[25];
    h.interlace = b.data[28];
    return h.width > 0 && h.height > 0 && h.bitDepth > 0;
}

// False when a chunk other than the pixel data runs past the end of the
// file. Reading it fails in any case, but only after the library has made
// (and cleared) a buffer of the length it declares. Pixel data is read in
// small pieces: a file cut inside it gives the rows it holds.
bool ChunksInside(Bytes b)
{
    for (size_t at = 8; at + 12 <= b.size;) {
        const std::uint32_t len = B32(b.data + at);
        if (len > b.size - at - 12) return std::memcmp(b.data + at + 4, "IDAT", 4) == 0;
        if (std::memcmp(b.data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + static_cast<size_t>(len);
    }
    return true;
}

enum class RowsRead { complete, damaged, stopped };

// The rows of every pass. The library's errors (data that ends or breaks)
// jump back here and leave the rows read before them; pass and row counts
// are not used after the jump.
RowsRead ReadRows(ReadState* s, int passes, png_uint_32 height, LoadControl& control)
{
    if (setjmp(png_jmpbuf(s->png))) return RowsRead::damaged;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(s->png, s->rows[y], nullptr);
            ++s->rowsRead;
            if ((y & 15) == 15 && !control.Band(static_cast<int>(s->rowsRead / passes))) return RowsRead::stopped;
        }
    return RowsRead::complete;
}

// The chunks after the pixel data; false when they are damaged.
bool ReadEnd(ReadState* s)
{
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_read_end(s->png, nullptr);
    return true;
}

// Whether the library takes the file's tRNS chunk: it drops damaged ones (a
// wrong length, a bad checksum, a second one), and a grey load's depth
// follows what it took, so the information record must too.
bool KeyTaken(Bytes b)
{
    auto st = std::make_unique<ReadState>();
    ReadState* s = st.get();
    s->reader.bytes = b;
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
    if (!s->png) return false;
    s->info = png_create_info_struct(s->png);
    if (!s->info) return false;
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_user_limits(s->png, KBL_MAX_SIDE, KBL_MAX_SIDE);
    png_set_chunk_malloc_max(s->png, 64u << 20);
    png_set_read_fn(s->png, &s->reader, ReadFn);
    png_set_sig_bytes(s->png, 8);
    png_read_info(s->png, s->info);
    return png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
}

} // namespace

bool PngProbe(Bytes b)
{
    Ihdr h;
    return ReadIhdr(b, h);
}

bool PngInfo(Bytes b, FileFacts& facts)
{
    Ihdr h;
    if (!ReadIhdr(b, h)) return false;
    FileInfoRecord& info = facts.info;
    info.code = KBL_FORMAT_PNG;
    info.width = static_cast<int>(std::min<std::uint32_t>(h.width, 0x7FFFFFFF));
    info.height = static_cast<int>(std::min<std::uint32_t>(h.height, 0x7FFFFFFF));
    const int channels = h.colourType == 2 ? 3 : h.colourType == 4 ? 2 : h.colourType == 6 ? 4 : 1;
    info.bitsPerPixel = channels * h.bitDepth;
    info.imageCount = 1;
    info.options = KBL_SAVE_LZW | (h.interlace ? KBL_SAVE_INTERLACED : 0);
    // The resolution is in a pHYs chunk before the pixel data; a grey key
    // in tRNS makes the load 8 bits with a mask.
    bool key = false;
    for (size_t at = 8; at + 12 <= b.size;) {
        const std::uint32_t len = B32(b.data + at);
        if (len > b.size - at - 12) break;
        const BYTE* type = b.data + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) break;
        if (std::memcmp(type, "tRNS", 4) == 0) key = true;
        if (std::memcmp(type, "pHYs", 4) == 0 && len >= 9 && b.data[at + 16] == 1) {
            info.xDpi = DpiFromPpm(B32(b.data + at + 8));
            info.yDpi = DpiFromPpm(B32(b.data + at + 12));
        }
        at += 12 + static_cast<size_t>(len);
    }
    const char* text = "rgb";
    switch (h.colourType) {
    case 0: text = h.bitDepth == 1 ? "bilevel" : "grey"; break;
    case 3: text = "palette"; break;
    case 4: text = "grey"; break;
    case 6: text = "rgba"; break;
    }
    SetInfoText(info, text);
    facts.loadedBpp =
        key && h.colourType == PNG_COLOR_TYPE_GRAY && KeyTaken(b) ? 8 : LoadedDepth(h.colourType, h.bitDepth);
    return true;
}

ImagePtr PngDecode(Bytes b, LoadControl& control, const DecodeOptions&)
{
    if (!PngProbe(b) || !ChunksInside(b)) return nullptr;
    auto st = std::make_unique<ReadState>();
    ReadState* s = st.get();
    s->reader.bytes = b;
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
    if (!s->png) return nullptr;
    s->info = png_create_info_struct(s->png);
    if (!s->info) return nullptr;
    if (setjmp(png_jmpbuf(s->png))) return nullptr;
    png_set_user_limits(s->png, KBL_MAX_SIDE, KBL_MAX_SIDE);
    png_set_chunk_malloc_max(s->png, 64u << 20);
    png_set_read_fn(s->png, &s->reader, ReadFn);
    png_set_sig_bytes(s->png, 8);
    png_read_info(s->png, s->info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(s->png, s->info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    const int depth = LoadedDepth(colourType, bitDepth);
    if (!SizeAllowed(width, height, depth)) return nullptr;
    // Deflate makes 1032 bytes of a byte at most: pixels the file's bytes
    // cannot hold would end in a read error, so they are refused before the
    // picture and its buffers are made.
    const int channels = png_get_channels(s->png, s->info);
    const std::uint64_t pixelBytes =
        (static_cast<std::uint64_t>(width) * channels * bitDepth + 7) / 8 * static_cast<std::uint64_t>(height);
    if (pixelBytes / 1032 > b.size) return nullptr;

    // Transparency: the alpha channel, tRNS entries of a palette, or a tRNS
    // colour; a pixel below half alpha is transparent.
    const bool hasTrns = png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
    bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    png_bytep trnsAlpha = nullptr;
    int trnsCount = 0;
    png_color_16p trnsColour = nullptr;
    if (hasTrns) png_get_tRNS(s->png, s->info, &trnsAlpha, &trnsCount, &trnsColour);

    const bool wide = bitDepth == 16; // narrowed here (Narrow), not by the library
    if (depth == 24) png_set_bgr(s->png);
    if (colourType == PNG_COLOR_TYPE_GRAY && hasTrns) {
        // A grey key: expand to grey and alpha so the key comes out as alpha.
        png_set_tRNS_to_alpha(s->png);
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(s->png);
        alpha = true;
    } else if (colourType == PNG_COLOR_TYPE_RGB && hasTrns) {
        png_set_tRNS_to_alpha(s->png);
        alpha = true;
    }
    const bool twoBit = bitDepth == 2 && depth == 4 && !alpha;
    if (twoBit) png_set_packing(s->png);
    const int passes = png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    const size_t rowBytes = png_get_rowbytes(s->png, s->info);
    const int grey8 = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;

    s->image = NewImage(static_cast<int>(width), static_cast<int>(height), alpha && grey8 ? 8 : depth);
    if (!s->image) return nullptr;
    Image& image = *s->image;
    png_uint_32 xPpm = 0, yPpm = 0;
    int unit = 0;
    if (png_get_pHYs(s->png, s->info, &xPpm, &yPpm, &unit) && unit == PNG_RESOLUTION_METER) {
        image.xDpi = DpiFromPpm(xPpm);
        image.yDpi = DpiFromPpm(yPpm);
        image.Header().biXPelsPerMeter = static_cast<LONG>(std::min<png_uint_32>(xPpm, 0x7FFFFFFF));
        image.Header().biYPelsPerMeter = static_cast<LONG>(std::min<png_uint_32>(yPpm, 0x7FFFFFFF));
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        png_get_PLTE(s->png, s->info, &palette, &count);
        for (int i = 0; i < image.PaletteSize(); ++i)
            image.Table()[i] = i < count ? RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0} : RGBQUAD{};
    } else if (grey8 && image.bpp < 8) {
        // 1-, 2- and 4-bit grey: the ramp of the file's depth.
        const int levels = 1 << bitDepth;
        for (int i = 0; i < image.PaletteSize(); ++i) {
            const BYTE v = static_cast<BYTE>(i < levels ? i * 255 / (levels - 1) : 0);
            image.Table()[i] = RGBQUAD{v, v, v, 0};
        }
    }
    SyncPalette(image);

    // Rows the data does not reach stay cleared: the image's, or the
    // buffer's (transparent where there is alpha).
    const bool direct = !alpha && !twoBit && !wide;
    s->rows.resize(height);
    if (direct && passes == 1) {
        for (png_uint_32 y = 0; y < height; ++y) s->rows[y] = image.Row(static_cast<int>(y));
    } else {
        s->buffer.resize(rowBytes * height);
        for (png_uint_32 y = 0; y < height; ++y) s->rows[y] = s->buffer.data() + rowBytes * y;
    }
    const RowsRead read = ReadRows(s, passes, height, control);
    // Data that ends before the first row leaves nothing to show.
    if (read == RowsRead::stopped || (read == RowsRead::damaged && s->rowsRead == 0)) return nullptr;
    // No call of the library until ReadEnd, which sets its own jump.
    image.damaged = read == RowsRead::damaged;
    if (!(direct && passes == 1)) {
        if (alpha) {
            s->mask = NewImage(image.width, image.height, 1);
            if (!s->mask) return nullptr;
        }
        bool anyClear = false;
        const int channels = (grey8 ? 1 : 3) + (alpha ? 1 : 0), size = wide ? 2 : 1;
        auto sample = [wide](const BYTE* p, int k) { return wide ? Narrow(B16(p + 2 * k)) : p[k]; };
        for (png_uint_32 y = 0; y < height; ++y) {
            const BYTE* src = s->rows[y];
            BYTE* dst = image.Row(static_cast<int>(y));
            BYTE* m = s->mask ? s->mask->Row(static_cast<int>(y)) : nullptr;
            if (!alpha && !twoBit && !wide) {
                std::memcpy(dst, src, std::min(rowBytes, PackedBytes(image.width, image.bpp)));
                continue;
            }
            for (int x = 0; x < image.width; ++x) {
                const BYTE* p = src + static_cast<size_t>(x) * channels * size;
                if (twoBit) {
                    PutIndex(dst, x, 4, src[x]);
                    continue;
                }
                if (image.bpp == 8) {
                    dst[x] = sample(p, 0);
                } else {
                    for (int k = 0; k < 3; ++k) dst[3 * x + k] = sample(p, k);
                }
                if (alpha && sample(p, channels - 1) < 128) {
                    PutIndex(m, x, 1, 1);
                    anyClear = true;
                }
            }
        }
        if (!anyClear) s->mask.reset();
    }
    control.Rows(static_cast<int>(height));
    if (!image.damaged && !ReadEnd(s)) image.damaged = true;

    if (colourType == PNG_COLOR_TYPE_PALETTE && trnsAlpha && trnsCount > 0) {
        // Palette transparency: indices whose alpha is below half.
        std::vector<bool> clear(256, false);
        bool any = false;
        for (int i = 0; i < trnsCount && i < 256; ++i)
            if (trnsAlpha[i] < 128) any = clear[static_cast<size_t>(i)] = true;
        if (any) {
            s->mask = NewImage(image.width, image.height, 1);
            if (!s->mask) return nullptr;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                    if (clear[static_cast<size_t>(GetIndex(image.Row(y), x, image.bpp))])
                        PutIndex(s->mask->Row(y), x, 1, 1);
            for (int i = 0; i < trnsCount && i < 256; ++i)
                if (trnsAlpha[i] == 0) {
                    image.transparentIndex = i;
                    break;
                }
        }
    }
    if (s->mask) {
        image.mask = s->mask;
        s->mask->maskOf = &image;
    }
    return std::move(s->image);
}

namespace {

struct WriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const Image* image = nullptr;
    Progress* progress = nullptr;
    int width = 0, height = 0;
    bool palette = false, rgba = false, interlaced = false;
    std::vector<BYTE> buffer;
    std::vector<png_bytep> rows;
    std::vector<png_color> paletteEntries;
    std::vector<png_byte> trns;
    ~WriteState()
    {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

// The library's part of a save; everything it needs is in the state record,
// so nothing here is live across the jump.
bool WriteBody(WriteState* s)
{
    if (setjmp(png_jmpbuf(s->png))) return false;
    const Image& image = *s->image;
    const int w = s->width, h = s->height;
    png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), s->palette ? image.bpp : 8,
                 s->rgba      ? PNG_COLOR_TYPE_RGB_ALPHA
                 : s->palette ? PNG_COLOR_TYPE_PALETTE
                              : PNG_COLOR_TYPE_RGB,
                 s->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (s->palette) {
        png_set_PLTE(s->png, s->info, s->paletteEntries.data(), static_cast<int>(s->paletteEntries.size()));
        if (!s->trns.empty()) png_set_tRNS(s->png, s->info, s->trns.data(), static_cast<int>(s->trns.size()), nullptr);
    }
    if (image.xDpi > 0 && image.yDpi > 0)
        png_set_pHYs(s->png, s->info, static_cast<png_uint_32>(PpmFromDpi(image.xDpi)),
                     static_cast<png_uint_32>(PpmFromDpi(image.yDpi)), PNG_RESOLUTION_METER);
    png_set_compression_level(s->png, 6);
    png_write_info(s->png, s->info);
    if (!s->palette) png_set_bgr(s->png);
    if (s->interlaced) {
        png_write_image(s->png, s->rows.data());
        s->progress->Rows(h);
    } else {
        for (int y = 0; y < h; ++y) {
            png_write_row(s->png, s->rows[static_cast<size_t>(y)]);
            s->progress->Rows(y + 1);
        }
    }
    png_write_end(s->png, s->info);
    return true;
}

} // namespace

bool PngEncode(const Image& image, SaveFile& out, int options, int, Progress& progress)
{
    auto st = std::make_unique<WriteState>();
    WriteState* s = st.get();
    const MaskView mask(image.mask.get(), image.width, image.height);
    // A palette picture with a mask needs a free index for the transparent pixels.
    int slot = -1;
    if (mask && image.bpp <= 8) slot = ChooseTransparentIndex(image);
    const bool rgba = mask && (image.bpp == 24 || slot < 0);
    const bool palette = image.bpp <= 8 && !rgba;
    const int w = image.width, h = image.height;
    if (rgba || slot >= 0) {
        const size_t rowBytes = rgba ? static_cast<size_t>(w) * 4 : static_cast<size_t>(image.stride);
        s->buffer.resize(rowBytes * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            BYTE* dst = s->buffer.data() + rowBytes * static_cast<size_t>(y);
            if (rgba) {
                for (int x = 0; x < w; ++x) {
                    const COLORREF c = PixelColour(image, x, y);
                    dst[4 * x] = GetBValue(c);
                    dst[4 * x + 1] = GetGValue(c);
                    dst[4 * x + 2] = GetRValue(c);
                    dst[4 * x + 3] = mask.Set(x, y) ? 0 : 255;
                }
            } else {
                std::memcpy(dst, image.Row(y), rowBytes);
                for (int x = 0; x < w; ++x)
                    if (mask.Set(x, y)) PutIndex(dst, x, image.bpp, slot);
            }
        }
    }
    s->rows.resize(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        s->rows[static_cast<size_t>(y)] =
            s->buffer.empty() ? const_cast<BYTE*>(image.Row(y))
                              : s->buffer.data() + s->buffer.size() / static_cast<size_t>(h) * static_cast<size_t>(y);
    if (palette) {
        for (int i = 0; i < image.PaletteSize(); ++i) {
            const RGBQUAD& q = image.Table()[i];
            s->paletteEntries.push_back(png_color{q.rgbRed, q.rgbGreen, q.rgbBlue});
        }
        if (slot >= 0) {
            s->trns.assign(static_cast<size_t>(slot) + 1, 255);
            s->trns[static_cast<size_t>(slot)] = 0;
        }
    }

    s->image = &image;
    s->progress = &progress;
    s->width = w;
    s->height = h;
    s->palette = palette;
    s->rgba = rgba;
    s->interlaced = (options & KBL_SAVE_INTERLACED) != 0;
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
    if (!s->png) return false;
    s->info = png_create_info_struct(s->png);
    if (!s->info) return false;
    png_init_io(s->png, out.file());
    if (!WriteBody(s)) return false;
    return !std::ferror(out.file());
}

} // namespace kbl
