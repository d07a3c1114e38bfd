// Animations: FLIC files from a small writer here, decoded frame by frame
// and compared with ffmpeg's frames; the GIF frame reader of the animator
// against ImageMagick's frames.
#include "test_support.h"

#include <cstring>
#include <sstream>

namespace {

using kbltest::Shell;

// Low byte first, and bits above the lowest sixteen are dropped, so 0xF1FA is stored as FA F1.
// Callers may therefore pass a negative count already folded into 16 bits.
void Put16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// The low word goes first, which keeps all four bytes in little-endian order.
void Put32(std::string& s, std::uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// The stored size counts the 6-byte chunk header, the data and the padding byte that keeps chunks
// at even lengths. Five data bytes give 6 + 5 + 1 = 12, while a chunk without data is 6 bytes.
std::string Chunk(unsigned type, const std::string& data)
{
    std::string s;
    Put32(s, static_cast<std::uint32_t>(6 + data.size() + (data.size() & 1)));
    Put16(s, type);
    s += data;
    if (data.size() & 1) s += '\0';
    return s;
}

// The size counts the frame's own 16-byte header: size, magic, chunk count and eight zero bytes. A
// reader steps by this size, so it must match the body exactly.
std::string Frame(const std::vector<std::string>& chunks)
{
    std::string body;
    for (const std::string& c : chunks) body += c;
    std::string s;
    Put32(s, static_cast<std::uint32_t>(16 + body.size()));
    Put16(s, 0xF1FA);
    Put16(s, static_cast<unsigned>(chunks.size()));
    s += std::string(8, '\0');
    return s + body;
}

using Pixels = std::vector<unsigned char>; // width x height indices, top-down

// One packet covers the whole table: packet count 1, no entries skipped, and a count byte of 0
// because 256 does not fit in a byte. With six set, components are cut to 6 bits, so 255 becomes
// 63. shift moves only red, which is enough to tell two palettes apart.
std::string Palette(bool six, int shift)
{
    std::string d;
    Put16(d, 1);
    d += '\0';
    d += '\0'; // 256 colours
    for (int i = 0; i < 256; ++i) {
        const int r = (i * 7 + shift) & 255, g = (i * 13) & 255, b = 255 - i;
        d += static_cast<char>(six ? r >> 2 : r);
        d += static_cast<char>(six ? g >> 2 : g);
        d += static_cast<char>(six ? b >> 2 : b);
    }
    return d;
}

// Byte runs: a repeat packet for the first 4 pixels, literals for the rest.
std::string ByteRun(const Pixels& p, int w, int h)
{
    // Needs w of at least 4. All of the first four pixels take the value of row[0], so the decoded
    // picture equals p only where those pixels are alike. FramesEqualFfmpegs is unaffected,
    // because it compares two decoders of the same file and not the decoder with p.
    std::string d;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = p.data() + static_cast<size_t>(y) * w;
        // This is the line's packet count, left at 0, so a reader has to end the line by its
        // width.
        d += '\0';
        // In byte runs a positive count repeats one byte and a negative count announces literals.
        // The delta chunks below use the opposite signs.
        d += static_cast<char>(4);
        d += static_cast<char>(row[0]);
        for (int x = 4; x < w;) {
            // The cap keeps the negated count within a signed byte. A width of 40 needs one packet
            // of 36, a width of 3000 needs 29 packets of 100 and one of 96.
            const int n = std::min(100, w - x);
            d += static_cast<char>(-n);
            d.append(reinterpret_cast<const char*>(row + x), static_cast<size_t>(n));
            x += n;
        }
    }
    return d;
}

// Word deltas: unchanged lines skipped, each changed line one literal packet
// of words (and a repeat packet when the line ends in a constant run).
std::string DeltaFlc(const Pixels& before, const Pixels& after, int w, int h)
{
    // Needs an even w, and each changed line must first differ at least four pixels before its
    // end, since the closing repeat packet fills four pixels.
    std::string lines;
    int count = 0, skip = 0;
    for (int y = 0; y < h; ++y) {
        const unsigned char* a = before.data() + static_cast<size_t>(y) * w;
        const unsigned char* b = after.data() + static_cast<size_t>(y) * w;
        if (std::memcmp(a, b, static_cast<size_t>(w)) == 0) {
            ++skip;
            continue;
        }
        // A line skip is a negative word: four unchanged lines give 0x10000 - 4 = 0xFFFC.
        // Unchanged lines after the last changed one are not written, as nothing follows that
        // would need placing.
        if (skip) Put16(lines, static_cast<unsigned>(0x10000 - skip));
        skip = 0;
        // The search needs no bound, because memcmp has just shown that the lines differ
        // somewhere.
        int first = 0;
        while (a[first] == b[first]) ++first;
        // Packets carry whole words, so the start is rounded down to an even column: a first
        // change at 7 starts the packet at 6.
        first &= ~1;
        Put16(lines, 2);
        lines += static_cast<char>(first);
        // Two words are held back for the repeat packet. With w = 40 and first = 6 this gives 34 /
        // 2 - 2 = 15 words, columns 6 to 35, and the repeat fills 36 to 39.
        const int words = (w - first) / 2 - 2;
        lines += static_cast<char>(words);
        lines.append(reinterpret_cast<const char*>(b + first), static_cast<size_t>(2 * words));
        lines += '\0';
        lines += static_cast<char>(-2); // the last two words: one word repeated twice
        // The word from columns w-4 and w-3 is also painted at w-2 and w-1, whatever the source
        // pixels there are.
        lines += static_cast<char>(b[w - 4]);
        lines += static_cast<char>(b[w - 3]);
        ++count;
    }
    std::string d;
    // The count leads the data but is known only after the loop. It covers changed lines alone,
    // not the skip words between them.
    Put16(d, static_cast<unsigned>(count));
    return d + lines;
}

// FLI line deltas: from the first changed line, byte packets.
std::string DeltaFli(const Pixels& before, const Pixels& after, int w, int h)
{
    // Only the band from the first to the last changed line is written, and each line inside it in
    // full, even an unchanged one. For equal pictures first ends at h and last stays h - 1, so the
    // line count below comes out as 0.
    int first = 0, last = h - 1;
    while (first < h && std::memcmp(before.data() + first * w, after.data() + first * w, w) == 0) ++first;
    while (last > first && std::memcmp(before.data() + last * w, after.data() + last * w, w) == 0) --last;
    std::string d;
    Put16(d, static_cast<unsigned>(first));
    Put16(d, static_cast<unsigned>(last - first + 1));
    for (int y = first; y <= last; ++y) {
        const unsigned char* b = after.data() + static_cast<size_t>(y) * w;
        d += static_cast<char>(2);
        d += '\0';
        // Here a positive count means literals and must fit a signed byte, so w may be at most
        // 130.
        d += static_cast<char>(w - 3);
        d.append(reinterpret_cast<const char*>(b), static_cast<size_t>(w - 3));
        d += '\0';
        // The last three pixels are one repeat of the pixel at w - 3, so the decoded line may
        // differ from the source in its last two columns.
        d += static_cast<char>(-3);
        d += static_cast<char>(b[w - 3]);
    }
    return d;
}

std::string Flic(bool flc, int w, int h, const std::vector<Pixels>& frames)
{
    // The first frame carries a palette and every pixel, so it can be decoded on top of any
    // earlier state. No closing frame leads from the last picture back to the first, so a reader
    // that loops has to decode frame one again.
    std::string body;
    std::vector<std::string> chunks;
    for (size_t i = 0; i < frames.size(); ++i) {
        chunks.clear();
        if (i == 0) {
            chunks.push_back(Chunk(flc ? 4 : 11, Palette(!flc, 0)));
            chunks.push_back(Chunk(15, ByteRun(frames[0], w, h)));
        } else if (i == 2 && !flc) {
            // The clear is followed by an uncompressed copy of all pixels, so this one FLI frame
            // covers both chunk types and does not depend on the frame before.
            chunks.push_back(Chunk(13, ""));
            chunks.push_back(Chunk(16, std::string(frames[i].begin(), frames[i].end())));
        } else {
            // The second frame changes the palette as well, so even pixels whose index stays the
            // same change colour.
            if (i == 1) chunks.push_back(Chunk(flc ? 4 : 11, Palette(!flc, 40)));
            chunks.push_back(flc ? Chunk(7, DeltaFlc(frames[i - 1], frames[i], w, h))
                                 : Chunk(12, DeltaFli(frames[i - 1], frames[i], w, h)));
        }
        body += Frame(chunks);
    }
    std::string head(128, '\0');
    auto put = [&](size_t at, std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k) head[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    put(0, static_cast<std::uint32_t>(128 + body.size()), 4);
    put(4, flc ? 0xAF12 : 0xAF11, 2);
    put(6, static_cast<std::uint32_t>(frames.size()), 2);
    put(8, static_cast<std::uint32_t>(w), 2);
    put(10, static_cast<std::uint32_t>(h), 2);
    put(12, 8, 2);
    // The unit differs by format: milliseconds in an FLC, 1/70 second in an FLI, where 5 is about
    // 71 ms.
    put(16, flc ? 66 : 5, 4);
    // Only the FLC header has this field, the offset of the first frame, which follows the
    // 128-byte header directly.
    if (flc) put(80, 128, 4);
    return head + body;
}

TEST(KblFlic, FramesEqualFfmpegs)
{
    kbltest::RequireTool("ffmpeg");
    kbltest::Scratch scratch;
    const int w = 40, h = 24;
    std::vector<Pixels> frames(4, Pixels(static_cast<size_t>(w) * h));
    for (size_t f = 0; f < frames.size(); ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A bar six rows high moves down three rows per frame: rows 4 to 9, then 7 to 12.
                // Each delta thus uncovers old rows and paints new ones. The bar starts at column
                // 7, an odd one, so the rounding in DeltaFlc is used.
                const bool moving = y >= 4 + static_cast<int>(f) * 3 && y < 10 + static_cast<int>(f) * 3 && x > 6;
                frames[f][static_cast<size_t>(y) * w + x] =
                    static_cast<unsigned char>(moving ? 200 + f * 10 + (x & 3) : (x * 5 + y) & 127);
            }
    for (const bool flc : {true, false}) {
        const std::string path = scratch.Path(flc ? "a.flc" : "a.fli");
        kbltest::WriteFile(path, Flic(flc, w, h, frames));
        int status = 0;
        Shell("ffmpeg -v error -y -i '" + path + "' -vsync 0 -pix_fmt rgb24 '" + scratch.Path("f%d.ppm") + "'",
              &status);
        ASSERT_EQ(status, 0);
        HFLIC flic = nullptr;
        ASSERT_EQ(FLICFileOpen(&flic, path.c_str()), 0);
        EXPECT_EQ(flic->frames, frames.size());
        EXPECT_EQ(flic->width, w);
        EXPECT_EQ(flic->height, h);
        // The callers read the header by offset.
        EXPECT_EQ(reinterpret_cast<const BYTE*>(flic)[2], frames.size());
        EXPECT_EQ(*reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(flic) + 6), w);
        const short image = KBLCreateImage(w, h, 8);
        for (size_t f = 0; f < frames.size(); ++f) {
            ASSERT_EQ(FLICStreamGetNextFrame(flic), 0) << f;
            ASSERT_EQ(FLICStreamFillImage8(flic, image, 0), 0);
            // ffmpeg numbers its output files from 1. The comparison is on colours and not
            // indices, so it also covers the palette change in the second frame.
            const kbltest::Rgb theirs = kbltest::ReadPnm(scratch.Path("f" + std::to_string(f + 1) + ".ppm"));
            EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(image), theirs), 0)
                << (flc ? "FLC" : "FLI") << " frame " << f + 1;
        }
        // After the last frame the first comes again.
        ASSERT_EQ(FLICStreamGetNextFrame(flic), 0);
        // Matching the first picture again requires the first palette to be back too, not just the
        // pixels.
        FLICStreamFillImage8(flic, image, 0);
        EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(image), kbltest::ReadPnm(scratch.Path("f1.ppm"))), 0);
        const short wrong = KBLCreateImage(w, h, 24);
        EXPECT_NE(FLICStreamFillImage8(flic, wrong, 0), 0);
        KBLDeleteImage(wrong);
        KBLDeleteImage(image);
        FLICFileRelease(flic);
    }
}

