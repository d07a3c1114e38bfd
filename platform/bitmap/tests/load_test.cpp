// Loading: previews, offsets, progress, breaks from other threads, and
// damaged files.
#include "test_support.h"

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using kbltest::Shell;

TEST(KblLoad, PreviewsFitTheBoxKeepingTheAspect)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    const char* files[] = {"big.jpg", "big.png", "big.gif", "big.tif", "big.bmp", "tall.jpg", "small.png"};
    // All in one ImageMagick run; the four of one size from one resize.
    kbltest::MagickGroup same{"rose: -resize 900x700!", {}};
    for (const char* f : {"big.png", "big.gif", "big.tif", "big.bmp"}) same.files.push_back({"", scratch.Path(f)});
    Shell(kbltest::MagickWrites({{"rose:",
                                  {{"-resize 1700x1100!", scratch.Path("big.jpg")},
                                   {"-resize 333x1201!", scratch.Path("tall.jpg")},
                                   {"-resize 50x30!", scratch.Path("small.png")}}},
                                 same}));
    // The boxes are wide, square, larger than some of the pictures, and narrow. The 50 x 30
    // picture fits all but the last, where it has to shrink to a width of 37.
    const struct {
        int w, h;
    } boxes[] = {{80, 60}, {100, 100}, {512, 512}, {37, 90}};
    for (const char* f : files) {
        const std::string path = scratch.Path(f);
        FileInfoRecord info{};
        ASSERT_TRUE(KBLGetInfoFile(path.c_str(), &info)) << f;
        for (const auto& box : boxes) {
            const short p = KBLLoadImagePreviewOffset(nullptr, path.c_str(), 0, box.w, box.h, nullptr);
            ASSERT_GT(p, 0) << f;
            const int w = KBLWidth(p), h = KBLHeight(p);
            EXPECT_LE(w, box.w) << f;
            EXPECT_LE(h, box.h) << f;
            if (info.width <= box.w && info.height <= box.h) {
                EXPECT_EQ(w, info.width) << f; // small pictures keep their size
                EXPECT_EQ(h, info.height) << f;
            } else {
                EXPECT_TRUE(w == box.w || h == box.h) << f << " fills the box one way";
                // Aspect within a pixel: the other side is the picture's proportion of the full one.
                if (w == box.w) {
                    // For example, 1700 x 1100 in an 80 x 60 box fills the width, and 80 * 1100 /
                    // 1700 = 51.8 allows a height of 51 or 52.
                    EXPECT_NEAR(static_cast<double>(w) * info.height / info.width, h, 1.0) << f;
                } else {
                    // Here the height is the limit: 333 x 1201 in the same box becomes 60 high,
                    // and 60 * 333 / 1201 = 16.6 allows a width of 16 or 17.
                    EXPECT_NEAR(static_cast<double>(h) * info.width / info.height, w, 1.0) << f;
                }
            }
            KBLDeleteImage(p);
        }
    }
    // A JPEG preview looks like the picture shrunk.
    const short full = KBLLoadImage(nullptr, scratch.Path("big.jpg").c_str(), nullptr);
    // 80 x 52 is the size the preview of this picture takes in an 80 x 60 box, so the two can be
    // compared pixel by pixel. They are scaled in different ways, so only the mean difference is
    // bounded.
    const short shrunk = KBLNewSizeImage(full, 80, 52, nullptr);
    const short preview = KBLLoadImagePreviewOffset(nullptr, scratch.Path("big.jpg").c_str(), 0, 80, 60, nullptr);
    EXPECT_LT(kbltest::MeanDiff(kbltest::ImageRgb(preview), kbltest::ImageRgb(shrunk)), 3.0);
    EXPECT_EQ(KBLLoadImagePreviewOffset(nullptr, scratch.Path("big.jpg").c_str(), 0, 0, 60, nullptr), 0);
    for (const short h : {full, shrunk, preview}) KBLDeleteImage(h);
}

