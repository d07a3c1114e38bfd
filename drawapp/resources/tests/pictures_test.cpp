// The pictures of MorvaneRes through the loaders: each bitmap's size and
// depth, the toolbars' buttons against their strips, no empty cell in a
// strip, the mask colour where image lists take one, the cursors' hot spots
// and the icons' sizes. Each strip is saved in the build's screenshots folder.
#include "res_env.h"

#include "win/dib.h"
#include "win/gdi.h"
#include "win/user_defs.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Compares a library's bitmaps, toolbars, cursors and icons, and an image bundle stored beside it,
// with expected values. The expectations come mostly from tables in an included file, which needs
// the case types declared before it. Some checks read the raw resource bytes and others go through
// the GDI loaders, so both the stored data and the loaded result are covered. Counting the ids of
// a type catches resources that the tables don't list. The library handle must already be loaded,
// which the shared test environment sees to.
struct BitmapCase {
    int id, cx, cy, bits;
    int cell; // width of a strip's cells, 0 for one picture
};
// The exact hot spot x, y is compared when withItsTool is false; otherwise the cursor may be
// absent, and if present its hot spot need only lie inside 32 by 32.
struct CursorCase {
    int id, x, y;
    bool withItsTool; // drawn with the select or shape tool, in the library once it is
};
struct ToolbarCase {
    // The same number names the toolbar resource and the bitmap strip with its pictures.
    int id;
    std::vector<int> buttons; // 0: a separator
};
#include "picture_table.inc"

// Gives null when the resource is missing and then leaves size untouched, so callers set it to 0
// first. The memory belongs to the library and must not be freed.
const void* resource(int id, LPCSTR type, DWORD* size = nullptr)
{
    HRSRC r = FindResourceA(morvres::Library(), MAKEINTRESOURCEA(id), type);
    if (!r) return nullptr;
    if (size) *size = SizeofResource(morvres::Library(), r);
    return LockResource(LoadResource(morvres::Library(), r));
}

// Tries each numeric id from 1, as id 0 would be a null name. Resources named by a string are not
// counted.
int countOf(LPCSTR type)
{
    int n = 0;
    for (int id = 1; id <= 0xFFFF; ++id) n += FindResourceA(morvres::Library(), MAKEINTRESOURCEA(id), type) != nullptr;
    return n;
}

// The pixels of a loaded bitmap, top-down, 0x00RRGGBB.
std::vector<DWORD> pixels(HBITMAP bitmap, int cx, int cy)
{
    std::vector<DWORD> out(static_cast<size_t>(cx) * static_cast<size_t>(cy));
    BITMAPINFO info = kvGdiTopDownDibInfo(cx, cy);
    HDC screen = GetDC(nullptr);
    const int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(cy), out.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A partial copy counts as a failure and gives an empty vector, which the callers assert
    // against before indexing.
    if (lines != cy) return {};
    // The top byte of a 32-bit pixel carries no colour and may hold anything, so it is cleared
    // before colours are compared.
    for (DWORD& p : out) p &= 0xFFFFFF;
    return out;
}

constexpr DWORD kButtonFace = 0xC0C0C0, kMaskGreen = 0x00FF00;

TEST(MorvaneResPictures, BitmapsHaveTheirSizesAndDepths)
{
    // The count and the table size must agree, so a bitmap added to the library also needs a table
    // entry.
    EXPECT_EQ(countOf(RT_BITMAP), 109);
    ASSERT_EQ(std::size(kBitmaps), 109u);
    for (const BitmapCase& b : kBitmaps) {
        SCOPED_TRACE("bitmap " + std::to_string(b.id));
        const auto* header = static_cast<const BITMAPINFOHEADER*>(resource(b.id, RT_BITMAP));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biWidth, b.cx);
        EXPECT_EQ(header->biHeight, b.cy);
        EXPECT_EQ(header->biBitCount, b.bits);
        // A biClrUsed of 0 stands for the full palette, so only the upper limit is checked.
        if (b.bits == 4) EXPECT_LE(header->biClrUsed, 16u);
        HBITMAP bitmap = LoadBitmapA(morvres::Library(), MAKEINTRESOURCEA(b.id));
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        ASSERT_GT(GetObjectA(bitmap, sizeof info, &info), 0);
        EXPECT_EQ(info.bmWidth, b.cx);
        EXPECT_EQ(info.bmHeight, b.cy);
        const std::vector<DWORD> px = pixels(bitmap, b.cx, b.cy);
        ASSERT_EQ(px.size(), static_cast<size_t>(b.cx * b.cy));
        const std::set<DWORD> colours(px.begin(), px.end());
        EXPECT_GT(colours.size(), 1u); // never a plain field
        // A 24-bit picture with 16 colours or fewer would have fitted into 4 bits.
        if (b.bits == 24) EXPECT_GT(colours.size(), 16u);
        DeleteObject(bitmap);
    }
}

