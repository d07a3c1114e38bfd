// The media layer's classification of format codes, the directory-entry
// size and the texts of sizes and picture information.
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "common/media_file.h"
#include "views/thumbnails.h"

#include "thumbcache/thumb_block.h"
#include "thumbcache/thumb_cache.h"
#include "win/user_testing.h"

#include <sys/stat.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kme;

// Checks the media layer by feeding it tables of values and small files made on the spot, then
// comparing the codes, texts, thumbnails and cache entries that come back. The file tests write
// noise, quartered pictures, clips and animations below one scratch folder, pass each path to
// CKThumbImage::MakeThumbnail and look at the picture handle, its pixels and the flag telling
// whether to cache it. Some then send the thumbnail through ToBlock, MediaCacheWrite,
// MediaCacheRead and FromBlock. The cache, the preview setting and the message-box answerer belong
// to the whole process, so the tests that change them put them back or close them. kmetest::app()
// comes first wherever files or pictures are used.
TEST(MediaFile, FormatCodesFallIntoTheLibrariesKinds)
{
    // The codes sit on the edges of the ranges: 999 is still a bitmap, 1000 belongs to nothing and
    // 1001 begins the vectors. Zero and the negatives are apart: 0 is unknown, -1 a folder and -2
    // nothing.
    struct Case {
        int code;
        MediaKind kind;
    } cases[] = {
        {1, kKindBitmap},    {20, kKindBitmap},   {999, kKindBitmap}, {1000, kKindNone},
        {1001, kKindVector}, {1999, kKindVector}, {2000, kKindNone},  {2010, kKindVideo},
        {2999, kKindVideo},  {3000, kKindNone},   {3020, kKindSound}, {3999, kKindSound},
        {4000, kKindNone},   {0, kKindUnknown},   {-1, kKindFolder},  {-2, kKindNone},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaKindOfCode(c.code), c.kind) << c.code;
}

TEST(MediaFile, TheSizeIsTheDirectoryEntrysAndStaysWholePastFourGigabytes)
{
    kmetest::app();
    const std::string folder = kmetest::scratch() + "/sizes";
    std::filesystem::create_directories(folder);
    const std::string small = folder + "/small.bin";
    std::ofstream(small) << "12345";
    // A sparse file: its entry says 5 GiB without the disk holding them.
    const std::string big = folder + "/big.bin";
    // The length is set without writing data. 5 GiB needs more than 32 bits; cut to 32 it would
    // read as 1 GiB, so a narrowed size shows up as a wrong number.
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The cast comes before the shift because 5 << 30 does not fit in an int.
    ASSERT_EQ(::ftruncate(fd, off_t(5) << 30), 0);
    ::close(fd);
    EXPECT_EQ(MediaGetFileSize(small.c_str()), 5);
    EXPECT_EQ(MediaGetFileSize(big.c_str()), int64_t(5) << 30);
    // An empty name, a null, a missing file and a folder all give 0, so a caller cannot tell them
    // from an empty file by the size alone.
    EXPECT_EQ(MediaGetFileSize(""), 0);
    EXPECT_EQ(MediaGetFileSize(nullptr), 0);
    EXPECT_EQ(MediaGetFileSize((folder + "/missing.bin").c_str()), 0);
    EXPECT_EQ(MediaGetFileSize(folder.c_str()), 0) << "a folder has no size";
    std::filesystem::remove(big);
}

