/*
 * Checks the file dialog's helpers: the filter text with a combined entry in front, the bounded
 * copy of a path, and previews served through the thumbnail cache. The first two are plain calls
 * on strings. The preview test runs on a fixture that opens a new cache in a temporary folder,
 * writes pictures with fixed times and reads the number of cache entries to tell a hit from a
 * miss.
 */
#include "filedlg_logic.h"
#include "kv_test_scratch.h"

#include "thumbcache/thumb_cache.h"
#include "kbl32c.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

using filedlg::CopyOut;
using filedlg::GetCachedPreview;
using filedlg::MakeAllSupportedFilter;

TEST(FilterTextTest, AllSupportedEntryInFront)
{
    const std::string format = "All supported (%s)|%s|%s";
    // The collected patterns are lowercased, while the caller's own entries keep their case. The
    // next call shows that a missing final bar is added.
    EXPECT_EQ(MakeAllSupportedFilter("A|*.X|B|*.y|", format), "All supported (*.x;*.y)|*.x;*.y|A|*.X|B|*.y|");
    EXPECT_EQ(MakeAllSupportedFilter("A|*.X|B|*.y", format), "All supported (*.x;*.y)|*.x;*.y|A|*.X|B|*.y|");
    EXPECT_EQ(MakeAllSupportedFilter("Pictures|*.PNG;*.jpg|", format),
              "All supported (*.png;*.jpg)|*.png;*.jpg|Pictures|*.PNG;*.jpg|");
    EXPECT_EQ(MakeAllSupportedFilter("no bar", format), "All supported ()||no bar|") << "one entry, no patterns";
    // The empty filter still gets its closing bar, so the three bars are the format's two and that
    // one.
    EXPECT_EQ(MakeAllSupportedFilter("", format), "All supported ()|||");
    // The texts go in order to the first three %s: patterns, patterns, filter. The %d and the
    // fourth %s stay as they are.
    EXPECT_EQ(MakeAllSupportedFilter("A|*.a|", "%s %d %s %s %s"), "*.a %d *.a A|*.a| %s") << "only three texts";
}

TEST(CopyOutTest, APathThatDoesNotFitIsRefused)
{
    // Nine characters and the NUL fill the buffer exactly, so any write by a refused copy would
    // show.
    char buffer[10] = "untouched";
    EXPECT_FALSE(CopyOut(buffer, 10, std::string(40, 'p')));
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_FALSE(CopyOut(buffer, 10, "123456789a")) << "no room for the NUL";
    EXPECT_TRUE(CopyOut(buffer, 10, "123456789"));
    EXPECT_STREQ(buffer, "123456789");
    EXPECT_FALSE(CopyOut(nullptr, 10, "x"));
    // Even an empty string needs one byte for its NUL.
    EXPECT_FALSE(CopyOut(buffer, 0, ""));
}

class CachedPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (KvTestScratch() / "kvfdl_XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        folder = t;
        // Set before the cache is created, so that its file lands in this test's folder.
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        ASSERT_TRUE(ThumbCacheSetFileName("prevcache.dat"));
        ASSERT_EQ(ThumbCacheCreate(100, 11000), 1);
        ASSERT_EQ(ThumbCacheOpen(), 1);
        mkdir((folder + "/a").c_str(), 0700);
        mkdir((folder + "/b").c_str(), 0700);
    }
    void TearDown() override { ThumbCacheClose(); }
    // A noisy 24-bit picture, large enough to be worth caching.
    void WritePicture(const std::string& path, int seed)
    {
        QImage image(300, 200, QImage::Format_RGB32);
        // The seed shifts the generator's start, so each seed gives a different picture, the same
        // on every run. The state must not be zero, or the xorshift below would yield only zeros.
        uint32_t x = 2463534242u + seed;
        for (int py = 0; py < image.height(); ++py)
            for (int px = 0; px < image.width(); ++px) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                image.setPixel(px, py, x & 0xFFFFFF);
            }
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    }
    static void SetTime(const std::string& path, time_t seconds, long micros)
    {
        const timeval times[2] = {{seconds, micros}, {seconds, micros}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
    std::string folder;
};

TEST_F(CachedPreviewTest, HitsMissesAndDepth)
{
    const std::string a = folder + "/a/photo.png", b = folder + "/b/photo.png";
    WritePicture(a, 1);
    WritePicture(b, 2);
    // Set after writing, since saving stamps the current time. With equal names and times, the
    // folder is what tells the two files apart.
    SetTime(a, 1700000000, 0);
    SetTime(b, 1700000000, 0);

    const short first = GetCachedPreview(a.c_str(), FALSE);
    ASSERT_NE(first, 0);
    EXPECT_LE(KBLWidth(first), 100);
    EXPECT_EQ(KBLbpp(first), 8) << "cached previews have 8 bits, the first one too";
    EXPECT_EQ(ThumbCacheCountEntries(), 1);
    const short again = GetCachedPreview(a.c_str(), FALSE);
    ASSERT_NE(again, 0);
    EXPECT_EQ(ThumbCacheCountEntries(), 1) << "served from the cache";
    EXPECT_EQ(KBLWidth(again), KBLWidth(first));

    // The same name in another folder, same time: its own entry.
    const short other = GetCachedPreview(b.c_str(), FALSE);
    ASSERT_NE(other, 0);
    EXPECT_EQ(ThumbCacheCountEntries(), 2);

    // Rewritten within the same minute: a new entry, never the old picture.
    WritePicture(a, 3);
    // Half a second after the first time: the whole seconds are equal, so a comparison of seconds
    // alone would see no change.
    SetTime(a, 1700000000, 500000);
    const short rewritten = GetCachedPreview(a.c_str(), FALSE);
    ASSERT_NE(rewritten, 0);
    EXPECT_EQ(ThumbCacheCountEntries(), 3);
    // The caller deletes every returned image, including one served from the cache.
    for (short h : {first, again, other, rewritten}) KBLDeleteImage(h);

    EXPECT_EQ(GetCachedPreview((folder + "/missing.png").c_str(), FALSE), 0);
    EXPECT_EQ(GetCachedPreview("ab", FALSE), 0);
}

} // namespace
