// The early read of the picture a command line names: what the document
// takes from it is what the document reads itself, a picture that arrives
// after the document asked is waited for, and the files it cannot stand for
// (missing, unknown, changed since, another one) leave the read to the
// document, which then tells what it always told.
#include "early_read.h"
#include "kv_test_scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace kpv;

namespace {

// A private folder removed with its files at the end of the test.
struct Scratch {
    // Stays empty when the folder could not be made, so the destructor then has nothing to remove.
    std::string folder;
    Scratch()
    {
        // mkdtemp writes the chosen letters over the six X's in this string's own buffer, so the
        // string must be writable and holds the real path once the call has succeeded.
        std::string name = (KvTestScratch() / "kv-early-read-XXXXXX").string();
        folder = ::mkdtemp(name.data()) ? name : "";
    }
    ~Scratch()
    {
        std::error_code ec;
        // The overload with an error code does not throw for a file system error, which in a
        // destructor would end the whole test program.
        std::filesystem::remove_all(folder, ec);
    }
    std::string path(const char* name) const { return folder + "/" + name; }
};

std::vector<unsigned char> bytesOf(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A 160 x 120 picture of unrelated values saved in the format.
std::string savedPicture(const Scratch& scratch, const char* name, int format, int options)
{
    const short image = KBLCreateImage(160, 120, 24);
    BYTE* bits = KBLGetBits(image);
    const DWORD size = KBLSizeImage(image);
    // A fixed seed gives the same pixels on each run and for each name: photo.jpg and other.jpg
    // hold the same picture, so a test that tells them apart does not do it by their content.
    std::uint32_t state = 2026;
    for (DWORD i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period. Values without a pattern also compress badly, so a file cut at 0.6 of its length
        // ends inside the pixel data and not in the headers.
        bits[i] = static_cast<BYTE>(state >> 24);
    }
    const std::string path = scratch.path(name);
    const BOOL saved = KBLSaveImage(image, path.c_str(), static_cast<short>(format), options, 90, nullptr);
    KBLDeleteImage(image);
    // An empty path stands for a failed save; the tests assert on it before they build other files
    // from this one.
    return saved ? path : std::string();
}

// The JPEG with an Exif block after its start that says the camera was
// turned (orientation 6: shown turned a quarter clockwise).
std::string turnedJpeg(const Scratch& scratch, const std::string& jpeg)
{
    std::vector<unsigned char> bytes = bytesOf(jpeg);
    const unsigned char exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0,    0,    'I',  'I',
                                  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x01, 0x03, 0x00,
                                  1,    0,    0,    0,    6,    0,    0,    0,    0,    0,    0,    0};
    // Offset 2 lies just behind the JPEG's two-byte start marker; the rest of the file moves back
    // unchanged. The picture stored as 160 x 120 is then expected to be read as 120 x 160.
    bytes.insert(bytes.begin() + 2, std::begin(exif), std::end(exif));
    const std::string path = scratch.path("turned.jpg");
    writeBytes(path, bytes);
    return path;
}

// The first part of a file (fraction of its bytes), as an interrupted copy
// leaves it.
std::string cutShort(const Scratch& scratch, const std::string& whole, const char* name, double fraction)
{
    std::vector<unsigned char> bytes = bytesOf(whole);
    // The cast drops the fraction: 1001 bytes at 0.6 keep 600. The fraction must stay below 1,
    // since resize would otherwise add zero bytes instead of cutting.
    bytes.resize(static_cast<size_t>(bytes.size() * fraction));
    const std::string path = scratch.path(name);
    writeBytes(path, bytes);
    return path;
}

// The JPEG up to the end of its frame header: its size is known, its
// pixels cannot be decoded.
std::string headerOnly(const Scratch& scratch, const std::string& jpeg)
{
    std::vector<unsigned char> bytes = bytesOf(jpeg);
    // Walks the segments from behind the start marker. The bound keeps the marker and both length
    // bytes inside the buffer, so a file that ends early stops the walk.
    for (size_t at = 2; at + 4 <= bytes.size();) {
        const unsigned char marker = bytes[at + 1];
        // The length is stored high byte first and counts its own two bytes but not the two of the
        // marker, hence the 2 added to it in both steps below. A segment at 2 with length 16 is
        // followed by one at 20; if that one is the frame header with length 17, the file is cut
        // to 39 bytes.
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        // 0xC0 marks a baseline frame header. With another kind of frame the loop finds nothing to
        // cut and the file is written whole, so the picture must be saved as baseline for this
        // helper to work.
        if (marker == 0xC0) {
            bytes.resize(at + 2 + length);
            break;
        }
        at += 2 + length;
    }
    const std::string path = scratch.path("header-only.jpg");
    writeBytes(path, bytes);
    return path;
}

// The CRC-32 that PNG puts behind each chunk, worked out bit by bit without a table. It runs from
// the given index to the end of the buffer, so it has to be taken before anything else is
// appended.
std::uint32_t crc32Of(const std::vector<unsigned char>& bytes, size_t from)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        // The bit shifted out at the low end decides whether the reversed polynomial is mixed in,
        // eight times for each byte.
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void putBig(std::vector<unsigned char>& bytes, std::uint32_t v)
{
    // High byte first, as PNG stores its numbers: 60000 is 0xEA60 and becomes 00 00 EA 60.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(v >> shift));
}

// A PNG whose header claims 60000 x 60000 pixels (its data a few zero rows).
std::string hugePng(const Scratch& scratch)
{
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* kind, const std::vector<unsigned char>& body) {
        // The length counts the body alone, without the chunk's name and checksum.
        putBig(png, static_cast<std::uint32_t>(body.size()));
        // Taken after the length went in, because the checksum covers the name and the body but
        // not the length. It is an index, as the inserts below may move the buffer and would leave
        // an iterator dangling.
        const size_t at = png.size();
        png.insert(png.end(), kind, kind + 4);
        png.insert(png.end(), body.begin(), body.end());
        putBig(png, crc32Of(png, at));
    };
    std::vector<unsigned char> header;
    putBig(header, 60000);
    putBig(header, 60000);
    // Eight bits a channel in RGB, so the claimed picture would need 60000 x 3 x 60000 bytes,
    // about 10.8 billion. The read has to refuse it from this header, before it asks for the
    // memory.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk("IHDR", header);
    // A zlib stream of one stored block of 16 zero bytes.
    std::vector<unsigned char> data = {0x78, 0x01, 0x01, 16, 0, 0xEF, 0xFF};
    data.insert(data.end(), 16, 0);
    // The Adler-32 checksum that closes the stream. Its low sum starts at 1 and zero bytes leave
    // it there; its high sum adds the low one for each byte and reaches 16.
    putBig(data, 16u << 16 | 1u);
    chunk("IDAT", data);
    chunk("IEND", {});
    const std::string path = scratch.path("huge.png");
    writeBytes(path, png);
    return path;
}

