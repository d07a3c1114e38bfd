// The text object's band on screens: a text without characters shows the
// base line, its copy up the height edge and the two joins dotted in grey,
// one whose lines do not fit its frame the same in red, one that fits none;
// devices that are not screens never show it. Drawn through a real draw
// context of the library at 100 micrometres a pixel.
#include "every_kind_page.h"

#include "kmf/document/kw_doc.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/render/mapper.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Band {
    int grey = 0, red = 0, stray = 0, offSides = 0;
    int sides[4] = {}; // left, right, top, bottom
};

struct TextGuides : ::testing::Test {
    IMorDocument* doc = nullptr;
    CMapper* view = nullptr;
    IMorMapper* mapper = nullptr;
    std::vector<every_kind::Placed> placed;
    every_kind::Builder* build = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                    reinterpret_cast<void**>(&doc)),
                  S_OK);
        const SIZE size{200000, 100000};
        ASSERT_EQ(doc->CreateModel(1, TRUE, FALSE, nullptr, &size), S_OK);
        build = new every_kind::Builder(doc, 1);
        ASSERT_TRUE(build->MakeStyles());
        static CSheetUnit sheet{25400, 0, 210000, 297000};
        view = new CMapper();
        const RECT client{0, 0, 800, 600};
        view->OInit(&sheet, nullptr, &client);
        view->ZoomSet(254, 1, 1);
        mapper = view->GetMapperObject();
    }
    void TearDown() override
    {
        delete build;
        if (view) view->Release();
        if (doc) doc->Release();
    }
    IMorObject* Text(const RECT& box, LONG style)
    {
        build->Text(box, style);
        const auto& all = build->placed();
        if (all.empty() || all.back().what != "text") return nullptr;
        return all.back().object.pObject->GetObject();
    }
    RECT Device(const RECT& box) const
    {
        POINT c[2] = {{box.left, box.top}, {box.right, box.bottom}};
        mapper->MapPoints(c, c, 2, nullptr, nullptr, 0);
        return RECT{std::min(c[0].x, c[1].x), std::min(c[0].y, c[1].y), std::max(c[0].x, c[1].x),
                    std::max(c[0].y, c[1].y)};
    }
    // Draws the object on a white 24-bit image through a draw context of
    // the device class and sorts the band's pixels.
    Band Draw(IMorObject* object, DWORD device, const RECT& band)
    {
        const int w = band.right + 40, h = band.bottom + 40;
        const short image = KBLCreateImage(w, h, 24);
        HDC hdc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(hdc, KBLGetBitmap(image));
        auto row = [&](int y) { return KBLGetBits(image) + size_t(h - 1 - y) * KBLGetScanBytes(image); };
        for (int y = 0; y < h; ++y) std::memset(row(y), 255, size_t(w) * 3);
        tagDEVICETYPE type{device, 1, 4, 0};
        IMorDrawContext* dc = nullptr;
        EXPECT_EQ(KmfCreateDrawContext(&dc, 0, hdc, mapper, doc, nullptr, &type, image, 0, 0), S_OK);
        Band out;
        if (dc) {
            EXPECT_EQ(object->Draw(dc), S_OK);
            dc->Release();
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const BYTE* p = row(y) + 3 * x;
                const bool grey = p[0] == 192 && p[1] == 192 && p[2] == 192;
                const bool red = p[0] == 0 && p[1] == 0 && p[2] == 255;
                if (!grey && !red) {
                    // Glyphs are the page's blue; anything else is stray.
                    if (!(p[0] == 255 && p[1] == 255 && p[2] == 255) && !(p[2] < 64 && p[1] < 64)) ++out.stray;
                    continue;
                }
                (grey ? out.grey : out.red)++;
                const bool left = std::abs(x - band.left) <= 1, right = std::abs(x - band.right) <= 1;
                const bool top = std::abs(y - band.top) <= 1, bottom = std::abs(y - band.bottom) <= 1;
                const bool within =
                    x >= band.left - 1 && x <= band.right + 1 && y >= band.top - 1 && y <= band.bottom + 1;
                if (!within || !(left || right || top || bottom)) ++out.offSides;
                out.sides[0] += left, out.sides[1] += right, out.sides[2] += top, out.sides[3] += bottom;
            }
        SelectObject(hdc, old);
        DeleteDC(hdc);
        KBLDeleteImage(image);
        return out;
    }
};

// A dotted band: pixels on all four sides, about every other pixel of the
// outline, none elsewhere.
void ExpectDotted(const Band& b, int count, const RECT& band)
{
    EXPECT_EQ(b.offSides, 0);
    for (int side : b.sides) EXPECT_GT(side, 2);
    const int outline = 2 * (band.right - band.left + band.bottom - band.top);
    EXPECT_GT(count, outline / 4);
    EXPECT_LT(count, outline * 3 / 4);
}

TEST_F(TextGuides, AnEmptyTextShowsAGreyBandOnScreensOnly)
{
    const RECT box{1000, 2000, 41000, 12000};
    IMorObject* text = Text(box, -1);
    ASSERT_NE(text, nullptr);
    const RECT band = Device(box);
    ASSERT_GT(band.right - band.left, 300);
    ASSERT_GT(band.bottom - band.top, 80);
    const Band screen = Draw(text, 0x401, band);
    EXPECT_EQ(screen.red, 0);
    EXPECT_EQ(screen.stray, 0);
    ExpectDotted(screen, screen.grey, band);
    for (DWORD other : {2u, 1u, 5u}) {
        SCOPED_TRACE(other);
        const Band off = Draw(text, other, band);
        EXPECT_EQ(off.grey + off.red, 0);
    }
    text->Release();
}

// A 24-point line in a frame 1.5 mm high is lost below it: the band is red.
// The same text in a frame it fits shows no band.
TEST_F(TextGuides, AnOverflowingTextShowsARedBandAFittingOneNone)
{
    const RECT tight{1000, 2000, 41000, 3500};
    IMorObject* text = Text(tight, build->textStyle);
    ASSERT_NE(text, nullptr);
    const RECT band = Device(tight);
    const Band overflow = Draw(text, 0x401, band);
    EXPECT_EQ(overflow.grey, 0);
    ExpectDotted(overflow, overflow.red, band);
    text->Release();

    const RECT roomy{1000, 2000, 41000, 22000};
    IMorObject* fits = Text(roomy, build->textStyle);
    ASSERT_NE(fits, nullptr);
    const Band none = Draw(fits, 0x401, Device(roomy));
    EXPECT_EQ(none.grey + none.red, 0);
    fits->Release();
}

} // namespace
