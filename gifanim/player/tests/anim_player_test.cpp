// The animation player: what it shows after each delay is ImageMagick's
// coalesced frame and the delays are gifsicle's; a FLIC runs at its header's
// speed; it ends after the last frame unless the GIF's loop count asks for
// more runs; input reaches the parent unless kept;
// Enter and Escape close it; the tick thread lives as long as the window.
#include "gifanim/anim_player.h"
#include "kv_test_scratch.h"

#include "win/user.h"
#include "win/user_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace kga;

// Test time in milliseconds, moved by hand. The tick thread posts messages and never reads the
// clock, so this plain variable is used on the test's own thread only.
DWORD g_now = 0;
DWORD testClock()
{
    return g_now;
}

// The folder is made on the first call and shared by all the tests of the process. mkdtemp
// overwrites the X's in place, hence the writable string.
const std::string& folder()
{
    static const std::string dir = [] {
        std::string pattern = (KvTestScratch() / "anim-player-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return dir;
}

// Runs a shell command and gives back its standard output. pclose waits for the command to end,
// and a non-zero exit status fails the test with the command as the message.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        EXPECT_EQ(::pclose(p), 0) << command;
    }
    return out;
}

// Waits in real time, not on g_now. The condition is checked before the time limit, so one that
// already holds returns true without handling any event.
bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Several passes, because handling one event can queue others, such as a repaint.
void drain()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Delivers a pending WM_PAINT first, then lets the events settle, so the grab shows the player's
// current frame. A handle without a widget gives a null image.
QImage shown(HWND w)
{
    ::UpdateWindow(w);
    QWidget* widget = kvWidgetOfWindow(w);
    if (!widget) return {};
    drain();
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Saves to the folder named by KV_SCREENSHOTS, or to one beside the program's own folder when that
// is unset. The picture is for looking at and no result is checked.
void screenshot(HWND w, const char* name)
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    shown(w).save(d + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
}

// Pixels of the picture that differ from the coalesced frame: drawn pixels
// their colour, pixels no frame drew black.
int wrongPixels(const QImage& ours, const QImage& coalesced, int dx, int dy)
{
    int wrong = 0;
    for (int y = 0; y < coalesced.height(); ++y)
        for (int x = 0; x < coalesced.width(); ++x) {
            const QRgb c = coalesced.pixel(x, y);
            // A fully transparent pixel is one no frame drew; the player fills the picture's
            // rectangle with black before it draws the frame, so black is expected there.
            const QRgb want = qAlpha(c) == 0 ? qRgb(0, 0, 0) : qRgb(qRed(c), qGreen(c), qBlue(c));
            // dx and dy are where the picture's corner lies in the window. The mask drops the
            // alpha byte, leaving only the colours to compare.
            if ((ours.pixel(x + dx, y + dy) & 0xFFFFFF) != (want & 0xFFFFFF)) ++wrong;
        }
    return wrong;
}

// Makes the window with no size. Loading a file gives a top-level player its size, while a child
// keeps what it has and must be moved by the test. Registering again for each window is fine, as
// an existing class also counts as success.
HWND player(DWORD style, HWND parent = nullptr)
{
    EXPECT_TRUE(RegisterAnimPlayerClass());
    HWND w = ::CreateWindowExA(0, kAnimPlayerClass, "", style, 10, 10, 0, 0, parent, nullptr, nullptr, nullptr);
    EXPECT_TRUE(w);
    return w;
}

// The message is sent, not posted, so the path's characters outlive the call. The result is 1 when
// the file plays and 0 when it is refused.
LRESULT load(HWND w, const std::string& path)
{
    return ::SendMessageA(w, kAnimLoad, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

// Sets the clock and then sends the message the tick thread would post (timer id 0). The player
// has moved on by the time this returns, so a test can look at the frame straight away.
void tick(HWND w, DWORD at)
{
    g_now = at;
    ::SendMessageA(w, WM_TIMER, 0, 0);
}

// Puts the players on g_now for the length of a test. The destructor restores the system clock
// even when an ASSERT leaves the test early. The player's own 10 ms timer still fires while events
// are handled, but with g_now standing still it finds no further delay passed.
struct Clock {
    Clock()
    {
        g_now = 1000;
        SetAnimPlayerClock(testClock);
    }
    ~Clock() { SetAnimPlayerClock(nullptr); }
};

// Appends the value's lowest bytes first, as FLIC files store numbers: 0xAF12 in two bytes becomes
// 12 AF.
void put(std::string& s, unsigned v, int bytes)
{
    for (int k = 0; k < bytes; ++k) s += char((v >> (8 * k)) & 0xFF);
}

// An FLC whose frames are filled with one colour each: a 256-colour palette
// chunk and the pixels copied whole, at speed ms a frame.
std::string flc(int w, int h, const std::vector<QRgb>& colours, unsigned speed)
{
    std::string body;
    for (size_t i = 0; i < colours.size(); ++i) {
        std::string palette;
        // One packet of colours follows.
        put(palette, 1, 2);
        put(palette, 0, 2); // skip 0, 256 colours
        for (int c = 0; c < 256; ++c) {
            // Entry 0 holds the frame's colour and the rest are greys. The pixel chunk below is
            // all zeros, so the whole frame shows entry 0.
            const QRgb q = c == 0 ? colours[i] : qRgb(c, c, c);
            palette += char(qRed(q));
            palette += char(qGreen(q));
            palette += char(qBlue(q));
        }
        std::string chunks;
        for (auto [type, data] : {std::pair{4u, palette}, std::pair{16u, std::string(size_t(w * h), '\0')}}) {
            // Chunks are kept to an even length. The 772 bytes of the palette and the 192 of a 16
            // x 12 picture need no padding; an odd picture size would.
            if (data.size() & 1) data += '\0';
            // A chunk's size counts its own six header bytes, four of size and two of type.
            put(chunks, unsigned(6 + data.size()), 4);
            put(chunks, type, 2);
            chunks += data;
        }
        // The frame's size likewise includes its 16 byte header: size, type, the number of chunks
        // (two) and eight bytes left zero.
        put(body, unsigned(16 + chunks.size()), 4);
        put(body, 0xF1FA, 2);
        put(body, 2, 2);
        body += std::string(8, '\0');
        body += chunks;
    }
    std::string head;
    // The length of the whole file, header included. It comes first, which is why the body is
    // built before the head.
    put(head, unsigned(128 + body.size()), 4);
    put(head, 0xAF12, 2);
    put(head, unsigned(colours.size()), 2);
    put(head, unsigned(w), 2);
    put(head, unsigned(h), 2);
    put(head, 8, 2);
    put(head, 0, 2);
    put(head, speed, 4);
    // The fields so far take 20 bytes. Zeros fill up to offset 80, where the offset of the first
    // frame belongs, and then up to 128, where that frame starts.
    head.resize(80, '\0');
    put(head, 128, 4);
    head.resize(128, '\0');
    // Each call writes over the same file. The temporary stream below closes at the end of its
    // statement, so the file is complete when the path is returned.
    const std::string path = folder() + "/colours.flc";
    std::ofstream(path, std::ios::binary) << head << body;
    return path;
}

} // namespace

// Walks a GIF with mixed disposal methods through its delays and compares each frame with
// ImageMagick's, then covers restart, stop and scaling on the same file.
TEST(AnimPlayer, AGifShowsTheCoalescedFramesForTheirDelaysAndEndsAfterTheLast)
{
    const std::string gif = folder() + "/anim.gif";
    // A background, a smaller frame kept, one restored to the background, one over it.
    run("convert +dither -delay 15 -size 40x30 xc:navy -delay 20 -dispose none \\( -size 10x8 xc:yellow -repage +5+4 "
        "\\) "
        "-delay 35 -dispose background \\( -size 12x6 xc:red -repage +20+15 \\) -delay 50 -dispose none "
        "\\( -size 6x6 xc:lime -repage +2+20 \\) '" +
        gif + "'");
    // Edits the file in place and drops any loop count. This comes before the frames and delays
    // are extracted, so they describe the very file the player loads.
    run("gifsicle --batch --no-loopcount '" + gif + "'");
    run("convert '" + gif + "' -coalesce '" + folder() + "/c%d.png'");
    std::vector<int> delays; // milliseconds, as gifsicle reports them
    const std::string info = run("gifsicle --info '" + gif + "'");
    const std::regex delay("delay ([0-9.]+)s");
    // gifsicle reports seconds, so 0.15 becomes 150. Adding a half rounds the product, which
    // floating point may leave just under the whole number.
    for (std::sregex_iterator it(info.begin(), info.end(), delay), end; it != end; ++it)
        delays.push_back(int(std::stod((*it)[1]) * 1000 + 0.5));

    // gifsicle numbers each image with a #, so counting them gives the frames independently of the
    // delays found above.
    const int frames = int(std::count(info.begin(), info.end(), '#'));
    ASSERT_EQ(frames, 4);
    ASSERT_EQ(int(delays.size()), frames) << info;
    ASSERT_EQ(info.find("loop"), std::string::npos) << "no looping extension: it plays once";

    Clock clock;
    HWND w = player(WS_POPUP | kAnimNoToolbar | kAnimKeepInput);
    ::ShowWindow(w, SW_SHOWNOACTIVATE);
    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 1) << "nothing plays yet";
    ASSERT_EQ(load(w, gif), 1);
    RECT client{};
    ::GetClientRect(w, &client);
    EXPECT_EQ(client.right, 40) << "a window of its own takes the animation's size";
    EXPECT_EQ(client.bottom, 30);
    // The clock has not moved since the load, so the first frame's delay counts from here. With
    // delays of 150, 200, 350 and 500 ms the frames start at 0, 150, 350 and 700, and playback
    // ends at 1200.
    DWORD start = g_now;
    for (int i = 0; i < frames; ++i) {
        const QImage coalesced(QString::fromStdString(folder() + "/c" + std::to_string(i) + ".png"));
        ASSERT_FALSE(coalesced.isNull());
        EXPECT_EQ(wrongPixels(shown(w), coalesced, 0, 0), 0) << "frame " << i;
        // Still this frame a millisecond before its delay has passed.
        tick(w, start + DWORD(delays[size_t(i)]) - 1);
        EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 0) << "frame " << i << " plays";
        EXPECT_EQ(wrongPixels(shown(w), coalesced, 0, 0), 0) << "frame " << i;
        // Adds up the exact frame starts. The player also adds each delay to the previous due
        // time, so the two stay in step, and a tick exactly at the due time already moves on.
        start += DWORD(delays[size_t(i)]);
        tick(w, start);
    }
    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 1) << "ended after the last frame's delay";
    const QImage last(QString::fromStdString(folder() + "/c3.png"));
    EXPECT_EQ(wrongPixels(shown(w), last, 0, 0), 0) << "it rests on the last frame";

    // 1125 plays from the first frame again; 1126 stops where it is.
    ::SendMessageA(w, kAnimRestart, 0, 0);
    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 0);
    const QImage first(QString::fromStdString(folder() + "/c0.png"));
    EXPECT_EQ(wrongPixels(shown(w), first, 0, 0), 0);
    // Reaches the second frame, so that the stop below has a place to stay that is neither the
    // first frame nor the last.
    tick(w, g_now + DWORD(delays[0]));
    ::SendMessageA(w, kAnimStop, 0, 0);
    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 1);
    // Far past every remaining delay: a stopped player must ignore ticks however late they come.
    tick(w, g_now + 100000);
    const QImage second(QString::fromStdString(folder() + "/c1.png"));
    EXPECT_EQ(wrongPixels(shown(w), second, 0, 0), 0) << "no frame after the stop";

    // Scaled to the client keeping its shape, centred, window colour round it.
    HWND fit = player(WS_POPUP | kAnimNoToolbar | kAnimCentred | kAnimWindowColour);
    ::ShowWindow(fit, SW_SHOWNOACTIVATE);
    ASSERT_EQ(load(fit, gif), 1);
    ::SetWindowPos(fit, nullptr, 0, 0, 80, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageA(fit, kAnimDisplay, 0, kAnimDisplayFit);
    tick(fit, g_now + DWORD(delays[0])); // the yellow frame over the background
    // The 40 x 30 picture in an 80 x 100 client is scaled by the smaller of 80/40 and 100/30,
    // which is 2. That gives 80 x 60, and centring leaves 20 rows above and below.
    const QImage scaled = shown(fit);
    // GetSysColor keeps red in the lowest byte and QRgb keeps blue there, so the colour is taken
    // apart and put together again.
    const QRgb window = ::GetSysColor(COLOR_WINDOW);
    const QRgb windowRgb = qRgb(GetRValue(window), GetGValue(window), GetBValue(window));
    EXPECT_EQ(scaled.pixel(40, 10) & 0xFFFFFF, windowRgb & 0xFFFFFF) << "above the picture (80 x 60 at y 20)";
    EXPECT_EQ(scaled.pixel(40, 90) & 0xFFFFFF, windowRgb & 0xFFFFFF) << "below it";
    // Window point (2, 22) is picture point (1, 1) after taking off the 20 rows and halving. The
    // next one, (20, 32), is (10, 6), well inside the yellow frame, where smooth scaling mixes in
    // no neighbouring colour.
    EXPECT_EQ(scaled.pixel(2, 22) & 0xFFFFFF, qRgb(0, 0, 128) & 0xFFFFFF) << "its navy corner";
    EXPECT_EQ(scaled.pixel(20, 32) & 0xFFFFFF, qRgb(255, 255, 0) & 0xFFFFFF) << "the yellow frame, twice its size";
    ::DestroyWindow(fit);
    ::DestroyWindow(w);
}

