// Bitmaps, DIB sections, DIB transfers and the block transfers with ternary
// raster operations.
#include "blit.h"
#include "dc_hook.h"
#include "dc_state.h"
#include "draw_target.h"
#include "gdi_handles.h"
#include "gdi_objects.h"
#include "inks.h"
#include "pixels.h"
#include "raster_ops.h"
#include "win/gdi_surface.h"
#include "world_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvgdi {
namespace {

// Creates bitmaps, copies pixels between them and caller memory, and draws blocks of pixels into
// device contexts. A caller's DIB header goes through parseDib into a DibFormat, and dibPixels
// makes that into a Pixels view over the caller's bits, so copies and draws address rows from the
// top whatever their order in memory. The drawing calls look up the DC, offer the work to its hook
// if it has one, and otherwise map the destination to device coordinates and go through blit, or
// through skewedBlit for stretching calls under a skewed mapping. BitBlt and PatBlt are both forms
// of StretchBlt. Views borrow memory and palettes, so the bitmap or DibFormat behind one must
// outlive it.
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 31;

// Entries are 0xRRGGBB. Any depth other than 1 or 4 gets the 256-entry table, so callers check the
// depth first. The tables are static, so the returned reference stays valid.
const std::vector<uint32_t>& defaultPalette(int bpp)
{
    static const std::vector<uint32_t> mono = {0x000000, 0xFFFFFF};
    static const std::vector<uint32_t> vga = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                              0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    static const std::vector<uint32_t> p256 = [] {
        std::vector<uint32_t> v(vga);
        // The colour cube follows the 16 VGA colours, so r, g, b lands at index 16 + 36r + 6g + b:
        // r = 5 with g = b = 0 is entry 196, 0xFF0000.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) v.push_back((r * 51u) << 16 | (g * 51u) << 8 | (b * 51u));
        // 16 + 216 entries leave 24 places, filled with a grey ramp: size 232 gives 8, 233 gives
        // 18, and the last, 255, gives 238.
        while (v.size() < 256) {
            uint32_t k = static_cast<uint32_t>((v.size() - 232) * 10 + 8) & 0xFF;
            v.push_back(k << 16 | k << 8 | k);
        }
        return v;
    }();
    return bpp == 1 ? mono : bpp == 4 ? vga : p256;
}

bool validBpp(int bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

int dibStride(int w, int bpp)
{
    // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // words, so 12 bytes.
    return ((w * bpp + 31) / 32) * 4;
}

// Returns null for a bad size or depth, for too many bytes and for failed memory alike, and sets
// no last error: the callers do that. The palette stays empty, so a caller making a bitmap of 8
// bits or fewer must fill it.
std::shared_ptr<Bitmap> allocBitmap(int w, int h, int bpp, bool dib)
{
    if (w <= 0 || h <= 0 || !validBpp(bpp)) return nullptr;
    const int64_t stride = (static_cast<int64_t>(w) * bpp + 31) / 32 * 4;
    // The order matters: a width near the int limit at 32 bits gives a stride near 2^33, and
    // multiplying that by a large height could overflow 64 bits. Once the stride is within the
    // limit, the product fits.
    if (stride > kMaxBitmapBytes || stride * h > kMaxBitmapBytes) return nullptr;
    auto b = std::make_shared<Bitmap>();
    b->w = w;
    b->h = h;
    b->bpp = bpp;
    b->dib = dib;
    b->memStride = static_cast<int>(stride);
    b->size = static_cast<size_t>(stride * h);
    // Zeroed memory, so a bitmap created without bits starts with every pixel value 0.
    b->bits = static_cast<uint8_t*>(std::calloc(b->size, 1));
    if (!b->bits) return nullptr;
    // 16-bit pixels start as five bits a channel; CreateDIBSection replaces these masks with the
    // ones parsed from the header.
    if (bpp == 16) {
        b->masks[0] = 0x7C00;
        b->masks[1] = 0x03E0;
        b->masks[2] = 0x001F;
    }
    return b;
}

// The layout of a DIB described by a BITMAPINFO.
struct DibFormat {
    int w = 0, h = 0, bpp = 0;
    bool topDown = false;
    DWORD compression = BI_RGB;
    uint32_t masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    // Filled for depths of 8 bits or fewer and empty otherwise. It can be shorter than the depth
    // allows when biClrUsed says so.
    std::vector<uint32_t> palette;
    int stride = 0;
};

// Checks the header and fills f from it. A false return sets no last error and may leave f partly
// filled, so callers must not use it then.
bool parseDib(const BITMAPINFO* bmi, UINT usage, DibFormat& f)
{
    if (!bmi) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    // INT32_MIN is refused because the negation that gives f.h would overflow. Zero heights and
    // widths of zero or less are refused too, so f.w and f.h are at least 1 on success.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return false;
    if (!validBpp(h.biBitCount) || (h.biPlanes != 1 && h.biPlanes != 0)) return false;
    f.w = h.biWidth;
    f.h = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    f.topDown = h.biHeight < 0;
    f.bpp = h.biBitCount;
    f.compression = h.biCompression;
    // The row size alone may pass the limit; only then is the product safe.
    const int64_t rowBytes = (static_cast<int64_t>(f.w) * f.bpp + 31) / 32 * 4;
    if (rowBytes > kMaxBitmapBytes || rowBytes * f.h > kMaxBitmapBytes) return false;
    f.stride = dibStride(f.w, f.bpp);
    // The header's own biSize gives the offset, so longer headers are stepped over as well as the
    // 40-byte one.
    const auto* after = reinterpret_cast<const BYTE*>(bmi) + h.biSize;
    if (f.bpp == 16) {
        f.masks[0] = 0x7C00;
        f.masks[1] = 0x03E0;
        f.masks[2] = 0x001F;
    }
    if (h.biCompression == BI_BITFIELDS) {
        if (f.bpp != 16 && f.bpp != 32) return false;
        // The masks follow a 40-byte header, and lie inside the larger ones at the same place.
        const auto* m = reinterpret_cast<const BYTE*>(bmi) + sizeof(BITMAPINFOHEADER);
        std::memcpy(f.masks, m, sizeof f.masks);
        if (h.biSize == sizeof(BITMAPINFOHEADER)) after += sizeof f.masks;
        // A channel with an empty mask has no bits to hold a value.
        if (!f.masks[0] || !f.masks[1] || !f.masks[2]) return false;
    } else if (h.biCompression != BI_RGB) {
        return false;
    }
    if (f.bpp <= 8) {
        const int max = 1 << f.bpp;
        // A biClrUsed of 0 means a full table, and larger counts are cut to what the depth can
        // index: at 4 bits, both 0 and 300 give 16 entries.
        int n = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, static_cast<DWORD>(max))) : max;
        f.palette.resize(static_cast<size_t>(n));
        if (usage == DIB_PAL_COLORS) {
            // No logical palettes: indices select the default palette.
            // The indices follow a header of any size: not necessarily aligned.
            const auto& def = defaultPalette(8);
            for (int i = 0; i < n; ++i) {
                WORD index;
                std::memcpy(&index, after + 2 * i, sizeof index);
                // The remainder keeps any index inside the 256 entries: 300 reads entry 44.
                f.palette[static_cast<size_t>(i)] = def[index % def.size()];
            }
        } else {
            const auto* q = reinterpret_cast<const RGBQUAD*>(after);
            for (int i = 0; i < n; ++i)
                f.palette[static_cast<size_t>(i)] = (static_cast<uint32_t>(q[i].rgbRed) << 16) |
                                                    (static_cast<uint32_t>(q[i].rgbGreen) << 8) | q[i].rgbBlue;
        }
    }
    return true;
}

