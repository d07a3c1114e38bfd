// GIF through giflib: loads (the first frame on the logical screen), the
// frame count of the information record, saves of palette pictures (in the
// smallest table of the colours they use), and the frame reader of the
// animator (frames with their place, delay, disposal and transparency, and
// the screen composed after any frame).
#include <gif_lib.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "codec.h"
#include "pixels.h"

namespace kbl {
namespace {

struct GifReader {
    Bytes bytes;
    size_t at = 0;
};

int ReadFn(GifFileType* gif, GifByteType* out, int n)
{
    auto* r = static_cast<GifReader*>(gif->UserData);
    if (n <= 0) return 0;
    const size_t take = std::min(static_cast<size_t>(n), r->bytes.size - r->at);
    std::memcpy(out, r->bytes.data + r->at, take);
    r->at += take;
    return static_cast<int>(take);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

GifPtr Open(GifReader& reader)
{
    int error = 0;
    return GifPtr(DGifOpen(&reader, ReadFn, &error));
}

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    int delay = 0, disposal = 0, transparent = -1;
    bool interlaced = false;
    int colours = 0; // entries of the frame's map
    RGBQUAD palette[256] = {};
    std::vector<BYTE> pixels; // top-down, width x height
};

struct Document {
    int width = 0, height = 0, loops = -1;
    int backgroundIndex = 0;
    COLORREF background = 0;
    int mapBits = 8;
    std::vector<GifFrame> frames;
    bool damaged = false; // the last frame's data ends early
};

// Reads frames up to maxFrames (all when negative); decode false counts
// them without decoding their pixels, a frame whose data is cut included.
// partial: a frame whose data ends after its first rows is kept (the rows
// not reached hold index 0) and ends the reading, doc.damaged set.
bool Read(Bytes b, LoadControl* control, int maxFrames, bool decode, Document& doc, bool partial = false)
{
    GifReader reader{b, 0};
    GifPtr gif = Open(reader);
    if (!gif) return false;
    doc.width = gif->SWidth;
    doc.height = gif->SHeight;
    doc.backgroundIndex = gif->SBackGroundColor;
    if (gif->SColorMap) {
        doc.mapBits = gif->SColorMap->BitsPerPixel;
        if (doc.backgroundIndex < gif->SColorMap->ColorCount) {
            const GifColorType& c = gif->SColorMap->Colors[doc.backgroundIndex];
            doc.background = RGB(c.Red, c.Green, c.Blue);
        }
    }
    int delay = 0, disposal = 0, transparent = -1;
    std::uint64_t decodedBytes = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return !doc.frames.empty() && !decode;
        if (type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return false;
            bool first = true, loopBlock = false;
            while (block) {
                if (code == GRAPHICS_EXT_FUNC_CODE && first && block[0] >= 4) {
                    disposal = (block[1] >> 2) & 7;
                    delay = static_cast<int>(block[2] | (block[3] << 8));
                    transparent = (block[1] & 1) ? block[4] : -1;
                } else if (code == APPLICATION_EXT_FUNC_CODE && first && block[0] >= 11) {
                    loopBlock = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
                } else if (loopBlock && block[0] >= 3 && block[1] == 1) {
                    doc.loops = static_cast<int>(block[2] | (block[3] << 8));
                }
                first = false;
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return false;
        const GifImageDesc& desc = gif->Image;
        GifFrame frame;
        frame.left = desc.Left;
        frame.top = desc.Top;
        frame.width = desc.Width;
        frame.height = desc.Height;
        frame.interlaced = desc.Interlace;
        frame.delay = delay;
        frame.disposal = disposal;
        frame.transparent = transparent;
        delay = disposal = 0;
        transparent = -1;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (map) {
            frame.colours = std::min(map->ColorCount, 256);
            for (int i = 0; i < frame.colours; ++i)
                frame.palette[i] = RGBQUAD{map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red, 0};
        }
        const bool wanted = decode && (maxFrames < 0 || static_cast<int>(doc.frames.size()) < maxFrames);
        if (!wanted) {
            int codeSize = 0;
            GifByteType* block = nullptr;
            bool cut = DGifGetCode(gif.get(), &codeSize, &block) == GIF_ERROR;
            while (block && !cut) cut = DGifGetCodeNext(gif.get(), &block) == GIF_ERROR;
            if (cut && decode) return false;
            doc.frames.push_back(std::move(frame));
            if (cut) break;
            if (decode && maxFrames >= 0 && static_cast<int>(doc.frames.size()) >= maxFrames) break;
            continue;
        }
        if (frame.width <= 0 || frame.height <= 0 || !map) return false;
        decodedBytes += static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height);
        if (!SizeAllowed(frame.width, frame.height, 8) || decodedBytes > KBL_MAX_BYTES) return false;
        // An LZW code (2 bits at least) stands for 4096 pixels at most: a
        // frame the rest of the file cannot hold is refused before its
        // pixels are allocated, as reading it would fail at the end.
        const std::uint64_t left = reader.bytes.size - reader.at;
        if (static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height) > left * 4 * 4096)
            return false;
        frame.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
        // Interlaced rows come in four passes.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        int line = 0;
        bool cut = false;
        for (int pass = 0; pass < (frame.interlaced ? 4 : 1) && !cut; ++pass) {
            for (int y = frame.interlaced ? kStart[pass] : 0; y < frame.height;
                 y += frame.interlaced ? kStep[pass] : 1) {
                BYTE* row = frame.pixels.data() + static_cast<size_t>(y) * frame.width;
                if (DGifGetLine(gif.get(), row, frame.width) == GIF_ERROR) {
                    if (!partial || line == 0) return false;
                    std::memset(row, 0, static_cast<size_t>(frame.width)); // it may hold part of the line
                    cut = true;
                    break;
                }
                ++line;
                if (control && (line & 15) == 0 &&
                    !control->Band(static_cast<int>(static_cast<std::int64_t>(line) * doc.height / frame.height)))
                    return false;
            }
        }
        // Indices past the map read as its first colour.
        for (BYTE& p : frame.pixels)
            if (p >= frame.colours) p = 0;
        doc.frames.push_back(std::move(frame));
        if (cut) {
            doc.damaged = true;
            break;
        }
        if (maxFrames >= 0 && static_cast<int>(doc.frames.size()) >= maxFrames) break;
    }
    return !doc.frames.empty();
}

int DepthOfMap(int colours)
{
    return colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
}

// Pixels [x0, x1) of a row set to index v, whole bytes at once.
void FillIndices(BYTE* row, int x0, int x1, int bpp, int v)
{
    if (x0 >= x1) return;
    if (bpp == 8) {
        std::memset(row + x0, v, static_cast<size_t>(x1 - x0));
        return;
    }
    const int per = 8 / bpp;
    int x = x0;
    for (; x < x1 && x % per; ++x) PutIndex(row, x, bpp, v);
    const int whole = (x1 - x) / per;
    if (whole > 0) {
        std::memset(row + x / per, bpp == 1 ? ((v & 1) ? 0xFF : 0) : (v & 15) * 0x11, static_cast<size_t>(whole));
        x += whole * per;
    }
    for (; x < x1; ++x) PutIndex(row, x, bpp, v);
}

// An image of one frame's own pixels (mask from its transparency). The
// picture may be far larger than the frame (the logical screen): what the
// frame does not reach is filled a row at a time, not pixel by pixel.
ImagePtr FrameImage(const GifFrame& f, int left, int top, int width, int height)
{
    ImagePtr image = NewImage(width, height, DepthOfMap(f.colours));
    if (!image) return nullptr;
    for (int i = 0; i < image->PaletteSize(); ++i) image->Table()[i] = i < f.colours ? f.palette[i] : RGBQUAD{};
    SyncPalette(*image);
    ImagePtr mask;
    const bool hasTrans = f.transparent >= 0 && f.transparent < f.colours;
    const bool covers = left == f.left && top == f.top && width == f.width && height == f.height;
    if (hasTrans || !covers) {
        mask = NewImage(width, height, 1);
        if (!mask) return nullptr;
    }
    const int bpp = image->bpp, fill = hasTrans ? f.transparent : 0;
    // The frame's columns and rows in picture coordinates.
    const int x0 = std::clamp(f.left - left, 0, width), x1 = std::clamp(f.left + f.width - left, 0, width);
    const int y0 = std::clamp(f.top - top, 0, height), y1 = std::clamp(f.top + f.height - top, 0, height);
    const BYTE* blank = nullptr; // a finished row outside the frame
    const BYTE* blankMask = nullptr;
    bool anySet = false;
    for (int y = 0; y < height; ++y) {
        BYTE* row = image->Row(y);
        BYTE* m = mask ? mask->Row(y) : nullptr;
        if (y < y0 || y >= y1 || x0 >= x1) {
            // Outside the frame, so the frame does not cover: there is a mask.
            if (blank) {
                std::memcpy(row, blank, static_cast<size_t>(image->stride));
                std::memcpy(m, blankMask, static_cast<size_t>(mask->stride));
            } else {
                FillIndices(row, 0, width, bpp, fill);
                FillIndices(m, 0, width, 1, 1);
                blank = row;
                blankMask = m;
            }
            anySet = true;
            continue;
        }
        FillIndices(row, 0, x0, bpp, fill);
        FillIndices(row, x1, width, bpp, fill);
        if (m && (x0 > 0 || x1 < width)) {
            FillIndices(m, 0, x0, 1, 1);
            FillIndices(m, x1, width, 1, 1);
            anySet = true;
        }
        const BYTE* src = f.pixels.data() + static_cast<size_t>(y + top - f.top) * f.width;
        for (int x = x0; x < x1; ++x) {
            const int v = src[x + left - f.left];
            PutIndex(row, x, bpp, v);
            if (hasTrans && v == f.transparent) {
                PutIndex(m, x, 1, 1);
                anySet = true;
            }
        }
    }
    if (anySet) {
        image->mask = mask;
        mask->maskOf = image.get();
        if (hasTrans) image->transparentIndex = f.transparent;
    }
    return image;
}

} // namespace

