// The video window's sound, heard at a private sound server's null sink: a
// wave file comes out as the file holds it, a MIDI sequence (plain or in a
// RIFF file) as the synthesizer renders it on its own, a stop keeps the
// place, and a video's sound track plays with its pictures.
#include "win/user.h"
#include "kv_test_scratch.h"
#include "win/vfw.h"

#include "kv_test_sound_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Taken from the server so that sample offsets in a capture and in the rendered references mean
// the same time.
constexpr int kRate = kvtest::SoundServer::kRate;
// The font for the reference rendering. The levels are compared within 1 dB, so the test presumes
// that the window's synthesizer plays from the same one.
const char* const kFont = "/usr/share/sounds/sf2/default-GM.sf2";

const std::string& folder()
{
    static const std::string dir = [] {
        std::string pattern = (KvTestScratch() / "kml-sound-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return dir;
}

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

// The condition is never true, so pumpUntil runs to its limit, and its false result means nothing
// here.
void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

std::string title(HWND w)
{
    char text[256] = {};
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// Copies the bytes as 16-bit samples in the machine's own order, which fits the little-endian
// files written here on a little-endian machine. An odd last byte is dropped by the division;
// memcpy avoids reading the text through a misaligned pointer.
std::vector<int16_t> rawSamples(const std::string& path)
{
    const std::string bytes = kvtest::FileText(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// One channel of interleaved stereo.
std::vector<double> channel(const std::vector<int16_t>& stereo, int which)
{
    std::vector<double> out(stereo.size() / 2);
    // With which as 1, the samples 10, 20, 30, 40 give 20, 40. Values stay in 16-bit units, so the
    // levels passed to onset are on that scale too.
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + size_t(which)];
    return out;
}

// The index of the first sample louder than the level, or the size when there is none. Callers
// therefore assert that the result is below the size before they use it as a place.
size_t onset(const std::vector<double>& s, double level)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > level) return i;
    return s.size();
}

// The normalised correlation of the whole reference with the capture at the
// offset.
double correlationAt(const std::vector<double>& capture, const std::vector<double>& reference, long offset)
{
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const long j = offset + long(i);
        // Places outside the capture count as silence, so an offset may be negative or run past
        // the end; the match just gets weaker.
        const double x = j >= 0 && size_t(j) < capture.size() ? capture[size_t(j)] : 0.0;
        xy += x * reference[i];
        xx += x * x;
        yy += reference[i] * reference[i];
    }
    // Dividing by both energies takes the loudness out: a capture at half the reference's level
    // has xy = 0.5 yy and xx = 0.25 yy, which still gives 1. A silent side gives 0 instead of a
    // division by zero.
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
}

struct Peak {
    double value = 0;
    long offset = 0;
};

// The best correlation near where the capture's sound begins.
Peak peakNear(const std::vector<double>& capture, const std::vector<double>& reference, long around, long span)
{
    // Starts at value 0, so when no offset correlates positively the result stays 0 at offset 0.
    // Of equal values the earliest offset wins. The work is (2 * span + 1) times the reference's
    // length, so a long reference wants a small span.
    Peak best;
    for (long offset = around - span; offset <= around + span; ++offset) {
        const double c = correlationAt(capture, reference, offset);
        if (c > best.value) best = Peak{c, offset};
    }
    return best;
}

// The RMS level in dB of full scale of each window.
std::vector<double> envelope(const std::vector<double>& s, size_t from, size_t count, size_t window)
{
    std::vector<double> db;
    // Only whole windows count: 10000 samples in windows of 4410 give two, and the last 1180 are
    // left out. Samples past the end are read as silence, so two calls with the same count and
    // window return equally many levels and can be compared index by index.
    for (size_t w = 0; w + window <= count; w += window) {
        double sum = 0;
        for (size_t i = 0; i < window; ++i) {
            const size_t j = from + w + i;
            const double v = j < s.size() ? s[j] / 32768.0 : 0.0;
            sum += v * v;
        }
        // The mean square needs 10 * log10 to give the RMS level. The small term keeps silence at
        // -120 dB instead of minus infinity.
        db.push_back(10 * std::log10(sum / double(window) + 1e-12));
    }
    return db;
}

// A standard MIDI file of one track: piano notes and a tempo change, 1375 ms.
std::string sequence()
{
    // Builds one event with its delay in front, seven bits to a byte, high part first: 480 becomes
    // 0x83 (0x80 with 480 >> 7 = 3) and 0x60 (480 & 0x7F = 96). Two bytes reach up to 16383 ticks.
    auto note = [](unsigned delta, int on, int key) {
        std::string e;
        if (delta >= 128) e += char(0x80 | (delta >> 7));
        e += char(delta & 0x7F);
        e += char(on ? 0x90 : 0x80);
        e += char(key);
        e += char(on ? 100 : 0);
        return e;
    };
    // The pieces add up to 500 + 500 + 250 + 125 = 1375 ms, the length the MIDI test expects, so a
    // changed delay or tempo has to be changed there too. The literals hold zero bytes, hence
    // their explicit sizes.
    std::string track;
    track += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7); // 500000 us a quarter
    track += std::string("\x00\xC0\x00", 3);                 // piano
    track += note(0, 1, 60) + note(480, 0, 60);              // 0.5 s
    track += note(0, 1, 64) + note(480, 0, 64);              // 0.5 s
    track += std::string("\x00\xFF\x51\x03\x03\xD0\x90", 7); // 250000 us a quarter
    track += note(0, 1, 67) + note(480, 0, 67);              // 0.25 s
    track += std::string("\x81\x70\xFF\x2F\x00", 5);         // 240 ticks later: 0.125 s
    auto be32 = [](size_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The track's size is computed, so notes can be added without touching the header. MIDI wants
    // it high byte first, where RIFF below wants the low byte first.
    return std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0", 14) + "MTrk" + be32(track.size()) + track;
}

std::string riffSequence()
{
    const std::string smf = sequence();
    auto le32 = [](size_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // RIFF chunks are padded to an even length, but the size field leaves the padding out. The
    // sequence is 71 bytes, so the field says 71 and a zero byte follows.
    std::string data = "data" + le32(smf.size()) + smf + (smf.size() % 2 ? std::string(1, '\0') : "");
    // The 4 is for "RMID", which counts towards the outer size; the data chunk adds its 8-byte
    // header, 71 bytes and the padding, giving 84.
    return "RIFF" + le32(4 + data.size()) + "RMID" + data;
}

// The temporary stream is closed when its statement ends, so the file is complete on return.
std::string written(const std::string& name, const std::string& bytes)
{
    const std::string path = folder() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The arguments go to the shell unquoted, so callers put their own quotes around filters that hold
// characters such as | or parentheses. After a failed command the path is still returned.
std::string made(const std::string& name, const std::string& arguments)
{
    const std::string path = folder() + "/" + name;
    const std::string command = "ffmpeg -loglevel error -y " + arguments + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

class SoundWindow : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test's body from running, so the tests can use the server
    // without checking it again.
    void SetUp() override
    {
        const std::string& failure = kvtest::SoundServer::Get().Failure();
        ASSERT_TRUE(failure.empty()) << "no private sound server: " << failure;
    }

    // Plays the file to its end in a top-level window while the sink is
    // captured; the capture.
    std::vector<int16_t> playedToTheEnd(const std::string& path, const std::string& name)
    {
        HWND w =
            MCIWndCreateA(nullptr, nullptr, WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE, path.c_str());
        EXPECT_TRUE(w);
        // ASSERT cannot be used in a function that returns a value, so the return is made by hand;
        // the caller then gets an empty capture and fails on "nothing heard".
        if (!w) return {};
        EXPECT_EQ(SendMessageA(w, MCIWNDM_GETMODE, 0, 0), MCI_MODE_STOP);
        EXPECT_EQ(title(w), name + " (stopped)");
        // The capture begins before play, so that the first samples are not lost.
        kvtest::SoundServer::Capture capture(kvtest::SoundServer::Get());
        EXPECT_EQ(SendMessageA(w, MCI_PLAY, 0, 0), 0);
        EXPECT_EQ(title(w), name + " (playing)");
        EXPECT_TRUE(pumpUntil([&] { return SendMessageA(w, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP; }, 20000));
        EXPECT_EQ(title(w), name + " (stopped)") << "played to the end with an output";
        // Holds for sounds, whose position at the end equals their length. A video stops on its
        // last frame, one below its length, and would fail here.
        EXPECT_EQ(SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0), SendMessageA(w, MCIWNDM_GETLENGTH, 0, 0));
        // Gives sound that is still on its way time to reach the sink before the window closes and
        // the capture stops.
        pumpFor(300);
        DestroyWindow(w);
        return capture.Stop();
    }
};

} // namespace

TEST_F(SoundWindow, AWaveFileIsHeardAsItHoldsItOnEachChannel)
{
    // A rising tone on the left, a steady one on the right: a second.
    const std::string clip =
        made("sweep.wav", "-f lavfi -i \"aevalsrc=0.5*sin(2*PI*(200+600*t)*t)|0.4*sin(2*PI*330*t):s=44100\" -t 1");
    HWND w = MCIWndCreateA(nullptr, nullptr, WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE, clip.c_str());
    ASSERT_TRUE(w);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETLENGTH, 0, 0), 1000) << "a sound's length in ms";
    RECT client{};
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 320) << "a sound alone shows its place on a bar";
    EXPECT_EQ(client.bottom, 24);
    // playedToTheEnd opens a window of its own, so this one is only for the length and the size.
    DestroyWindow(w);

    const std::vector<int16_t> heard = playedToTheEnd(clip, "sweep.wav");
    const std::string raw = folder() + "/sweep.raw";
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + clip + "' -f s16le -ac 2 '" + raw + "'").c_str()), 0);
    const std::vector<int16_t> file = rawSamples(raw);
    // No rate is asked of ffmpeg, so the second of sound keeps the clip's 44100 samples on each of
    // two channels; the test therefore needs kRate to be 44100.
    ASSERT_EQ(file.size(), size_t(2 * kRate));
    const std::vector<double> left = channel(heard, 0), right = channel(heard, 1);
    // The steady tone on the right peaks at about 13000, so it passes 2000 within the first few
    // samples and marks the start well.
    const size_t start = onset(right, 2000);
    ASSERT_LT(start, left.size()) << "nothing heard";
    // Only the left channel is searched. Its offset is then used for the right one, so a delay
    // between the channels would fail the test and not be hidden by a second search.
    const Peak l = peakNear(left, channel(file, 0), long(start), 2000);
    EXPECT_GT(l.value, 0.95) << "the left channel as the file has it";
    EXPECT_GT(correlationAt(right, channel(file, 1), l.offset), 0.95) << "the right channel, at the same time";
    EXPECT_LT(correlationAt(left, channel(file, 1), l.offset), 0.5) << "the channels not swapped";
}

