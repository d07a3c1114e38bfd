// The filter host: lists from test folders, a run checked against the gmic
// program, damaged files, and the list file's round trip.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kbl32c.h"
#include "kpi32.h"
#include "win/thread.h"

namespace fs = std::filesystem;

namespace {

// Each instance makes a directory of its own and deletes it with all its contents at the end of
// its scope. The tests declare it before the host that reads from it, so the files outlive that
// host.
struct Folder {
    fs::path path;
    Folder()
    {
        // The process id keeps test programs that run side by side apart, and the counter does so
        // for several folders in one process, as with a, b and data in the round-trip test.
        path = fs::temp_directory_path() / ("kpi32_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    void write(const std::string& name, const std::string& text) const
    {
        // An output stream creates no directories, so a name with a subfolder in it needs that
        // subfolder made first.
        fs::create_directories((path / name).parent_path());
        // Binary mode and the string's own length carry NUL bytes through unchanged, which the
        // damaged-file test depends on. The temporary stream closes at the end of the statement,
        // so the file is complete when this returns.
        std::ofstream(path / name, std::ios::binary) << text;
    }
    static int& counter()
    {
        // Returned by reference, so the increment in the constructor lasts for the next folder.
        static int n = 0;
        return n;
    }
};

// Two entries in two categories. The tests rely on their order: index 0 is "Blur It" under "Soft",
// index 1 is "Darken" under "Tone". The radius default of 2.5 is also the value given to the gmic
// program in the comparison run, so the two must change together.
const char* kFilters = "#@gui <b>Soft</b>\n"
                       "#@gui Blur It : t_blur\n"
                       "#@gui : Radius = float(2.5,0,10)\n"
                       "t_blur :\n  blur $1\n"
                       "#@gui <b>Tone</b>\n"
                       "#@gui Darken : t_dark\n"
                       "#@gui : Amount = int(40,0,255)\n"
                       "#@gui : Note = note(\"ignored\")\n"
                       "t_dark :\n  - $1 cut 0,255\n";

// Owns one host handle for a scope. The constructor uses EXPECT because gtest's ASSERT macros
// return from the function, which a constructor does not allow.
struct Host {
    HKPIHOST h = nullptr;
    Host() { EXPECT_EQ(KPICreateHost(&h), KPI_OK); }
    ~Host() { KPIFreeHost(h); }
    UINT count() const
    {
        UINT n = 0;
        KPICountFilters(h, &n);
        return n;
    }
};

// A test picture with structure in every channel.
short makeImage(int w, int h)
{
    short image = KBLCreateImage(w, h, 24);
    BYTE* bits = KBLGetBits(image);
    int scan = KBLGetScanBytes(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stored bottom up, so y = 0 at the top lands in the last row: with h = 30 it
            // is row 29. The stride comes from the library because rows may be padded.
            BYTE* p = bits + (h - 1 - y) * scan + x * 3;
            // Blue changes at every pixel and wraps at 256: x = 7, y = 0 gives 259 & 255 = 3.
            p[0] = static_cast<BYTE>((x * 37 + y * 11) & 255);
            // Green is a checkerboard of 4 by 4 squares, which gives a blur hard edges to work on.
            p[1] = static_cast<BYTE>(((x / 4 + y / 4) & 1) ? 230 : 20);
            // Red climbs from 0 at the left edge to 255 at x = w - 1. The width must be at least
            // 2, or this divides by zero.
            p[2] = static_cast<BYTE>(x * 255 / (w - 1));
        }
    return image;
}

// Reads with the same layout that makeImage writes: y counts from the top, and c is 0 for blue, 1
// for green, 2 for red. It fits 24-bit images only, since it steps three bytes per pixel.
BYTE channel(short image, int x, int y, int c)
{
    return KBLGetBits(image)[(KBLHeight(image) - 1 - y) * KBLGetScanBytes(image) + x * 3 + c];
}

int run(const std::string& command)
{
    return std::system(command.c_str());
}

} // namespace

TEST(Kpi32List, EntriesCategoriesAndMenuWithinBounds)
{
    Folder folder;
    folder.write("a.gmic", kFilters);
    // A well-formed entry in a file with another extension. The count of 2 below shows that it is
    // not picked up.
    folder.write("readme.txt", "#@gui Not A Filter : t_blur\n");
    Host host;
    ASSERT_EQ(KPIAddFolder(host.h, folder.path.c_str()), KPI_OK);
    ASSERT_EQ(host.count(), 2u);
    const char* category = nullptr;
    EXPECT_STREQ(KPIFilterName(host.h, 0, &category), "Blur It");
    EXPECT_STREQ(category, "Soft");
    EXPECT_STREQ(KPIFilterName(host.h, 1, &category), "Darken");
    EXPECT_STREQ(category, "Tone");
    // The folder, a folder inside it and the same folder by another name are one.
    fs::create_directories(folder.path / "sub");
    // Folders below a listed one count as covered by it.
    EXPECT_EQ(KPIAddFolder(host.h, (folder.path / "sub").c_str()), KPI_ALREADY);
    // This path only resolves because "sub" was created above; it leads back to the listed folder.
    EXPECT_EQ(KPIAddFolder(host.h, (folder.path / "sub" / "..").c_str()), KPI_ALREADY);
    EXPECT_LT(KPIAddFolder(host.h, (folder.path / "missing").c_str()), 0);

    HMENU menu = CreatePopupMenu();
    // The range includes both ends, so 43000 to 43000 has room for a single item. The return value
    // is the number of items added.
    EXPECT_EQ(KPIAppendMenu(host.h, menu, 43000, 43000), 1); // the second does not fit
    EXPECT_EQ(GetMenuItemCount(menu), 1);                    // one submenu, "Soft"
    DestroyMenu(menu);
    menu = CreatePopupMenu();
    // Appending again gives the entries new ids from the new first id: "Blur It" becomes 43500 and
    // "Darken" 43501. The opens below go by this second range.
    EXPECT_EQ(KPIAppendMenu(host.h, menu, 43500, 44998), 2);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    char text[64] = {};
    GetMenuStringA(GetSubMenu(menu, 1), 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Darken");
    EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 1), 0), 43501u);
    DestroyMenu(menu);