bool GifProbe(Bytes b)
{
    return b.size >= 13 && (std::memcmp(b.data, "GIF87a", 6) == 0 || std::memcmp(b.data, "GIF89a", 6) == 0);
}

bool GifInfo(Bytes b, FileFacts& facts)
{
    if (!GifProbe(b)) return false;
    Document doc;
    if (!Read(b, nullptr, -1, false, doc)) return false;
    FileInfoRecord& info = facts.info;
    info.code = KBL_FORMAT_GIF;
    // The size the picture loads at: the logical screen, or the first frame's
    // extent where the screen is smaller (see GifDecode).
    const GifFrame& first = doc.frames[0];
    info.width = std::max(doc.width, first.left + first.width);
    info.height = std::max(doc.height, first.top + first.height);
    int colours = first.colours;
    if (colours <= 0) colours = 1 << doc.mapBits;
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    info.bitsPerPixel = bits;
    info.imageCount = static_cast<int>(doc.frames.size());
    info.options = KBL_SAVE_LZW | (doc.frames[0].interlaced ? KBL_SAVE_INTERLACED : 0);
    SetInfoText(info, "palette");
    facts.loadedBpp = DepthOfMap(colours);
    return true;
}

ImagePtr GifDecode(Bytes b, LoadControl& control, const DecodeOptions&)
{
    if (!GifProbe(b)) return nullptr;
    Document doc;
    if (!Read(b, &control, 1, true, doc, true) || doc.frames[0].pixels.empty()) return nullptr;
    const GifFrame& f = doc.frames[0];
    // The first frame on the logical screen; a screen smaller than the frame
    // (some writers leave it 0) takes the frame's extent.
    const int width = std::max(doc.width, f.left + f.width), height = std::max(doc.height, f.top + f.height);
    if (!SizeAllowed(width, height, 8)) return nullptr;
    ImagePtr image = FrameImage(f, 0, 0, width, height);
    if (image) image->damaged = doc.damaged;
    control.Rows(height);
    return image;
}