// Copies the pixels out, so the result outlives the picture. An image without bits gives an empty
// vector.
std::vector<BYTE> pixelsOf(short image)
{
    const BYTE* bits = KBLGetBits(image);
    return bits ? std::vector<BYTE>(bits, bits + KBLSizeImage(image)) : std::vector<BYTE>();
}

// Frees the picture and resets the whole answer, so a second call finds no handle and frees
// nothing twice.
void drop(PictureRead& read)
{
    if (read.picture) KBLDeleteImage(read.picture);
    read = PictureRead{};
}

// The two reads gave the same answer, information and pixels.
void expectSameRead(ReadResult earlyResult, const PictureRead& early, ReadResult ownResult, const PictureRead& own,
                    const std::string& what)
{
    EXPECT_EQ(earlyResult, ownResult) << what;
    EXPECT_EQ(early.kind, own.kind) << what;
    EXPECT_EQ(early.damaged, own.damaged) << what;
    EXPECT_EQ(early.info.code, own.info.code) << what;
    EXPECT_EQ(early.info.width, own.info.width) << what;
    EXPECT_EQ(early.info.height, own.info.height) << what;
    EXPECT_EQ(early.info.bitsPerPixel, own.info.bitsPerPixel) << what;
    // The two reads make separate pictures with handles of their own, so the test compares whether
    // there is one, not the handle's value.
    EXPECT_EQ(!early.picture, !own.picture) << what;
    if (early.picture && own.picture) {
        EXPECT_EQ(KBLWidth(early.picture), KBLWidth(own.picture)) << what;
        EXPECT_EQ(KBLHeight(early.picture), KBLHeight(own.picture)) << what;
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print parts of both pixel buffers
        // when they differ.
        EXPECT_TRUE(pixelsOf(early.picture) == pixelsOf(own.picture)) << what;
    }
}

} // namespace

