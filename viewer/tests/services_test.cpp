// The application shell's services: settings, screen fitting and
// cascading, progress reporting, grouped sizes and image strips.
#include "viewer_test_env.h"

#include "app_services.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "res/resource.h"
#include "win/user_testing.h"

#include <cstring>
#include <fstream>

using namespace kpv;

namespace {

// Gives each test a pretended screen of fixed size, so the expected rectangles do not depend on
// the machine's display. The override is kept outside the fixture object, so TearDown has to put
// it back to 0 x 0 or the size would reach later tests.
class Services : public ::testing::Test {
protected:
    void SetUp() override
    {
        kpvtest::app();
        kvSetScreenSizeOverride(1000, 800); // full-screen area 1000 x 781
    }
    void TearDown() override { kvSetScreenSizeOverride(0, 0); }
};

struct RectCase {
    RECT in, out;
};

// Uses EXPECT rather than ASSERT so that one failing case reports all four edges; i is the row of
// the caller's table, counted from 0.
void expectRect(const RECT& got, const RECT& want, const char* what, int i)
{
    EXPECT_EQ(got.left, want.left) << what << " " << i;
    EXPECT_EQ(got.top, want.top) << what << " " << i;
    EXPECT_EQ(got.right, want.right) << what << " " << i;
    EXPECT_EQ(got.bottom, want.bottom) << what << " " << i;
}

} // namespace

TEST_F(Services, RectanglesAreKeptOnTheScreen)
{
    // The tables of rectangles are worked out for exactly this area, so a different size stops the
    // test here instead of failing row by row.
    ASSERT_EQ(FullScreenArea().cx, 1000);
    ASSERT_EQ(FullScreenArea().cy, 781);
    // A rectangle that fits keeps its size: 700 to 900 is 200 high, so the bottom goes to 781 and
    // the top to 581. One wider than the screen, such as 50 to 1200, is cut to 20 to 980, a margin
    // of 20 on each side. The two directions are handled separately, so a row can be cut in width
    // and only moved in height.
    const RectCase cases[] = {
        {{-30, 10, 370, 310}, {0, 10, 400, 310}},       // off the left: moved, size kept
        {{800, 100, 1100, 400}, {700, 100, 1000, 400}}, // past the right: moved back
        {{50, 100, 1200, 400}, {20, 100, 980, 400}},    // wider than the screen
        {{10, 700, 410, 900}, {10, 581, 410, 781}},     // past the bottom
        {{-100, -5, 1300, 200}, {20, 0, 980, 205}},     // both at once
        {{200, 100, 600, 460}, {200, 100, 600, 460}},   // inside
    };
    int i = 0;
    for (const RectCase& c : cases) {
        RECT r = c.in;
        FitRectToScreen(&r.left, &r.top, &r.right, &r.bottom);
        expectRect(r, c.out, "fit", i++);
    }
}

TEST_F(Services, CascadeMovesFiftyPixelsAndWrapsAtTheEdges)
{
    // Each direction wraps to 0 on its own and the size is kept. In the second row the right edge
    // would be 960 + 50 = 1010, past 1000, so left becomes 0 while top still moves to 150. In the
    // third the bottom would be 740 + 50 = 790, past 781.
    const RectCase cases[] = {
        {{200, 100, 600, 460}, {250, 150, 650, 510}},
        {{600, 100, 960, 460}, {0, 150, 360, 510}}, // the right edge would pass the screen
        {{0, 400, 300, 740}, {50, 0, 350, 340}},    // the bottom edge would
    };
    int i = 0;
    for (const RectCase& c : cases) {
        RECT r = c.in;
        OffsetRectForCascade(&r.left, &r.top, &r.right, &r.bottom);
        expectRect(r, c.out, "cascade", i++);
    }
}

