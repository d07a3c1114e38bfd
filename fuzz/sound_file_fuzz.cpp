// Sound and MIDI files reach the sound output from any folder the browser
// shows: the video window opens them, tells their length and plays them.
// With no sound server to reach (as on a machine without sound) a play
// still opens the file's decoder or synthesiser and walks it to the place
// asked, then ends: a file must be told or refused, its length never
// negative, and a play and a stop must come back.
//
// Input: the file's bytes.
#include "scratch.h"
#include "win/user.h"
#include "win/vfw.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" const int KvFuzzReplayRuns = 200;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "sound file fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No output: what is measured is the reading, not the hearing.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/native", 1);
    static int argc = 1;
    static char name[] = "sound_file_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kvfuzz::Scratch scratch;
    const std::string path = scratch.write("input", std::string_view(reinterpret_cast<const char*>(data), size));
    HWND w = MCIWndCreateA(nullptr, nullptr, WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE, path.c_str());
    if (!w) Fail("no window");
    const LRESULT mode = SendMessageA(w, MCIWNDM_GETMODE, 0, 0);
    if (mode != MCI_MODE_NOT_READY) {
        if (SendMessageA(w, MCIWNDM_GETLENGTH, 0, 0) < 0) Fail("a negative length");
        if (SendMessageA(w, MCI_PLAY, 0, 0) != 0) Fail("a told file that does not play");
        // The stop waits for the player's thread: its reading ends here.
        SendMessageA(w, MCI_STOP, 0, 0);
        if (SendMessageA(w, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_PLAY) Fail("still playing after a stop");
        if (SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0) < 0) Fail("a negative place");
    }
    DestroyWindow(w);
    QCoreApplication::processEvents();
    return 0;
}