// The unit follows the count of decimal digits, the number follows powers of 1024, so a value may
// be below one. 1000 bytes already count as KB: 1000 / 1024 = 0.977, shown with one decimal as
// 1.0. 1000000 / 1048576 = 0.954 gets two decimals, and GB and TB get three.
TEST(MediaFile, SizeTextsCountGroupsByThousandAndDivideBy1024)
{
    kmetest::app();
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 KB"},
        {1000000, "0.95 MB"},
        {1000000000, "0.931 GB"},
        {int64_t(1) << 31, "2.000 GB"}, // past the 32-bit range, not negative
        {1000000000000LL, "0.909 TB"},
        {int64_t(1) << 40, "1.000 TB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSizeText(c.bytes), c.text) << c.bytes;
}

TEST(MediaFile, ImageInformationNamesTheColoursAndKnowsCmyk)
{
    kmetest::app();
    // Builds a record from zeroes with only the size, the depth and the colour model set; strncpy
    // keeps within the field and pads the rest with zeroes.
    auto info = [](int bits, const char* model) {
        FileInfoRecord i{};
        i.width = 640;
        i.height = 480;
        i.bitsPerPixel = bits;
        std::strncpy(i.text, model, sizeof i.text);
        return i;
    };
    const std::string cmyk = FormatImageInfoText(info(32, "CMYK"));
    const std::string rgba = FormatImageInfoText(info(32, "rgba"));
    // At 24 bits the model is given as cmyk on purpose: the part in brackets must still equal that
    // of the 32-bit rgba record, which shows that the model matters only above 24 bits.
    const std::string rgb = FormatImageInfoText(info(24, "cmyk"));
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(cmyk.rfind("640 x 480 x 32 (", 0), 0u) << cmyk;
    EXPECT_NE(cmyk, rgba) << "a CMYK picture says so, in any case";
    EXPECT_EQ(rgba.substr(rgba.find('(')), rgb.substr(rgb.find('('))) << "up to 24 bits the model does not count";
    // A text that fills the whole field is still read safely.
    FileInfoRecord full = info(8, "");
    // Fills the field to its last byte and leaves no terminating zero, so the formatter has to
    // stop at the field's size. The 256 expected below is 2 to the power of 8 bits.
    std::memset(full.text, 'x', sizeof full.text);
    EXPECT_EQ(FormatImageInfoText(full).rfind("640 x 480 x 8 (256", 0), 0u) << FormatImageInfoText(full);
}

namespace {

std::string mediaFolder()
{
    // The folder is made at the first call and its path kept for the process. Tests share it, so a
    // file name used twice means the earlier file is overwritten.
    static const std::string dir = [] {
        const std::string d = kmetest::scratch() + "/media";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Writes a JPEG of pseudo-random red and blue over a regular green pattern. The same seed gives
// the same picture on each run, since unsigned arithmetic wraps in a defined way. A failed save
// ends only this helper, not the calling test, and ASSERT_TRUE needs the function to return void.
void writeNoise(const std::string& path, int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    unsigned v = seed * 2654435761u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            v = v * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb(int(v >> 24), (x * 3 + y) & 255, int((v >> 16) & 255)));
        }
    ASSERT_TRUE(image.save(QString::fromStdString(path), "JPEG", 90));
}

void setModified(const std::string& path, const std::filesystem::file_time_type& t)
{
    std::filesystem::last_write_time(path, t);
}

// Keeps the cache open for the life of a test's local variable. The destructor closes it even when
// a failed ASSERT leaves the test early, so the next test does not inherit an open cache.
struct CacheOpen {
    CacheOpen()
    {
        kmetest::app();
        MediaCacheStart(nullptr);
    }
    ~CacheOpen() { MediaCacheStop(); }
};

} // namespace

TEST(MediaFile, ThumbnailsOfBigPicturesAreReducedAndCachedAndSmallOnesNeither)
{
    kmetest::app();
    CacheOpen cache;
    // 400 x 300 must shrink by five to fit into 80 x 60 and is worth caching; 60 x 40 fits
    // already, stays at 24 bits and is not cached.
    struct Case {
        const char* name;
        int width, height;
        bool cached;
    } cases[] = {{"big.jpg", 400, 300, true}, {"small.jpg", 60, 40, false}};
    for (const Case& c : cases) {
        const std::string path = mediaFolder() + "/" + c.name;
        writeNoise(path, c.width, c.height, 7);
        CKThumbImage image;
        bool cacheIt = false;
        ASSERT_TRUE(image.MakeThumbnail(path.c_str(), &cacheIt)) << c.name;
        EXPECT_EQ(cacheIt, c.cached) << c.name;
        ASSERT_GT(image.Picture(), 0) << c.name;
        EXPECT_LE(KBLWidth(image.Picture()), kThumbWidth);
        EXPECT_LE(KBLHeight(image.Picture()), kThumbHeight);
        EXPECT_EQ(KBLbpp(image.Picture()), c.cached ? 8 : 24) << c.name;
        // Only the cached picture goes on through the whole round: packed into a block, written,
        // read back and unpacked.
        if (!c.cached) continue;
        std::vector<unsigned char> block(kThumbBlockSize);
        int size = 0;
        ASSERT_TRUE(image.ToBlock(block.data(), int(block.size()), &size));
        // 80 x 60 pixels of one byte are 4800, a palette of 256 three-byte colours is 768,
        // together 5568; the limit leaves nine bytes beyond that.
        EXPECT_LE(size, 5577) << "80 x 60 at 8 bits with its palette";
        ASSERT_TRUE(MediaCacheWrite(path.c_str(), block.data(), size));
        // A second buffer, so that the bytes read cannot be those left over from the write.
        std::vector<unsigned char> back(kThumbBlockSize);
        int backSize = 0;
        ASSERT_TRUE(MediaCacheRead(path.c_str(), back.data(), int(back.size()), &backSize));
        CKThumbImage restored;
        ASSERT_TRUE(restored.FromBlock(back.data(), backSize));
        EXPECT_EQ(KBLWidth(restored.Picture()), KBLWidth(image.Picture()));
    }
}

TEST(MediaFile, UnknownFilesMakeNoThumbnailAndAKnownNameWithGarbageMakesNoPicture)
{
    kmetest::app();
    const std::string unknown = mediaFolder() + "/data.zzq";
    std::ofstream(unknown) << "nothing a library reads";
    CKThumbImage image;
    // Starts as true so that the false expected below has to come from the call.
    bool cacheIt = true;
    EXPECT_FALSE(image.MakeThumbnail(unknown.c_str(), &cacheIt));
    EXPECT_FALSE(cacheIt);
    const std::string garbage = mediaFolder() + "/garbage.jpg";
    std::ofstream(garbage) << std::string(5000, '\x17');
    EXPECT_EQ(MediaGetFormat(garbage.c_str()), KBL_FORMAT_JPEG) << "the name decides the code";
    // True here means that the file's kind is known, not that there is a picture. Callers have to
    // look at Picture() as well, which is 0 when the data cannot be read.
    EXPECT_TRUE(image.MakeThumbnail(garbage.c_str(), &cacheIt));
    EXPECT_EQ(image.Picture(), 0);
    EXPECT_FALSE(cacheIt);
}

namespace {

// The file at path, a JPEG or a PNG, recording the Exif orientation as a
// camera writes it (an APP1 segment; a PNG's eXIf chunk after the header).
void recordOrientation(const std::string& path, int value)
{
    // The whole file is read and closed before it is opened again for writing at the end, which
    // truncates it.
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // A little-endian TIFF block whose one directory entry is Orientation.
    std::string tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    // The value fills the first byte of a four-byte field, and the last four zeroes say that no
    // further directory follows. With the 18 bytes above, the block is 26 bytes long.
    tiff += char(value), tiff += std::string(3, '\0'), tiff += std::string(4, '\0');
    // Both containers store their lengths with the highest byte first, unlike the little-endian
    // block they carry.
    auto be = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = bytes - 1; i >= 0; --i) s += char(v >> (8 * i));
        return s;
    };
    if (data.compare(0, 2, "\xFF\xD8") == 0) {
        const std::string body = std::string("Exif\0\0", 6) + tiff;
        // The segment goes right behind the two-byte start marker. Its length counts its own two
        // bytes but not the marker: 6 + 26 + 2 = 34.
        data.insert(2, "\xFF\xE1" + be(uint32_t(body.size() + 2), 2) + body);
    } else {
        const std::string chunk = "eXIf" + tiff;
        // The usual CRC-32 of PNG, bit by bit: it starts with all ones, runs over the chunk's type
        // and data but not its length, and is inverted when written. A wrong sum could make a
        // reader reject the chunk.
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char c : chunk) {
            crc ^= c;
            for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        // 8 bytes of signature and 25 of the header chunk (length 4, type 4, data 13, checksum 4)
        // put the new chunk at offset 33.
        data.insert(8 + 25, be(uint32_t(tiff.size()), 4) + chunk + be(~crc, 4));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

} // namespace

TEST(MediaFile, APhotographTakenWithTheCameraTurnedHasAnUprightThumbnail)
{
    kmetest::app();
    // Stored 240 x 150 in four quarters: red, green above blue, white.
    QImage stored(240, 150, QImage::Format_RGB32);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 240; ++x)
            stored.setPixel(x, y,
                            y < 75 ? (x < 120 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                   : (x < 120 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
    struct Case {
        int orientation;
        bool portrait;
        COLORREF topLeft, topRight; // of the upright thumbnail
    };
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
    // The top corners follow from turning the stored quarters. For 6, a turn to the right, the
    // lower left blue comes to the top left and the upper left red to the top right; for 3 the
    // picture stands on its head, so white and blue are on top.
    const Case cases[] = {
        {1, false, red, green},
        {3, false, white, blue},
        {6, true, blue, red},    // turned right to be seen
        {8, true, green, white}, // turned left
    };
    for (const char* ext : {"png", "jpg"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(ext) + " orientation " + std::to_string(c.orientation));
            const std::string path = mediaFolder() + "/turned" + std::to_string(c.orientation) + "." + ext;
            ASSERT_TRUE(stored.save(QString::fromStdString(path), ext, 100));
            // Has to follow the save, since it patches the finished file.
            recordOrientation(path, c.orientation);
            CKThumbImage image;
            bool cacheIt = false;
            ASSERT_TRUE(image.MakeThumbnail(path.c_str(), &cacheIt));
            const short picture = image.Picture();
            ASSERT_GT(picture, 0);
            const int w = KBLWidth(picture), h = KBLHeight(picture);
            EXPECT_LE(w, kThumbWidth);
            EXPECT_LE(h, kThumbHeight);
            EXPECT_EQ(h > w, c.portrait) << w << " x " << h;
            // Upright, 240 x 150 becomes 80 x 50, while 150 x 240 is limited by its height to 60.
            // A picture fitted first and turned afterwards would be 50 x 80 and too tall for the
            // box.
            EXPECT_EQ(std::max(w, h), c.portrait ? kThumbHeight : kThumbWidth) << "fitted to the box once upright";
            ASSERT_TRUE(KBLbpp(picture) == 8 || KBLbpp(picture) == 24) << KBLbpp(picture);
            // Rows are stored bottom-up; a JPEG's colours are near the scene's.
            auto near = [&](int x, int y, COLORREF want) {
                // The row counted from the top is turned into one counted from the bottom, and the
                // scan width is used as the step because rows may be padded.
                const BYTE* row = KBLGetBits(picture) + std::size_t(h - 1 - y) * KBLGetScanBytes(picture);
                // At 8 bits a byte is an index into the picture's palette; at 24 bits the three
                // bytes are blue, green, red.
                const COLORREF got = KBLbpp(picture) == 8 ? KBLGetColorFromPalette(picture, row[x])
                                                          : RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                return std::abs(GetRValue(got) - GetRValue(want)) < 60 &&
                       std::abs(GetGValue(got) - GetGValue(want)) < 60 &&
                       std::abs(GetBValue(got) - GetBValue(want)) < 60;
            };
            // The points lie in the middle of the upper quarters, away from the seams where
            // scaling mixes the colours.
            EXPECT_TRUE(near(w / 4, h / 4, c.topLeft));
            EXPECT_TRUE(near(w * 3 / 4, h / 4, c.topRight));
        }
}

TEST(MediaFile, TheCacheKeyIsThePathSizeAndFullTimeSharedWithTheFileDialogs)
{
    kmetest::app();
    CacheOpen cache;
    // Equal names in two folders keep two thumbnails.
    const std::string a = mediaFolder() + "/one/same.jpg", b = mediaFolder() + "/two/same.jpg";
    std::filesystem::create_directories(mediaFolder() + "/one");
    std::filesystem::create_directories(mediaFolder() + "/two");
    writeNoise(a, 300, 200, 1);
    writeNoise(b, 200, 300, 2);
    // Both files get the same time, so neither name nor time tells them apart. It lies two days
    // back so that the later change by a day is still in the past.
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    setModified(a, when);
    setModified(b, when);
    std::vector<unsigned char> block(kThumbBlockSize);
    for (const std::string& p : {a, b}) {
        CKThumbImage image;
        bool cacheIt = false;
        ASSERT_TRUE(image.MakeThumbnail(p.c_str(), &cacheIt));
        int size = 0;
        ASSERT_TRUE(image.ToBlock(block.data(), int(block.size()), &size));
        ASSERT_TRUE(MediaCacheWrite(p.c_str(), block.data(), size));
    }
    int size = 0;
    CKThumbImage fromA, fromB;
    // One buffer serves both reads, so each block is unpacked before the next read overwrites it.
    ASSERT_TRUE(MediaCacheRead(a.c_str(), block.data(), int(block.size()), &size));
    ASSERT_TRUE(fromA.FromBlock(block.data(), size));
    ASSERT_TRUE(MediaCacheRead(b.c_str(), block.data(), int(block.size()), &size));
    ASSERT_TRUE(fromB.FromBlock(block.data(), size));
    EXPECT_GT(KBLWidth(fromA.Picture()), KBLHeight(fromA.Picture())) << "a's own, landscape";
    EXPECT_LT(KBLWidth(fromB.Picture()), KBLHeight(fromB.Picture())) << "b's own, portrait";

    // The file dialogs' preview asks the cache under the file's path and
    // size with its full modification time, 100 ns steps since 1601: the
    // entry the browser wrote is found there.
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    const std::string dialogKey = a + "|" + std::to_string(st.st_size);
    // Seconds become nanoseconds, the fraction is added and the sum divided by 100, which drops
    // anything finer than a step. The constant is the 11644473600 seconds from 1601 to 1970,
    // counted in the same 100 ns steps.
    const int64_t dialogTime =
        (int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) / 100 + 116444736000000000LL;
    ASSERT_TRUE(ThumbCacheRead(dialogKey.c_str(), dialogTime, block.data(), int(block.size()), &size));
    const short preview = ThumbFromBlock(block.data(), size_t(size));
    ASSERT_GT(preview, 0);
    EXPECT_EQ(KBLWidth(preview), KBLWidth(fromA.Picture())) << "the browser's own 80 x 60 entry";
    // This handle came straight from ThumbFromBlock and no CKThumbImage holds it, so it is freed
    // here.
    KBLDeleteImage(preview);

    // Rewritten a day later at the same minute of the day: made again.
    setModified(a, when + std::chrono::hours(24));
    // Path and size are unchanged; only the full time differs, and that alone must make the entry
    // unfindable.
    EXPECT_FALSE(MediaCacheRead(a.c_str(), block.data(), int(block.size()), &size));
}

// A cache that cannot be opened is told once, with its path and the cause
// as the cache found it; every cause has words of its own.
TEST(MediaFile, ACacheThatCannotBeOpenedIsToldWithItsPathAndTheCause)
{
    kmetest::app();
    const std::string path = ThumbCacheGetPath();
    ASSERT_FALSE(path.empty());
    // The cache is closed before its file is overwritten, so that the next start has to open the
    // damaged file afresh.
    ThumbCacheClose();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a cache";
    std::vector<std::string> boxes;
    // Collects the text of each message box and answers at once, so that no box waits for a user
    // during the test.
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
        boxes.push_back(text ? text : "");
        return IDOK;
    });
    MediaCacheStart(nullptr);
    MediaCacheStop();
    MediaCacheStart(nullptr); // the next start makes a new one
    // The result is kept and checked only at the end: an ASSERT that failed before the answerer is
    // taken away would leave it pointing at the local list of texts.
    const bool reopened = ThumbCacheIsOpen();
    MediaCacheStop();
    kvSetMessageBoxAnswerer(nullptr);
    std::remove((path + ".damaged").c_str());
    // One text for two starts: the second start found no fault to tell.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The thumbnail cache \"" + path +
                            "\" could not be opened: it is damaged and has been put aside. Thumbnails are not kept.");
    EXPECT_TRUE(reopened);

    const std::string head = "The thumbnail cache \"/c/kme.dat\" could not be opened: ";
    const std::string tail = ". Thumbnails are not kept.";
    std::set<std::string> causes;
    for (ThumbCacheFault fault : {ThumbCacheFault::NoCache, ThumbCacheFault::DiskFull, ThumbCacheFault::NoPermission,
                                  ThumbCacheFault::ReadOnlyFile, ThumbCacheFault::ReadOnlyDisk,
                                  ThumbCacheFault::Damaged, ThumbCacheFault::Unwritable}) {
        const std::string text = CacheOpenFailedText("/c/kme.dat", fault);
        // The text must be longer than head and tail together, so the cause is not empty and the
        // lengths subtracted below cannot wrap around.
        ASSERT_GT(text.size(), head.size() + tail.size()) << text;
        EXPECT_EQ(text.substr(0, head.size()), head);
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        // What is left between head and tail is the cause. The set drops duplicates, so seven
        // entries for seven faults prove that no two share their words.
        causes.insert(text.substr(head.size(), text.size() - head.size() - tail.size()));
    }
    EXPECT_EQ(causes.size(), 7u) << "a cause without words of its own";
    EXPECT_EQ(causes.count("the disk is full"), 1u);
    EXPECT_EQ(causes.count("the disk is read-only"), 1u);
}