// The file's count is of further runs after the first, so a count of 1 plays twice and 3 plays
// four times. One window loads all the files in turn.
TEST(AnimPlayer, AGifRunsAsOftenAsItsLoopCountSays)
{
    // Three frames of a tenth each; the looping extension as gifsicle writes it.
    const std::string plain = folder() + "/runs.gif";
    run("convert -size 8x8 -delay 10 xc:red xc:lime xc:blue '" + plain + "'");
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    // A mark for this table only; the player's own constant for endless looping has another value.
    constexpr int kForever = 0;
    struct Case {
        const char* option;
        int runs; // kForever: no end
    } cases[] = {{"--no-loopcount", 1}, {"--loopcount=1", 2}, {"--loopcount=3", 4}, {"--loopcount=forever", kForever}};
    Clock clock;
    HWND w = player(WS_POPUP | kAnimNoToolbar | kAnimKeepInput);
    ::ShowWindow(w, SW_SHOWNOACTIVATE);
    for (const Case& c : cases) {
        const std::string gif = folder() + "/runs" + std::to_string(c.runs) + ".gif";
        run(std::string("gifsicle ") + c.option + " '" + plain + "' -o '" + gif + "'");
        ASSERT_EQ(load(w, gif), 1) << c.option;
        for (int pass = 0; pass < 2; ++pass) { // the second after 1125: the count starts again
            // Both the load and the restart begin the frames at the current clock, so each pass
            // measures from here.
            const DWORD start = g_now;
            // An endless file cannot be watched to its end; twelve runs go well past the longest
            // counted case.
            const int runs = c.runs == kForever ? 12 : c.runs;
            for (int r = 0; r < runs; ++r)
                for (int f = 0; f < 3; ++f) {
                    // Ticks fall in the middle of each 100 ms frame: run 2, frame 1 is looked at
                    // 750 ms after the start.
                    tick(w, start + DWORD(300 * r + 100 * f + 50));
                    EXPECT_EQ(shown(w).pixel(4, 4) & 0xFFFFFF, colours[f] & 0xFFFFFF)
                        << c.option << " run " << r << " frame " << f;
                    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 0) << c.option << " run " << r;
                }
            // Fifty milliseconds past the last run's end, where a counted file has stopped and an
            // endless one is back on its first frame.
            tick(w, start + DWORD(300 * runs + 50));
            if (c.runs == kForever) {
                EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 0) << "it loops on";
                EXPECT_EQ(shown(w).pixel(4, 4) & 0xFFFFFF, colours[0] & 0xFFFFFF) << "the first frame again";
                // An hour without ticks: still playing, on to the next frame.
                tick(w, g_now + 3600 * 1000);
                // The gap is longer than a whole run of 300 ms, so the player sets its due time to
                // now and takes one step, from frame 0 to frame 1, instead of going through every
                // missed run.
                EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 0);
                EXPECT_EQ(shown(w).pixel(4, 4) & 0xFFFFFF, colours[1] & 0xFFFFFF);
            } else {
                EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 1) << c.option << ": ended";
                EXPECT_EQ(shown(w).pixel(4, 4) & 0xFFFFFF, colours[2] & 0xFFFFFF) << "on the last frame";
            }
            ::SendMessageA(w, kAnimRestart, 0, 0);
        }
    }
    ::DestroyWindow(w);
}

