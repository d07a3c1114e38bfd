// Damaged pictures: a JPEG, PNG or GIF whose data ends part way loads as far
// as its data goes and is marked damaged; a whole file, a copy and a file
// cut before its first row are not. A save into a folder that cannot be
// written leaves the reason for the caller's message.
#include "kv_test_permissions.h"
#include "test_support.h"
#include "win/errors.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {

using kbltest::Shell;

struct Cut {
    const char* name;
    const char* settings; // of ImageMagick's write of the noise
};

// Noise, so every row costs about as much data; 64 x 480.
const Cut kCuts[] = {
    {"noise.jpg", "-quality 90"},
    {"noise.png", "-define png:color-type=2"},
    {"noise_rgba.png", "-alpha set -channel A -fx 0.8 +channel -define png:color-type=6"},
    {"noise_interlaced.png", "-interlace PNG -define png:color-type=2"},
    {"noise.gif", "-colors 64"},
};

bool RowUniform(const kbltest::Rgb& rgb, int y)
{
    const unsigned char* row = &rgb.bytes[static_cast<size_t>(y) * rgb.width * 3];
    for (int x = 1; x < rgb.width; ++x)
        if (std::memcmp(row, row + 3 * x, 3) != 0) return false;
    return true;
}

TEST(KblDamaged, FilesEndingHalfWayShowTheirFirstRowsAndAreMarkedDamaged)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    for (const Cut& c : kCuts) {
        SCOPED_TRACE(c.name);
        const std::string whole = scratch.Path(c.name), cut = scratch.Path(std::string("cut_") + c.name);
        Shell(std::string("convert -size 64x480 xc: +noise Random ") + c.settings + " '" + whole + "'");
        const std::string bytes = Shell("cat '" + whole + "'");
        ASSERT_GT(bytes.size(), 10000u);
        Shell("head -c " + std::to_string(bytes.size() / 2) + " '" + whole + "' > '" + cut + "'");

        const short full = KBLLoadImage(nullptr, whole.c_str(), nullptr);
        const short part = KBLLoadImage(nullptr, cut.c_str(), nullptr);
        ASSERT_GT(full, 0);
        ASSERT_GT(part, 0) << "a file cut half way gives no picture";
        EXPECT_FALSE(KBLIsImageDamaged(full));
        EXPECT_TRUE(KBLIsImageDamaged(part));
        ASSERT_EQ(KBLWidth(part), 64);
        ASSERT_EQ(KBLHeight(part), 480);
        const kbltest::Rgb a = kbltest::ImageRgb(full), b = kbltest::ImageRgb(part);
        const size_t row = 64 * 3;
        if (std::strstr(c.name, "interlaced")) {
            // Half the data holds the first six of the seven passes: the
            // rows they fill whole (every eighth) are there but for the last
            // few, and the odd rows of the seventh are not.
            int same = 0, odd = 0;
            for (int y = 0; y < 480; y += 8) same += std::memcmp(&a.bytes[y * row], &b.bytes[y * row], row) == 0;
            for (int y = 1; y < 480; y += 2) odd += std::memcmp(&a.bytes[y * row], &b.bytes[y * row], row) == 0;
            EXPECT_GE(same, 50);
            EXPECT_EQ(odd, 0);
        } else {
            // The first rows as in the whole file; the last ones not reached.
            int kept = 0;
            while (kept < 480 && std::memcmp(&a.bytes[kept * row], &b.bytes[kept * row], row) == 0) ++kept;
            EXPECT_GE(kept, 120);
            EXPECT_LT(kept, 480);
            EXPECT_TRUE(RowUniform(b, 479));
            EXPECT_FALSE(RowUniform(a, 479));
        }
        // A copy is a picture of its own, not a damaged file.
        const short copy = KBLCreateImageFrom(part, 0);
        ASSERT_GT(copy, 0);
        EXPECT_FALSE(KBLIsImageDamaged(copy));
        KBLDeleteImage(copy);
        KBLDeleteImage(full);
        KBLDeleteImage(part);

        // Cut inside the header: nothing to show.
        const std::string stub = scratch.Path(std::string("stub_") + c.name);
        Shell("head -c 40 '" + whole + "' > '" + stub + "'");
        EXPECT_EQ(KBLLoadImage(nullptr, stub.c_str(), nullptr), 0);
    }
    EXPECT_FALSE(KBLIsImageDamaged(0));
}

TEST(KblDamaged, SaveIntoAFolderThatCannotBeWrittenSaysWhyAndWritesNothing)
{
    kbltest::Scratch scratch;
    const std::string folder = scratch.Path("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/picture.bmp";
    const short image = KBLCreateImage(16, 16, 24);
    ASSERT_GT(image, 0);
    ASSERT_TRUE(KBLSaveImage(image, target.c_str(), KBL_FORMAT_BMP, 0, 0, nullptr));
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ::chmod(folder.c_str(), 0555);
    {
        KvWithoutPermissionOverride ordinary;
        ::SetLastError(0);
        EXPECT_FALSE(KBLSaveImage(image, target.c_str(), KBL_FORMAT_BMP, 0, 0, nullptr));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    ::chmod(folder.c_str(), 0755);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(Shell("ls -A '" + folder + "'"), "picture.bmp\n");
    KBLDeleteImage(image);
}

} // namespace