TEST_F(Services, SettingsLiveUnderTheProductKeyAndClampOnlyWithARange)
{
    EXPECT_EQ(AppRegKeyPath(nullptr), "SOFTWARE\\KAVREN\\Kavren Viewer 4");
    EXPECT_EQ(AppRegKeyPath("Dlgs\\Compress"), "SOFTWARE\\KAVREN\\Kavren Viewer 4\\Dlgs\\Compress");
    // Twelve bytes hold 11 characters and the terminator, so the path is cut short but still ends
    // properly.
    char small[12];
    GetAppRegKeyPath(small, sizeof small, "Settings");
    EXPECT_STREQ(small, "SOFTWARE\\KA");

    EXPECT_EQ(LoadAppRegInt("Test", "Missing", 42, 0, 10), 10); // the default is clamped too
    // Equal bounds mean no range, so 42 comes back as it is.
    EXPECT_EQ(LoadAppRegInt("Test", "Missing", 42, 0, 0), 42);
    SaveAppRegInt("Test", "Value", 500);
    EXPECT_EQ(LoadAppRegInt("Test", "Value", 1, 0, 100), 100);
    // Getting 500 here also shows that the clamped read before it left the stored value alone.
    EXPECT_EQ(LoadAppRegInt("Test", "Value", 1, 5, 5), 500);
    EXPECT_EQ(LoadAppRegInt("Test", "Value", 1, 600, 700), 600);
    // The flag is stored as a plain number: 7 comes back as 7, not reduced to 1.
    SaveAppRegBOOL("Test", "Flag", 7);
    EXPECT_EQ(LoadAppRegBOOL("Test", "Flag", FALSE), 7);
    // Must come before the save below, because it expects the default for a name not yet stored.
    EXPECT_EQ(LoadAppRegString("Test", "Text", "image"), "image");
    SaveAppRegString("Test", "Text", "/home/user/pictures/a.png");
    EXPECT_EQ(LoadAppRegString("Test", "Text", "image"), "/home/user/pictures/a.png");
    // A string value read as a number keeps the default.
    EXPECT_EQ(LoadAppRegInt("Test", "Text", 3, 0, 0), 3);
}

TEST_F(Services, SizesAreGroupedByThreeDigits)
{
    struct Case {
        long long n;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1000, "1 000 bytes"},
        {1234567, "1 234 567 bytes"},
        {123456789012LL, "123 456 789 012 bytes"},
    };
    // Groups are counted from the right, so the first may have one to three digits; 999 and 1000
    // sit on either side of the first separator.
    for (const Case& c : cases) EXPECT_EQ(FormatGroupedSize(c.n), c.text);
}