// Delays of 0 and 1 hundredths both become 100 ms while 5 stays 50 ms, so the frames change at 100
// and 200 and playback ends at 250.
TEST(AnimPlayer, GifDelaysUnderTwoHundredthsShowTheirFrameForATenth)
{
    const std::string gif = folder() + "/short.gif";
    run("convert -size 8x8 -delay 0 xc:red -delay 1 xc:lime -delay 5 xc:blue '" + gif + "'");
    run("gifsicle --batch --no-loopcount '" + gif + "'"); // played once
    Clock clock;
    HWND w = player(WS_POPUP | kAnimNoToolbar | kAnimKeepInput);
    ::ShowWindow(w, SW_SHOWNOACTIVATE);
    ASSERT_EQ(load(w, gif), 1);
    const DWORD start = g_now;
    // Each pair of times sits on either side of a change, the last millisecond of one frame and
    // the first of the next.
    struct Case {
        DWORD at;
        QRgb colour;
    } cases[] = {{99, qRgb(255, 0, 0)}, {100, qRgb(0, 255, 0)}, {199, qRgb(0, 255, 0)}, {200, qRgb(0, 0, 255)}};
    for (const Case& c : cases) {
        tick(w, start + c.at);
        EXPECT_EQ(shown(w).pixel(4, 4) & 0xFFFFFF, c.colour & 0xFFFFFF) << c.at << " ms";
    }
    tick(w, start + 249);
    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 0);
    tick(w, start + 250);
    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 1) << "the last frame's own 5 hundredths";
    ::DestroyWindow(w);
}