TEST(MorvaneResPictures, StripsHaveAPictureInEveryCell)
{
    for (const BitmapCase& b : kBitmaps) {
        // Single pictures are skipped, which also keeps the zero width out of the divisions below.
        if (!b.cell) continue;
        SCOPED_TRACE("strip " + std::to_string(b.id));
        HBITMAP bitmap = LoadBitmapA(morvres::Library(), MAKEINTRESOURCEA(b.id));
        ASSERT_NE(bitmap, nullptr);
        const std::vector<DWORD> px = pixels(bitmap, b.cx, b.cy);
        ASSERT_FALSE(px.empty());
        ASSERT_EQ(b.cx % b.cell, 0);
        // A strip 64 wide with cells of 16 has 4 cells, and cell 2 covers x from 32 to 47. One
        // pixel that differs from the button face is enough, and it ends both inner loops.
        for (int cell = 0; cell < b.cx / b.cell; ++cell) {
            bool drawn = false;
            for (int y = 0; y < b.cy && !drawn; ++y)
                for (int x = cell * b.cell; x < (cell + 1) * b.cell && !drawn; ++x)
                    drawn = px[static_cast<size_t>(y * b.cx + x)] != kButtonFace;
            EXPECT_TRUE(drawn) << "cell " << cell;
        }
        QImage image(b.cx, b.cy, QImage::Format_RGB32);
        for (int y = 0; y < b.cy; ++y)
            for (int x = 0; x < b.cx; ++x) image.setPixel(x, y, px[static_cast<size_t>(y * b.cx + x)]);
        // A strip that can't be written fails the test, so the screenshots folder has to be
        // writable.
        EXPECT_TRUE(image.scaled(b.cx * 3, b.cy * 3)
                        .save(QString::fromStdString(morvres::ScreenshotPath("strip_" + std::to_string(b.id)))));
        DeleteObject(bitmap);
    }
}

TEST(MorvaneResPictures, ImageListsWithAMaskHaveTheMaskGreen)
{
    // The lists made of these take green as their mask: the corners of every
    // cell are the background the list leaves out.
    for (int id : {1023, 1072, 1076, 1077, 1079}) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        HBITMAP bitmap = LoadBitmapA(morvres::Library(), MAKEINTRESOURCEA(id));
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        const std::vector<DWORD> px = pixels(bitmap, info.bmWidth, info.bmHeight);
        ASSERT_FALSE(px.empty());
        // Two pixels are sampled: the top left of the whole bitmap and its bottom right.
        EXPECT_EQ(px.front(), kMaskGreen);
        EXPECT_EQ(px.back(), kMaskGreen);
        DeleteObject(bitmap);
    }
}

TEST(MorvaneResPictures, ToolbarsMatchTheirStrips)
{
    EXPECT_EQ(countOf(RT_TOOLBAR), 8);
    for (const ToolbarCase& t : kToolbars) {
        SCOPED_TRACE("toolbar " + std::to_string(t.id));
        DWORD size = 0;
        const auto* words = static_cast<const WORD*>(resource(t.id, RT_TOOLBAR, &size));
        ASSERT_NE(words, nullptr);
        // The data starts with four 16-bit words, version, width, height and item count, so 8
        // bytes must exist before they are read. The command ids follow from word 4.
        ASSERT_GE(size, 8u);
        EXPECT_EQ(words[0], 1); // version
        EXPECT_EQ(words[1], 16);
        EXPECT_EQ(words[2], 15);
        ASSERT_EQ(words[3], t.buttons.size());
        int buttons = 0;
        for (size_t i = 0; i < t.buttons.size(); ++i) {
            EXPECT_EQ(words[4 + i], t.buttons[i]) << "place " << i;
            buttons += t.buttons[i] != 0;
        }
        const auto* strip = static_cast<const BITMAPINFOHEADER*>(resource(t.id, RT_BITMAP));
        ASSERT_NE(strip, nullptr);
        // Separators take a place in the list but have no picture. Items 5, 0, 6 give a count of 3
        // but 2 buttons, so the strip must be 32 wide.
        EXPECT_EQ(strip->biWidth, buttons * 16);
        EXPECT_EQ(strip->biHeight, 15);
    }
}

// The images of a cursor or icon group: width and height of each.
std::vector<std::pair<int, int>> groupSizes(int id, LPCSTR type)
{
    DWORD size = 0;
    const auto* p = static_cast<const BYTE*>(resource(id, type, &size));
    // The directory header takes 6 bytes, with the image count in bytes 4 and 5, low byte first.
    // Missing or shorter data gives an empty list.
    if (!p || size < 6) return {};
    const int count = p[4] | p[5] << 8;
    std::vector<std::pair<int, int>> out;
    // An entry is read only if all its 14 bytes are inside the resource. Two images need 34 bytes;
    // with 33 the second is dropped, and the shorter list fails the caller's comparison.
    for (int i = 0; i < count && 6u + 14u * (i + 1) <= size; ++i) {
        const BYTE* e = p + 6 + 14 * i;
        // Cursor entries hold 16-bit sizes, and the height covers both image and mask, so 32 by 64
        // stands for 32 by 32. Icon entries have one byte for each side, where 0 means 256.
        if (type == RT_GROUP_CURSOR)
            out.emplace_back(e[0] | e[1] << 8, (e[2] | e[3] << 8) / 2);
        else
            out.emplace_back(e[0] ? e[0] : 256, e[1] ? e[1] : 256);
    }
    return out;
}