    HKPIFILTER filter = nullptr;
    EXPECT_EQ(KPIOpenFilter(host.h, 43501, &filter), KPI_OK);
    KPICloseFilter(filter);
    // 43502 is one past the last entry and 43499 one before the first, so both ends of the range
    // are tested.
    EXPECT_LT(KPIOpenFilter(host.h, 43502, &filter), 0);
    EXPECT_LT(KPIOpenFilter(host.h, 43499, &filter), 0);
    // A failed open has to leave null, not the handle that was opened and closed before.
    EXPECT_EQ(filter, nullptr);
}

TEST(Kpi32List, DamagedFileSkippedAndAddFails)
{
    Folder folder;
    folder.write("good.gmic", kFilters);
    // The length is given because a string built from the literal alone would end at the embedded
    // NUL. The 30 bytes are the 29 characters written here and the literal's terminator.
    folder.write("binary.gmic", std::string("#@gui Broken : t_x\n\0\x01\x02garbage", 30));
    folder.write("malformed.gmic", "#@gui Lost entry without a command\nt_y :\n  blur 1\n");
    Host host;
    EXPECT_EQ(KPIAddFolder(host.h, folder.path.c_str()), KPI_E_SCAN);
    EXPECT_EQ(host.count(), 2u); // the good file's entries stay
    // The rescan reports the same error again, so the folder stays listed although adding it
    // returned a failure.
    EXPECT_EQ(KPIRescan(host.h), KPI_E_SCAN);
    EXPECT_EQ(host.count(), 2u);
}

