// FLIC animations (FLI and FLC, 8 bits): an open file decodes frame after
// frame into an 8-bit canvas with its palette. Every chunk and run length
// is bounded by its chunk and by the canvas rows, and a header is refused
// when its frames or its canvas are more than the file's bytes can hold, so
// that no file makes the reader allocate or work far beyond its size.
#include <algorithm>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "codec.h"
#include "pixels.h"

namespace kbl {
namespace {

// The smallest frame: its header alone.
constexpr size_t kFrameHeaderBytes = 16;
// The canvas a file may ask for: any of up to kFreePixels pixels (a black
// first frame is a few bytes), beyond that no more pixels a byte than the
// densest run encoding paints (127 pixels in a 2-byte packet).
constexpr std::uint64_t kFreePixels = 4u << 20;
constexpr std::uint64_t kPixelsPerByte = 64;

enum Chunk {
    kColor256 = 4,
    kDeltaFlc = 7,
    kColor64 = 11,
    kDeltaFli = 12,
    kBlack = 13,
    kByteRun = 15,
    kCopy = 16,
    kFrame = 0xF1FA,
};

struct Flic {
    explicit Flic(FLICHEADER& h) : header(h) {}
    FLICHEADER& header; // the handle's
    FileView view;
    Bytes bytes;
    size_t first = 128;       // the first frame
    size_t next = 128;        // the frame to decode next
    int decoded = 0;          // frames decoded in the current round
    std::vector<BYTE> canvas; // width x height, top-down
    RGBQUAD palette[256] = {};
};

// What a handle points at: the header first, the stream behind it.
struct Handle {
    FLICHEADER header{};
    Flic* flic = nullptr;
};
static_assert(std::is_standard_layout_v<Handle> && offsetof(Handle, header) == 0);

// A bounded cursor over one chunk's data.
struct Cursor {
    const BYTE* p;
    size_t left;
    bool Take(size_t n, const BYTE*& out)
    {
        if (n > left) return false;
        out = p;
        p += n;
        left -= n;
        return true;
    }
    bool Byte(int& v)
    {
        const BYTE* b;
        if (!Take(1, b)) return false;
        v = b[0];
        return true;
    }
    bool Word(int& v)
    {
        const BYTE* b;
        if (!Take(2, b)) return false;
        v = static_cast<int>(U16(b));
        return true;
    }
};

bool Colours(Flic& f, Cursor c, bool six)
{
    int packets;
    if (!c.Word(packets)) return false;
    int index = 0;
    for (int i = 0; i < packets; ++i) {
        int skip, count;
        if (!c.Byte(skip) || !c.Byte(count)) return false;
        index += skip;
        if (count == 0) count = 256;
        for (int k = 0; k < count; ++k, ++index) {
            const BYTE* rgb;
            if (!c.Take(3, rgb)) return false;
            if (index >= 256) continue;
            auto v = [six](BYTE x) { return six ? static_cast<BYTE>(((x & 63) << 2) | ((x & 63) >> 4)) : x; };
            f.palette[index] = RGBQUAD{v(rgb[2]), v(rgb[1]), v(rgb[0]), 0};
        }
    }
    return true;
}

bool ByteRun(Flic& f, Cursor c)
{
    const int w = f.header.width, h = f.header.height;
    for (int y = 0; y < h; ++y) {
        int ignored;
        if (!c.Byte(ignored)) return false;
        BYTE* row = f.canvas.data() + static_cast<size_t>(y) * w;
        int x = 0;
        while (x < w) {
            int n;
            if (!c.Byte(n)) return false;
            const int count = static_cast<signed char>(n);
            if (count > 0) {
                int v;
                if (!c.Byte(v)) return false;
                const int run = std::min(count, w - x);
                std::memset(row + x, v, static_cast<size_t>(run));
                x += count;
            } else if (count < 0) {
                const BYTE* src;
                if (!c.Take(static_cast<size_t>(-count), src)) return false;
                const int run = std::min(-count, w - x);
                std::memcpy(row + x, src, static_cast<size_t>(run));
                x += -count;
            }
        }
    }
    return true;
}

bool DeltaFli(Flic& f, Cursor c)
{
    const int w = f.header.width, h = f.header.height;
    int y, lines;
    if (!c.Word(y) || !c.Word(lines)) return false;
    for (int l = 0; l < lines; ++l, ++y) {
        int packets;
        if (!c.Byte(packets)) return false;
        int x = 0;
        for (int p = 0; p < packets; ++p) {
            int skip, n;
            if (!c.Byte(skip) || !c.Byte(n)) return false;
            x += skip;
            const int count = static_cast<signed char>(n);
            BYTE* row = y < h ? f.canvas.data() + static_cast<size_t>(y) * w : nullptr;
            if (count > 0) {
                const BYTE* src;
                if (!c.Take(static_cast<size_t>(count), src)) return false;
                for (int k = 0; k < count; ++k)
                    if (row && x + k < w) row[x + k] = src[k];
                x += count;
            } else if (count < 0) {
                int v;
                if (!c.Byte(v)) return false;
                for (int k = 0; k < -count; ++k)
                    if (row && x + k < w) row[x + k] = static_cast<BYTE>(v);
                x += -count;
            }
        }
    }
    return true;
}

bool DeltaFlc(Flic& f, Cursor c)
{
    const int w = f.header.width, h = f.header.height;
    int lines;
    if (!c.Word(lines)) return false;
    int y = 0;
    for (int l = 0; l < lines && y < h;) {
        int word;
        if (!c.Word(word)) return false;
        if ((word & 0xC000) == 0xC000) { // skip lines
            y += 0x10000 - word;
            continue;
        }
        BYTE* row = f.canvas.data() + static_cast<size_t>(y) * w;
        if ((word & 0xC000) == 0x8000) { // the last pixel of an odd-width line
            row[w - 1] = static_cast<BYTE>(word & 0xFF);
            continue;
        }
        int x = 0;
        for (int p = 0; p < word; ++p) {
            int skip, n;
            if (!c.Byte(skip) || !c.Byte(n)) return false;
            x += skip;
            const int count = static_cast<signed char>(n);
            if (count > 0) {
                const BYTE* src;
                if (!c.Take(static_cast<size_t>(count) * 2, src)) return false;
                for (int k = 0; k < 2 * count; ++k)
                    if (x + k < w) row[x + k] = src[k];
                x += 2 * count;
            } else if (count < 0) {
                const BYTE* pair;
                if (!c.Take(2, pair)) return false;
                for (int k = 0; k < -count; ++k)
                    for (int j = 0; j < 2; ++j)
                        if (x + 2 * k + j < w) row[x + 2 * k + j] = pair[j];
                x += -2 * count;
            }
        }
        ++y;
        ++l;
    }
    return true;
}

// Decodes the frame at f.next; false for a damaged one.
bool DecodeFrame(Flic& f)
{
    const Bytes& b = f.bytes;
    // Prefix and other chunks before the frame are passed over.
    for (;;) {
        if (f.next + 16 > b.size) return false;
        const std::uint32_t size = U32(b.data + f.next);
        const unsigned type = U16(b.data + f.next + 4);
        if (size < 16 || size > b.size - f.next) return false;
        if (type != kFrame) {
            f.next += size;
            continue;
        }
        const unsigned chunks = U16(b.data + f.next + 6);
        size_t at = f.next + 16;
        const size_t end = f.next + size;
        bool black = false; // the canvas was cleared and not painted since
        for (unsigned i = 0; i < chunks; ++i) {
            if (at + 6 > end) return false;
            const std::uint32_t csize = U32(b.data + at);
            const unsigned ctype = U16(b.data + at + 4);
            if (csize < 6 || csize > end - at) return false;
            Cursor c{b.data + at + 6, csize - 6};
            bool ok = true;
            switch (ctype) {
            case kColor256: ok = Colours(f, c, false); break;
            case kColor64: ok = Colours(f, c, true); break;
            case kBlack:
                // A 6-byte chunk: clearing once is all a row of them asks.
                if (!black) std::fill(f.canvas.begin(), f.canvas.end(), 0);
                break;
            case kByteRun: ok = ByteRun(f, c); break;
            case kDeltaFli: ok = DeltaFli(f, c); break;
            case kDeltaFlc: ok = DeltaFlc(f, c); break;
            case kCopy: {
                const BYTE* src;
                if (!c.Take(f.canvas.size(), src)) return false;
                std::memcpy(f.canvas.data(), src, f.canvas.size());
                break;
            }
            default: break; // stamps and unknown chunks
            }
            if (!ok) return false;
            if (ctype == kBlack)
                black = true;
            else if (ctype == kByteRun || ctype == kDeltaFli || ctype == kDeltaFlc || ctype == kCopy)
                black = false;
            at += csize;
        }
        f.next = end;
        return true;
    }
}

} // namespace
} // namespace kbl