TEST(MediaFile, NamesTooWideLoseCharactersOfTheirBaseName)
{
    // One unit per character.
    auto measure = [](const std::string& s) { return int(s.size()); };
    struct Case {
        const char* name;
        int width;
        const char* shown;
    } cases[] = {{"short.jpg", 20, "short.jpg"},
                 {"holiday-by-the-sea.jpg", 12, "holiday..jpg"},
                 {"abcdefgh.jpeg", 6, "..jpeg"},
                 {"noextension", 6, "noex.."}};
    // Two dots mark the cut and take the place of the extension's own dot. At width 12, holiday
    // (7), the dots (2) and jpg (3) just fit; at width 6, the dots and jpeg use up everything and
    // nothing of the base name stays; without an extension the dots end the name.
    for (const Case& c : cases) EXPECT_EQ(FitName(c.name, c.width, measure), c.shown) << c.name;
}

TEST(MediaFile, VideosShowTheirMiddleFrameAndAOneFrameVideoItsPlaceholder)
{
    kmetest::app();
    const std::string clip = mediaFolder() + "/clip.avi", still = mediaFolder() + "/still.avi";
    const std::string source = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 ";
    // Needs ffmpeg on the path; a missing program gives a non-zero result and ends the test. The
    // quotes keep the file's path one word for the shell.
    ASSERT_EQ(std::system((source + "-t 1 '" + clip + "'").c_str()), 0);
    ASSERT_EQ(std::system((source + "-frames:v 1 '" + still + "'").c_str()), 0);
    ASSERT_EQ(MediaGetFormat(clip.c_str()), kCodeAvi);
    CKThumbImage video;
    bool cacheIt = false;
    ASSERT_TRUE(video.MakeThumbnail(clip.c_str(), &cacheIt));
    ASSERT_GT(video.Picture(), 0);
    EXPECT_EQ(KBLWidth(video.Picture()), 80) << "160 x 120 fitted into 80 x 60";
    EXPECT_EQ(KBLHeight(video.Picture()), 60);
    EXPECT_TRUE(cacheIt);
    EXPECT_EQ(KBLbpp(video.Picture()), 8) << "reduced for the cache";
    // The badge is in the low byte of the flags, so the rest is masked off before comparing.
    EXPECT_EQ(video.Flags() & 0xFF, CKThumbImage::kBadgeVideo);
    // One frame: frame 1 / 2 - 1 = -1 is asked, and none comes.
    CKThumbImage one;
    ASSERT_TRUE(one.MakeThumbnail(still.c_str(), &cacheIt));
    // -1 stands for the placeholder of a known kind without a frame, unlike the 0 of an unreadable
    // picture. The call still returns true, and the flag, true from the clip before, has to be
    // cleared.
    EXPECT_EQ(one.Picture(), -1);
    EXPECT_FALSE(cacheIt);
}