// A view of caller memory holding `rows` scan lines of a DIB in memory order.
Pixels dibPixels(const DibFormat& f, const void* bits, int rows)
{
    Pixels p;
    p.w = f.w;
    p.h = rows;
    p.bpp = f.bpp;
    // Pixels serves for reading and writing alike, hence the cast. Callers that hold const bits
    // may use the view only as a source.
    auto* base = static_cast<uint8_t*>(const_cast<void*>(bits));
    if (f.topDown) {
        p.row0 = base;
        p.stride = f.stride;
    } else {
        // Row 0 of the view is the top of the picture, which a bottom-up DIB stores last. With a
        // stride of 12 and 10 rows, row0 is base + 108, and stepping by -12 brings row 9 to base.
        p.row0 = base + static_cast<ptrdiff_t>(f.stride) * (rows - 1);
        p.stride = -f.stride;
    }
    // The view points into f.palette without copying it, so f must stay alive and its palette
    // unchanged while the view is in use.
    p.pal = f.palette.empty() ? nullptr : f.palette.data();
    p.palSize = static_cast<int>(f.palette.size());
    std::memcpy(p.masks, f.masks, sizeof p.masks);
    return p;
}

HBITMAP handleOf(const std::shared_ptr<Bitmap>& b)
{
    addObject(b);
    return reinterpret_cast<HBITMAP>(b->handle);
}

