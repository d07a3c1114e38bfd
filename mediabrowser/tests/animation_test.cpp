// Animations in the browser: an animated GIF or a FLIC opens in the
// animation player placed at the current cell, which Enter or Escape close;
// the current animated entry plays in its cell after three steps and loops,
// pauses with the view and stops for the full-size player.
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "frame.h"
#include "document/listing_thread.h"
#include "views/thumbnails.h"

#include "document/doc.h"
#include "gifanim/anim_player.h"
#include "win/time.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kme;

namespace {

void put(std::string& s, unsigned v, int bytes)
{
    for (int k = 0; k < bytes; ++k) s += char((v >> (8 * k)) & 0xFF);
}

// An FLC of frames in one colour each (palette chunk, pixels copied whole).
void writeFlc(const std::string& path, int w, int h, const std::vector<unsigned>& rgbs, unsigned speedMs)
{
    std::string body;
    for (unsigned rgb : rgbs) {
        std::string palette;
        put(palette, 1, 2);
        put(palette, 0, 2);
        for (int c = 0; c < 256; ++c) {
            const unsigned colour = c == 0 ? rgb : unsigned(c * 0x010101);
            for (int shift : {16, 8, 0}) palette += char((colour >> shift) & 0xFF); // red, green, blue
        }
        std::string chunks;
        for (auto [type, data] : {std::pair{4u, palette}, std::pair{16u, std::string(size_t(w * h), '\0')}}) {
            if (data.size() & 1) data += '\0';
            put(chunks, unsigned(6 + data.size()), 4);
            put(chunks, type, 2);
            chunks += data;
        }
        put(body, unsigned(16 + chunks.size()), 4);
        put(body, 0xF1FA, 2);
        put(body, 2, 2);
        body += std::string(8, '\0') + chunks;
    }
    std::string head;
    put(head, unsigned(128 + body.size()), 4);
    put(head, 0xAF12, 2);
    put(head, unsigned(rgbs.size()), 2);
    put(head, unsigned(w), 2);
    put(head, unsigned(h), 2);
    put(head, 8, 4);
    put(head, speedMs, 4);
    head.resize(80, '\0');
    put(head, 128, 4);
    head.resize(128, '\0');
    std::ofstream(path, std::ios::binary) << head << body;
}

HWND shownAnimationPlayer()
{
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND w, LPARAM out) -> BOOL {
            char cls[64] = {};
            ::GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == kga::kAnimPlayerClass && ::IsWindowVisible(w)) {
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string titleOf(HWND w)
{
    char t[256] = {};
    ::GetWindowTextA(w, t, sizeof t);
    return t;
}

class AnimationWindow : public kmetest::BrowserWindow {
protected:
    void SetUp() override
    {
        kmetest::BrowserWindow::SetUp();
        folder = kmetest::home() + "/Animations";
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Three frames of 3 hundredths played once (no looping extension),
        // the same looping for ever; a GIF of one image.
        const std::string gif = "convert -delay 3 -size 40x30 xc:red xc:lime xc:blue '" + path("anim.gif") +
                                "' && gifsicle --batch --no-loopcount '" + path("anim.gif") +
                                "' && convert -delay 3 -size 40x30 xc:red xc:lime xc:blue -loop 0 '" +
                                path("loops.gif") + "' && convert -size 40x30 xc:orange '" + path("still.gif") + "'";
        ASSERT_EQ(std::system(gif.c_str()), 0);
        writeFlc(path("colours.flc"), 32, 24, {0xFF0000, 0x00C800, 0x0000FF}, 40);
        tree->Refresh(FALSE);
        kmetest::drain();
        ASSERT_TRUE(select(folder));
        ASSERT_TRUE(kmetest::pumpUntil(
            [&] {
                for (const char* n : {"anim.gif", "loops.gif", "still.gif", "colours.flc"})
                    if (!node(n) || !node(n)->cell || node(n)->cell->Image().Picture() == 0) return false;
                return !CThreadAdresar::IsReading() && !Shared().readerRunning.load();
            },
            20000));
    }
    CKThumbnailWnd& grid() { return *doc->Thumbnails(); }
    ThumbNode* node(const char* name)
    {
        for (ThumbNode* n = grid().First(); n; n = n->next)
            if (std::string(n->name) == name) return n;
        return nullptr;
    }
    void makeCurrent(const char* name)
    {
        grid().SendMessage(kMsgPassState, WPARAM(node(name)->index), 3);
        kmetest::drain();
    }
    void open(const char* name)
    {
        makeCurrent(name);
        grid().SendMessage(WM_COMMAND, kCmdOpenCurrent);
        kmetest::drain();
    }
    std::string path(const char* name) const { return folder + "/" + name; }
    std::string folder;
};

} // namespace

TEST_F(AnimationWindow, AnAnimationOpensInThePlayerAtItsCellWhichEnterOrEscapeClose)
{
    open("anim.gif");
    HWND player = shownAnimationPlayer();
    ASSERT_TRUE(player) << "the animation player shows";
    EXPECT_EQ(::GetWindow(player, GW_OWNER), frame->m_hWnd) << "owned by the main window";
    EXPECT_EQ(titleOf(player), "anim.gif");
    const DWORD style = DWORD(::GetWindowLongA(player, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | 0xFF),
              DWORD(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | 0x61));
    CRect client, outer;
    ::GetClientRect(player, &client);
    ::GetWindowRect(player, &outer);
    EXPECT_EQ(client.Height(), 30 + kga::kAnimToolbarHeight) << "the animation below its toolbar";
    // Placed while it had no client area, by the corner of the current cell.
    POINT corner{0, 0};
    ::ClientToScreen(node("anim.gif")->cell->m_hWnd, &corner);
    const POINT at = PlayerPlace(corner, SIZE{outer.Width() - client.Width(), outer.Height() - client.Height()},
                                 SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)});
    EXPECT_EQ(outer.TopLeft(), CPoint(at));
    // Its tick thread plays it through: 1129 answers 1 once the last frame's delay has passed.
    EXPECT_EQ(::SendMessageA(player, kga::kAnimIsStopped, 0, 0), 0);
    EXPECT_TRUE(kmetest::pumpUntil([&] { return ::SendMessageA(player, kga::kAnimIsStopped, 0, 0) == 1; }, 5000));
    kmetest::screenshot(player, "kmexplorer_animation_player");

    // A FLIC in the same window.
    open("colours.flc");
    EXPECT_EQ(shownAnimationPlayer(), player);
    EXPECT_EQ(titleOf(player), "colours.flc");
    ::GetClientRect(player, &client);
    EXPECT_EQ(client.Height(), 24 + kga::kAnimToolbarHeight);

    for (UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
        open("anim.gif");
        HWND shown = shownAnimationPlayer();
        ASSERT_TRUE(shown);
        ::SendMessageA(shown, WM_KEYDOWN, key, 0);
        EXPECT_TRUE(kmetest::pumpUntil([&] { return !::IsWindow(shown); }, 3000)) << "closed by key " << key;
        EXPECT_FALSE(grid().FullAnimPlayer());
    }
}