namespace {

// A FLC animation of w x h pixels whose frame f (from 0) is all palette
// entry f + 1; the palette (red, green, blue, black, white, black...) comes
// with the first
// frame, each frame's pixels as one uncompressed chunk.
std::string writeFlc(int w, int h, int frames)
{
    // Appends a number with its lowest byte first, as this format stores them.
    auto put = [](std::string& s, uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) s += char((v >> (8 * k)) & 0xFF);
    };
    // A chunk's length counts its own six-byte header and the padding that makes the data even:
    // the palette's 772 bytes give 778.
    auto chunk = [&](unsigned type, const std::string& data) {
        std::string c;
        const size_t padded = data.size() + (data.size() & 1);
        put(c, uint32_t(6 + padded), 4);
        put(c, type, 2);
        return c + data + std::string(padded - data.size(), '\0');
    };
    std::string body;
    for (int f = 0; f < frames; ++f) {
        std::vector<std::string> chunks;
        // Later frames carry no palette and rely on the one set by the first.
        if (f == 0) {
            std::string palette;
            put(palette, 1, 2);              // one packet
            palette += std::string(2, '\0'); // skip none, 256 colours
            for (int i = 0; i < 256; ++i) {
                palette += char(i == 1 || i == 5 ? 255 : 0);
                palette += char(i == 2 || i == 5 ? 255 : 0);
                palette += char(i == 3 || i == 5 ? 255 : 0);
            }
            chunks.push_back(chunk(4, palette));
        }
        chunks.push_back(chunk(16, std::string(size_t(w) * h, char(f + 1))));
        std::string frame, all;
        for (const std::string& c : chunks) all += c;
        // The frame's length includes its 16-byte header: 4 for the length, 2 for the type, 2 for
        // the count of chunks and 8 zeroes. The first frame of 160 x 100 has 16 + 778 + 16006 =
        // 16800 bytes.
        put(frame, uint32_t(16 + all.size()), 4);
        put(frame, 0xF1FA, 2);
        put(frame, uint32_t(chunks.size()), 2);
        frame += std::string(8, '\0');
        body += frame + all;
    }
    // The header is filled last because its first field is the length of the whole file, known
    // only once all frames are built.
    std::string head(128, '\0');
    auto at = [&](size_t offset, uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) head[offset + k] = char((v >> (8 * k)) & 0xFF);
    };
    at(0, uint32_t(128 + body.size()), 4);
    at(4, 0xAF12, 2);
    at(6, uint32_t(frames), 2);
    at(8, uint32_t(w), 2);
    at(10, uint32_t(h), 2);
    at(12, 8, 2);
    at(16, 66, 4);
    // The first frame begins directly behind the 128-byte header.
    at(80, 128, 4);
    return head + body;
}

