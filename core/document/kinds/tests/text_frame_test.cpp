// The text frame helpers: the layout-to-document matrix carries the layout
// box's corners onto the frame's for every kind of frame, uniform frames are
// told apart from stretched and skewed ones, and singular frames have no
// inverse.
#include <cmath>

#include "kinds_test_util.h"
#include "kmf/document/text_frame.h"

namespace kinds_test {
namespace {

// Three corners fix the frame; the fourth follows from them. Width and height are the size of the
// layout box, which may differ from the frame's. Flags and path stay zero.
tagTEXTPLACEMENT Frame(POINT p0, POINT p1, POINT p3, LONG width, LONG height)
{
    tagTEXTPLACEMENT p{};
    p.ptOrigin = p0;
    p.ptBaseEnd = p1;
    p.ptHeightEnd = p3;
    p.nWidth = width;
    p.nHeight = height;
    return p;
}

// Points are row vectors: eM12 carries x into the new y and eM21 carries y into the new x.
// Swapping the two would show in the turned and skewed frames.
void Map(const tagTRANSFORMMATRIX2D& m, double x, double y, double* ox, double* oy)
{
    *ox = x * m.eM11 + y * m.eM21 + m.eDx;
    *oy = x * m.eM12 + y * m.eM22 + m.eDy;
}

TEST(TextFrame, LayoutCornersLandOnTheFrame)
{
    // A turn by 30 degrees gives about 866 and 500. The casts to LONG cut the corners to whole
    // units, hence the tolerance of 1.0 below.
    const double c = 1000 * std::cos(M_PI / 6), s = 1000 * std::sin(M_PI / 6);
    const struct {
        const char* what;
        tagTEXTPLACEMENT frame;
    } rows[] = {
        {"upright", Frame({0, 0}, {2000, 0}, {0, 1000}, 2000, 1000)},
        {"moved and scaled", Frame({500, 700}, {1500, 700}, {500, 3700}, 2000, 1000)},
        {"turned", Frame({100, 100}, {100 + LONG(c), 100 - LONG(s)}, {100 + LONG(s), 100 + LONG(c)}, 1000, 1000)},
        {"skewed", Frame({0, 0}, {1000, 0}, {400, 1000}, 500, 500)},
        {"upside down", Frame({0, 0}, {-1000, 0}, {0, -800}, 1000, 800)},
    };
    for (const auto& row : rows) {
        tagTRANSFORMMATRIX2D m{};
        // Uniformity, scale and rotation are optional results and may be null.
        textPrepareFrameMatrix(&row.frame, &m, nullptr, nullptr, nullptr);
        double x, y;
        // Three corners not on one line determine the whole matrix. For the moved and scaled
        // frame, layout point 2000, 0 lands at 500 + 2000 * 0.5 = 1500, and 0, 1000 at 700 + 1000
        // * 3 = 3700.
        Map(m, 0, 0, &x, &y);
        EXPECT_NEAR(x, row.frame.ptOrigin.x, 1.0) << row.what;
        EXPECT_NEAR(y, row.frame.ptOrigin.y, 1.0) << row.what;
        Map(m, row.frame.nWidth, 0, &x, &y);
        EXPECT_NEAR(x, row.frame.ptBaseEnd.x, 1.0) << row.what;
        EXPECT_NEAR(y, row.frame.ptBaseEnd.y, 1.0) << row.what;
        Map(m, 0, row.frame.nHeight, &x, &y);
        EXPECT_NEAR(x, row.frame.ptHeightEnd.x, 1.0) << row.what;
        EXPECT_NEAR(y, row.frame.ptHeightEnd.y, 1.0) << row.what;
        // The inverse takes the frame back to the layout box.
        tagTRANSFORMMATRIX2D inv{};
        // The return value 1 means that an inverse was written; a singular frame gives 0.
        ASSERT_EQ(textPrepareInvFrameMatrix(&row.frame, &inv), 1) << row.what;
        Map(inv, row.frame.ptBaseEnd.x, row.frame.ptBaseEnd.y, &x, &y);
        EXPECT_NEAR(x, row.frame.nWidth, 1.0) << row.what;
        EXPECT_NEAR(y, 0, 1.0) << row.what;
    }
}

TEST(TextFrame, UniformFrames)
{
    // A small difference between the axes still counts as uniform: 2010 / 2000 is 1.005 against
    // 1.0, and the scale is their mean, 1.0025. The stretched and skewed frames report a scale of
    // 1.0 and not a mean.
    const struct {
        const char* what;
        tagTEXTPLACEMENT frame;
        int uniform;
        float scale;
    } rows[] = {
        {"identity", Frame({0, 0}, {2000, 0}, {0, 1000}, 2000, 1000), 1, 1.0f},
        {"no layout size", Frame({300, 300}, {2300, 300}, {300, 1300}, 0, 0), 1, 1.0f},
        {"twice as wide", Frame({0, 0}, {4000, 0}, {0, 1000}, 2000, 1000), 0, 1.0f},
        {"half a per cent wider", Frame({0, 0}, {2010, 0}, {0, 1000}, 2000, 1000), 1, (1.005f + 1.0f) / 2},
        {"skewed", Frame({0, 0}, {2000, 0}, {300, 1000}, 2000, 1000), 0, 1.0f},
    };
    for (const auto& row : rows) {
        tagTRANSFORMMATRIX2D m{};
        // Starting from -1, which no row expects, shows that the call sets all three results, also
        // for frames that are not uniform.
        int uniform = -1;
        float scale = -1, rotation = -1;
        textPrepareFrameMatrix(&row.frame, &m, &uniform, &scale, &rotation);
        EXPECT_EQ(uniform, row.uniform) << row.what;
        EXPECT_NEAR(scale, row.scale, 1e-6) << row.what;
        EXPECT_NEAR(rotation, 0.0f, 1e-9) << row.what;
    }
    // Without a layout size: only turned and moved.
    tagTEXTPLACEMENT bare = Frame({300, 300}, {2300, 300}, {300, 1300}, 0, 0);
    // With a layout size of zero there is nothing to divide by, so the axes keep length 1 and the
    // origin becomes the offset.
    tagTRANSFORMMATRIX2D m{};
    textPrepareFrameMatrix(&bare, &m, nullptr, nullptr, nullptr);
    EXPECT_NEAR(m.eM11, 1.0, 1e-9);
    EXPECT_NEAR(m.eM22, 1.0, 1e-9);
    EXPECT_NEAR(m.eM12, 0.0, 1e-9);
    EXPECT_NEAR(m.eM21, 0.0, 1e-9);
    EXPECT_NEAR(m.eDx, 300.0, 1e-9);
}

TEST(TextFrame, SingularFramesAndPlacementFromARecord)
{
    // Three corners on one line.
    const tagTEXTPLACEMENT flat = Frame({0, 0}, {1000, 0}, {2000, 0}, 1000, 1000);
    // The sevens are markers: a refused inverse must leave the caller's matrix as it was.
    tagTRANSFORMMATRIX2D inv{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(textPrepareInvFrameMatrix(&flat, &inv), 0);
    EXPECT_EQ(inv.eM11, 7.0);

    Bytes record = ObjectRecord(OBJREC_TEXT, 120, 0);
    // All eight coordinates differ, so a mixed-up corner shows. The placement takes corners 0, 1
    // and 3.
    const POINT corners[4] = {{10, 20}, {30, 40}, {50, 60}, {70, 80}};
    PutFrame(record, 111, 222, corners);
    record.at<DWORD>(68) = 0x80000010u;
    tagTEXTPLACEMENT p{};
    textPreparePlacement(&p, record.head());
    EXPECT_EQ(p.dwFlags, 0x80000010u);
    // The path is not copied: it points into the record at byte 72, right after the flags, so the
    // placement must not outlive the record.
    EXPECT_EQ(reinterpret_cast<const BYTE*>(p.lpPath), record.data() + 72);
    EXPECT_TRUE(p.ptOrigin.x == 10 && p.ptBaseEnd.y == 40 && p.ptHeightEnd.x == 70);
    EXPECT_TRUE(p.nWidth == 111 && p.nHeight == 222);
    // Too short to hold the fields: nothing is read.
    tagTEXTPLACEMENT untouched{};
    // The buffer keeps its full length; the size word alone says that the flags at 68 are out of
    // reach.
    record.head()->cbSize = 60;
    textPreparePlacement(&untouched, record.head());
    EXPECT_EQ(untouched.lpPath, nullptr);
    // A null placement must be tolerated; returning is the whole check.
    textPreparePlacement(nullptr, record.head());
}

} // namespace
} // namespace kinds_test