TEST(AnimPlayer, AFlicRunsAtItsHeadersSpeedAndFilesItCannotPlayAreRefused)
{
    Clock clock;
    const std::vector<QRgb> colours = {qRgb(255, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 255)};
    const std::string path = flc(16, 12, colours, 66);
    HWND w = player(WS_POPUP | kAnimNoToolbar | kAnimKeepInput);
    ::ShowWindow(w, SW_SHOWNOACTIVATE);
    ASSERT_EQ(load(w, path), 1);
    const DWORD start = g_now;
    for (size_t i = 0; i < colours.size(); ++i) {
        // The last millisecond of each frame: 65, 131 and 197. One more reaches 198, the end of
        // the third.
        tick(w, start + DWORD(66 * i) + 65);
        EXPECT_EQ(shown(w).pixel(8, 6) & 0xFFFFFF, colours[i] & 0xFFFFFF) << "frame " << i;
        EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 0);
    }
    tick(w, start + 66 * 3);
    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 1);
    ::SendMessageA(w, kAnimRestart, 0, 0);
    // The stream decodes forwards only and has given three frames by now, so showing frame 0 makes
    // the player open the file again.
    EXPECT_EQ(shown(w).pixel(8, 6) & 0xFFFFFF, colours[0] & 0xFFFFFF) << "from the first frame again";

    const std::string picture = folder() + "/still.png";
    run("convert -size 8x8 xc:red '" + picture + "'");
    // Three characters, below the four a path must have, so it is turned down before any file is
    // opened.
    const std::string shortPath = "a.g";
    // The order matters. The picture and the missing file get as far as stopping the playback
    // restarted above, whereas the two short paths are refused before anything changes and find
    // the player already stopped.
    for (const std::string& refused : {picture, folder() + "/missing.gif", shortPath, std::string()}) {
        EXPECT_EQ(load(w, refused), 0) << refused;
        EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 1) << refused;
    }
    ::DestroyWindow(w);
}

