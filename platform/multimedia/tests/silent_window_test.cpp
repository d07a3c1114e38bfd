// With no sound server to reach (the program's server is a socket that does
// not exist, as on a machine without sound) a sound or sequence stops at once
// and the caption says why, a video plays its pictures alone, and nothing
// waits on the missing output.
#include "win/user.h"
#include "kv_test_scratch.h"
#include "win/vfw.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string& folder()
{
    // The static is set up on the first call, so mkdtemp runs once in the process and files named
    // by different calls share one directory. The pattern has to be a writable string, since
    // mkdtemp replaces the six X characters in place.
    static const std::string dir = [] {
        std::string pattern = (KvTestScratch() / "kml-silent-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return dir;
}

// Checks the condition before the clock, so one that already holds gives true even with a limit of
// 0. Between checks Qt's events are delivered in slices of at most 10 ms; a plain sleep would hold
// up the timers and queued events of this thread. False means the limit ran out.
bool pumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

std::string title(HWND w)
{
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// The arguments reach the shell as they stand; only the output path is quoted. A failed command is
// recorded with EXPECT, because ASSERT cannot be used in a function that returns a value, so the
// path comes back even then.
std::string made(const std::string& name, const std::string& arguments)
{
    const std::string path = folder() + "/" + name;
    const std::string command = "ffmpeg -loglevel error -y " + arguments + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// Two notes at 120 beats a minute: a second.
std::string sequence()
{
    const std::string track = std::string("\x00\x90\x3C\x64\x83\x60\x80\x3C\x00\x00\x90\x40\x64\x83\x60\x80\x40\x00"
                                          "\x00\xFF\x2F\x00",
                                          22);
    // Both literals hold zero bytes, so their sizes (22 and 21) are given by hand and must change
    // with the text. The track's size is written as a single byte after three zeros, which limits
    // this builder to tracks of 255 bytes.
    return std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk\0\0\0", 21) + char(track.size()) + track;
}

} // namespace

TEST(SilentWindow, TheEnvironmentHasNoSoundServer)
{
    const char* server = std::getenv("PULSE_SERVER");
    ASSERT_TRUE(server) << "run under ctest: the server is set to a missing socket";
    // substr drops the first five characters, the length of "unix:", and leaves the socket's path.
    EXPECT_FALSE(fs::exists(std::string(server).substr(5)));
}

TEST(SilentWindow, ASoundWithoutAnOutputStopsAtOnceAndTheCaptionSaysSo)
{
    const std::string midi = folder() + "/two.mid";
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // window opens it.
    std::ofstream(midi, std::ios::binary) << sequence();
    struct Case {
        std::string path, name;
        // In milliseconds: both the length the window should report and the limit for the stop
        // below.
        LRESULT length;
    } cases[] = {
        {made("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2"), "tone.wav", 2000},
        {made("tone.ogg", "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:a libvorbis"), "tone.ogg", 2000},
        {made("cover.mp3", "-f lavfi -i sine=frequency=440:sample_rate=22050 -f lavfi -i color=red:size=32x32 -map 0:a "
                           "-map 1:v -c:v mjpeg -frames:v 1 -disposition:v attached_pic -t 2"),
         "cover.mp3", 2000}, // its cover picture is no video
        {midi, "two.mid", 1000},
    };
    for (const Case& c : cases) {
        HWND w =
            MCIWndCreateA(nullptr, nullptr, WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE, c.path.c_str());
        ASSERT_TRUE(w) << c.name;
        // Compressed frames round the length up a little.
        EXPECT_NEAR(double(SendMessageA(w, MCIWNDM_GETLENGTH, 0, 0)), double(c.length), 100.0) << c.name;
        // Play answers 0 although no output can be reached; the missing output shows only
        // afterwards, in the mode and the caption, so events must be pumped before looking.
        EXPECT_EQ(SendMessageA(w, MCI_PLAY, 0, 0), 0) << c.name << ": the file is fine";
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(pumpUntil([&] { return SendMessageA(w, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP; }, 5000)) << c.name;
        // The 5000 ms above only catches a hang. This is the real bound: a window that silently
        // waited out the sound would need the full 2000 ms, or 1000 for the sequence.
        EXPECT_LT(t.elapsed(), c.length) << c.name << ": stopped before the sound's length";
        EXPECT_EQ(title(w), c.name + " (no sound output)");
        EXPECT_EQ(SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0), 0) << c.name << ": nothing heard";
        // Asked again, the same; a close while it tries ends it too.
        EXPECT_EQ(SendMessageA(w, MCI_PLAY, 0, 0), 0);
        EXPECT_TRUE(pumpUntil([&] { return SendMessageA(w, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP; }, 5000));
        // No events are pumped between this play and the close, so the window is destroyed with
        // the attempt just begun.
        SendMessageA(w, MCI_PLAY, 0, 0);
        DestroyWindow(w);
    }
}

TEST(SilentWindow, AVideoWithASoundTrackPlaysItsPicturesAlone)
{
    const std::string clip = made("talk.mp4", "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
                                              "sine=frequency=500:sample_rate=44100 -t 0.6 -pix_fmt yuv420p");
    HWND w = MCIWndCreateA(nullptr, nullptr, WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE, clip.c_str());
    ASSERT_TRUE(w);
    ASSERT_EQ(SendMessageA(w, MCI_PLAY, 0, 0), 0);
    // Read before any events are pumped: the caption says playing first, and the missing output is
    // looked for only after the pictures end.
    EXPECT_EQ(title(w), "talk.mp4 (playing)");
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(pumpUntil([&] { return SendMessageA(w, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP; }, 10000));
    // 0.6 s at 25 frames a second is 15 frames, numbered 0 to 14. That makes 14 steps of 40 ms,
    // 560 ms, less 20 because the clock starts just after play.
    EXPECT_GE(t.elapsed(), 14 * 40 - 20) << "the pictures at their rate";
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0), 14) << "to the last frame";
    EXPECT_EQ(title(w), "talk.mp4 (no sound output)");
    DestroyWindow(w);
}