TEST_F(AnimationWindow, TheCurrentAnimationPlaysInItsCellAfterThreeStepsAndLoopsUntilTheFullPlayerOpens)
{
    frame->SetActiveView(static_cast<CView*>(grid().GetParent()));
    ::SetActiveWindow(frame->m_hWnd);
    // The steps below stand in for the grid's own 200 ms tick (timer 1),
    // which would otherwise add steps whenever a pump runs long.
    ::KillTimer(grid().m_hWnd, 1);
    makeCurrent("anim.gif");
    CKThumbCell* cell = node("anim.gif")->cell;
    auto step = [&] { grid().SendMessage(WM_TIMER, 0, 0); };
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_FALSE(cell->Playing()) << "step " << i << ": not yet";
    }
    step();
    ASSERT_TRUE(cell->Playing());
    HWND player = cell->InlineAnimation();
    ASSERT_TRUE(player);
    EXPECT_EQ(::GetParent(player), cell->m_hWnd);
    EXPECT_EQ(titleOf(player), "PlayANIMGIF");
    EXPECT_EQ(DWORD(::GetWindowLongA(player, GWL_STYLE)) & ~DWORD(WS_VISIBLE), 0x46000017u);
    EXPECT_TRUE(::IsWindowVisible(player)) << "it shows what it plays";
    CRect placed;
    ::GetWindowRect(player, &placed);
    ::MapWindowPoints(nullptr, cell->m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed, CRect(cell->PictureRect())) << "over the picture";
    EXPECT_NE(cell->Image().Flags() & CKThumbImage::kNoBadge, 0) << "the badge hidden while it plays";
    // A file that plays once ends, and the next steps leave it on its last frame.
    ASSERT_TRUE(kmetest::pumpUntil([&] { return ::SendMessageA(player, kga::kAnimIsStopped, 0, 0) == 1; }, 5000));
    for (int i = 0; i < 3; ++i) step();
    EXPECT_EQ(::SendMessageA(player, kga::kAnimIsStopped, 0, 0), 1) << "the file's count, not the cell's";
    kmetest::screenshot(grid().m_hWnd, "kmexplorer_inline_animation");

    // Another view active: paused; the file view again: on it goes.
    frame->SetActiveView(doc->TableView());
    step();
    EXPECT_EQ(::SendMessageA(player, kga::kAnimIsStopped, 0, 0), 1);
    frame->SetActiveView(static_cast<CView*>(grid().GetParent()));
    step();
    EXPECT_EQ(::SendMessageA(player, kga::kAnimIsStopped, 0, 0), 0);

    // The full-size player stops it and keeps it from starting.
    grid().SendMessage(WM_COMMAND, kCmdOpenCurrent);
    kmetest::drain();
    HWND full = grid().FullAnimPlayer();
    ASSERT_TRUE(full);
    step();
    EXPECT_FALSE(cell->Playing());
    EXPECT_FALSE(::IsWindow(player));
    EXPECT_EQ(cell->Image().Flags() & CKThumbImage::kNoBadge, 0) << "the badge again";
    for (int i = 0; i < 5; ++i) step();
    EXPECT_FALSE(cell->Playing());
    ::SendMessageA(full, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return !::IsWindow(full); }, 3000));
    ::SetActiveWindow(frame->m_hWnd);
    for (int i = 0; i < 4; ++i) step();
    EXPECT_TRUE(cell->Playing()) << "once it is closed";

    // Another entry current stops it; a GIF of one image and a FLIC: only the FLIC plays.
    makeCurrent("still.gif");
    EXPECT_FALSE(cell->Playing());
    for (int i = 0; i < 5; ++i) step();
    EXPECT_FALSE(node("still.gif")->cell->Playing());
    makeCurrent("colours.flc");
    for (int i = 0; i < 4; ++i) step();
    EXPECT_TRUE(node("colours.flc")->cell->Playing());
    EXPECT_TRUE(node("colours.flc")->cell->InlineAnimation());

    // A GIF that loops for ever still plays long after its 9 hundredths.
    makeCurrent("loops.gif");
    for (int i = 0; i < 4; ++i) step();
    CKThumbCell* loops = node("loops.gif")->cell;
    ASSERT_TRUE(loops->Playing());
    static DWORD s_now;
    s_now = ::GetTickCount();
    kga::SetAnimPlayerClock([] { return s_now; });
    for (int i = 1; i <= 40; ++i) {
        s_now += 50;
        ::SendMessageA(loops->InlineAnimation(), WM_TIMER, 0, 0);
        step();
        EXPECT_EQ(::SendMessageA(loops->InlineAnimation(), kga::kAnimIsStopped, 0, 0), 0) << i * 50 << " ms on";
    }
    kga::SetAnimPlayerClock(nullptr);
}