namespace {

std::vector<MSG> g_heard;
// Notes the keys and mouse messages that arrive and then handles them as usual. Mouse messages
// from a move up to the right button's release are one unbroken range of numbers.
LRESULT CALLBACK parentProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || (m >= WM_MOUSEMOVE && m <= WM_RBUTTONUP))
        g_heard.push_back(MSG{w, m, wp, lp, 0, {}, 0});
    return ::DefWindowProcA(w, m, wp, lp);
}

// What the subclassed window's own procedure received, to show that forwarding takes nothing away
// from it.
std::vector<UINT> g_childHeard;
LRESULT CALLBACK childProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || (m >= WM_MOUSEMOVE && m <= WM_RBUTTONUP))
        g_childHeard.push_back(m);
    return ::DefWindowProcA(w, m, wp, lp);
}

HWND parentWindow()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = parentProc;
    wc.lpszClassName = "AnimPlayerTestParent";
    ::RegisterClassA(&wc);
    // The same structure is registered a second time with another procedure and name, for the
    // child window.
    wc.lpfnWndProc = childProc;
    wc.lpszClassName = "AnimPlayerTestChild";
    ::RegisterClassA(&wc);
    HWND p = ::CreateWindowExA(0, "AnimPlayerTestParent", "parent", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr,
                               nullptr, nullptr, nullptr);
    EXPECT_TRUE(p);
    return p;
}

} // namespace