TEST(KblLoad, PicturesAtAnOffsetOfAFile)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    const std::string png = scratch.Path("a.png"), bundle = scratch.Path("bundle.dat");
    Shell("convert rose: '" + png + "'");
    const std::string picture = kbltest::ReadFile(png);
    // The picture starts after 476 filler bytes and is followed by zeros, so a reader must count
    // its positions from the offset and not mind what comes after the picture's end.
    kbltest::WriteFile(bundle, std::string(476, 'K') + picture + std::string(10, '\0'));
    const short plain = KBLLoadImage(nullptr, png.c_str(), nullptr);
    const short atOffset = KBLLoadImageOffset(nullptr, bundle.c_str(), 476, nullptr);
    ASSERT_GT(atOffset, 0);
    EXPECT_TRUE(KBLCompareImages(plain, atOffset));
    EXPECT_EQ(KBLLoadImageOffset(nullptr, bundle.c_str(), 0, nullptr), 0);       // not a picture there
    EXPECT_EQ(KBLLoadImageOffset(nullptr, bundle.c_str(), 1 << 30, nullptr), 0); // past the end
    const short negative = KBLLoadImageOffset(nullptr, png.c_str(), -1, nullptr);
    EXPECT_TRUE(KBLCompareImages(plain, negative)); // a negative offset is the start
    const short preview = KBLLoadImagePreviewOffset(nullptr, bundle.c_str(), 476, 35, 35, nullptr);
    // The built-in rose is 70 x 46, so a 35 x 35 box is filled in width, at half size.
    EXPECT_EQ(KBLWidth(preview), 35);
    for (const short h : {plain, atOffset, negative, preview}) KBLDeleteImage(h);
    EXPECT_EQ(KBLLoadImage(nullptr, scratch.Path("none.png").c_str(), nullptr), 0);
    EXPECT_EQ(KBLLoadImage(nullptr, nullptr, nullptr), 0);
}

// The progress callback is a plain function with no argument for the caller's own data, so what it
// sees has to go through globals.
std::atomic<int> g_steps{0};
std::atomic<int> g_last{0};
std::atomic<int> g_total{0};
void WINAPI Count(int, int done, int total)
{
    ++g_steps;
    g_last = done;
    g_total = total;
}

TEST(KblLoad, ProgressRunsOncePerRow)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    const char* files[] = {"p.png", "p.jpg", "p.bmp", "p.tif", "p.gif", "p.pcx", "p.tga"};
    // One resize written in every format, in one ImageMagick run.
    kbltest::MagickGroup pictures{"rose: -resize 90x77!", {}};
    for (const char* f : files) pictures.files.push_back({"", scratch.Path(f)});
    Shell(kbltest::MagickWrites({pictures}));
    for (const char* f : files) {
        const std::string path = scratch.Path(f);
        // Only the count needs a reset, as the other two are overwritten by each call.
        g_steps = 0;
        const short image = KBLLoadImage(nullptr, path.c_str(), Count);
        ASSERT_GT(image, 0) << f;
        // The picture has 77 rows whatever its format, so there must be 77 calls, the last of them
        // with both done and total at 77.
        EXPECT_EQ(g_steps.load(), 77) << f;
        EXPECT_EQ(g_last.load(), 77) << f;
        EXPECT_EQ(g_total.load(), 77) << f;
        g_steps = 0;
        const std::string out = scratch.Path("saved.png");
        ASSERT_TRUE(KBLSaveImage(image, out.c_str(), KBL_FORMAT_PNG, KBL_SAVE_LZW, 0, Count));
        EXPECT_EQ(g_steps.load(), 77) << f;
        KBLDeleteImage(image);
    }
}

// A load that waits in its first progress call until the test says so: the
// test breaks loads in between, from another thread.
struct Handshake {
    std::mutex lock;
    std::condition_variable changed;
    // Both flags are guarded by the lock: the loader sets the first, the test the second. Since
    // each waits on a flag and not on the bare notification, a signal sent before the other side
    // starts waiting is not lost.
    bool loading = false, broken = false;
};
Handshake* g_hand = nullptr;

void WINAPI Pause(int, int done, int)
{
    // Only the first row's call waits; the later ones return at once, or the load would stop at
    // each row.
    if (done != 1) return;
    std::unique_lock<std::mutex> l(g_hand->lock);
    g_hand->loading = true;
    g_hand->changed.notify_all();
    // The wait gives up the lock, which lets the test thread see loading and then set broken.
    g_hand->changed.wait(l, [] { return g_hand->broken; });
}

