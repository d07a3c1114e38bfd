// What the tools' XOR feedback relies on: each primitive and pen the marks
// use, drawn twice under R2_NOTXORPEN, gives back every pixel of a
// photograph; and the mix modes ~(P ^ D) and P ^ D on every pair of 8-bit
// channel values.
#include "canvas.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace {

const char* const kPhotograph = "/usr/share/backgrounds/mate/nature/Storm.jpg";

void FillFromPhotograph(Canvas& cv, const QImage& photo)
{
    // The photograph must be at least as large as the canvas. The mask drops QImage's alpha byte,
    // leaving 0x00RRGGBB, so later comparisons are about colour alone.
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x) cv.bits[y * cv.w + x] = photo.pixel(x, y) & 0xFFFFFF;
}

TEST(NotXorMarks, EachPrimitiveAndPenDrawnTwiceRestoresAPhotograph)
{
    QImage photo(kPhotograph);
    ASSERT_FALSE(photo.isNull()) << kPhotograph << ": is mate-backgrounds installed?";
    Canvas cv(160, 120);
    // By default scaled() ignores the aspect ratio, so the result is exactly 160 by 120 and each
    // canvas pixel has a source.
    FillFromPhotograph(cv, photo.scaled(160, 120));
    const std::vector<uint32_t> before(cv.bits, cv.bits + cv.w * cv.h);
    struct PenCase {
        int style, width;
    } pens[] = {{PS_SOLID, 0}, {PS_SOLID, 3}, {PS_DOT, 1}};
    const POINT polygon[] = {{10, 10}, {150, 30}, {80, 110}, {20, 90}};
    // Seven points are a start and two curves of three points each.
    const POINT bezier[] = {{5, 60}, {40, -20}, {120, 140}, {155, 60}, {130, 10}, {60, 100}, {30, 20}};
    for (const PenCase& p : pens) {
        for (int primitive = 0; primitive < 6; ++primitive) {
            SCOPED_TRACE(testing::Message() << "pen " << p.style << "/" << p.width << ", primitive " << primitive);
            HPEN pen = CreatePen(p.style, p.width, RGB(0, 0, 255));
            HGDIOBJ oldPen = SelectObject(cv.dc, pen);
            // Only the ellipse is filled. A black brush under this mode inverts the inside, so the
            // fill is tested as well as the outline.
            HGDIOBJ oldBrush = SelectObject(cv.dc, GetStockObject(primitive == 1 ? BLACK_BRUSH : NULL_BRUSH));
            SetROP2(cv.dc, R2_NOTXORPEN);
            // With P = 0xF0 and D = 0x3C the first pass gives ~(0xCC) = 0x33, and the second gives
            // ~(0xC3) = 0x3C again.
            for (int pass = 0; pass < 2; ++pass) {
                switch (primitive) {
                case 0: Rectangle(cv.dc, 12, 9, 141, 97); break;
                case 1: Ellipse(cv.dc, 30, 20, 131, 101); break;
                case 2: Polygon(cv.dc, polygon, 4); break;
                case 3: Polyline(cv.dc, polygon, 4); break;
                case 4: PolyBezier(cv.dc, bezier, 7); break;
                default:
                    MoveToEx(cv.dc, 3, 117, nullptr);
                    LineTo(cv.dc, 157, 4);
                    break;
                }
                // Without this check a primitive that drew nothing would pass as restored.
                if (pass == 0) EXPECT_NE(std::vector<uint32_t>(cv.bits, cv.bits + cv.w * cv.h), before);
            }
            SetROP2(cv.dc, R2_COPYPEN);
            // The old objects go back before the pen is deleted, because a pen must not be deleted
            // while selected. The canvas is not refilled between cases, so pixels left wrong by
            // one case also fail the later ones.
            SelectObject(cv.dc, oldBrush);
            SelectObject(cv.dc, oldPen);
            DeleteObject(pen);
            EXPECT_EQ(std::vector<uint32_t>(cv.bits, cv.bits + cv.w * cv.h), before);
        }
    }
}

// Row p holds the destination values 0..255 along x in every channel; a
// line of pen value p (each channel differently) is drawn over it.
void CheckEveryPair(int mode, uint32_t (*expected)(uint32_t p, uint32_t d))
{
    Canvas cv(256, 256);
    // Along a row each channel takes all 256 values in its own order, and so does each pen channel
    // down the rows, so each channel meets all 65536 pairs. The differing orders also expose
    // swapped channels.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) // a DIB pixel is 0x00RRGGBB
            cv.bits[y * 256 + x] = uint32_t(x) << 16 | uint32_t(255 - x) << 8 | uint32_t(x ^ 0x5A);
    SetROP2(cv.dc, mode);
    for (int p = 0; p < 256; ++p) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(p, p ^ 0xC3, 255 - p));
        HGDIOBJ old = SelectObject(cv.dc, pen);
        MoveToEx(cv.dc, 0, p, nullptr);
        // LineTo leaves out its end point, so ending at 256 covers x from 0 to 255.
        LineTo(cv.dc, 256, p);
        SelectObject(cv.dc, old);
        DeleteObject(pen);
    }
    for (int p = 0; p < 256; ++p)
        for (int x = 0; x < 256; ++x) {
            const COLORREF got = cv.at(x, p);
            const uint32_t pen[3] = {uint32_t(p), uint32_t(p ^ 0xC3), uint32_t(255 - p)};
            const uint32_t dst[3] = {uint32_t(x), uint32_t(255 - x), uint32_t(x ^ 0x5A)};
            // The complement sets the upper bits too: ~(1 ^ 2) is 0xFFFFFFFC, and the mask keeps
            // 0xFC.
            const COLORREF want =
                RGB(expected(pen[0], dst[0]) & 0xFF, expected(pen[1], dst[1]) & 0xFF, expected(pen[2], dst[2]) & 0xFF);
            ASSERT_EQ(got, want) << "pen " << p << ", destination " << x;
        }
}

TEST(NotXorMarks, NotXorOnEveryPairOfChannelValues)
{
    CheckEveryPair(R2_NOTXORPEN, [](uint32_t p, uint32_t d) { return ~(p ^ d); });
}

TEST(NotXorMarks, XorOnEveryPairOfChannelValues)
{
    CheckEveryPair(R2_XORPEN, [](uint32_t p, uint32_t d) { return p ^ d; });
}

} // namespace
