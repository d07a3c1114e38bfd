// The video window plays a clip's pictures in order at its rate and stops on
// the last, plays again from the start, stops when told, and refuses files
// without pictures; what it shows is ffmpeg's decoding of the frame.
#include "win/user.h"
#include "kv_test_scratch.h"
#include "win/user_qt.h"
#include "win/vfw.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string& folder()
{
    // Made once, on the first call, and shared by the tests of this process; mkdtemp writes the
    // final name into the pattern itself, which is why that is not const.
    static const std::string dir = [] {
        std::string pattern = (KvTestScratch() / "kml-window-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return dir;
}

// The duration comes after the inputs and so limits the output: the default of one second gives 25
// frames at 25 a second. A failed command is recorded, but the path is returned all the same.
std::string made(const std::string& name, const std::string& streams, const char* seconds = "1")
{
    const std::string path = folder() + "/" + name;
    const std::string command = "ffmpeg -loglevel error -y " + streams + " -t " + seconds + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// True as soon as the condition holds, false once the limit has passed. Events are delivered in
// between, without which the window's timers could not run.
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

// ffmpeg's frame n of the clip as an image.
QImage ffmpegFrame(const std::string& clip, int n, int width, int height)
{
    // One name for all frames, overwritten by each call; the bytes are read into memory before
    // returning, so earlier images are not affected.
    const std::string raw = folder() + "/frame.raw";
    // The shell's single quotes let the backslash through to ffmpeg, where it keeps the comma
    // inside eq() from ending the filter. Frames count from 0, as the window's positions do.
    const std::string command = "ffmpeg -loglevel error -y -i '" + clip + "' -vf 'select=eq(n\\," + std::to_string(n) +
                                ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Three bytes a pixel: a 64x48 frame must be 9216 bytes. With any other size, as when the
    // frame does not exist, the null image makes meanDifference report a mismatch.
    if (bytes.size() != size_t(width * height * 3)) return {};
    // The first image only borrows the bytes, which end with this function; converting to another
    // format makes a copy that owns its pixels. The line length is given because rows of
    // three-byte pixels are packed here, not aligned to four bytes.
    return QImage(reinterpret_cast<const uchar*>(bytes.data()), width, height, width * 3, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

double meanDifference(const QImage& a, const QImage& b)
{
    // Far above any real difference, so the callers' limits fail. Two null images have equal sizes
    // and would otherwise lead to a division of zero by zero.
    if (a.size() != b.size() || a.isNull()) return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // The mean per colour channel on the scale of 0 to 255, so the limit of 3.0 in the tests
    // allows small conversion differences but not another picture.
    return sum / (a.width() * a.height() * 3.0);
}

QImage shown(HWND w)
{
    QWidget* widget = kvWidgetOfWindow(w);
    if (!widget) return {};
    // Lets updates already queued arrive before the picture is taken. The result has the same
    // format as ffmpegFrame's, so the two can be compared pixel by pixel.
    QCoreApplication::processEvents();
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(VideoWindow, AClipPlaysToItsLastFrameAtItsRateAndAgainFromTheStart)
{
    // 25 frames at 25 a second: a second of play.
    const std::string clip = made("clip.avi", "-f lavfi -i testsrc=size=64x48:rate=25");
    HWND w = MCIWndCreateA(nullptr, nullptr, WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE, clip.c_str());
    ASSERT_TRUE(w);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETMODE, 0, 0), MCI_MODE_STOP);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETLENGTH, 0, 0), 25);
    EXPECT_EQ(title(w), "clip.avi (stopped)");
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 64) << "the window takes the pictures' size";
    EXPECT_EQ(client.bottom, 48);
    EXPECT_LT(meanDifference(shown(w), ffmpegFrame(clip, 0, 64, 48)), 3.0) << "the first frame before playing";

    QElapsedTimer played;
    // Started before play, so the measured time covers the whole run and the lower bound of 940 ms
    // is fair.
    played.start();
    ASSERT_EQ(SendMessageA(w, MCI_PLAY, 0, 0), 0);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETMODE, 0, 0), MCI_MODE_PLAY);
    EXPECT_EQ(title(w), "clip.avi (playing)");
    ASSERT_TRUE(pumpUntil([&] { return SendMessageA(w, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP; }, 10000));
    // 24 steps of 40 ms: not sooner (a bound wide enough for a loaded machine later).
    EXPECT_GE(played.elapsed(), 24 * 40 - 20);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0), 24);
    EXPECT_EQ(title(w), "clip.avi (stopped)");
    EXPECT_LT(meanDifference(shown(w), ffmpegFrame(clip, 24, 64, 48)), 3.0) << "stopped on the last frame";

    // Again: from the start; a stop keeps the place.
    ASSERT_EQ(SendMessageA(w, MCI_PLAY, 0, 0), 0);
    // At most one step may have passed; a play that stayed on the last frame would say 24.
    EXPECT_LE(SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0), 1);
    ASSERT_TRUE(pumpUntil([&] { return SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0) >= 5; }, 10000));
    SendMessageA(w, MCI_STOP, 0, 0);
    const LRESULT at = SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETMODE, 0, 0), MCI_MODE_STOP);
    // 200 ms is five frame periods, enough for a timer left running to move the position. The wait
    // is meant to run out, so the result is ignored.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0), at) << "no frame after the stop";
    // Compares with the frame at the reported position, so the picture and the number must agree
    // after a stop in the middle.
    EXPECT_LT(meanDifference(shown(w), ffmpegFrame(clip, int(at), 64, 48)), 3.0);
    DestroyWindow(w);
}

TEST(VideoWindow, FilesWithoutPicturesOrSoundOrMissingAreRefused)
{
    const std::string text = folder() + "/notes.txt", cut = folder() + "/cut.mid";
    std::ofstream(text) << "neither pictures nor sound\n";
    // The track's size field promises 64 bytes and only three follow. The size of 25 is given
    // because the literal holds zero bytes.
    std::ofstream(cut, std::ios::binary) << std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk\0\0\0\x40\0\x90\x3C", 25);
    // Opened without a file, so each case goes through the open message, whose result is the error
    // code itself.
    HWND w = MCIWndCreateA(nullptr, nullptr, WS_POPUP, nullptr);
    ASSERT_TRUE(w);
    struct Case {
        std::string path;
        LRESULT error;
    } cases[] = {{text, MCIERR_UNSUPPORTED_FUNCTION},
                 {cut, MCIERR_UNSUPPORTED_FUNCTION},
                 {folder() + "/missing.avi", MCIERR_FILE_NOT_FOUND}};
    // The same window takes all three files in turn, so a refused file must leave it able to
    // answer the next open.
    for (const Case& c : cases) {
        // The pointer stays valid for the call, as SendMessage returns only after the message has
        // been handled.
        EXPECT_EQ(SendMessageA(w, MCIWNDM_OPEN, 0, reinterpret_cast<LPARAM>(c.path.c_str())), c.error) << c.path;
        EXPECT_EQ(SendMessageA(w, MCIWNDM_GETMODE, 0, 0), MCI_MODE_NOT_READY) << c.path;
        EXPECT_NE(SendMessageA(w, MCI_PLAY, 0, 0), 0) << c.path << ": nothing to play";
    }
    DestroyWindow(w);
}