namespace {

int WriteFn(GifFileType* gif, const GifByteType* data, int n)
{
    return static_cast<int>(std::fwrite(data, 1, static_cast<size_t>(n), static_cast<FILE*>(gif->UserData)));
}

// The indices a picture writes (the transparent slot where the mask is set),
// top-down, one byte a pixel.
std::vector<GifPixelType> WrittenIndices(const Image& image, const MaskView& mask, int slot)
{
    std::vector<GifPixelType> out(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    GifPixelType* p = out.data();
    for (int y = 0; y < image.height; ++y) {
        const BYTE* row = image.Row(y);
        for (int x = 0; x < image.width; ++x)
            *p++ = static_cast<GifPixelType>(slot >= 0 && mask.Set(x, y) ? slot : GetIndex(row, x, image.bpp));
    }
    return out;
}

} // namespace

bool GifEncode(const Image& image, SaveFile& out, int options, int, Progress& progress)
{
    if (image.bpp > 8) return false;
    int error = 0;
    GifFileType* gif = EGifOpen(out.file(), WriteFn, &error);
    if (!gif) return false;
    // Closing writes the trailer; an early return closes without checking.
    struct Closer {
        GifFileType* gif;
        ~Closer()
        {
            int e = 0;
            if (gif) EGifCloseFile(gif, &e);
        }
        bool Close()
        {
            int e = 0;
            const bool ok = EGifCloseFile(gif, &e) != GIF_ERROR;
            gif = nullptr;
            return ok;
        }
    } closer{gif};
    const MaskView mask(image.mask.get(), image.width, image.height);
    const int slot = mask ? ChooseTransparentIndex(image) : -1;
    std::vector<GifPixelType> pixels = WrittenIndices(image, mask, slot);
    // The table holds only the colours the pixels use (and the transparent
    // slot), in their order, in the fewest entries the format allows (2, 4,
    // ..., 256): a few-colour picture gets a small table and LZW codes that
    // start as narrow as its colours need, not the width of its depth.
    bool used[256] = {};
    for (const GifPixelType p : pixels) used[p] = true;
    if (slot >= 0) used[slot] = true;
    GifPixelType renumber[256] = {};
    int colours = 0;
    for (int i = 0; i < 256; ++i)
        if (used[i]) renumber[i] = static_cast<GifPixelType>(colours++);
    for (GifPixelType& p : pixels) p = renumber[p];
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) return false;
    for (int i = 0; i < 256; ++i)
        if (used[i]) {
            const RGBQUAD& q = image.Table()[i];
            map->Colors[renumber[i]] = GifColorType{q.rgbRed, q.rgbGreen, q.rgbBlue};
        }
    EGifSetGifVersion(gif, slot >= 0);
    // The colour resolution stays the picture's depth, as before the table shrank.
    const bool ok = EGifPutScreenDesc(gif, image.width, image.height, image.bpp, 0, map) != GIF_ERROR;
    GifFreeMapObject(map);
    if (!ok) return false;
    if (slot >= 0) {
        const GifByteType gce[4] = {1, 0, 0, renumber[slot]};
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_ERROR) return false;
    }
    const bool interlaced = (options & KBL_SAVE_INTERLACED) != 0;
    if (EGifPutImageDesc(gif, 0, 0, image.width, image.height, interlaced, nullptr) == GIF_ERROR) return false;
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    int written = 0;
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
        for (int y = interlaced ? kStart[pass] : 0; y < image.height; y += interlaced ? kStep[pass] : 1) {
            if (EGifPutLine(gif, pixels.data() + static_cast<size_t>(y) * image.width, image.width) == GIF_ERROR)
                return false;
            progress.Rows(++written);
        }
    }
    return closer.Close();
}

} // namespace kbl