// The colour of a one-coloured bitmap-library picture.
COLORREF colourOf(short picture)
{
    // One pixel is enough as the picture has a single colour. Without bits the result is
    // CLR_INVALID, which equals none of the colours expected.
    const BYTE* bits = KBLGetBits(picture);
    if (!bits) return CLR_INVALID;
    if (KBLbpp(picture) == 8) return KBLGetColorFromPalette(picture, bits[0]);
    return RGB(bits[2], bits[1], bits[0]);
}

} // namespace

TEST(MediaFile, AnimationsShowTheirFifthFrameOrTheLastOfAShorterOne)
{
    kmetest::app();
    struct Case {
        int frames;
        COLORREF shown;
    };
    // Frames 1, 2, 3 and 5 are red, green, blue and white.
    for (const Case& c :
         {Case{3, RGB(0, 0, 255)}, Case{2, RGB(0, 255, 0)}, Case{1, RGB(255, 0, 0)}, Case{7, RGB(255, 255, 255)}}) {
        const std::string path = mediaFolder() + "/anim" + std::to_string(c.frames) + ".flc";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is examined.
        std::ofstream(path, std::ios::binary) << writeFlc(160, 100, c.frames);
        ASSERT_EQ(MediaGetFormat(path.c_str()), kCodeFlc) << c.frames;
        CKThumbImage image;
        bool cacheIt = false;
        ASSERT_TRUE(image.MakeThumbnail(path.c_str(), &cacheIt)) << c.frames;
        ASSERT_GT(image.Picture(), 0) << c.frames;
        EXPECT_EQ(KBLWidth(image.Picture()), 80) << "160 x 100 fitted into 80 x 60";
        EXPECT_EQ(KBLHeight(image.Picture()), 50);
        // Entries 4, 6 and 7 of the palette are black, so taking a neighbour of the fifth frame in
        // the seven-frame file would not pass for white.
        EXPECT_EQ(colourOf(image.Picture()), c.shown) << c.frames << " frames";
        EXPECT_EQ(image.Flags() & 0xFF, CKThumbImage::kBadgeAnimation);
        EXPECT_TRUE(cacheIt);
    }
}