TEST(Kpi32List, AddRescanRemoveSaveRoundTrip)
{
    Folder a, b, data;
    a.write("a.gmic", kFilters);
    b.write("b.gmic", "#@gui Invert : t_inv\nt_inv :\n  negate 255\n");
    const std::string list = (data.path / "KMEPlugIns.ini").string();
    {
        Host host;
        ASSERT_EQ(KPIAddFolder(host.h, a.path.c_str()), KPI_OK);
        ASSERT_EQ(KPIAddFolder(host.h, b.path.c_str()), KPI_OK);
        EXPECT_EQ(host.count(), 3u);
        // Written after the folder was added, so the host learns of it only through the rescan: 3
        // entries become 4.
        b.write("c.gmic", "#@gui Second : t_inv2\nt_inv2 :\n  negate 255\n");
        EXPECT_EQ(KPIRescan(host.h), KPI_OK);
        EXPECT_EQ(host.count(), 4u);
        // Saved while both folders are listed. The removal that follows is not saved, which is why
        // the loaded host below has 4 entries again.
        ASSERT_EQ(KPISaveList(host.h, list.c_str()), KPI_OK);
        EXPECT_EQ(KPIRemoveFolder(host.h, a.path.c_str()), KPI_OK);
        EXPECT_EQ(host.count(), 2u);
        EXPECT_LT(KPIRemoveFolder(host.h, a.path.c_str()), 0);
    }
    Host loaded;
    ASSERT_EQ(KPILoadList(loaded.h, list.c_str()), KPI_OK);
    EXPECT_EQ(loaded.count(), 4u);
    // Taking out the folder with b.gmic and c.gmic leaves the two entries of a.gmic for the second
    // save and load.
    ASSERT_EQ(KPIRemoveFolder(loaded.h, b.path.c_str()), KPI_OK);
    ASSERT_EQ(KPISaveList(loaded.h, list.c_str()), KPI_OK);
    Host again;
    ASSERT_EQ(KPILoadList(again.h, list.c_str()), KPI_OK);
    EXPECT_EQ(again.count(), 2u);
    // A folder given in place of a list file lists that folder alone.
    Host byFolder;
    ASSERT_EQ(KPILoadList(byFolder.h, b.path.c_str()), KPI_OK);
    EXPECT_EQ(byFolder.count(), 2u);
}

TEST(Kpi32List, MissingListFileMeansTheShippedFolder)
{
    Folder data;
    Host host;
    ASSERT_EQ(KPILoadList(host.h, (data.path / "none.ini").c_str()), KPI_OK);
    // A lower bound, so adding filters to the shipped folder does not break the test.
    EXPECT_GE(host.count(), 25u);
    char folder[4096];
    ASSERT_GT(KPIDefaultFolder(folder, sizeof folder), 0);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "kavren.gmic"));
}