// Each file is read twice, once through EarlyRead and once directly with ReadBitmapFile. The first
// answer is held against the table and then against the second, so a change that alters both reads
// alike still shows.
TEST(EarlyRead, TheDocumentTakesWhatItWouldReadItself)
{
    Scratch scratch;
    const std::string jpeg = savedPicture(scratch, "photo.jpg", KBL_FORMAT_JPEG, KBL_SAVE_JPEG);
    const std::string png = savedPicture(scratch, "photo.png", KBL_FORMAT_PNG, KBL_SAVE_LZW);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(png.empty());
    // The header-only file reports no size, although its header has one, while the huge one
    // reports the size it claims. Neither gives a picture. A cut file still counts as read, with
    // its full size and the damaged flag set.
    const struct Case {
        std::string path;
        ReadResult result;
        int width, height; // of the picture read, or of the header refused
        BOOL damaged;
    } cases[] = {
        {jpeg, ReadResult::read, 160, 120, FALSE},
        {turnedJpeg(scratch, jpeg), ReadResult::read, 120, 160, FALSE},
        {png, ReadResult::read, 160, 120, FALSE},
        {cutShort(scratch, jpeg, "cut.jpg", 0.6), ReadResult::read, 160, 120, TRUE},
        {cutShort(scratch, png, "cut.png", 0.6), ReadResult::read, 160, 120, TRUE},
        {headerOnly(scratch, jpeg), ReadResult::unreadable, 0, 0, FALSE},
        {hugePng(scratch), ReadResult::tooLarge, 60000, 60000, FALSE},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.empty());
        EarlyRead early(c.path);
        PictureRead taken;
        ReadResult takenResult = ReadResult::unknown;
        ASSERT_TRUE(early.Take(c.path.c_str(), &taken, &takenResult)) << c.path;
        EXPECT_EQ(takenResult, c.result) << c.path;
        EXPECT_EQ(taken.damaged, c.damaged) << c.path;
        EXPECT_EQ(taken.info.width, c.width) << c.path;
        EXPECT_EQ(taken.info.height, c.height) << c.path;
        if (c.result == ReadResult::read) {
            ASSERT_NE(taken.picture, 0) << c.path;
            EXPECT_EQ(KBLWidth(taken.picture), c.width) << c.path;
        } else {
            EXPECT_EQ(taken.picture, 0) << c.path;
        }
        PictureRead own;
        ReadResult ownResult = ReadResult::unknown;
        // The return value tells whether the file was recognised, not whether it gave a picture:
        // it is also TRUE for the unreadable and the too large file, and the result tells those
        // apart.
        ASSERT_TRUE(ReadBitmapFile(c.path.c_str(), nullptr, &own, &ownResult)) << c.path;
        expectSameRead(takenResult, taken, ownResult, own, c.path);
        // Both pictures belong to the test by now: Take handed over the first and the direct read
        // made the second.
        drop(taken);
        drop(own);
    }
}

TEST(EarlyRead, FilesItCannotStandForAreLeftToTheDocument)
{
    Scratch scratch;
    const std::string jpeg = savedPicture(scratch, "photo.jpg", KBL_FORMAT_JPEG, KBL_SAVE_JPEG);
    const std::string other = savedPicture(scratch, "other.jpg", KBL_FORMAT_JPEG, KBL_SAVE_JPEG);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_FALSE(other.empty());
    const std::string unknown = scratch.path("unknown.jpg");
    writeBytes(unknown, std::vector<unsigned char>(500, 0x5A));
    // The two cases that change their file work on copies, since the original is still needed as
    // the source of the shorter rewrite.
    const std::string replaced = scratch.path("replaced.jpg");
    std::filesystem::copy_file(jpeg, replaced);
    const std::string rewritten = scratch.path("rewritten.jpg");
    std::filesystem::copy_file(jpeg, rewritten);

    // The order matters: the last case deletes the second picture, which two earlier cases still
    // use, once as the file asked for and once as the source of the replacement.
    const struct Case {
        const char* what;
        // The path given to the early read and the path the document then asks for; they differ in
        // one case.
        std::string read, asked;
        // Done once the early read has ended, before the document asks.
        std::function<void()> meanwhile;
    } cases[] = {
        {"a missing file", scratch.path("missing.jpg"), scratch.path("missing.jpg"), {}},
        {"a file no library knows", unknown, unknown, {}},
        {"another file than the one read", jpeg, other, {}},
        {"a file put in the place of the one read", replaced, replaced,
         [&] {
             // The new file is made beside the old one and renamed over it, so the path stays and
             // names another file. Its pixels are the same as before, which leaves the content no
             // help in noticing the swap.
             const std::string fresh = scratch.path("fresh.jpg");
             std::filesystem::copy_file(other, fresh);
             std::filesystem::rename(fresh, replaced);
         }},
        {"the file written anew since", rewritten, rewritten,
         [&] {
             std::vector<unsigned char> half = bytesOf(jpeg);
             half.resize(half.size() / 2);
             // Writes into the existing file, unlike the rename above: the path still names the
             // same file, now with half the bytes.
             writeBytes(rewritten, half);
         }},
        {"the file deleted since", other, other, [&] { std::filesystem::remove(other); }},
    };
    for (const Case& c : cases) {
        // Declared before the early read and so destroyed after it, because the reader passed to
        // it sets this promise from its own thread.
        std::promise<void> ended;
        EarlyRead early(c.read, [&](const char* path, PictureRead* read, ReadResult* result) {
            const BOOL known = ReadBitmapFile(path, nullptr, read, result);
            ended.set_value();
            return known;
        });
        // Makes sure the old file was read before it is changed. The missing file is not waited
        // for, as the wait would hang if the reader were never called. The check has to come
        // before the change, which may delete the file.
        if (std::filesystem::exists(c.read)) ended.get_future().wait();
        if (c.meanwhile) c.meanwhile();
        PictureRead taken;
        ReadResult result = ReadResult::unknown;
        EXPECT_FALSE(early.Take(c.asked.c_str(), &taken, &result)) << c.what;
        EXPECT_EQ(taken.picture, 0) << c.what;
        // Once over, the early read answers no more, even for its own file.
        EXPECT_FALSE(early.Take(c.read.c_str(), &taken, &result)) << c.what;
        EXPECT_EQ(taken.picture, 0) << c.what;
    }
}