TEST(KblFlic, DamagedFilesAreRefusedOrStopCleanly)
{
    kbltest::Scratch scratch;
    const int w = 16, h = 8;
    std::vector<Pixels> frames(2, Pixels(static_cast<size_t>(w) * h, 3));
    // A single changed pixel keeps the second frame's delta to one line.
    frames[1][5] = 9;
    const std::string good = Flic(true, w, h, frames);
    HFLIC flic = nullptr;
    EXPECT_NE(FLICFileOpen(&flic, scratch.Path("none.flc").c_str()), 0);
    EXPECT_EQ(flic, nullptr);
    // This is shorter than the 128-byte header.
    kbltest::WriteFile(scratch.Path("short.flc"), good.substr(0, 100));
    EXPECT_NE(FLICFileOpen(&flic, scratch.Path("short.flc").c_str()), 0);
    // Every truncation and corruption of the frames: errors, never a crash.
    for (size_t cut = 130; cut < good.size(); cut += 9) {
        std::string bad = good.substr(0, cut);
        // For cuts below 256 the changed byte lies in the header, for longer ones in the frame
        // data.
        bad[cut / 2] = static_cast<char>(bad[cut / 2] ^ 0x5A);
        kbltest::WriteFile(scratch.Path("bad.flc"), bad);
        // Either outcome is accepted. A file that opens is stepped four times, past its two
        // promised frames, so the return to the start runs on damaged data as well.
        if (FLICFileOpen(&flic, scratch.Path("bad.flc").c_str()) != 0) continue;
        for (int i = 0; i < 4; ++i) FLICStreamGetNextFrame(flic);
        FLICFileRelease(flic);
    }
    EXPECT_NE(FLICStreamGetNextFrame(nullptr), 0);
    FLICFileRelease(nullptr);
}