TEST_F(SoundWindow, AStopKeepsThePlaceAndPlayGoesOnFromIt)
{
    const std::string clip = made("long.wav", "-f lavfi -i \"sine=frequency=440:sample_rate=44100\" -t 4");
    HWND w = MCIWndCreateA(nullptr, nullptr, WS_POPUP, clip.c_str());
    ASSERT_TRUE(w);
    ASSERT_EQ(SendMessageA(w, MCI_PLAY, 0, 0), 0);
    ASSERT_TRUE(pumpUntil([&] { return SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0) >= 300; }, 10000));
    SendMessageA(w, MCI_STOP, 0, 0);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETMODE, 0, 0), MCI_MODE_STOP);
    const LRESULT at = SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0);
    EXPECT_GE(at, 300);
    // Below the clip's 4000 ms, so the sound was really stopped on its way and had not just ended.
    EXPECT_LT(at, 4000);
    pumpFor(300);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0), at) << "nothing plays after the stop";
    ASSERT_EQ(SendMessageA(w, MCI_PLAY, 0, 0), 0);
    // Asked before any events are pumped, so a play that went back to the start would show here.
    EXPECT_GE(SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0), at) << "on from the place";
    ASSERT_TRUE(pumpUntil([&] { return SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0) > at + 100; }, 10000));
    DestroyWindow(w);
}