TEST(AnimPlayer, InputReachesTheParentUnlessKeptAndEnterOrEscapeClose)
{
    HWND parent = parentWindow();
    // The bits 0x17 are centred, shrink to fit, no toolbar and the window's colour, with the keep
    // input bit clear. The last case has a toolbar, so its click lands on the play button, which
    // does nothing without an animation.
    struct Case {
        DWORD bits;
        UINT key;
        bool forwarded;
    } cases[] = {
        {0x17, VK_RETURN, true}, {0x17 | kAnimKeepInput, VK_ESCAPE, false}, {kAnimKeepInput, VK_RETURN, false}};
    for (const Case& c : cases) {
        HWND w = player(WS_CHILD | WS_VISIBLE | c.bits, parent);
        ::MoveWindow(w, 30, 20, 80, 60, FALSE);
        g_heard.clear();
        ::PostMessageA(w, WM_KEYDOWN, 'A', 0);
        ::PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
        ::PostMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
        ::PostMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(7, 8));
        // The parent's own translation adds its WM_CHAR: only what was posted is compared.
        const std::vector<UINT> all = {WM_KEYDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP};
        std::vector<MSG> posted;
        // Fills posted afresh at each call, so after the wait it holds just what the last call
        // saw.
        const auto heard = [&] {
            posted.clear();
            for (const MSG& m : g_heard)
                if (m.message != WM_CHAR) posted.push_back(m);
            std::vector<UINT> kinds;
            for (const MSG& m : posted) kinds.push_back(m.message);
            return kinds;
        };
        // When nothing should arrive the condition cannot come true, and the full 300 ms pass to
        // give a wrongly forwarded message time to show up.
        pumpUntil([&] { return heard().size() >= all.size(); }, c.forwarded ? 5000 : 300);
        EXPECT_EQ(heard(), c.forwarded ? all : std::vector<UINT>{}) << std::hex << c.bits;
        // The entries are read by index only when all of them came, so a failed comparison above
        // does not lead to reading past the end.
        if (c.forwarded && posted.size() == all.size()) {
            EXPECT_EQ(posted[0].wParam, WPARAM('A'));
            // The player lies at (30, 20) in its parent, so its point (5, 6) becomes (35, 26).
            EXPECT_EQ(posted[1].lParam, MAKELPARAM(35, 26)) << "in the parent's coordinates";
        }
        ASSERT_TRUE(::IsWindow(w));
        ::PostMessageA(w, WM_KEYDOWN, c.key, 0);
        // The key makes the player post itself WM_CLOSE, so the window goes only once events have
        // been handled.
        EXPECT_TRUE(pumpUntil([&] { return !::IsWindow(w); }, 5000)) << std::hex << c.bits << ": closed";
    }

    // Another window's input, posted to its parent before its own procedure has it.
    HWND child = ::CreateWindowExA(0, "AnimPlayerTestChild", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, parent, nullptr,
                                   nullptr, nullptr);
    // Replaces the child's procedure and keeps the old one. Each message below is then posted to
    // the parent and passed directly to the child's own procedure.
    ForwardInputToParent(child);
    g_heard.clear();
    g_childHeard.clear();
    for (UINT m : {UINT(WM_KEYDOWN), UINT(WM_CHAR), UINT(WM_KEYUP), UINT(WM_MOUSEMOVE), UINT(WM_RBUTTONDOWN)})
        ::SendMessageA(child, m, 'x', MAKELPARAM(1, 2));
    ::SendMessageA(child, WM_MOUSEWHEEL, 0, 0);
    // In order; the parent's own translation of the key may add a WM_CHAR.
    const std::vector<UINT> forwarded = {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_MOUSEMOVE, WM_RBUTTONDOWN};
    // Looks for the expected messages as a subsequence: others may come between them, but their
    // order must hold. It scans from the beginning each time it is called.
    const auto inOrder = [&] {
        size_t next = 0;
        for (const MSG& m : g_heard)
            if (next < forwarded.size() && m.message == forwarded[next]) ++next;
        return next == forwarded.size();
    };
    EXPECT_TRUE(pumpUntil(inOrder, 5000));
    for (const MSG& m : g_heard) EXPECT_NE(m.message, UINT(WM_MOUSEWHEEL));
    // Compared exactly, unlike the parent's list, because the messages were sent and so handled in
    // order before each call returned. The wheel message is outside the range noted.
    EXPECT_EQ(g_childHeard, forwarded) << "the window's own procedure still has them";
    for (const MSG& m : g_heard)
        if (m.message == WM_MOUSEMOVE) EXPECT_EQ(m.lParam, MAKELPARAM(11, 12)) << "in the parent's coordinates";
    ::DestroyWindow(child);
    ::DestroyWindow(parent);
}