TEST(KblLoad, BreakStopsRunningLoadsButNotLockedOnes)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    const char* files[] = {"slow.png", "slow.jpg", "slow.tif", "slow.gif", "slow.bmp"};
    // One resize written in every format, in one ImageMagick run.
    kbltest::MagickGroup pictures{"rose: -resize 400x300!", {}};
    for (const char* f : files) pictures.files.push_back({"", scratch.Path(f)});
    Shell(kbltest::MagickWrites({pictures}));
    for (const char* f : files) {
        const std::string path = scratch.Path(f);
        for (const bool locked : {false, true}) {
            // A new handshake for each pass starts with both flags false. The pointer is set
            // before the thread starts, and the join below comes before the object goes out of
            // scope, so Pause never follows a dead pointer.
            Handshake hand;
            g_hand = &hand;
            short result = -1;
            std::thread loader([&] {
                // The lock is taken before the load begins, so that it already holds when the
                // break arrives, and given back afterwards so that it does not shield later loads.
                if (locked) KBLLockBreakLoad(TRUE);
                result = KBLLoadImage(nullptr, path.c_str(), Pause);
                if (locked) KBLLockBreakLoad(FALSE);
            });
            {
                std::unique_lock<std::mutex> l(hand.lock);
                // Waits until the loader is inside its first progress call. A break sent earlier
                // could come before the load had begun and would then not test stopping a running
                // one.
                hand.changed.wait(l, [&] { return hand.loading; });
            }
            KBLBreakLoad(); // from this thread, while the other is inside the load
            {
                std::lock_guard<std::mutex> l(hand.lock);
                // Set only after KBLBreakLoad has returned, so the break is already in place when
                // the loader wakes and goes on to its next rows.
                hand.broken = true;
            }
            hand.changed.notify_all();
            // result is a plain variable written by the other thread; it may be read only after
            // the join.
            loader.join();
            if (locked) {
                EXPECT_GT(result, 0) << f << ": a locked load completes";
                KBLDeleteImage(result);
            } else {
                EXPECT_EQ(result, 0) << f << ": a broken load gives nothing";
            }
            // A load after the break is not affected by it.
            const short later = KBLLoadImage(nullptr, path.c_str(), nullptr);
            EXPECT_GT(later, 0) << f;
            KBLDeleteImage(later);
        }
    }
    g_hand = nullptr;
}

TEST(KblLoad, DamagedFilesGiveNothingAndNeverReadPastTheData)
{
    kbltest::RequireTool("convert");
    kbltest::Scratch scratch;
    const char* files[] = {"d.png", "d.jpg", "d.gif", "d.tif", "d.bmp", "d.pcx", "d.tga", "d.ico"};
    // The rose in every format, in one ImageMagick run.
    kbltest::MagickGroup wholes{"rose:", {}};
    for (const char* f : files) wholes.files.push_back({"", scratch.Path(std::string("whole_") + f)});
    Shell(kbltest::MagickWrites({wholes}));
    for (const char* f : files) {
        const std::string whole = scratch.Path(std::string("whole_") + f);
        const std::string bytes = kbltest::ReadFile(whole);
        ASSERT_GT(bytes.size(), 100u) << f;
        // Truncations and flipped bytes: any result but a crash; sanitizer
        // builds catch reads past the data.
        const std::string path = scratch.Path(f);
        // The cuts fall in the signature, in the headers, in the middle of the data and just
        // before the end. The size check above keeps the fixed ones inside the file.
        for (size_t cut : {size_t(5), size_t(20), size_t(60), bytes.size() / 3, bytes.size() / 2, bytes.size() - 3}) {
            kbltest::WriteFile(path, bytes.substr(0, cut));
            // The result is not checked, because a damaged file may still give a picture;
            // KBLDeleteImage also takes the 0 of a refused load.
            KBLDeleteImage(KBLLoadImage(nullptr, path.c_str(), nullptr));
            KBLDeleteImage(KBLLoadImagePreviewOffset(nullptr, path.c_str(), 0, 20, 20, nullptr));
            FileInfoRecord info;
            KBLGetInfoFile(path.c_str(), &info);
        }
        // One byte is damaged at a time, each in a fresh copy: positions 0, 7, 14 and so on up to
        // 196 cover the headers, where sizes and offsets sit. XOR with a nonzero value always
        // changes the byte.
        for (size_t at = 0; at < std::min<size_t>(bytes.size(), 200); at += 7) {
            std::string broken = bytes;
            broken[at] = static_cast<char>(broken[at] ^ 0xA5);
            kbltest::WriteFile(path, broken);
            KBLDeleteImage(KBLLoadImage(nullptr, path.c_str(), nullptr));
        }
    }
    // Headers that promise more than any cap allows are refused before allocating.
    std::string huge = kbltest::ReadFile(scratch.Path("whole_d.bmp"));
    // 60000 x 60000 is 3.6 billion pixels, more than a signed 32-bit count can hold. Bytes 18 and
    // 22 of a BMP are its width and height.
    const std::int32_t side = 60000;
    std::memcpy(&huge[18], &side, 4);
    std::memcpy(&huge[22], &side, 4);
    kbltest::WriteFile(scratch.Path("huge.bmp"), huge);
    EXPECT_EQ(KBLLoadImage(nullptr, scratch.Path("huge.bmp").c_str(), nullptr), 0);
    // An empty file and a folder.
    kbltest::WriteFile(scratch.Path("empty.png"), "");
    EXPECT_EQ(KBLLoadImage(nullptr, scratch.Path("empty.png").c_str(), nullptr), 0);
    // A folder's path exists but has no bytes to read as a picture, so it must fail like a missing
    // file.
    EXPECT_EQ(KBLLoadImage(nullptr, scratch.folder().c_str(), nullptr), 0);
    EXPECT_EQ(KBLGetFormatFile(scratch.Path("empty.png").c_str()), 0);
}

} // namespace