TEST(EarlyRead, APictureThatArrivesAfterTheDocumentAskedIsWaitedFor)
{
    Scratch scratch;
    const std::string jpeg = savedPicture(scratch, "photo.jpg", KBL_FORMAT_JPEG, KBL_SAVE_JPEG);
    ASSERT_FALSE(jpeg.empty());
    // Two signals in a row: the reader reports that it has begun, then stands still until it is
    // let go. Both outlive the early read, which is declared after them.
    std::promise<void> entered, go;
    std::shared_future<void> released = go.get_future().share();
    EarlyRead early(jpeg, [&](const char* path, PictureRead* read, ReadResult* result) {
        entered.set_value();
        released.wait();
        return ReadBitmapFile(path, nullptr, read, result);
    });
    // The read is held until the document has asked (the window made, the
    // picture not read yet).
    std::thread release([&] {
        entered.get_future().wait();
        go.set_value();
    });
    PictureRead taken;
    ReadResult result = ReadResult::unknown;
    const BOOL took = early.Take(jpeg.c_str(), &taken, &result);
    // Joined before the first assertion that may leave the test: destroying a thread that is still
    // joinable ends the program.
    release.join();
    ASSERT_TRUE(took);
    PictureRead own;
    ReadResult ownResult = ReadResult::unknown;
    ASSERT_TRUE(ReadBitmapFile(jpeg.c_str(), nullptr, &own, &ownResult));
    expectSameRead(result, taken, ownResult, own, jpeg);
    drop(taken);
    drop(own);
}

// The reader keeps a copy of the handle it made, so the test can ask after the picture once the
// early read is gone without a Take.
TEST(EarlyRead, APictureNoOneTookGoesWithTheEarlyRead)
{
    Scratch scratch;
    const std::string jpeg = savedPicture(scratch, "photo.jpg", KBL_FORMAT_JPEG, KBL_SAVE_JPEG);
    ASSERT_FALSE(jpeg.empty());
    short made = 0;
    {
        EarlyRead early(jpeg, [&](const char* path, PictureRead* read, ReadResult* result) {
            const BOOL known = ReadBitmapFile(path, nullptr, read, result);
            made = read->picture;
            return known;
        });
    }
    // Proves that the reader ran and its work was over when the block ended; without it, the check
    // below would also pass for a picture that was never made.
    ASSERT_NE(made, 0);
    // A width of 0 is the sign here that the handle no longer names a picture.
    EXPECT_EQ(KBLWidth(made), 0) << "the picture read early is still there";
}

TEST(EarlyRead, StartsOnlyForACommandLineOfOneExistingFile)
{
    Scratch scratch;
    const std::string jpeg = savedPicture(scratch, "photo.jpg", KBL_FORMAT_JPEG, KBL_SAVE_JPEG);
    ASSERT_FALSE(jpeg.empty());
    const std::string missing = scratch.path("missing.jpg");
    const struct Case {
        // The whole command line with the program's name first, as main gets it; the expected path
        // is empty where no early read may start.
        std::vector<std::string> args;
        std::string path;
    } cases[] = {
        {{"kviewer", jpeg}, jpeg},
        {{"kviewer"}, ""},
        {{"kviewer", jpeg, jpeg}, ""},     // two files
        {{"kviewer", "/C", jpeg}, ""},     // a switch besides
        {{"kviewer", "-Embedding"}, ""},   // a framework flag
        {{"kviewer", missing}, ""},        // told by the document
        {{"kviewer", scratch.folder}, ""}, // a folder
        {{"kviewer", "/S:/tmp"}, ""},      // a scan switch
        {{"kviewer", ""}, ""},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers lead into the strings of the case, which outlive the call. The cast is
        // there because main's argv is not const.
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        // Closes the list as in main; the count passed below leaves it out.
        argv.push_back(nullptr);
        EXPECT_EQ(EarlyReadPath(static_cast<int>(c.args.size()), argv.data()), c.path)
            << c.args.size() << " arguments, the last " << c.args.back();
    }
}