namespace {

// Linux lists each thread of the process as a folder named by its id. A set keeps the ids sorted,
// as set_difference requires.
std::set<std::string> threads()
{
    std::set<std::string> ids;
    for (const auto& e : fs::directory_iterator("/proc/self/task")) ids.insert(e.path().filename().string());
    return ids;
}

} // namespace

// Checks the window's size and title, then that one thread drives the frames however often it is
// asked for, and that destroying the window ends it.
TEST(AnimPlayer, AWindowOfItsOwnHasAToolbarAndTheTickThreadLivesWithTheWindow)
{
    const std::string gif = folder() + "/toolbar.gif";
    // Both frames last 100 ms: a delay of 10 is that already, and one left at 0 is taken as 10.
    run("convert -size 60x40 xc:orange -delay 10 \\( -size 60x40 xc:teal \\) -loop 0 '" + gif + "'");
    Clock clock;
    HWND w = player(WS_POPUP | kAnimTitleFromFile | kAnimKeepInput | kAnimCentred);
    ::ShowWindow(w, SW_SHOWNOACTIVATE);
    ASSERT_EQ(load(w, gif), 1);
    char title[64] = {};
    ::GetWindowTextA(w, title, sizeof title);
    EXPECT_STREQ(title, "toolbar.gif");
    RECT client{};
    ::GetClientRect(w, &client);
    // The toolbar needs at least 52 pixels (two buttons of 24 and 4 more), so the picture's 60
    // decides the width.
    EXPECT_EQ(client.right, 60);
    EXPECT_EQ(client.bottom, 40 + kAnimToolbarHeight) << "the picture below the toolbar";
    EXPECT_EQ(shown(w).pixel(30, kAnimToolbarHeight + 20) & 0xFFFFFF, qRgb(255, 165, 0) & 0xFFFFFF);
    screenshot(w, "anim_player_toolbar");

    // New threads of the process: the tick thread (and, under a sanitizer,
    // its own helper that starts with the first thread).
    const auto startedSince = [](const std::set<std::string>& before) {
        std::vector<std::string> started;
        const std::set<std::string> now = threads();
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(started));
        return started;
    };
    const std::set<std::string> before = threads();
    ::SendMessageA(w, kAnimStartTicks, 0, 1);
    const std::vector<std::string> started = startedSince(before);
    ASSERT_FALSE(started.empty()) << "a tick thread";
    // Taken after the first start, so any thread the repeated request adds would stand out.
    const std::set<std::string> withTicks = threads();
    ::SendMessageA(w, kAnimStartTicks, 0, 1);
    EXPECT_TRUE(startedSince(withTicks).empty()) << "one tick thread";
    // The thread's ticks move it on: the clock passes the first delay.
    g_now += 100;
    // No tick is sent by hand here. The clock is exactly at the first frame's due time, and the
    // thread's posted ticks take effect while events are pumped. The clock then stands still, so
    // the second frame stays.
    EXPECT_TRUE(pumpUntil([&] { return shown(w).pixel(30, kAnimToolbarHeight + 20) == qRgb(0, 128, 128); }, 5000));

    // The toolbar's buttons: play from the start, stop.
    const auto click = [&](int button) {
        // Eight pixels into the button: x is 10 for the first and 34 for the second. A click
        // counts only when press and release fall on the same button.
        const LPARAM at = MAKELPARAM(2 + button * kAnimToolbarButton + 8, 10);
        ::SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageA(w, WM_LBUTTONUP, 0, at);
    };
    click(0);
    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 0);
    // The thread goes on ticking, but play set the next due time 100 ms ahead of a clock that does
    // not move, so the first frame stays.
    EXPECT_EQ(shown(w).pixel(30, kAnimToolbarHeight + 20) & 0xFFFFFF, qRgb(255, 165, 0) & 0xFFFFFF);
    click(1);
    EXPECT_EQ(::SendMessageA(w, kAnimIsStopped, 0, 0), 1);

    ::DestroyWindow(w);
    // Its handle is signalled as its routine returns; the system's thread goes a moment later.
    const auto alive = [&] {
        const std::set<std::string> now = threads();
        return std::count_if(started.begin(), started.end(), [&](const std::string& t) { return now.count(t) > 0; });
    };
    // Exactly one of the threads started must be gone. Alone, the tick thread leaves none; with a
    // sanitizer's helper beside it, one remains.
    EXPECT_TRUE(pumpUntil([&] { return alive() == long(started.size()) - 1; }, 3000))
        << "the thread ends with the window";
}