TEST(MorvaneResPictures, CursorsHaveTheirHotSpots)
{
    ASSERT_EQ(std::size(kCursors), 40u);
    int present = 0;
    for (const CursorCase& c : kCursors) {
        SCOPED_TRACE("cursor " + std::to_string(c.id));
        HCURSOR cursor = LoadCursorA(morvres::Library(), MAKEINTRESOURCEA(c.id));
        // A cursor that waits for its tool may be absent and is then not counted; any other
        // missing cursor fails below.
        if (!cursor && c.withItsTool) continue;
        ASSERT_NE(cursor, nullptr);
        ++present;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(cursor, &info));
        EXPECT_FALSE(info.fIcon);
        if (c.withItsTool) {
            EXPECT_LT(info.xHotspot, 32u);
            EXPECT_LT(info.yHotspot, 32u);
        } else {
            EXPECT_EQ(static_cast<int>(info.xHotspot), c.x);
            EXPECT_EQ(static_cast<int>(info.yHotspot), c.y);
        }
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        const bool small = c.id == 1686 || c.id == 1687 || c.id == 30978;
        // The comparison follows the order in the group, so the 32 pixel image must come before
        // the 16 pixel one.
        std::vector<std::pair<int, int>> want = {{32, 32}};
        if (small) want.emplace_back(16, 16);
        EXPECT_EQ(groupSizes(c.id, RT_GROUP_CURSOR), want);
    }
    // A cursor group in the library that the table doesn't list makes this count too high.
    EXPECT_EQ(countOf(RT_GROUP_CURSOR), present);
    EXPECT_GE(present, 31);
}

TEST(MorvaneResPictures, IconsHaveTheirSizes)
{
    EXPECT_EQ(countOf(RT_GROUP_ICON), 14);
    const std::vector<std::pair<int, int>> large = {{16, 16}, {32, 32}, {48, 48}, {256, 256}}, single = {{32, 32}};
    // These six ids and the eight added below make up the 14 groups counted above.
    std::vector<int> ids = {100, 1861, 1849, 1850, 1851, 1852};
    for (int id = 4100; id <= 4107; ++id) ids.push_back(id);
    for (int id : ids) {
        SCOPED_TRACE("icon " + std::to_string(id));
        EXPECT_EQ(groupSizes(id, RT_GROUP_ICON), id == 100 || id == 1861 ? large : single);
        // An icon from LoadIconA is shared and is not destroyed here, unlike the bitmaps
        // GetIconInfo creates.
        HICON icon = LoadIconA(morvres::Library(), MAKEINTRESOURCEA(id));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        EXPECT_TRUE(info.fIcon);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
}

} // namespace

namespace {

TEST(MorvaneResPictures, TheImageBundleHoldsTheProductPictureAndTheLogo)
{
    // Beside the program as the About box and the splash window read it:
    // "KDAT", version 200, the count and a table of offsets in the first
    // 476 bytes, each image a picture the bitmap library reads.
    char path[4096] = {};
    GetModuleFileNameA(morvres::Library(), path, sizeof path);
    std::string file = path;
    // The folder is kept with its slash, so "/a/b.dll" leads to "/a/morvimgs.dat". Without any
    // slash the prefix is empty and the name is relative.
    file = file.substr(0, file.rfind('/') + 1) + "morvimgs.dat";
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr) << file;
    std::vector<unsigned char> data;
    // The int keeps a 0xFF byte distinct from EOF, so reading doesn't stop early.
    for (int c; (c = std::fgetc(f)) != EOF;) data.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    // Reads four bytes, low byte first: C8 00 00 00 gives 200. The highest byte is made unsigned
    // before the shift because 0x80 or more would not fit a signed int. The caller must make sure
    // that at + 3 is inside the data.
    auto at32 = [&](size_t at) {
        return static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                          static_cast<std::uint32_t>(data[at + 3]) << 24);
    };
    ASSERT_GE(data.size(), 476u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "KDAT");
    EXPECT_EQ(at32(68), 200u);
    ASSERT_EQ(at32(72), 2u);
    const std::pair<int, int> sizes[] = {{400, 256}, {24, 24}};
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        const std::uint32_t offset = at32(76 + 4 * i);
        ASSERT_LT(offset + 24u, data.size());
        QImage image;
        // The table holds no lengths, so an image ends where the next one starts and the last ends
        // with the file.
        const std::uint32_t end = i + 1 < 2 ? at32(76 + 4 * (i + 1)) : static_cast<std::uint32_t>(data.size());
        ASSERT_TRUE(image.loadFromData(data.data() + offset, static_cast<int>(end - offset)));
        EXPECT_EQ(image.width(), sizes[i].first);
        EXPECT_EQ(image.height(), sizes[i].second);
    }
}

} // namespace
