// The media layer's classification of format codes, the directory-entry
// size and the texts of sizes and picture information.
#include "browser_test_env.h"

#include "media_file.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kme;

TEST(MediaFile, FormatCodesFallIntoTheLibrariesKinds)
{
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
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(5) << 30), 0);
    ::close(fd);
    EXPECT_EQ(MediaGetFileSize(small.c_str()), 5);
    EXPECT_EQ(MediaGetFileSize(big.c_str()), int64_t(5) << 30);
    EXPECT_EQ(MediaGetFileSize(""), 0);
    EXPECT_EQ(MediaGetFileSize(nullptr), 0);
    EXPECT_EQ(MediaGetFileSize((folder + "/missing.bin").c_str()), 0);
    EXPECT_EQ(MediaGetFileSize(folder.c_str()), 0) << "a folder has no size";
    std::filesystem::remove(big);
}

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
    auto info = [](int bits, const char* model) {
        KBLINFO i{};
        i.width = 640;
        i.height = 480;
        i.bitsPerPixel = bits;
        std::strncpy(i.text, model, sizeof i.text);
        return i;
    };
    const std::string cmyk = FormatImageInfoText(info(32, "CMYK"));
    const std::string rgba = FormatImageInfoText(info(32, "rgba"));
    const std::string rgb = FormatImageInfoText(info(24, "cmyk"));
    EXPECT_EQ(cmyk.rfind("640 x 480 x 32 (", 0), 0u) << cmyk;
    EXPECT_NE(cmyk, rgba) << "a CMYK picture says so, in any case";
    EXPECT_EQ(rgba.substr(rgba.find('(')), rgb.substr(rgb.find('('))) << "up to 24 bits the model does not count";
    // A text that fills the whole field is still read safely.
    KBLINFO full = info(8, "");
    std::memset(full.text, 'x', sizeof full.text);
    EXPECT_EQ(FormatImageInfoText(full).rfind("640 x 480 x 8 (256", 0), 0u) << FormatImageInfoText(full);
}