TEST(Kpi32Run, BlurMatchesGmicProgramAndMaskLimitsIt)
{
    Folder folder;
    folder.write("a.gmic", kFilters);
    Host host;
    ASSERT_EQ(KPIAddFolder(host.h, folder.path.c_str()), KPI_OK);
    HMENU menu = CreatePopupMenu();
    // Appending to a menu is what gives the entries their command ids. The ids outlive the menu,
    // as the open below shows.
    KPIAppendMenu(host.h, menu, 43000, 44998);
    DestroyMenu(menu);
    HKPIFILTER filter = nullptr;
    ASSERT_EQ(KPIOpenFilter(host.h, 43000, &filter), KPI_OK);

    const int w = 40, h = 30;
    short image = makeImage(w, h);
    // Both formats are lossless here, so the comparison measures the filter and not the file
    // format.
    const std::string in = (folder.path / "in.bmp").string(), out = (folder.path / "out.png").string();
    ASSERT_TRUE(KBLSaveImage(image, in.c_str(), KBL_FORMAT_BMP, 0, 0, nullptr));
    // The same command with the entry's default radius. The cut and round bring the blurred values
    // back to whole numbers from 0 to 255 before they are saved.
    ASSERT_EQ(run("gmic -v -1 " + in + " blur 2.5 cut 0,255 round o " + out + " 2>/dev/null"), 0);
    short expected = KBLLoadImage(nullptr, out.c_str(), nullptr);
    ASSERT_NE(expected, 0);

    struct Progress {
        // Starting at -1 lets a first report of 0 pass the check that progress does not go back.
        int calls = 0, last = -1;
        // Taken on the test's thread, so the callback can check that it is called on the thread
        // that started the run.
        std::thread::id thread = std::this_thread::get_id();
    } progress;
    // A message posted before the run is taken off the queue during it.
    MSG msg;
    // A thread gets its message queue with its first such call; without one the post below can
    // fail.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // this thread's queue
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_APP + 7, 0, 0));
    // The lambda captures nothing so that it converts to a plain function pointer; its state comes
    // in through the holder.
    KPICALLBACKS callbacks{sizeof(KPICALLBACKS), &progress,
                           [](void* holder, int done, int total) {
                               auto* p = static_cast<Progress*>(holder);
                               ++p->calls;
                               EXPECT_EQ(std::this_thread::get_id(), p->thread);
                               EXPECT_EQ(total, 100);
                               EXPECT_GE(done, p->last);
                               p->last = done;
                           },
                           nullptr};
    short result = 0;
    // The rectangle's right and bottom belong to the area, unlike the usual RECT convention, hence
    // the - 1.
    RECT all{0, 0, w - 1, h - 1};
    ASSERT_EQ(KPIRunFilter(filter, nullptr, image, &all, 0, &result, &callbacks), KPI_OK);
    ASSERT_NE(result, 0);
    EXPECT_EQ(KBLbpp(result), 24);
    EXPECT_GE(progress.calls, 2);
    EXPECT_EQ(progress.last, 100);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(channel(result, x, y, c) - channel(expected, x, y, c)));
    // One level of difference is allowed for rounding between the two routes.
    EXPECT_LE(worst, 1);

    // A mask whose left half is black filters that half alone; the area
    // limits the run further.
    short mask = KBLCreateImage(w, h, 1);
    // Index 0 is white and index 1 black, so each bit set below marks a pixel to be filtered.
    KBLSetColorToPalette(mask, 0, 0xFFFFFF);
    KBLSetColorToPalette(mask, 1, 0x000000);
    BYTE* bits = KBLGetBits(mask);
    // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1. Every row
    // gets the same bits, so the bottom-up row order does not matter here.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) bits[y * KBLGetScanBytes(mask) + x / 8] |= 0x80 >> (x % 8);
    short masked = 0;
    // With h = 30 this covers rows 0 to 15, as the bottom row is included.
    RECT area{0, 0, w - 1, h / 2};
    ASSERT_EQ(KPIRunFilter(filter, nullptr, image, &area, mask, &masked, nullptr), KPI_OK);
    int changedInside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Black half and area together: 20 columns by 16 rows, or 960 channel values that
                // may change. Everything else must equal the source exactly.
                bool filtered = x < w / 2 && y <= h / 2;
                if (!filtered)
                    ASSERT_EQ(channel(masked, x, y, c), channel(image, x, y, c)) << x << "," << y;
                else
                    changedInside += channel(masked, x, y, c) != channel(image, x, y, c);
            }
    EXPECT_GT(changedInside, 100);

    // A grey 24-bit image is required; an empty area fails.
    short grey = KBLCreateImage(w, h, 8);
    // Starts at a value other than 0, so the check below proves that a failed run resets the
    // result.
    short none = 5;
    EXPECT_LT(KPIRunFilter(filter, nullptr, grey, &all, 0, &none, nullptr), 0);
    EXPECT_EQ(none, 0);
    // Columns 45 to 49 lie wholly to the right of the 40 pixel wide image.
    RECT outside{w + 5, 0, w + 9, 4};
    EXPECT_LT(KPIRunFilter(filter, nullptr, image, &outside, 0, &none, nullptr), 0);
    KPICloseFilter(filter);
    for (short s : {image, expected, result, mask, masked, grey}) KBLDeleteImage(s);
}

TEST(Kpi32Run, EveryShippedFilterRunsWithItsDefaults)
{
    Host host;
    ASSERT_EQ(KPILoadList(host.h, fs::path(KPI_SHIPPED).parent_path().c_str()), KPI_OK);
    const UINT n = host.count();
    ASSERT_GE(n, 25u);
    HMENU menu = CreatePopupMenu();
    // The range holds 1999 ids, so every entry must fit, and entry i gets the id 43000 + i used in
    // the loop.
    ASSERT_EQ(KPIAppendMenu(host.h, menu, 43000, 44998), static_cast<int>(n));
    DestroyMenu(menu);
    short image = makeImage(24, 16);
    for (UINT i = 0; i < n; ++i) {
        HKPIFILTER filter = nullptr;
        ASSERT_EQ(KPIOpenFilter(host.h, 43000 + i, &filter), KPI_OK);
        short result = 0;
        EXPECT_EQ(KPIRunFilter(filter, nullptr, image, nullptr, 0, &result, nullptr), KPI_OK)
            << KPIFilterName(host.h, i, nullptr);
        EXPECT_NE(result, 0);
        // A filter that reports success but returns the picture unchanged counts as a failure.
        EXPECT_FALSE(KBLCompareImages(result, image)) << KPIFilterName(host.h, i, nullptr) << " changed nothing";
        KBLDeleteImage(result);
        KPICloseFilter(filter);
    }
    KBLDeleteImage(image);
}

