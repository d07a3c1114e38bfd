// The seed corpus of the style record fuzz target: real records, as the pack
// functions and the styles write them. The test checks that the files are
// still what they write (the record format has not moved) and that each one
// is accepted from outside; KAVREN_WRITE_STYLE_CORPUS=1 writes them anew.
#include "style_test_util.h"

#include "kbl32c.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace style_test;

namespace {

// Holds the file's name inside the corpus directory and the exact bytes that file must contain.
struct Seed {
    std::string file;
    Bytes record;
};

// Turns a fresh image into a record that holds the pixels themselves. The image's handle goes into
// a bitmap style first, and the style is then packed with STYLEPACK_CARRY_IMAGE, because a record
// with only a handle is refused by the foreign check. The handle is deleted before the pack, so
// the pixels must come from what the style kept at Apply.
Bytes Carried(IMorStyleTable* table, int width, int height, int depth)
{
    const short image = KBLCreateImage(width, height, depth);
    BYTE* bits = KBLGetBits(image);
    // The bytes must be the same on every run, since the files are compared exactly. The cast
    // wraps at 256: at depth 8, byte 20 is 260 + 8 = 268, stored as 12.
    for (DWORD i = 0; i < KBLSizeImage(image); ++i) bits[i] = BYTE(i * 13 + depth);
    // Two palette entries at 1 bit, 256 at 8 bits; at 24 bits the bound is 0 and the loop does not
    // run.
    for (int i = 0; i < (depth <= 8 ? 1 << depth : 0); ++i) KBLSetColorToPalette(image, i, RGB(i, i / 2, 255 - i));
    LONG id = -1;
    Ref<IMorStyle> style;
    EXPECT_EQ(table->CreateStyle(CLSID_CBitmapStyle, &id, style.out()), S_OK);
    EXPECT_EQ(style->Apply(Packed([&](void* b, UINT n) { return stylePackBitmap(b, n, image); }).head()), S_OK);
    KBLDeleteImage(image);
    Bytes carried = PackOf(style.p, STYLEPACK_CARRY_IMAGE);
    table->ReleaseStyle(id);
    return carried;
}

// The records a document's table takes; ids name built-in styles (the
// arrows 10 and 11, the fill 3) or the fuzz target's first own style (25,
// a bitmap).
std::vector<Seed> Seeds(IMorStyleTable* table)
{
    // The middle stop is CMYK so that a gradient seed holds both colour types.
    const tagFILLSTOP stops[3] = {{{COLORTYPE_RGB, RGB(0, 0, 0), 0}, 0.0f},
                                  {{COLORTYPE_CMYK, 0x00FF8000, 0}, 0.5f},
                                  {{COLORTYPE_RGB, RGB(255, 255, 255), 0}, 1.0f}};
    auto gradient = [&](INT type, DWORD kind) {
        return Packed([&](void* b, UINT n) {
            return stylePackGradientFill(b, n, type, 0.25f, 0.75f, 0.5f, 32, 3, stops, kind, TRUE);
        });
    };
    // The braces zero the fields not set below, which keeps the packed bytes repeatable.
    tagMORSHADOWSTYLEDATA soft{};
    soft.cbSize = sizeof soft;
    soft.dwType = SHADOW_SOFT;
    soft.x.nUnits = 150;
    soft.y.nUnits = -150;
    soft.fSkew = 0.2f;
    soft.color = {COLORTYPE_RGB, RGB(40, 40, 40), 0};
    soft.fParam2 = 0.5f;
    soft.nBlur = 5000;
    tagMORSHADOWSTYLEDATA relative{};
    relative.cbSize = sizeof relative;
    relative.dwType = SHADOW_TRANSPARENT | SHADOW_RELATIVE;
    relative.x.fFraction = 0.05f;
    relative.y.fFraction = 0.1f;
    relative.fParam = 0.6f;
    // Parallel arrays: style 10 goes to slot 0, slot 1 is emptied by -1, and fill 3 goes to slot
    // 4.
    const LONG ids[3] = {10, -1, 3};
    const DWORD slots[3] = {0, 1, 4};
    const tagRECORDCOLOR red = {COLORTYPE_RGB, RGB(255, 0, 0), 0};
    return {
        {"pen_plain.bin", SolidPen(100, RGB(0, 0, 128))},
        {"pen_arrows_named.bin", Named(SolidPen(250, RGB(10, 20, 30), 10, 11), "Arrow line")},
        {"pen_dashed.bin", Packed([](void* b, UINT n) {
             return stylePackPen(b, n, 0x00FF00FF, 0x0C000000, 40, RGB(1, 2, 3), 0, 2, 4, 9, 0.5f, 0.25f, -1, 12, 1);
         })},
        {"fill_none.bin", Packed([](void* b, UINT n) { return stylePackNullFill(b, n, STYLEREC_FILL, FALSE); })},
        {"fill_solid_named.bin", Named(SolidFill(RGB(200, 100, 50)), "Terracotta")},
        {"fill_linear.bin", gradient(FILL_LINEAR, STYLEREC_FILL)},
        {"fill_radial.bin", gradient(FILL_RADIAL, STYLEREC_FILL)},
        {"fill_contour_named.bin", Named(gradient(FILL_CONTOUR, STYLEREC_FILL), "Glow")},
        {"fill_bitmap.bin",
         Packed([](void* b, UINT n) { return stylePackBitmapFill(b, n, TRUE, 5000, 2500, 25, STYLEREC_FILL, FALSE); })},
        {"transparency_conic.bin", gradient(FILL_CONIC, STYLEREC_TRANSPARENCY)},
        {"shadow_soft_named.bin", Named(Packed([&](void* b, UINT n) { return stylePackShadow(b, n, &soft); }), "Haze")},
        {"shadow_relative.bin", Packed([&](void* b, UINT n) { return stylePackShadow(b, n, &relative); })},
        {"arrow_named.bin", Named(Arrow(3.5f), "Wedge")},
        {"bitmap_image_1bpp.bin", Carried(table, 13, 3, 1)},
        {"bitmap_image_8bpp.bin", Carried(table, 5, 4, 8)},
        {"bitmap_image_24bpp.bin", Carried(table, 3, 3, 24)},
        {"apply_styles.bin", Packed([&](void* b, UINT n) { return stylePackApplyStyles(b, n, ids, slots, 3); })},
        {"apply_color.bin", Packed([&](void* b, UINT n) { return stylePackApplyColor(b, n, 2, &red); })},
        {"font.bin",
         Packed([](void* b, UINT n) { return stylePackFont(b, n, "Serif", 0x05000001, 18, 0, 3, -1, -1); })},
        {"paragraph.bin", Packed([](void* b, UINT n) { return stylePackParagraph(b, n, 3, 1.5f, 8, -1); })},
    };
}

TEST(StyleCorpus, SeedsAreTheRecordsThePackersWrite)
{
    // At -1 the generator gives every record the id -1. A running number would make the bytes
    // depend on how many records were packed before.
    styleInitGenerator(-1);
    Ref<IMorStyleTable> table(NewTable());
    const std::filesystem::path dir = KMF_STYLE_CORPUS_DIR;
    // Only a value beginning with 1 turns writing on; unset, empty or 0 leaves the test comparing.
    const char* write = std::getenv("KAVREN_WRITE_STYLE_CORPUS");
    if (write && *write == '1') std::filesystem::create_directories(dir);
    for (const Seed& seed : Seeds(table.p)) {
        SCOPED_TRACE(seed.file);
        EXPECT_EQ(styleCheckRecord(seed.record.data(), seed.record.size, STYLECHECK_FOREIGN), S_OK);
        const std::filesystem::path path = dir / seed.file;
        if (write && *write == '1') {
            // The temporary stream is closed at the end of the statement, and binary mode keeps
            // newline bytes as they are. The seed is not read back in a writing run.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.record.data()), seed.record.size);
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        // A missing file ends the test here, while a differing one is only recorded and the
        // remaining seeds are still compared.
        ASSERT_TRUE(in) << path << " is missing; KAVREN_WRITE_STYLE_CORPUS=1 writes it";
        // The extra parentheses keep this from being parsed as a function declaration. The stream
        // buffer iterator takes every byte, white space included.
        const std::string stored((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(stored, seed.record.str());
    }
}

} // namespace
