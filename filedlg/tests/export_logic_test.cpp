// The export-bitmap rules: normalisation against the capability table, the
// linking of size and resolution, and the size texts.
#include "export_logic.h"

#include <gtest/gtest.h>

using namespace filedlg;

namespace {

tagEXPORTBMP record(int format, int bpp)
{
    tagEXPORTBMP r{};
    r.format = format;
    r.bpp = bpp;
    r.right = 2540;
    r.bottom = 1270;
    return r;
}

} // namespace

TEST(ExportRules, NormalisationPicksADepthTheFormatOffers)
{
    struct Case {
        int format, bpp, want;
    };
    const Case cases[] = {
        {90, 8, 24},   // JPEG: only true colour
        {60, 8, 24},   // icons: no depth at all, exported with 24 bits
        {20, 24, 8},   // GIF: no true colour, the deepest palette
        {50, 24, 8},   // 24 bits not offered
        {40, 4, 4},    // offered: kept
        {40, 16, 24},  // an odd depth counts as 24
        {80, 4, 8},    // no 4 bits: the 8-bit byte first
        {12345, 1, 1}, // unknown formats offer every depth
    };
    for (const Case& c : cases) {
        tagEXPORTBMP r = record(c.format, c.bpp);
        NormaliseExportRecord(r);
        EXPECT_EQ(r.bpp, c.want) << c.format << "/" << c.bpp;
    }
}

TEST(ExportRules, NormalisationOrdersTheExtentAndMakesFlagsBoolean)
{
    tagEXPORTBMP r = record(40, 8);
    r.left = 500;
    r.right = 100;
    r.top = 9;
    r.bottom = -9;
    r.isSizeXY = 7;
    r.antialiasing = -3;
    r.posTab = 4;
    NormaliseExportRecord(r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.top, -9);
    EXPECT_EQ(r.bottom, 9);
    EXPECT_EQ(r.isSizeXY, 1);
    EXPECT_EQ(r.isSizeDPI, 0);
    EXPECT_EQ(r.antialiasing, 1);
    EXPECT_EQ(r.posTab, 0);
}

TEST(ExportRules, SizeAndResolutionFollowEachOther)
{
    tagEXPORTBMP r = record(40, 24);
    r.sizeDPI = 150;
    LinkByResolution(r);
    EXPECT_EQ(r.sizeX, 150);
    EXPECT_EQ(r.sizeY, 75);

    // Proportions kept: a typed width sets the height and the resolution.
    r.isProportion = 1;
    r.sizeX = 400;
    LinkBySize(r, true);
    EXPECT_EQ(r.sizeY, 200);
    EXPECT_EQ(r.sizeDPI, 400);
    r.sizeY = 50;
    LinkBySize(r, false);
    EXPECT_EQ(r.sizeX, 100);
    EXPECT_EQ(r.sizeDPI, 100);

    // An empty extent or a zero size divides nothing.
    tagEXPORTBMP empty = record(40, 24);
    empty.right = 0;
    empty.sizeX = 0;
    empty.sizeY = 10;
    empty.sizeDPI = 72;
    LinkByResolution(empty);
    LinkBySize(empty, true);
    EXPECT_EQ(empty.sizeX, 0);
    EXPECT_EQ(empty.sizeDPI, 72);
    tagEXPORTBMP zero = record(40, 24);
    zero.isProportion = 1;
    zero.sizeX = 0;
    zero.sizeDPI = 72;
    LinkBySize(zero, true);
    EXPECT_EQ(zero.sizeDPI, 72);
}

TEST(ExportRules, ByteCountsAndTheirTexts)
{
    EXPECT_EQ(ExportByteCount(1000, 1000, 24), 3000000);
    EXPECT_EQ(ExportByteCount(1, 1, 1), 4); // rows padded to 32 bits
    // Large pictures do not wrap.
    EXPECT_EQ(ExportByteCount(9999, 9999, 24), int64_t(29999 + 1) / 4 * 4 * 9999);
    struct Case {
        int64_t n;
        const char* size;
        const char* count;
    };
    const Case cases[] = {
        {999, "999 bytes", "999 bytes"},
        {1000, "1.0 kB", "1 000 bytes"},
        {3000000, "2.86 MB", "3 000 000 bytes"},
        {0, "0 bytes", "0 bytes"},
        {2999880000LL, "2.794 GB", "2 999 880 000 bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFileSize(c.n, "bytes"), c.size) << c.n;
        EXPECT_EQ(FormatByteCount(c.n, "bytes"), c.count) << c.n;
    }
}