// A header is held to the file: frames that cannot all be in it, or a canvas
// far larger than its bytes could paint, refuse the file at once, while a
// large canvas that the file does paint opens.
TEST(KblFlic, HeaderPromisingMoreThanTheFileHoldsIsRefused)
{
    kbltest::Scratch scratch;
    const std::string path = scratch.Path("h.flc");
    const std::string small = Flic(true, 16, 8, std::vector<Pixels>(2, Pixels(16 * 8, 3)));
    // Only the frame count and the canvas size in the header change; the file keeps its length of
    // 1858 bytes. 60000 frames would need 960000 bytes for their 16-byte headers alone.
    auto patched = [&](int w, int h, int frames) {
        std::string s = small;
        auto put = [&](size_t at, int v) {
            s[at] = static_cast<char>(v & 0xFF);
            s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
        };
        put(6, frames);
        put(8, w);
        put(10, h);
        return s;
    };
    struct Case {
        const char* what;
        std::string file;
        bool opens;
    };
    const Case cases[] = {
        {"as written", small, true},
        {"a canvas of gigabytes, tens of thousands of frames", patched(56856, 32510, 58072), false},
        {"more frames than the file has bytes for", patched(16, 8, 60000), false},
        {"16 megapixels from a few hundred bytes", patched(4096, 4096, 2), false},
        {"a canvas a black frame could start", patched(2048, 2048, 2), true},
        {"a large canvas that the file paints", Flic(true, 3000, 2000, {Pixels(3000 * 2000, 7)}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kbltest::WriteFile(path, c.file);
        HFLIC flic = nullptr;
        const int opened = FLICFileOpen(&flic, path.c_str());
        EXPECT_EQ(opened == 0, c.opens);
        if (opened != 0) {
            EXPECT_EQ(opened, 2);
            EXPECT_EQ(flic, nullptr);
            continue;
        }
        // The result is left unchecked, since a patched canvas no longer matches the line data
        // written for 16 x 8.
        FLICStreamGetNextFrame(flic);
        FLICFileRelease(flic);
    }
}

// Black chunks clear the canvas however many a frame holds.
TEST(KblFlic, BlackChunksClearTheCanvas)
{
    kbltest::Scratch scratch;
    const int w = 16, h = 8;
    const std::string first = Flic(true, w, h, {Pixels(static_cast<size_t>(w) * h, 5)});
    std::vector<std::string> blacks(200, Chunk(13, ""));
    std::string file = first + Frame(blacks);
    // The appended frame counts only once the header knows of it, so both the frame count and the
    // total size are rewritten. The count's high byte is already 0.
    file[6] = 2; // two frames
    const std::uint32_t total = static_cast<std::uint32_t>(file.size());
    for (int k = 0; k < 4; ++k) file[k] = static_cast<char>((total >> (8 * k)) & 0xFF);
    const std::string path = scratch.Path("black.flc");
    kbltest::WriteFile(path, file);
    HFLIC flic = nullptr;
    ASSERT_EQ(FLICFileOpen(&flic, path.c_str()), 0);
    const short image = KBLCreateImage(w, h, 8);
    for (const int expected : {5, 0}) {
        ASSERT_EQ(FLICStreamGetNextFrame(flic), 0);
        ASSERT_EQ(FLICStreamFillImage8(flic, image, 0), 0);
        const BYTE* row = KBLGetBits(image);
        EXPECT_EQ(row[0], expected);
        // Index 67 is row 4, column 3. This works without the stride because 16-byte rows need no
        // padding.
        EXPECT_EQ(row[w * h / 2 + 3], expected);
    }
    KBLDeleteImage(image);
    FLICFileRelease(flic);
}

TEST(KblGif, FrameReaderGivesPlacesDelaysDisposalAndTheComposedScreen)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    const std::string path = scratch.Path("anim.gif");
    // Three frames: a background, a smaller frame kept, one restored to the background.
    // Each frame is one colour, so dithering would change no pixel of the file;
    // +dither spares ImageMagick the costly set-up of its dither for each frame.
    Shell("convert +dither -size 40x30 xc:navy -delay 20 -dispose none \\( -size 10x8 xc:yellow -repage +5+4 \\) "
          "-delay 35 -dispose background \\( -size 12x6 xc:red -repage +20+15 \\) -delay 50 -dispose none "
          "\\( -size 6x6 xc:lime -repage +2+20 \\) -loop 0 '" +
          path + "'");
    KBLGIFSCREEN screen{};
    const int gif = KBLGifOpen(path.c_str(), &screen);
    ASSERT_NE(gif, 0);
    EXPECT_EQ(screen.width, 40);
    EXPECT_EQ(screen.height, 30);
    // identify prints one line per frame. The count must hold before going on, because it bounds
    // the loops and the lists read below.
    ASSERT_EQ(screen.frames, std::stoi(Shell("identify '" + path + "' | wc -l")));
    EXPECT_EQ(screen.loops, 0); // forever
    const std::string described = Shell("identify -format '%T %D %w %h %X %Y\\n' '" + path + "'");
    std::istringstream lines(described);
    // The screens after each frame, as ImageMagick coalesces them; pixels no
    // frame shows are transparent (their colour means nothing).
    Shell("convert '" + path + "' -coalesce '" + scratch.Path("c%d.png") + "'");
    std::vector<std::string> coalesced;
    for (int i = 0; i < screen.frames; ++i) coalesced.push_back(scratch.Path("c" + std::to_string(i) + ".png"));
    const std::vector<std::string> screens = kbltest::MagickOutputs(coalesced, "", "-depth 8", "rgba");
    for (int i = 0; i < screen.frames; ++i) {
        KBLGIFFRAME frame{};
        ASSERT_TRUE(KBLGifReadFrame(gif, i, &frame)) << i;
        int delay, w, h, x, y;
        std::string dispose;
        lines >> delay >> dispose >> w >> h >> x >> y;
        EXPECT_EQ(frame.delay, delay) << i;
        EXPECT_EQ(frame.width, w) << i;
        EXPECT_EQ(frame.height, h) << i;
        EXPECT_EQ(frame.left, x) << i;
        EXPECT_EQ(frame.top, y) << i;
        EXPECT_EQ(frame.disposal, dispose == "Background" ? KBL_GIF_DISPOSE_BACKGROUND
                                  : dispose == "Previous" ? KBL_GIF_DISPOSE_PREVIOUS
                                  : dispose == "None"     ? KBL_GIF_DISPOSE_KEEP
                                                          : KBL_GIF_DISPOSE_NONE)
            << i << " " << dispose;
        EXPECT_EQ(KBLWidth(frame.image), w);
        KBLDeleteImage(frame.image);
        // The screen after this frame.
        const short composed = KBLGifComposeFrame(gif, i);
        ASSERT_GT(composed, 0);
        const std::string& rgba = screens[i];
        ASSERT_EQ(rgba.size(), 40u * 30 * 4);
        const kbltest::Rgb ours = kbltest::ImageRgb(composed);
        // The mask stays owned by the composed image and goes with it, so it is neither deleted
        // here nor used after the image is. A result of 0 means that no pixel is transparent.
        const short mask = KBLGetImageTransparentImageEx(composed);
        int wrong = 0;
        for (int p = 0; p < 40 * 30; ++p) {
            const bool clear = rgba[4 * p + 3] == 0;
            const int mx = p % 40, my = p / 40;
            const bool masked = mask && KBLSuckColor(mask, mx, my, mx, my) != 0;
            if (clear != masked) ++wrong;
            // Colours count only where the reference is opaque. The two strides differ, 4 bytes
            // per pixel with alpha and 3 without.
            if (!clear && std::memcmp(&rgba[4 * p], &ours.bytes[3 * p], 3) != 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "frame " << i;
        KBLDeleteImage(composed);
    }
    // Asked out of order (backwards, the same twice, skipping): the same screens.
    for (int i : {3, 1, 1, 0, 3, 2}) {
        // A composed screen builds on the frames before it, so going back from 3 to 1 fails if
        // pixels of later frames are left over from the previous call.
        const short composed = KBLGifComposeFrame(gif, i);
        ASSERT_GT(composed, 0) << i;
        const kbltest::Rgb ours = kbltest::ImageRgb(composed);
        const short mask = KBLGetImageTransparentImageEx(composed);
        int wrong = 0;
        for (int p = 0; p < 40 * 30; ++p) {
            const std::string& rgba = screens[size_t(i)];
            const bool clear = rgba[4 * p + 3] == 0;
            const bool masked = mask && KBLSuckColor(mask, p % 40, p / 40, p % 40, p / 40) != 0;
            if (clear != masked || (!clear && std::memcmp(&rgba[4 * p], &ours.bytes[3 * p], 3) != 0)) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "frame " << i << " asked out of order";
        KBLDeleteImage(composed);
    }
    KBLGIFFRAME none{};
    EXPECT_FALSE(KBLGifReadFrame(gif, screen.frames, &none));
    KBLGifClose(gif);
    // After the close the old handle has to be refused, even for a frame index that was valid
    // before.
    EXPECT_FALSE(KBLGifReadFrame(gif, 0, &none));
    EXPECT_EQ(KBLGifOpen(scratch.Path("none.gif").c_str(), &screen), 0);
    // A load gives the first frame; the information record counts them all.
    FileInfoRecord info{};
    ASSERT_EQ(KBLGetInfoFileEx(path.c_str(), &info), KBL_FORMAT_GIF);
    EXPECT_EQ(info.imageCount, screen.frames);
    const short first = KBLLoadImage(nullptr, path.c_str(), nullptr);
    EXPECT_EQ(KBLWidth(first), 40);
    KBLDeleteImage(first);
}

} // namespace