TEST_F(SoundWindow, AMidiSequenceIsHeardAsTheSynthesizerRendersItAlone)
{
    struct Case {
        // Both files hold the same notes, one bare and one wrapped in RIFF, so one reference
        // serves for both.
        std::string name, bytes;
    } cases[] = {{"tune.mid", sequence()}, {"tune.rmi", riffSequence()}};
    const std::string reference = folder() + "/reference.raw";
    const std::string plain = written("reference.mid", sequence());
    // Reverb and chorus are off (-R 0 -C 0) and the gain is fixed, because the windows below
    // compare absolute levels; another gain would shift them all.
    const std::string render = "fluidsynth -n -i -q -F '" + reference + "' -T raw -O s16 -E little -r " +
                               std::to_string(kRate) + " -R 0 -C 0 -g 0.2 '" + kFont + "' '" + plain +
                               "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0) << render;
    const std::vector<double> expected = channel(rawSamples(reference), 0);
    // More than a second per channel: the sequence lasts 1375 ms, so a shorter result means that
    // it was cut off.
    ASSERT_GT(expected.size(), size_t(kRate)) << "the synthesizer rendered the sequence";
    const size_t expectedStart = onset(expected, 300);
    for (const Case& c : cases) {
        const std::string path = written(c.name, c.bytes);
        HWND w = MCIWndCreateA(nullptr, nullptr, WS_POPUP, path.c_str());
        ASSERT_TRUE(w) << c.name;
        EXPECT_EQ(SendMessageA(w, MCIWNDM_GETLENGTH, 0, 0), 1375) << c.name << ": the tempo map's length";
        DestroyWindow(w);

        const std::vector<double> heard = channel(playedToTheEnd(path, c.name), 0);
        const size_t start = onset(heard, 300);
        ASSERT_LT(start, heard.size()) << c.name << ": nothing heard";
        // Lined up on the first note, then compared window by window.
        const std::vector<double> head(expected.begin() + long(expectedStart),
                                       expected.begin() + long(std::min(expected.size(), expectedStart + 8192)));
        const Peak p = peakNear(heard, head, long(start), 400);
        EXPECT_GT(p.value, 0.9) << c.name;
        // A twentieth of a second, 50 ms, so a note that is missing, late or too quiet shows in
        // its own windows. The count runs from the reference's first note to its end.
        const size_t window = kRate / 20, length = expected.size() - expectedStart;
        const std::vector<double> a = envelope(heard, size_t(p.offset), length, window);
        const std::vector<double> b = envelope(expected, expectedStart, length, window);
        // Near silence a tiny difference is many dB, so windows where the reference is at -60 dB
        // or below are not compared.
        for (size_t i = 0; i < b.size(); ++i)
            if (b[i] > -60) EXPECT_NEAR(a[i], b[i], 1.0) << c.name << ": window " << i;
    }
}