// The caller's cancel answer is asked while the filter runs: TRUE stops it
// with no image; FALSE lets it finish.
TEST(Kpi32Run, ACancelAnswerStopsTheFilterWithNoImage)
{
    Host host;
    ASSERT_EQ(KPILoadList(host.h, fs::path(KPI_SHIPPED).parent_path().c_str()), KPI_OK);
    UINT oil = 0;
    bool found = false;
    // The entry is looked up by name because its index depends on the shipped files; the loop ends
    // at the first match.
    for (UINT i = 0; i < host.count() && !found; ++i)
        if (std::string(KPIFilterName(host.h, i, nullptr)).find("Oil") != std::string::npos) oil = i, found = true;
    ASSERT_TRUE(found) << "the shipped Oil Painting filter";
    HMENU menu = CreatePopupMenu();
    KPIAppendMenu(host.h, menu, 43000, 44998);
    DestroyMenu(menu);
    struct Case {
        BOOL answer;
        int result;
    } cases[] = {{TRUE, KPI_CANCELLED}, {FALSE, KPI_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        struct Asked {
            BOOL answer;
            int times = 0;
        } asked{c.answer};
        KPICALLBACKS callbacks{20, &asked, nullptr, nullptr, [](void* holder) -> BOOL {
                                   auto* a = static_cast<Asked*>(holder);
                                   ++a->times;
                                   return a->answer;
                               }};
        short image = makeImage(400, 300);
        HKPIFILTER filter = nullptr;
        ASSERT_EQ(KPIOpenFilter(host.h, 43000 + oil, &filter), KPI_OK);
        short result = 0;
        EXPECT_EQ(KPIRunFilter(filter, nullptr, image, nullptr, 0, &result, &callbacks), c.result);
        // An image comes back exactly when the run finished, so a cancelled one must leave 0.
        EXPECT_EQ(result != 0, c.result == KPI_OK);
        if (c.answer) EXPECT_EQ(asked.times, 1) << "asked until it says stop";
        KBLDeleteImage(result);
        KBLDeleteImage(image);
        KPICloseFilter(filter);
    }
}

TEST(Kpi32Run, ColourParametersAskTheCallerFirst)
{
    Folder folder;
    // One colour parameter fills three arguments, $1 to $3, and the command writes them over the
    // red, green and blue channels.
    folder.write("c.gmic", "#@gui Paint : t_paint\n#@gui : Colour = color(10,20,30)\n"
                           "t_paint :\n  s c f[0] $1 f[1] $2 f[2] $3 a c\n");
    Host host;
    ASSERT_EQ(KPIAddFolder(host.h, folder.path.c_str()), KPI_OK);
    HMENU menu = CreatePopupMenu();
    KPIAppendMenu(host.h, menu, 43000, 44998);
    DestroyMenu(menu);
    HKPIFILTER filter = nullptr;
    ASSERT_EQ(KPIOpenFilter(host.h, 43000, &filter), KPI_OK);
    short image = makeImage(8, 8);
    // Three ways to a colour: no callback keeps the default, a callback returning 1 supplies its
    // own, and one returning 0 leaves the default in place.
    struct Case {
        KPICOLORPROC ask;
        BYTE r, g, b;
    } cases[] = {
        {nullptr, 10, 20, 30},
        {[](HWND, int which, BYTE* r, BYTE* g, BYTE* b) {
             EXPECT_EQ(which, 0);
             *r = 200, *g = 100, *b = 50;
             return 1;
         },
         200, 100, 50},
        {[](HWND, int, BYTE*, BYTE*, BYTE*) { return 0; }, 10, 20, 30}, // the user chose none
    };
    for (const Case& c : cases) {
        KPICALLBACKS callbacks{sizeof(KPICALLBACKS), nullptr, nullptr, c.ask};
        short result = 0;
        ASSERT_EQ(KPIRunFilter(filter, reinterpret_cast<HWND>(1), image, nullptr, 0, &result, &callbacks), KPI_OK);
        // The command fills whole channels, so any one pixel will do. Red is channel 2 because the
        // bytes run blue, green, red.
        EXPECT_EQ(channel(result, 3, 4, 2), c.r);
        EXPECT_EQ(channel(result, 3, 4, 1), c.g);
        EXPECT_EQ(channel(result, 3, 4, 0), c.b);
        KBLDeleteImage(result);
    }
    KPICloseFilter(filter);
    KBLDeleteImage(image);
}