// ---- the animator's frame reader -------------------------------------------------

namespace {

// The screen as composed so far: after frame `index` was drawn, before its
// disposal. A player asks for the frames in order, so each next frame costs
// its own pixels, not those of every frame before it.
struct GifComposer {
    std::mutex lock;
    int index = -1;
    kbl::ImagePtr canvas, drawn; // drawn: set where a frame has drawn
    std::vector<BYTE> saved, savedDrawn;
};

struct OpenGifs {
    std::mutex lock;
    std::map<int, std::shared_ptr<kbl::Document>> docs;
    std::map<int, std::shared_ptr<GifComposer>> composers;
    int next = 1;
};

OpenGifs& TheGifs()
{
    static OpenGifs* gifs = new OpenGifs;
    return *gifs;
}

std::shared_ptr<kbl::Document> FindGif(int id)
{
    OpenGifs& g = TheGifs();
    std::lock_guard<std::mutex> lock(g.lock);
    auto it = g.docs.find(id);
    return it == g.docs.end() ? nullptr : it->second;
}

std::shared_ptr<GifComposer> FindComposer(int id)
{
    OpenGifs& g = TheGifs();
    std::lock_guard<std::mutex> lock(g.lock);
    auto it = g.composers.find(id);
    return it == g.composers.end() ? nullptr : it->second;
}

void DrawFrame(GifComposer& c, const kbl::GifFrame& f, int w, int h)
{
    if (f.disposal == KBL_GIF_DISPOSE_PREVIOUS) {
        c.saved.assign(c.canvas->bits, c.canvas->bits + c.canvas->SizeBytes());
        c.savedDrawn.assign(c.drawn->bits, c.drawn->bits + c.drawn->SizeBytes());
    }
    for (int y = 0; y < f.height; ++y) {
        const int cy = f.top + y;
        if (cy < 0 || cy >= h) continue;
        BYTE* row = c.canvas->Row(cy);
        BYTE* d = c.drawn->Row(cy);
        for (int x = 0; x < f.width; ++x) {
            const int cx = f.left + x;
            if (cx < 0 || cx >= w) continue;
            const int v = f.pixels[static_cast<size_t>(y) * f.width + x];
            if (v == f.transparent) continue;
            const RGBQUAD& q = f.palette[v];
            row[3 * cx] = q.rgbBlue;
            row[3 * cx + 1] = q.rgbGreen;
            row[3 * cx + 2] = q.rgbRed;
            kbl::PutIndex(d, cx, 1, 1);
        }
    }
}

void DisposeFrame(GifComposer& c, const kbl::GifFrame& f, int w, int h)
{
    if (f.disposal == KBL_GIF_DISPOSE_BACKGROUND) {
        for (int y = std::max(0, f.top); y < std::min(h, f.top + f.height); ++y)
            for (int x = std::max(0, f.left); x < std::min(w, f.left + f.width); ++x) {
                std::memset(c.canvas->Row(y) + 3 * x, 0, 3);
                kbl::PutIndex(c.drawn->Row(y), x, 1, 0);
            }
    } else if (f.disposal == KBL_GIF_DISPOSE_PREVIOUS && !c.saved.empty()) {
        std::memcpy(c.canvas->bits, c.saved.data(), c.saved.size());
        std::memcpy(c.drawn->bits, c.savedDrawn.data(), c.savedDrawn.size());
    }
}

} // namespace