// The block transfer every blit goes through. Destination in device
// coordinates; the source rectangle in source pixel coordinates; w/h may be
// negative to mirror.
bool blit(Dc& dst, int64_t x, int64_t y, int64_t w, int64_t h, const Pixels* src, COLORREF srcBk, int64_t sx,
          int64_t sy, int64_t sw, int64_t sh, DWORD rop)
{
    const uint8_t code = rop3Code(rop);
    const bool useSrc = rop3UsesSource(code);
    // Only operations that read a source need one; the others may pass null, as PatBlt does by way
    // of StretchBlt.
    if (useSrc && !src) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The signs of the extents only mirror.
    if (w == 0 || h == 0 || (useSrc && (sw == 0 || sh == 0))) return true;
    Target t;
    // Without a target there is nothing to draw on, and that counts as success, as an empty
    // rectangle does.
    if (!makeTarget(dst, t)) return true;
    Ink pat;
    if (rop3UsesPattern(code)) {
        pat = brushInk(dst, t.px, dst.s.brush);
        pat.skip.clear(); // raster operations see the whole pattern
        // The operation still needs a pattern operand when the brush paints nothing, so a solid
        // one of value 0 takes its place.
        if (pat.none) pat = solidInk(0);
    }
    blitPixels(t, useSrc ? src : nullptr, BlitColours{srcBk, dst.s.text, dst.s.bk, dst.s.stretchMode}, pat,
               BlitRect{x, y, w, h, sx, sy, sw, sh}, code);
    return true;
}
} // namespace
} // namespace kvgdi

using namespace kvgdi;