namespace {

// A window that keeps the progress messages it gets.
class ProgressSink : public CWnd {
public:
    struct Msg {
        UINT message;
        WPARAM w;
        LPARAM l;
    };
    std::vector<Msg> seen;
    // Records the progress messages and reports them as handled; the rest go on to the base class,
    // which the window needs for its creation and destruction. The range test relies on the step
    // message's number lying between those of start and end.
    BOOL OnWndMsg(UINT message, WPARAM w, LPARAM l, LRESULT* result) override
    {
        if (message >= WM_KPV_PROGRESS_START && message <= WM_KPV_PROGRESS_END) {
            seen.push_back({message, w, l});
            if (result) *result = 0;
            return TRUE;
        }
        return CWnd::OnWndMsg(message, w, l, result);
    }
};

// Writes a strip file: a 476-byte header, then the pictures one after another. The offsets start
// at byte 76 with four bytes each, so there is room for (476 - 76) / 4 = 100. The count is written
// as given, not taken from files, so a test can make a header that claims more pictures than it
// holds.
std::string writeStrip(const std::string& name, int count, int version, const std::vector<std::string>& files,
                       size_t cut = 0)
{
    std::string out(476, '\0');
    std::memcpy(out.data(), "KDAT", 4);
    // Stores the lowest byte first whatever the machine's byte order; 200 becomes C8 00 00 00.
    auto put = [&](size_t at, int v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char((unsigned(v) >> (8 * i)) & 0xFF);
    };
    put(68, version);
    put(72, count);
    for (size_t i = 0; i < files.size(); ++i) {
        // The offset has to be taken before the picture is appended: at that moment the size of
        // out is where the picture will start, 476 for the first.
        put(76 + 4 * i, int(out.size()));
        out += kpvtest::readFile(files[i]);
    }
    // A cut of 0 keeps the whole file.
    if (cut) out.resize(cut);
    const std::string path = kpvtest::scratch() + "/" + name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

} // namespace

TEST_F(Services, ProgressStartsPendingWithTheFirstStep)
{
    ProgressSink sink;
    ASSERT_TRUE(sink.CreateEx(0, nullptr, "sink", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ProgressStartPending(sink.m_hWnd, IDS_PROGRESS_SAVE, 10);
    ProgressStep(0, 1, 10);
    ProgressStep(0, 2, 10);
    ProgressEnd();
    // Stops the test if the number differs, since the lines below index into seen.
    ASSERT_EQ(sink.seen.size(), 4u);
    EXPECT_EQ(sink.seen[0].message, UINT(WM_KPV_PROGRESS_START));
    EXPECT_EQ(sink.seen[0].w, WPARAM(IDS_PROGRESS_SAVE));
    EXPECT_EQ(sink.seen[0].l, 10);
    EXPECT_EQ(sink.seen[1].message, UINT(WM_KPV_PROGRESS_STEP));
    EXPECT_EQ(sink.seen[2].message, UINT(WM_KPV_PROGRESS_STEP));
    EXPECT_EQ(sink.seen[3].message, UINT(WM_KPV_PROGRESS_END));

    // The variant with a total starts with the library's total.
    sink.seen.clear();
    ProgressStartPending(sink.m_hWnd, IDS_PROGRESS_CONVERT, 10);
    ProgressStepWithTotal(0, 1, 40);
    ASSERT_EQ(sink.seen.size(), 2u);
    // The start announced 10, yet 40 arrives: the start message is held back until the first step,
    // which can still replace the total.
    EXPECT_EQ(sink.seen[0].l, 40);
    // Ends the run so that the flush below finds no target.
    ProgressEnd();
    // Without a target nothing is sent.
    sink.seen.clear();
    FlushProgress();
    EXPECT_TRUE(sink.seen.empty());
    sink.DestroyWindow();
}

TEST_F(Services, StripPicturesLoadOnlyBelowTheCountAndTheHundredOffsets)
{
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        // The widths 10, 11 and 12 tell the pictures apart when they are read back by index.
        const short image = KBLCreateImage(10 + i, 7, 24);
        ASSERT_NE(image, 0);
        files.push_back(kpvtest::scratch() + "/strip" + std::to_string(i) + ".png");
        ASSERT_TRUE(KBLSaveImage(image, files.back().c_str(), KBL_FORMAT_PNG, 0x04, 75, nullptr));
        KBLDeleteImage(image);
    }
    const std::string good = writeStrip("good.dat", 3, 200, files);
    for (int i = 0; i < 3; ++i) {
        const short image = LoadStripImage(nullptr, good.c_str(), i);
        EXPECT_EQ(KBLWidth(image), 10 + i) << i;
        KBLDeleteImage(image);
    }
    struct Case {
        std::string path;
        int index;
    } refused[] = {
        {good, 3},
        {good, -1},
        {writeStrip("old.dat", 3, 199, files), 0},
        {writeStrip("short.dat", 3, 200, files, 400), 0},
        // A count above 100 must not reach past the header's offsets.
        {writeStrip("many.dat", 150, 200, files), 120},
        {kpvtest::scratch() + "/missing.dat", 0},
    };
    // Refusal is a return of 0. With three pictures the valid indexes are 0 to 2, version 199 is
    // refused where 200 loads, and a cut at 400 ends inside the header. For index 120 the offset
    // would be read at 76 + 4 * 120 = 556, which lies in picture data.
    for (const Case& c : refused) EXPECT_EQ(LoadStripImage(nullptr, c.path.c_str(), c.index), 0) << c.path;

    // The program's own strip holds the About box's pictures.
    State().programFolder = kpvtest::binFolder();
    // This call takes no path, so the program folder has to be set first.
    for (int index : {3, 9}) {
        const short image = LoadImageFromBundle(nullptr, index, FALSE);
        EXPECT_EQ(KBLWidth(image), 48) << index;
        KBLDeleteImage(image);
    }
    EXPECT_EQ(LoadImageFromBundle(nullptr, 10, FALSE), 0);
}