int WINAPI KBLGifOpen(const char* path, KBLGIFSCREEN* screen)
{
    kbl::FileView view;
    if (!view.Open(path, 0) || !kbl::GifProbe(view.bytes())) return 0;
    auto doc = std::make_shared<kbl::Document>();
    if (!kbl::Read(view.bytes(), nullptr, -1, true, *doc)) return 0;
    for (const kbl::GifFrame& f : doc->frames)
        if (f.pixels.empty()) return 0;
    if (screen) {
        screen->width = doc->width;
        screen->height = doc->height;
        screen->frames = static_cast<int>(doc->frames.size());
        screen->loops = doc->loops;
        screen->background = doc->background;
        screen->backgroundIndex = doc->backgroundIndex;
    }
    OpenGifs& g = TheGifs();
    std::lock_guard<std::mutex> lock(g.lock);
    const int id = g.next++;
    g.docs[id] = std::move(doc);
    g.composers[id] = std::make_shared<GifComposer>();
    return id;
}

BOOL WINAPI KBLGifReadFrame(int gif, int index, KBLGIFFRAME* frame)
{
    auto doc = FindGif(gif);
    if (!doc || !frame || index < 0 || index >= static_cast<int>(doc->frames.size())) return FALSE;
    const kbl::GifFrame& f = doc->frames[static_cast<size_t>(index)];
    kbl::ImagePtr image = kbl::FrameImage(f, f.left, f.top, f.width, f.height);
    const short handle = kbl::Publish(image);
    if (!handle) return FALSE;
    frame->left = f.left;
    frame->top = f.top;
    frame->width = f.width;
    frame->height = f.height;
    frame->delay = f.delay;
    frame->disposal = f.disposal;
    frame->transparentIndex = f.transparent;
    frame->interlaced = f.interlaced;
    frame->image = handle;
    return TRUE;
}