TEST_F(SoundWindow, AVideosSoundTrackPlaysWithItsPictures)
{
    const std::string clip = made("talk.mp4", "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i "
                                              "\"sine=frequency=500:sample_rate=44100\" -t 1 -pix_fmt yuv420p");
    HWND w = MCIWndCreateA(nullptr, nullptr, WS_OVERLAPPEDWINDOW | MCIWNDF_SHOWNAME | MCIWNDF_SHOWMODE, clip.c_str());
    ASSERT_TRUE(w);
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETLENGTH, 0, 0), 25) << "a video's length in frames";
    kvtest::SoundServer::Capture capture(kvtest::SoundServer::Get());
    ASSERT_EQ(SendMessageA(w, MCI_PLAY, 0, 0), 0);
    ASSERT_TRUE(pumpUntil([&] { return SendMessageA(w, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP; }, 10000));
    // Frames are numbered from 0, so the last of 25 is 24.
    EXPECT_EQ(SendMessageA(w, MCIWNDM_GETPOSITION, 0, 0), 24);
    EXPECT_EQ(title(w), "talk.mp4 (stopped)");
    // The mode follows the pictures; sound may still be on its way to the sink, so the window
    // stays open a while before the capture ends.
    pumpFor(2500);
    DestroyWindow(w);
    const std::vector<double> heard = channel(capture.Stop(), 0);
    const size_t start = onset(heard, 3000);
    ASSERT_LT(start, heard.size()) << "the sound track heard";
    std::vector<double> tone(size_t(kRate / 2));
    // The tone is computed, with a peak of 1, since the correlation ignores loudness. Its period
    // is about 88 samples at 44100 a second, so the 200 searched each way hold several places
    // where the phase fits; only the value counts, not the offset.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(2 * M_PI * 500 * double(i) / kRate);
    EXPECT_GT(peakNear(heard, tone, long(start), 200).value, 0.95);
}