KV_EXTERN_C
{
    KV_EXPORT HBITMAP WINAPI CreateBitmap(INT w, INT h, UINT planes, UINT bpp, const void* bits)
    {
        if (w < 0 || h < 0 || planes != 1 || !validBpp(static_cast<int>(bpp))) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // An empty size allocates nothing: the caller gets the shared stock bitmap's handle, and
        // bits is not read.
        if (w == 0 || h == 0) return reinterpret_cast<HBITMAP>(stockBitmap()->handle);
        auto b = allocBitmap(w, h, static_cast<int>(bpp), false);
        if (!b) {
            setLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // Marks bitmaps whose pixels are plain bits rather than colours: GetDIBits and SetDIBits
        // copy their values unchanged to and from 1-bit DIBs, and CreateCompatibleBitmap uses the
        // mark to choose a depth.
        b->monoDdb = bpp == 1;
        if (bpp <= 8) b->palette = defaultPalette(static_cast<int>(bpp));
        if (bpp == 32) b->alpha = 0xFF000000u;
        HBITMAP hb = handleOf(b);
        // SetBitmapBits finds the bitmap by handle, so this comes after handleOf. The caller's
        // buffer must hold ddbWidthBytes() bytes for each of the h rows.
        if (bits) SetBitmapBits(hb, static_cast<DWORD>(b->ddbWidthBytes() * h), bits);
        return hb;
    }

    KV_EXPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, INT w, INT h)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return nullptr;
        if (w < 0 || h < 0) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (w == 0 || h == 0) return reinterpret_cast<HBITMAP>(stockBitmap()->handle);
        // A memory DC still holding its default bitmap is monochrome.
        const bool mono = dc->dcKind == DcKind::Memory && dc->s.bitmap && dc->s.bitmap->monoDdb;
        // Every other DC gets 32 bits, even a memory DC holding a 16-bit bitmap.
        return CreateBitmap(w, h, 1, mono ? 1 : 32, nullptr);
    }

    KV_EXPORT HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                                              DWORD)
    {
        // Cleared before any check, so the caller never keeps a stale pointer after a failure.
        if (bits) *bits = nullptr;
        // A null DC is accepted, since nothing here is taken from it; a handle that is given must
        // be valid.
        if (hdc && !lookupDc(hdc)) return nullptr;
        DibFormat f;
        // Bits inside a file mapping are not supported, so any section handle fails as a bad
        // parameter.
        if (section || !parseDib(bmi, usage, f)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto b = allocBitmap(f.w, f.h, f.bpp, true);
        if (!b) {
            setLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        b->topDown = f.topDown;
        b->compression = f.compression;
        std::memcpy(b->masks, f.masks, sizeof b->masks);
        b->palette = f.palette;
        // The caller gets the bitmap's own memory, not a copy: what is written through it is what
        // later blits read. The bitmap object keeps the pointer.
        if (bits) *bits = b->bits;
        return handleOf(b);
    }

    KV_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bmih, DWORD init, const void* bits,
                                            const BITMAPINFO* bmi, UINT usage)
    {
        // A height of INT_MIN has no magnitude in a LONG: refused, as parseDib refuses it.
        if (!bmih || bmih->biHeight == INT32_MIN) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // The size comes from bmih with the sign of its height dropped. The order of the rows in
        // bits is decided by bmi alone.
        const LONG w = bmih->biWidth, h = bmih->biHeight < 0 ? -bmih->biHeight : bmih->biHeight;
        // With no DC to be compatible with, the bitmap is monochrome.
        HBITMAP hb = hdc ? CreateCompatibleBitmap(hdc, w, h) : CreateBitmap(w, h, 1, 1, nullptr);
        if (!hb) return nullptr;
        // The result is not checked: if bmi is invalid or its width differs from the bitmap's,
        // SetDIBits copies nothing and the new bitmap is still returned.
        if ((init & CBM_INIT) && bits && bmi) SetDIBits(hdc, hb, 0, static_cast<UINT>(h), bits, bmi, usage);
        return hb;
    }

    KV_EXPORT LONG WINAPI GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID bits)
    {
        auto b = lookupAs<Bitmap>(hbm, Kind::Bitmap);
        if (!b) return 0;
        const int wb = b->ddbWidthBytes();
        const LONG total = static_cast<LONG>(wb) * b->h;
        // A null buffer asks for the size, and cb is then ignored, even when negative.
        if (!bits) return total;
        if (cb < 0) return 0;
        const LONG n = std::min(cb, total);
        Pixels p = b->view();
        auto* out = static_cast<uint8_t*>(bits);
        for (LONG i = 0; i < n; ++i) {
            // The caller's rows are wb bytes long while the bitmap's are memStride bytes, so each
            // byte is placed by row and offset: with wb = 4, byte 10 is row 2, offset 2. Offsets
            // past the stored row read as 0.
            const int y = static_cast<int>(i / wb), off = static_cast<int>(i % wb);
            out[i] = off < b->memStride ? p.row(y)[off] : 0;
        }
        return n;
    }

    KV_EXPORT LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* bits)
    {
        auto b = lookupAs<Bitmap>(hbm, Kind::Bitmap);
        if (!b || !bits) return 0;
        const int wb = b->ddbWidthBytes();
        const DWORD total = static_cast<DWORD>(wb) * static_cast<DWORD>(b->h);
        const DWORD n = std::min(cb, total);
        Pixels p = b->view();
        const auto* in = static_cast<const uint8_t*>(bits);
        for (DWORD i = 0; i < n; ++i) {
            const int y = static_cast<int>(i / wb), off = static_cast<int>(i % wb);
            // Bytes beyond the stored row have no place in memory and are dropped, the counterpart
            // of the zeros in GetBitmapBits.
            if (off < b->memStride) p.row(y)[off] = in[i];
        }
        // The raw copy also overwrote the top byte of 32-bit pixels. Reading each pixel and
        // putting it back through the view gives it the bitmap's fixed alpha again; this covers
        // the whole bitmap even when cb was short.
        if (b->bpp == 32 && b->alpha)
            for (int y = 0; y < b->h; ++y)
                for (int x = 0; x < b->w; ++x) p.put(x, y, p.get(x, y));
        return static_cast<LONG>(n);
    }

    KV_EXPORT BOOL WINAPI GetBitmapDimensionEx(HBITMAP hbm, LPSIZE size)
    {
        auto b = lookupAs<Bitmap>(hbm, Kind::Bitmap);
        // The size reported is the separately stored dimension field, not the width and height in
        // pixels.
        if (!b || !size) return FALSE;
        *size = b->dimension;
        return TRUE;
    }

    KV_EXPORT INT WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT)
    {
        // Unlike SetDIBits, this needs a valid DC. It then works in one of three ways: a null
        // buffer with a bit count of 0 describes the bitmap, a null buffer with a real depth fills
        // in the header and colour table, and a buffer also receives the rows.
        if (!lookupDc(hdc)) return 0;
        auto b = lookupAs<Bitmap>(hbm, Kind::Bitmap);
        if (!b || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
        BITMAPINFOHEADER& hdr = bmi->bmiHeader;
        if (!bits && hdr.biBitCount == 0) {
            // Describe the bitmap.
            hdr.biWidth = b->w;
            // A positive height describes the rows as bottom-up, whatever the bitmap's own order.
            hdr.biHeight = b->h;
            hdr.biPlanes = 1;
            hdr.biBitCount = static_cast<WORD>(b->bpp);
            hdr.biCompression = BI_RGB;
            hdr.biSizeImage = static_cast<DWORD>(dibStride(b->w, b->bpp) * b->h);
            hdr.biXPelsPerMeter = hdr.biYPelsPerMeter = 0;
            hdr.biClrUsed = 0;
            hdr.biClrImportant = 0;
            return 1;
        }
        if (hdr.biWidth != b->w) hdr.biWidth = b->w;
        // The sign is the caller's choice of row order and must be read before the height is
        // replaced by the bitmap's.
        const bool topDown = hdr.biHeight < 0;
        hdr.biHeight = topDown ? -b->h : b->h;
        hdr.biPlanes = 1;
        DibFormat f;
        if (!validBpp(hdr.biBitCount)) return 0;
        if (hdr.biBitCount <= 8) {
            // The colour table: the bitmap's own for its depth, else a default one.
            const std::vector<uint32_t>& pal =
                (b->bpp == hdr.biBitCount && !b->palette.empty()) ? b->palette : defaultPalette(hdr.biBitCount);
            // Zero makes parseDib read back the full table written below. The caller therefore
            // needs room for all 2, 16 or 256 entries, whatever biClrUsed held before.
            hdr.biClrUsed = 0;
            auto* q = bmi->bmiColors;
            const int n = 1 << hdr.biBitCount;
            for (int i = 0; i < n; ++i) {
                uint32_t c = i < static_cast<int>(pal.size()) ? pal[static_cast<size_t>(i)] : 0;
                q[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
            }
        }
        // Must follow the colour table: parseDib takes f.palette from it, and the view uses that
        // palette to turn colours into indices.
        if (!parseDib(bmi, DIB_RGB_COLORS, f)) return 0;
        hdr.biSizeImage = static_cast<DWORD>(f.stride * f.h);
        if (!bits) return 1;
        // Checked before the subtraction below, which is unsigned and would wrap round for a start
        // past the end.
        if (start >= static_cast<UINT>(b->h)) return 0;
        const int n = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(b->h) - start));
        Pixels src = b->view();
        // The band's first scan in memory is row `start` from the top (top-down)
        // or from the bottom (bottom-up).
        DibFormat band = f;
        // The view spans just the n rows copied, since the caller's buffer begins with scan
        // `start` rather than scan 0.
        Pixels dst = dibPixels(band, bits, n);
        for (int k = 0; k < n; ++k) {
            // With 10 rows, start 2 and n 3, bottom-up: k = 0 reads row 7 from the top and writes
            // view row 2, which is the first line in the buffer; k = 2 reads row 5 and writes the
            // third line.
            const int srcRow = topDown ? static_cast<int>(start) + k : b->h - 1 - (static_cast<int>(start) + k);
            const int dstRow = topDown ? k : n - 1 - k;
            for (int x = 0; x < b->w; ++x) {
                // Between equal depths of 8 bits or fewer the index is copied as it is, because
                // the table given to the caller came from this bitmap. Other depths go through the
                // colour.
                uint32_t v = src.get(x, srcRow);
                // Monochrome bitmaps keep their bits: index 0 black, 1 white.
                dst.put(x, dstRow,
                        src.monoDdb && dst.bpp == 1
                            ? v
                            : (src.bpp == dst.bpp && src.bpp <= 8 ? v : dst.toPixel(src.toColor(v))));
            }
        }
        return n;
    }

    KV_EXPORT INT WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits,
                                   const BITMAPINFO* bmi, UINT usage)
    {
        if (hdc && !lookupDc(hdc)) return 0;
        auto b = lookupAs<Bitmap>(hbm, Kind::Bitmap);
        DibFormat f;
        if (!b || !bits || !parseDib(bmi, usage, f)) {
            // The error is set only when the bitmap was found; for a bad handle nothing is set
            // here.
            if (b) setLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The widths must match exactly: rows are neither clipped nor padded.
        if (f.w != b->w || start >= static_cast<UINT>(b->h)) return 0;
        const int n =
            static_cast<int>(std::min<UINT>({lines, static_cast<UINT>(b->h) - start, static_cast<UINT>(f.h)}));
        // bits points at scan `start`, not at the start of the picture, and n is also limited by
        // the DIB's own height, so no row beyond the described ones is read.
        Pixels src = dibPixels(f, bits, n);
        Pixels dst = b->view();
        for (int k = 0; k < n; ++k) {
            // The same row arithmetic as in GetDIBits with the roles exchanged: a bottom-up DIB of
            // 3 lines at start 2 in a 10-row bitmap puts its first line in memory into row 7.
            const int dstRow = f.topDown ? static_cast<int>(start) + k : b->h - 1 - (static_cast<int>(start) + k);
            const int srcRow = f.topDown ? k : n - 1 - k;
            for (int x = 0; x < b->w; ++x) {
                uint32_t v = src.get(x, srcRow);
                dst.put(x, dstRow, dst.monoDdb && src.bpp == 1 ? v : dst.toPixel(src.toColor(v)));
            }
        }
        return n;
    }

    KV_EXPORT INT WINAPI StretchDIBits(HDC hdc, INT xDest, INT yDest, INT wDest, INT hDest, INT xSrc, INT ySrc,
                                       INT wSrc, INT hSrc, const void* bits, const BITMAPINFO* bmi, UINT usage,
                                       DWORD rop)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return 0;
        DibFormat f;
        if (!bits || !parseDib(bmi, usage, f)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The hook gets the call in logical coordinates with the DIB as the caller gave it, but
        // only after parseDib has accepted the header.
        if (DcHook* h = hookOf(*dc)) {
            h->dib(*dc, DibCall{xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, bmi, bits, usage, rop});
            return f.h;
        }
        // The view counts rows from the top, so a bottom-up source is turned over: height 100,
        // ySrc 10 and hSrc 20 give sy = 70, rows 70 to 89.
        Pixels src = dibPixels(f, bits, f.h);
        // Source rows of bottom-up DIBs count from the bottom.
        const int64_t sy = f.topDown ? static_cast<int64_t>(ySrc) : f.h - (static_cast<int64_t>(ySrc) + hSrc);
        // Under a skewed mapping the destination is no upright rectangle, so mapping two corners
        // would not describe it.
        if (dc->skewed()) {
            skewedBlit(*dc, xDest, yDest, wDest, hDest, &src, 0xFFFFFF, xSrc, sy, wSrc, hSrc, rop);
            return f.h;
        }
        // Both corners are mapped and then subtracted, so neighbouring blits share an edge after
        // rounding, and a mapping that flips an axis gives a negative extent, which mirrors. The
        // far corner is added up in 64 bits because the int sum could overflow.
        const int x0 = dc->toDevX(xDest), y0 = dc->toDevY(yDest);
        const int64_t x1 = dc->toDevX(static_cast<int64_t>(xDest) + wDest),
                      y1 = dc->toDevY(static_cast<int64_t>(yDest) + hDest);
        // A DIB has no DC to supply a background colour, so white is passed. Success returns the
        // DIB's full height, even if clipping left nothing drawn.
        if (!blit(*dc, x0, y0, x1 - x0, y1 - y0, &src, 0xFFFFFF, xSrc, sy, wSrc, hSrc, rop)) return 0;
        return f.h;
    }

    KV_EXPORT INT WINAPI SetDIBitsToDevice(HDC hdc, INT xDest, INT yDest, DWORD w, DWORD h, INT xSrc, INT ySrc,
                                           UINT startScan, UINT lines, const void* bits, const BITMAPINFO* bmi,
                                           UINT usage)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return 0;
        DibFormat f;
        // startScan must be below the height, or the unsigned subtraction that limits the line
        // count would wrap.
        if (!bits || !parseDib(bmi, usage, f) || startScan >= static_cast<UINT>(f.h)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The bits hold `lines` scans beginning with scan startScan (counted from the
        // bottom for bottom-up DIBs).
        const int n = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(f.h) - startScan));
        if (DcHook* hk = hookOf(*dc)) {
            DibCall call{xDest,
                         yDest,
                         static_cast<int>(w),
                         static_cast<int>(h),
                         xSrc,
                         ySrc,
                         static_cast<int>(w),
                         static_cast<int>(h),
                         bmi,
                         bits,
                         usage,
                         SRCCOPY};
            // Tells the hook that this is the unstretched form, where bits holds only `lines`
            // scans from startScan on.
            call.toDevice = true;
            call.startScan = startScan;
            call.lines = static_cast<UINT>(n);
            hk->dib(*dc, call);
            return n;
        }
        Pixels src = dibPixels(f, bits, n);
        // sy is relative to the band, not the whole DIB. Bottom-up with height 100, ySrc 0, h 100,
        // startScan 20 and n 10: (100 - 0 - 100) - (100 - 20 - 10) = -70, so band row 0 lands on
        // destination row 70. Destination rows with no source row stay as they are, which lets a
        // picture be sent band by band.
        int64_t sy;
        if (f.topDown)
            sy = static_cast<int64_t>(ySrc) - startScan;
        else
            sy = (static_cast<int64_t>(f.h) - ySrc - static_cast<int64_t>(h)) -
                 (static_cast<int64_t>(f.h) - startScan - n);
        // Only the origin follows the mapping: the bits are not stretched.
        const QPointF at = dc->devPtF(xDest, yDest);
        if (!blit(*dc, roundCoord(at.x()), roundCoord(at.y()), w, h, &src, 0xFFFFFF, xSrc, sy, w, h, SRCCOPY)) return 0;
        return n;
    }

    KV_EXPORT BOOL WINAPI StretchBlt(HDC hdst, INT x, INT y, INT w, INT h, HDC hsrc, INT xs, INT ys, INT ws, INT hs,
                                     DWORD rop)
    {
        DcPtr dst = lookupDc(hdst);
        if (!dst) return FALSE;
        const uint8_t code = rop3Code(rop);
        DcPtr src;
        Pixels sp;
        // hsrc is looked up only when the operation reads a source; otherwise it is ignored, valid
        // or not.
        if (rop3UsesSource(code)) {
            src = lookupDc(hsrc);
            if (!src) return FALSE;
            sp = surfacePixels(*src);
            if (!sp.valid()) return FALSE;
        }
        int64_t sx0 = 0, sy0 = 0, sw = ws, sh = hs;
        if (src) {
            // The source rectangle follows the source DC's own mapping, separate from the
            // destination's. Extents come from mapped corners here too, so they can turn negative
            // and mirror.
            sx0 = src->toDevX(xs);
            sy0 = src->toDevY(ys);
            sw = src->toDevX(static_cast<int64_t>(xs) + ws) - sx0;
            sh = src->toDevY(static_cast<int64_t>(ys) + hs) - sy0;
        }
        // The hook receives the destination in logical units but the source already in pixels of
        // sp. Without a source the call becomes a pattern fill of the rectangle.
        if (DcHook* hk = hookOf(*dst)) {
            if (src)
                hk->blit(*dst, x, y, w, h, sp, static_cast<int>(sx0), static_cast<int>(sy0), static_cast<int>(sw),
                         static_cast<int>(sh), src->s.bk, rop);
            else
                hk->patBlt(*dst,
                           RECT{x, y, static_cast<LONG>(x + static_cast<int64_t>(w)),
                                static_cast<LONG>(y + static_cast<int64_t>(h))},
                           rop, nullptr);
            return TRUE;
        }
        if (dst->skewed()) {
            skewedBlit(*dst, x, y, w, h, src ? &sp : nullptr, src ? src->s.bk : 0xFFFFFF, sx0, sy0, sw, sh, rop);
            return TRUE;
        }
        const int x0 = dst->toDevX(x), y0 = dst->toDevY(y);
        const int64_t x1 = dst->toDevX(static_cast<int64_t>(x) + w), y1 = dst->toDevY(static_cast<int64_t>(y) + h);
        // The background colour handed on is the source DC's, not the destination's; blit adds the
        // destination's text and background colours itself.
        return blit(*dst, x0, y0, x1 - x0, y1 - y0, src ? &sp : nullptr, src ? src->s.bk : 0xFFFFFF, sx0, sy0, sw, sh,
                    rop)
                   ? TRUE
                   : FALSE;
    }

    KV_EXPORT BOOL WINAPI BitBlt(HDC hdst, INT x, INT y, INT w, INT h, HDC hsrc, INT xs, INT ys, DWORD rop)
    {
        // Equal logical extents can still stretch when the two DCs have different mappings.
        return StretchBlt(hdst, x, y, w, h, hsrc, xs, ys, w, h, rop);
    }

    KV_EXPORT BOOL WINAPI PatBlt(HDC hdc, INT x, INT y, INT w, INT h, DWORD rop)
    {
        // There is no source DC to read, so an operation such as SRCCOPY is refused here, before
        // StretchBlt would look up a null handle.
        if (rop3UsesSource(rop3Code(rop))) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return StretchBlt(hdc, x, y, w, h, nullptr, 0, 0, w, h, rop);
    }

    KV_EXPORT UINT kvGdiGetDibColorTable(HBITMAP hbm, UINT start, UINT count, RGBQUAD * colors)
    {
        auto b = lookupAs<Bitmap>(hbm, Kind::Bitmap);
        // Only DIB sections of 8 bits or fewer have a table to give out; other bitmaps return 0.
        if (!b || !b->dib || b->bpp > 8 || !colors) return 0;
        UINT n = 0;
        // The count is cut at the end of the table: 16 entries, start 10 and count 20 copy 6, and
        // a start past the end copies none.
        for (UINT i = start; i < b->palette.size() && n < count; ++i, ++n) {
            const uint32_t c = b->palette[i];
            colors[n] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
        }
        return n;
    }

    KV_EXPORT UINT kvGdiSetDibColorTable(HBITMAP hbm, UINT start, UINT count, const RGBQUAD* colors)
    {
        auto b = lookupAs<Bitmap>(hbm, Kind::Bitmap);
        if (!b || !b->dib || b->bpp > 8 || !colors) return 0;
        UINT n = 0;
        // Entries are replaced in place and the table never grows. Stored pixels are indices, so
        // they take on the new colours without being rewritten.
        for (UINT i = start; i < b->palette.size() && n < count; ++i, ++n)
            b->palette[i] = (static_cast<uint32_t>(colors[n].rgbRed) << 16) |
                            (static_cast<uint32_t>(colors[n].rgbGreen) << 8) | colors[n].rgbBlue;
        // A QImage made over the bits keeps its own copy of the table.
        if (b->image && n) {
            QList<QRgb> table;
            // The whole table is rebuilt even for a partial change, with the top byte set so that
            // every entry is opaque.
            for (uint32_t c : b->palette) table.push_back(0xFF000000u | c);
            b->image->setColorTable(table);
        }
        return n;
    }

} // KV_EXTERN_C