short WINAPI KBLGifComposeFrame(int gif, int index)
{
    auto doc = FindGif(gif);
    auto composer = FindComposer(gif);
    if (!doc || !composer || index < 0 || index >= static_cast<int>(doc->frames.size())) return 0;
    const int w = doc->width, h = doc->height;
    GifComposer& c = *composer;
    std::lock_guard<std::mutex> lock(c.lock);
    if (c.index > index || !c.canvas) {
        // An earlier frame: composed again from the first.
        c.canvas = kbl::NewImage(w, h, 24);
        c.drawn = kbl::NewImage(w, h, 1);
        c.saved.clear();
        c.savedDrawn.clear();
        c.index = -1;
        if (!c.canvas || !c.drawn) {
            c.canvas = nullptr;
            return 0;
        }
    }
    for (int i = c.index + 1; i <= index; ++i) {
        if (i > 0) DisposeFrame(c, doc->frames[static_cast<size_t>(i - 1)], w, h);
        DrawFrame(c, doc->frames[static_cast<size_t>(i)], w, h);
        c.index = i;
    }
    kbl::ImagePtr screen = kbl::CopyImage(*c.canvas);
    if (!screen) return 0;
    screen->mask = nullptr;
    // The mask marks what no frame has drawn: the drawn map inverted.
    kbl::ImagePtr mask = kbl::NewImage(w, h, 1);
    if (!mask) return 0;
    bool any = false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = kbl::GetIndex(c.drawn->Row(y), x, 1) ^ 1;
            kbl::PutIndex(mask->Row(y), x, 1, v);
            any = any || v;
        }
    if (any) {
        screen->mask = mask;
        mask->maskOf = screen.get();
    }
    return kbl::Publish(screen);
}

void WINAPI KBLGifClose(int gif)
{
    std::shared_ptr<kbl::Document> doomed;
    OpenGifs& g = TheGifs();
    std::lock_guard<std::mutex> lock(g.lock);
    auto it = g.docs.find(gif);
    if (it != g.docs.end()) {
        doomed = std::move(it->second);
        g.docs.erase(it);
    }
    g.composers.erase(gif);
}