using kbl::Flic;

namespace {

Flic* StreamOf(HFLIC handle)
{
    return handle ? reinterpret_cast<kbl::Handle*>(handle)->flic : nullptr;
}

} // namespace

int WINAPI FLICFileOpen(HFLIC* handle, const char* path)
{
    if (!handle) return 3;
    *handle = nullptr;
    std::unique_ptr<kbl::Handle> box(new (std::nothrow) kbl::Handle);
    if (!box) return 1;
    std::unique_ptr<Flic> f(new (std::nothrow) Flic(box->header));
    if (!f) return 1;
    if (!f->view.Open(path, 0)) return 1;
    f->bytes = f->view.bytes();
    const kbl::Bytes& b = f->bytes;
    if (b.size < 128) return 2;
    const unsigned type = kbl::U16(b.data + 4);
    if (type != 0xAF11 && type != 0xAF12) return 2;
    FLICHEADER& h = f->header;
    h.type = static_cast<WORD>(type);
    h.frames = static_cast<WORD>(kbl::U16(b.data + 6));
    h.width = static_cast<WORD>(kbl::U16(b.data + 8));
    h.height = static_cast<WORD>(kbl::U16(b.data + 10));
    h.depth = static_cast<WORD>(kbl::U16(b.data + 12));
    const std::uint32_t speed = kbl::U32(b.data + 16);
    h.delay = type == 0xAF11 ? speed * 1000 / 70 : speed;
    if (h.frames == 0 || h.width == 0 || h.height == 0 || (h.depth != 8 && h.depth != 0)) return 2;
    if (!kbl::SizeAllowed(h.width, h.height, 8)) return 2;
    if (type == 0xAF12) {
        const std::uint32_t first = kbl::U32(b.data + 80);
        if (first >= 128 && first < b.size) f->first = first;
    }
    // What the header promises must fit in the file.
    const std::uint64_t pixels = std::uint64_t(h.width) * h.height;
    if (std::uint64_t(h.frames) * kbl::kFrameHeaderBytes > b.size - f->first) return 2;
    if (pixels > std::max<std::uint64_t>(kbl::kFreePixels, kbl::kPixelsPerByte * b.size)) return 2;
    f->next = f->first;
    try {
        f->canvas.assign(static_cast<size_t>(h.width) * h.height, 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    box->flic = f.release();
    *handle = &box.release()->header;
    return 0;
}

int WINAPI FLICStreamGetNextFrame(HFLIC handle)
{
    Flic* stream = StreamOf(handle);
    if (!stream) return 3;
    Flic& f = *stream;
    if (f.decoded >= f.header.frames) {
        // After the last frame the animation starts over from the first.
        f.next = f.first;
        f.decoded = 0;
        std::fill(f.canvas.begin(), f.canvas.end(), 0);
    }
    if (!kbl::DecodeFrame(f)) return 4;
    ++f.decoded;
    f.header.current = static_cast<WORD>(f.decoded);
    return 0;
}

int WINAPI FLICStreamFillImage8(HFLIC handle, short image, int)
{
    Flic* stream = StreamOf(handle);
    if (!stream) return 3;
    Flic& f = *stream;
    kbl::ImagePtr target = kbl::Get(image);
    if (!target || target->bpp != 8 || target->width != f.header.width || target->height != f.header.height) return 3;
    for (int y = 0; y < target->height; ++y)
        std::memcpy(target->Row(y), f.canvas.data() + static_cast<size_t>(y) * f.header.width, f.header.width);
    std::memcpy(target->Table(), f.palette, sizeof f.palette);
    kbl::SyncPalette(*target);
    return 0;
}

void WINAPI FLICFileRelease(HFLIC handle)
{
    if (!handle) return;
    auto* box = reinterpret_cast<kbl::Handle*>(handle);
    delete box->flic;
    delete box;
}