namespace {

// The colour of a thumbnail's pixel (x, y from the top).
COLORREF pixelOf(short picture, int x, int y)
{
    const BYTE* bits = KBLGetBits(picture);
    // Only 24-bit pictures are read; a thumbnail reduced to a palette gives CLR_INVALID and fails
    // the comparison.
    if (!bits || KBLbpp(picture) != 24) return CLR_INVALID;
    const BYTE* p = bits + size_t(KBLHeight(picture) - 1 - y) * size_t(KBLGetScanBytes(picture)) + size_t(x) * 3;
    return RGB(p[2], p[1], p[0]);
}

} // namespace

// A PNG whose right half is transparent over hidden dark values: its
// thumbnail shows the opaque half as it is and the cell's box background
// through the rest, in the box of every size.
TEST(MediaFile, APngsTransparentPixelsShowTheCellsBackground)
{
    kmetest::app();
    const std::string path = mediaFolder() + "/half-clear.png";
    // ARGB32 keeps colour and transparency apart, so the dark values survive under an alpha of 0.
    // A premultiplied format would turn them into black.
    QImage image(80, 60, QImage::Format_ARGB32);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) image.setPixel(x, y, x < 40 ? qRgba(220, 20, 20, 255) : qRgba(47, 79, 79, 0));
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    struct Case {
        int previewSize, background;
    } cases[] = {{3, COLOR_BTNFACE}, {4, COLOR_BTNFACE}, {1, COLOR_WINDOW}, {0, COLOR_WINDOW}};
    // The setting is shared by the process, so it is remembered here and put back after the loop.
    const int kept = Settings().previewSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previewSize);
        // Has to be set before the thumbnail is made, because the background is filled in at that
        // moment: the button face for sizes 3 and 4, the window colour for 0 and 1.
        Settings().previewSize = c.previewSize;
        CKThumbImage thumb;
        bool cacheIt = true;
        ASSERT_TRUE(thumb.MakeThumbnail(path.c_str(), &cacheIt));
        ASSERT_GT(thumb.Picture(), 0);
        EXPECT_EQ(pixelOf(thumb.Picture(), 10, 30), RGB(220, 20, 20));
        EXPECT_EQ(pixelOf(thumb.Picture(), 70, 30), ::GetSysColor(c.background)) << "not the hidden values";
        // A cached copy would carry one size's background into the box of another, so such a
        // picture must not be kept.
        EXPECT_FALSE(cacheIt) << "filled for this size's box";
    }
    Settings().previewSize = kept;
}

// An MP4 shows its middle frame as an AVI does.
TEST(MediaFile, VideosOfEveryContainerShowTheirMiddleFrame)
{
    kmetest::app();
    for (const char* name : {"frame.avi", "frame.mp4"}) {
        SCOPED_TRACE(name);
        const std::string clip = mediaFolder() + "/" + name;
        const std::string make =
            "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 -t 1 -pix_fmt yuv420p '" + clip + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);
        CKThumbImage video;
        bool cacheIt = false;
        ASSERT_TRUE(video.MakeThumbnail(clip.c_str(), &cacheIt));
        // Above zero excludes both the unreadable picture (0) and the placeholder (-1).
        ASSERT_GT(video.Picture(), 0) << "a frame, not the generic icon";
        EXPECT_EQ(KBLWidth(video.Picture()), 80);
        EXPECT_EQ(video.Flags() & 0xFF, CKThumbImage::kBadgeVideo);
    }
}
