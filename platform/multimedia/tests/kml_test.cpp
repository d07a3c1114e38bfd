// The multimedia library tells files by their content: short files made by
// ffmpeg in each container, sequences by their headers, and names that lie
// about their content.
#include "kml32c.h"
#include "kv_test_scratch.h"
#include "win/vfw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Made at the first call and shared by the tests of the process, so the file names in them must
// not clash by accident. mkdtemp writes the final name into its argument, which is why the pattern
// is a string of its own.
const std::string& folder()
{
    static const std::string dir = [] {
        std::string pattern = (KvTestScratch() / "kml-test-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return dir;
}

// A second of test picture and tone in the container of the name.
std::string made(const std::string& name, const std::string& streams)
{
    const std::string path = folder() + "/" + name;
    // The -t 1 stands after the inputs and so limits the output to one second; without it the
    // generated sources would not end. -y replaces a file of the same name instead of asking.
    const std::string command = "ffmpeg -loglevel error -y " + streams + " -t 1 '" + path + "'";
    // An ASSERT would not compile here, as it returns without a value. The path is returned even
    // after a failure, and the command is shown with it.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

// At 25 frames a second the one-second clips have 25 frames, numbered 0 to 24, which the frame
// tests count on.
const std::string kVideo = "-f lavfi -i testsrc=size=64x48:rate=25";
// One channel at 8000 Hz, the values the information test expects back.
const std::string kSound = "-f lavfi -i sine=frequency=440:sample_rate=8000";

} // namespace

TEST(Multimedia, FilesAreToldByTheirContent)
{
    struct Case {
        std::string name, streams;
        int code;
    } cases[] = {
        {"clip.avi", kVideo, 2010}, {"clip.mp4", kVideo, 2040}, {"clip.mkv", kVideo, 2050}, {"clip.mpg", kVideo, 2060},
        {"tone.wav", kSound, 3010}, {"tone.mp3", kSound, 3040}, {"tone.ogg", kSound, 3050}, {"tone.flac", kSound, 3050},
    };
    // Each file is asked about twice, under its own extension and as a copy ending in .bin, and
    // both must give the same code.
    for (const Case& c : cases) {
        const std::string path = made(c.name, c.streams);
        EXPECT_EQ(KMLGetFormatFile(path.c_str()), c.code) << c.name;
        // Renamed, the content still decides.
        const std::string renamed = folder() + "/renamed-" + c.name + ".bin";
        fs::copy_file(path, renamed, fs::copy_options::overwrite_existing);
        EXPECT_EQ(KMLGetFormatFile(renamed.c_str()), c.code) << c.name << " renamed";
    }
    // The length is given because the literal holds zero bytes, at the first of which the string
    // would otherwise end. The header announces one track and none follows: the head is enough to
    // tell the kind.
    std::ofstream(folder() + "/song.mid", std::ios::binary) << std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    EXPECT_EQ(KMLGetFormatFile((folder() + "/song.mid").c_str()), 3020);
    // The form name "RMID" at byte 8 sets this apart from other RIFF files, such as the AVI and
    // WAV ones above. The data chunk is cut off right after its name.
    std::ofstream(folder() + "/song.rmi", std::ios::binary) << std::string("RIFF\x20\0\0\0RMIDdata", 16);
    EXPECT_EQ(KMLGetFormatFile((folder() + "/song.rmi").c_str()), 3030);
    // The same byte over and over holds none of the signatures looked for, so the extension alone
    // would have to speak for it, and must not.
    std::ofstream(folder() + "/lies.avi", std::ios::binary) << std::string(4000, '\x5a');
    EXPECT_EQ(KMLGetFormatFile((folder() + "/lies.avi").c_str()), 0) << "a known extension with garbage";
    EXPECT_EQ(KMLGetFormatFile((folder() + "/missing.avi").c_str()), 0);
    EXPECT_EQ(KMLGetFormatFile(folder().c_str()), 0) << "a folder";
}

TEST(Multimedia, InformationNamesAndListsOfTheFormats)
{
    const std::string clip = made("info.avi", kVideo);
    KMLINFO info{};
    ASSERT_TRUE(KMLAGetInfoFile(clip.c_str(), &info));
    EXPECT_EQ(info.code, 2010);
    EXPECT_EQ(info.width, 64);
    EXPECT_EQ(info.height, 48);
    // The length is held to within 150 ms of the second asked of ffmpeg, while sizes, rates and
    // codes must match exactly.
    EXPECT_NEAR(double(info.durationMs), 1000.0, 150.0);
    EXPECT_EQ(info.fileSize, int64_t(fs::file_size(clip)));
    // The clip has a video stream and no sound, so the sound query must refuse what the video
    // query accepted.
    EXPECT_FALSE(KMLSGetInfoFile(clip.c_str(), &info)) << "not a sound";
    const std::string tone = made("info.wav", kSound);
    ASSERT_TRUE(KMLSGetInfoFile(tone.c_str(), &info));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 8000);
    EXPECT_EQ(info.fileSize, int64_t(fs::file_size(tone)));

    KMLFORMAT f{};
    ASSERT_EQ(KMLACountImportFormats(), 6);
    ASSERT_EQ(KMLSCountImportFormats(), 5);
    // Each listed format must have a code between 2001 and 2999, and looking that code up must
    // lead back to the same name.
    for (int i = 0; i < KMLACountImportFormats(); ++i) {
        ASSERT_TRUE(KMLAEnumerateImportFormats(i, &f));
        EXPECT_GE(f.code, 2001);
        EXPECT_LE(f.code, 2999);
        KMLFORMAT named{};
        ASSERT_TRUE(KMLGetFormatName(f.code, &named));
        EXPECT_STREQ(named.name, f.name);
    }
    // With six formats the indices run from 0 to 5, so 6 is the first one outside.
    EXPECT_FALSE(KMLAEnumerateImportFormats(6, &f));
    // The second sound format is 3020, the code a plain "MThd" file gets in the test above.
    ASSERT_TRUE(KMLSEnumerateImportFormats(1, &f));
    EXPECT_EQ(f.code, 3020);
    EXPECT_FALSE(KMLGetFormatName(2000, &f));
}

TEST(Multimedia, TheFrameReaderGivesTheMiddleFrameAsFfmpegDecodesIt)
{
    const std::string clip = made("frames.avi", kVideo);
    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, clip.c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIFILEINFOA info{};
    ASSERT_EQ(AVIFileInfoA(file, &info, sizeof info), AVIERR_OK);
    EXPECT_EQ(info.dwLength, 25u);
    EXPECT_EQ(info.dwWidth, 64u);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
    ASSERT_TRUE(frames);
    // 25 / 2 - 1 = 11, counted from zero as ffmpeg's frame number n is below, so both sides decode
    // the same frame.
    const long middle = long(info.dwLength) / 2 - 1;
    // A packed bitmap: the header, then the pixels. At 24 bits there is no colour table between
    // them, so the pixels begin at byte 40.
    const auto* dib = static_cast<const unsigned char*>(AVIStreamGetFrame(frames, middle));
    ASSERT_TRUE(dib);
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    ASSERT_EQ(header->biBitCount, 24);
    ASSERT_EQ(header->biWidth, 64);
    ASSERT_EQ(header->biHeight, 48);
    // ffmpeg's own decoding of the same frame, top-down BGR.
    const std::string raw = folder() + "/frame.raw";
    // The comma inside eq() is escaped, or ffmpeg would take it as the start of another filter.
    // The doubled backslash leaves one in the command.
    const std::string command = "ffmpeg -loglevel error -y -i '" + clip + "' -vf 'select=eq(n\\," +
                                std::to_string(middle) + ")' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 9216 bytes, one frame exactly. An empty or longer output stops the test before the loop
    // indexes into it.
    ASSERT_EQ(expected.size(), size_t(64 * 48 * 3));
    // Rows of a bitmap are padded to four bytes: (192 + 3) & ~3 is 192, so at this width there is
    // no padding.
    const int stride = (64 * 3 + 3) & ~3;
    double sum = 0;
    // The bitmap is stored bottom row first and ffmpeg's output top row first, so row y is
    // compared with row 47 - y.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            sum += std::abs(int(dib[40 + (47 - y) * stride + x]) -
                            int(static_cast<unsigned char>(expected[size_t(y * 64 * 3 + x)])));
    // The mean is taken over all 9216 colour bytes. Less than two levels leaves room for rounding
    // when the colours are converted, so the pictures need not be equal byte for byte.
    EXPECT_LT(sum / (64 * 48 * 3), 2.0) << "mean difference in levels";
    EXPECT_FALSE(AVIStreamGetFrame(frames, -1)) << "before the first frame";
    EXPECT_FALSE(AVIStreamGetFrame(frames, 25)) << "past the last";
    // Released in the reverse order of opening: the frame reader, its stream, then the file.
    AVIStreamGetFrameClose(frames);
    AVIStreamRelease(stream);
    AVIFileRelease(file);

    PAVIFILE sound = nullptr;
    // A file with sound alone does open; asking it for a video stream is what must fail.
    ASSERT_EQ(AVIFileOpenA(&sound, made("only-sound.wav", kSound).c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM none = nullptr;
    EXPECT_NE(AVIFileGetStream(sound, &none, streamtypeVIDEO, 0), AVIERR_OK) << "no video stream";
    AVIFileRelease(sound);
    PAVIFILE garbage = nullptr;
    std::ofstream(folder() + "/noise.avi", std::ios::binary) << std::string(3000, '\x33');
    // Here opening itself must fail, so there is no file to release.
    EXPECT_NE(AVIFileOpenA(&garbage, (folder() + "/noise.avi").c_str(), OF_READ, nullptr), AVIERR_OK);
    AVIFileExit();
}

// Played in order the reader goes on from the frame before; what it gives is
// the same as each frame read on its own.
TEST(Multimedia, FramesReadInOrderAreTheFramesReadOneByOne)
{
    const std::string clip = made("order.mp4", kVideo);
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, clip.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
    ASSERT_TRUE(frames);
    // Returns the header and pixels as a copy, because the reader may reuse its buffer for the
    // next frame. An empty string stands for a frame that was not given.
    auto copy = [&](long n) {
        const auto* dib = static_cast<const unsigned char*>(AVIStreamGetFrame(frames, n));
        if (!dib) return std::string();
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
        return std::string(reinterpret_cast<const char*>(dib), h->biSize + h->biSizeImage);
    };
    std::vector<std::string> inOrder;
    for (long n = 0; n < 25; ++n) inOrder.push_back(copy(n));
    // Jumps backwards and forwards, to the last and the first frame, and ends with two neighbours,
    // so both seeking and reading on are compared with the pass in order.
    for (long n : {17L, 3L, 24L, 0L, 11L, 12L}) {
        const std::string alone = copy(n);
        ASSERT_FALSE(alone.empty()) << n;
        EXPECT_TRUE(alone == inOrder[size_t(n)]) << "frame " << n;
    }
    // If the frames were all alike, the comparisons above would pass whichever one the reader
    // gave.
    EXPECT_TRUE(inOrder[5] != inOrder[6]) << "the test pattern moves";
    AVIStreamGetFrameClose(frames);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
}

namespace {

// The reverse of the reader in the library: the last byte goes in first, and higher groups of
// seven bits are put before it with the top bit set. 480 becomes 0x83 0x60, and 0 is the single
// byte 0.
std::string varlen(unsigned v)
{
    std::string out(1, char(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7F)));
    return out;
}

// The lowest bytes of v, highest first: be(480, 2) is 0x01 0xE0. Higher bits that do not fit are
// dropped.
std::string be(unsigned v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// The length is taken from the events themselves, so it is right whatever a test puts in; a broken
// one is made by cutting the finished file.
std::string track(const std::string& events)
{
    return "MTrk" + be(unsigned(events.size()), 4) + events;
}

// The track count in the header comes from the vector. The 6 is the length of the three two-byte
// fields after it.
std::string smf(int format, unsigned division, const std::vector<std::string>& tracks)
{
    std::string out = "MThd" + be(6, 4) + be(unsigned(format), 2) + be(unsigned(tracks.size()), 2) + be(division, 2);
    for (const std::string& t : tracks) out += track(t);
    return out;
}

// The event comes delta ticks after the one before it; its value is the microseconds a quarter
// note in three bytes, 500000 being 07 A1 20.
std::string tempo(unsigned delta, unsigned usPerQuarter)
{
    return varlen(delta) + std::string("\xFF\x51\x03", 3) + be(usPerQuarter, 3);
}

std::string endOfTrack(unsigned delta)
{
    // The explicit length keeps the zero byte at the end of the literal, which is the event's
    // empty size. A delta above zero adds a rest at the end of the track.
    return varlen(delta) + std::string("\xFF\x2F\x00", 3);
}

} // namespace

TEST(Multimedia, ASequencesLengthFollowsItsTempoMapAndItsLongestTrack)
{
    // Notes in running status, a program change (one data byte), a system
    // exclusive message and a text event are passed over as the clock runs.
    const std::string notes = varlen(0) + std::string("\x90\x3C\x64", 3) + varlen(480) + std::string("\x3C\x00", 2) +
                              varlen(0) + std::string("\xC1\x05", 2) + varlen(0) +
                              std::string("\xF0\x03\x7E\x7F\xF7", 5) + varlen(0) + std::string("\xFF\x01\x02hi", 5);
    // In the format 1 case the tempo stands in the first track, 96 ticks long, and must hold for
    // the second, 480 ticks long: 480 / 96 * 600 = 3000 ms. In the case by frames, 480 ticks of
    // notes and 520 of rest make 1000, at 25 * 40 ticks a second.
    struct Case {
        const char* what;
        std::string bytes;
        long long ms;
    } cases[] = {
        {"default tempo, 480 ticks", smf(0, 480, {notes + endOfTrack(0)}), 500},
        {"a tempo change halfway",
         smf(0, 480,
             {tempo(0, 1000000) + varlen(480) + std::string("\x90\x3C\x64", 3) + tempo(0, 250000) + endOfTrack(960)}),
         1000 + 500},
        {"the longest track of a format 1 file", smf(1, 96, {tempo(0, 600000) + endOfTrack(96), notes + endOfTrack(0)}),
         480 / 96 * 600},
        {"frames a second: 25 frames of 40 ticks", smf(0, unsigned(0xE7 << 8 | 40), {notes + endOfTrack(1000 - 480)}),
         1000},
        {"RIFF around it", "", 500},
    };
    const std::string plain = smf(0, 480, {notes + endOfTrack(0)});
    // A LIST chunk stands before the data, so the reader has to step over it. The data's length is
    // written as one byte, which is enough while the sequence, 49 bytes here, stays below 128.
    const std::string riff = "RIFF" + std::string("\0\0\0\0", 4) + "RMIDLIST" + std::string("\4\0\0\0abcd", 8) +
                             "data" + std::string{char(plain.size()), 0, 0, 0} + plain;
    // The last case's bytes are filled in here, since they wrap the sequence built after the
    // table.
    cases[4].bytes = riff;
    for (const Case& c : cases) {
        // One path for all cases, written over each time. The RIFF case is called .mid as well, so
        // its content has to tell.
        const std::string path = folder() + "/sequence.mid";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        KMLINFO info{};
        ASSERT_TRUE(KMLSGetInfoFile(path.c_str(), &info)) << c.what;
        EXPECT_EQ(info.durationMs, c.ms) << c.what;
    }
    // Cut short or without tracks, a sequence has no length to tell.
    for (const std::string& broken : {plain.substr(0, plain.size() - 3), plain.substr(0, 14)}) {
        const std::string path = folder() + "/broken.mid";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << broken;
        KMLINFO info{};
        // The file is still recognised and described; just the length is unknown. The cut track
        // claims 27 bytes with 24 left, and the 14-byte file announces a track that does not come.
        ASSERT_TRUE(KMLSGetInfoFile(path.c_str(), &info));
        EXPECT_EQ(info.durationMs, -1) << broken.size() << " bytes";
    }
}

// Videos play where there is no sound output (a machine without a sound
// device or server); only sound needs one, and a sound server's socket in
// the user's runtime folder counts as one.
TEST(Multimedia, VideosPlayWithoutASoundOutputAndTheOutputIsToldApart)
{
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, as the pointer from getenv need not survive the change of the variable
    // below.
    const std::string saved = before ? before : "";
    const std::string runtime = folder() + "/runtime";
    fs::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The runtime folder is still empty here, so the answer expected next depends on whether the
    // machine running the test has a sound card.
    const bool device = fs::exists("/dev/snd/controlC0");
    EXPECT_TRUE(KMLSupportActiveMovie()) << "the decoders are there, sound output or not";
    EXPECT_EQ(KMLSoundOutput() != 0, device);
    fs::create_directories(runtime + "/pulse");
    // An ordinary empty file takes the socket's place: its being there must be enough, without a
    // server that answers.
    std::ofstream(runtime + "/pulse/native") << "";
    EXPECT_TRUE(KMLSoundOutput()) << "the sound server's socket";
    fs::remove_all(runtime);
    // A variable that was not set is removed again, not left empty, so that later tests in this
    // process find the environment as it was.
    if (before)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}
