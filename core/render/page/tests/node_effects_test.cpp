// The raster effects of object nodes on a real page: a photograph under a
// rectangle with a soft shadow, one with a transparent shadow and one seen
// through a 50 % transparency, rendered into a bitmap at transparency
// quality. Each pixel is compared with what the effects are made of,
// computed here from the styles alone: the shadow's grey 255 - v x 255, the
// transparency's inverted grey, the soft shadow's area (the shadow grown by
// half the blur) blurred by the blur, and the weighted blend of the bitmap
// library. The photograph's own pixels come from a render of it alone.
#include "kbl32c.h"
#include "kmf/document/kw_doc.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/render/page.h"
#include "kmf/runtime/color_transform.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "test_records.h"
#include "white_bitmap.h"
#include "win/com.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using render_test::Bitmap;
using test_docs::ObjectRecord;
using test_docs::Record;

constexpr int kWidth = 240, kHeight = 180; // pixels, one a millimetre of the page
constexpr int kUnitsPerPixel = 1000;

// A device rectangle, edges inclusive, as the effects size their images.
struct Box {
    int left, top, right, bottom;
    bool Has(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    Box Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    Box Grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
};

// The blend of the bitmap library's composites: weight w of 255.
BYTE Blend(int p, int v, int w)
{
    return static_cast<BYTE>(p + ((v - p) * w + (v >= p ? 127 : -127)) / 255);
}

COLORREF Blend(COLORREF under, COLORREF over, int w)
{
    return RGB(Blend(GetRValue(under), GetRValue(over), w), Blend(GetGValue(under), GetGValue(over), w),
               Blend(GetBValue(under), GetBValue(over), w));
}

int Channel(COLORREF c, int k)
{
    return k == 0 ? GetRValue(c) : k == 1 ? GetGValue(c) : GetBValue(c);
}

struct NodeEffects : ::testing::Test {
    IMorDocument* doc = nullptr;
    CKWDoc* model = nullptr;
    RECT page{};

    void SetUp() override
    {
        ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                    reinterpret_cast<void**>(&doc)),
                  S_OK);
        const SIZE size{kWidth * kUnitsPerPixel, kHeight * kUnitsPerPixel};
        ASSERT_EQ(doc->CreateModel(1, TRUE, FALSE, nullptr, &size), S_OK);
        model = KmfGetKWDocFromIUnknownNR(doc);
        ASSERT_NE(model, nullptr);
        page = model->GetPageRect();
        const short photo = KBLLoadImage(nullptr, KV_EFFECTS_PHOTO, nullptr);
        ASSERT_NE(photo, 0) << KV_EFFECTS_PHOTO;
        LONG picture = -1;
        ASSERT_EQ(styleCreateBitmap(&picture, doc, photo), S_OK);
        KBLDeleteImage(photo);
        Record r = ObjectRecord(OBJREC_BITMAP, sizeof(tagMORBITMAPOBJRECORD), 0, {{picture, STYLEKIND_BITMAP}});
        test_docs::PutFrame(r, page.left, page.top, page.right, page.bottom);
        Add(CLSID_CBitmapObject, r);
    }
    void TearDown() override
    {
        if (doc) doc->Release();
    }

    void Add(REFCLSID clsid, Record& r)
    {
        IMorObject* object = nullptr;
        ASSERT_EQ(
            KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject, reinterpret_cast<void**>(&object)),
            S_OK);
        tagOBJECTDATA place{};
        EXPECT_EQ(object->SetDocument(doc), S_OK);
        EXPECT_EQ(object->SetData(r.head()), S_OK);
        EXPECT_EQ(doc->AddObject(object, 1, 0, &place), S_OK);
        object->Release();
    }
    // A rectangle without a pen over the pixels of box (millimetres from the
    // page's corner), with its fill, shadow and transparency styles.
    void Rectangle(const Box& box, LONG fill, LONG shadow, LONG transparency)
    {
        Record r = ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0,
                                {{fill, STYLEKIND_FILL},
                                 {-1, STYLEKIND_PEN},
                                 {shadow, STYLEKIND_SHADOW},
                                 {transparency, STYLEKIND_TRANSPARENCY}});
        const RECT d = Document(box);
        test_docs::PutFrame(r, d.left, d.top, d.right, d.bottom);
        r.at<DWORD>(68) = RECTCORNER_SHARP;
        Add(CLSID_CRectObject, r);
    }
    RECT Document(const Box& box) const
    {
        return RECT{page.left + box.left * kUnitsPerPixel, page.top + box.top * kUnitsPerPixel,
                    page.left + box.right * kUnitsPerPixel, page.top + box.bottom * kUnitsPerPixel};
    }
    LONG Solid(COLORREF colour, DWORD kind)
    {
        LONG id = -1;
        EXPECT_EQ(styleCreateSolidFill(&id, doc, colour, kind, FALSE), S_OK);
        return id;
    }
    LONG Shadow(DWORD type, int dx, int dy, COLORREF colour, float v, int blur)
    {
        tagMORSHADOWSTYLEDATA s{};
        s.cbSize = sizeof s;
        s.dwType = type;
        s.x.nUnits = dx * kUnitsPerPixel;
        s.y.nUnits = dy * kUnitsPerPixel;
        if (type == SHADOW_SOFT) {
            s.color.nType = COLORTYPE_RGB;
            s.color.crValue = colour;
            s.fParam2 = v;
            s.nBlur = blur * kUnitsPerPixel;
        } else {
            s.fParam = v;
        }
        LONG id = -1;
        EXPECT_EQ(styleCreateShadow(&id, doc, &s), S_OK);
        return id;
    }

    // The page at transparency quality into a bitmap of one pixel a
    // millimetre; clip in document units or null.
    void Render(Bitmap& out, const RECT* clip = nullptr)
    {
        const RECT client{0, 0, kWidth - 1, kHeight - 1};
        tagDEVICETYPE type{2, 1, REDRAW_TRANSPARENCY, 0};
        ASSERT_EQ(renderDocumentToBitmaps(model, nullptr, out.bitmap, nullptr, &client, 1, &page, clip, nullptr, &type,
                                          0, PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr),
                  S_OK);
    }
};

std::vector<COLORREF> Pixels(const Bitmap& b)
{
    std::vector<COLORREF> out(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) out[static_cast<size_t>(y) * kWidth + x] = b.at(x, y);
    return out;
}

// Where a rectangle's fill lands: the pixels from its left and top edge up
// to, not including, its right and bottom edge.
bool Covers(const Box& b, int x, int y)
{
    return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

// The soft shadow that grey levels of the cast give: over the cast grown by
// half the blur, blurred by the blur and blended in the shadow's colour.
template <class Level>
void Shade(std::vector<COLORREF>& want, const Box& cast, int blur, COLORREF colour, Level level)
{
    const Box area = cast.Grown(blur / 2);
    const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
    const short grey = KBLCreateImage(w, h, 8);
    ASSERT_NE(grey, 0);
    auto pixel = [&](int x, int y) -> BYTE& {
        return KBLGetBits(grey)[static_cast<size_t>(h - 1 - y) * KBLGetScanBytes(grey) + x];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixel(x, y) = static_cast<BYTE>(level(area.left + x, area.top + y));
    ASSERT_TRUE(IPLBlurCenter(grey, grey, blur));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            COLORREF& at = want[static_cast<size_t>(area.top + y) * kWidth + area.left + x];
            if (pixel(x, y)) at = Blend(at, colour, pixel(x, y));
        }
    KBLDeleteImage(grey);
}

// Per channel, at most 1 apart (the rounding of one blend); counted.
int Differences(const Bitmap& got, const std::vector<COLORREF>& want, const Box& within, std::string* first)
{
    int count = 0;
    for (int y = within.top; y <= within.bottom; ++y)
        for (int x = within.left; x <= within.right; ++x) {
            const COLORREF a = got.at(x, y), b = want[static_cast<size_t>(y) * kWidth + x];
            bool near = true;
            for (int k = 0; k < 3; ++k) near = near && std::abs(Channel(a, k) - Channel(b, k)) <= 1;
            if (near) continue;
            if (count++ == 0 && first) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d): %06lx, not %06lx", x, y, static_cast<unsigned long>(a),
                              static_cast<unsigned long>(b));
                *first = text;
            }
        }
    return count;
}

TEST_F(NodeEffects, ShadowsAndATransparencyOverAPhotograph)
{
    Bitmap photo(kWidth, kHeight);
    Render(photo);

    const Box soft{20, 20, 80, 70}, clear{110, 20, 170, 70}, veiled{60, 100, 180, 160};
    const COLORREF red = RGB(200, 30, 30), green = RGB(30, 160, 30), blue = RGB(20, 40, 220);
    const COLORREF shade = RGB(0, 0, 80);
    const int blur = 6;
    const float softV = 0.25f, clearV = 0.5f;
    Rectangle(soft, Solid(red, STYLEREC_FILL), Shadow(SHADOW_SOFT, 8, 8, shade, softV, blur), -1);
    Rectangle(clear, Solid(green, STYLEREC_FILL), Shadow(SHADOW_TRANSPARENT, 10, 10, 0, clearV, 0), -1);
    Rectangle(veiled, Solid(blue, STYLEREC_FILL), -1, Solid(RGB(128, 128, 128), STYLEREC_TRANSPARENCY));
    Bitmap page(kWidth, kHeight);
    Render(page);

    std::vector<COLORREF> want = Pixels(photo);
    auto at = [&](int x, int y) -> COLORREF& { return want[static_cast<size_t>(y) * kWidth + x]; };

    // Soft: grey 255 - v x 255 where the moved object falls, over the shadow
    // grown by half the blur, blurred by the blur and blended in its colour.
    const Box cast = soft.Moved(8, 8);
    const int g = static_cast<int>(255 - softV * 255);
    Shade(want, cast, blur, shade, [&](int x, int y) { return Covers(cast, x, y) ? g : 0; });
    // Transparent: the object's own colours where the moved object falls,
    // weighed 255 - v x 255.
    const Box moved = clear.Moved(10, 10);
    for (int y = moved.top; y <= moved.bottom; ++y)
        for (int x = moved.left; x <= moved.right; ++x)
            if (Covers(moved, x, y)) at(x, y) = Blend(at(x, y), green, static_cast<int>(255 - clearV * 255));
    // The objects over their shadows; the veiled one weighed by its
    // transparency's inverted grey, 255 - 128.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (Covers(soft, x, y)) at(x, y) = red;
            if (Covers(clear, x, y)) at(x, y) = green;
            if (Covers(veiled, x, y)) at(x, y) = Blend(at(x, y), blue, 255 - 128);
        }

    std::string first;
    EXPECT_EQ(Differences(page, want, Box{0, 0, kWidth - 1, kHeight - 1}, &first), 0) << first;

    // What a person sees: kept beside the build's tests.
    const short shot = KBLCreateImageFromBitmap(page.bitmap);
    ASSERT_NE(shot, 0);
    EXPECT_TRUE(KBLSaveImage(shot, KV_EFFECTS_SHOT, KBL_FORMAT_PNG, 0, 90, nullptr)) << KV_EFFECTS_SHOT;
    KBLDeleteImage(shot);

    // A part drawn alone, as a view redraws a damaged area, matches the
    // same part of the whole page.
    const Box part{84, 24, 200, 150};
    Bitmap piece(kWidth, kHeight);
    const RECT clip = Document(part);
    Render(piece, &clip);
    first.clear();
    EXPECT_EQ(Differences(piece, Pixels(page), Box{part.left, part.top, part.right - 1, part.bottom - 1}, &first), 0)
        << first;
}

// A transparency of a picture shows the object where the picture is black
// and the photograph where it is white; the soft shadow of an object seen
// through a grey transparency is as light as the object is clear: inside the
// cast its grey is 255 less the transparency's grey lightened by v (the
// colour transform's brightness), and the object over it weighs 255 less
// that grey.
TEST_F(NodeEffects, TransparenciesOfAPictureAndUnderASoftShadow)
{
    Bitmap photo(kWidth, kHeight);
    Render(photo);

    const short halves = KBLCreateImage(2, 1, 24);
    ASSERT_NE(halves, 0);
    BYTE* bits = KBLGetBits(halves);
    for (int k = 0; k < 3; ++k) bits[3 + k] = 255; // black, then white
    LONG picture = -1, pictured = -1;
    ASSERT_EQ(styleCreateBitmap(&picture, doc, halves), S_OK);
    KBLDeleteImage(halves);
    ASSERT_EQ(styleCreateBitmapFill(&pictured, doc, FALSE, 0, 0, picture, STYLEREC_TRANSPARENCY, FALSE), S_OK);
    const Box half{30, 30, 110, 90}, lit{140, 40, 200, 100};
    const COLORREF yellow = RGB(230, 200, 0), purple = RGB(200, 0, 200);
    const int blur = 8, clearness = 64;
    const float v = 0.5f;
    Rectangle(half, Solid(yellow, STYLEREC_FILL), -1, pictured);
    Rectangle(lit, Solid(purple, STYLEREC_FILL), Shadow(SHADOW_SOFT, 6, 6, RGB(0, 0, 0), v, blur),
              Solid(RGB(clearness, clearness, clearness), STYLEREC_TRANSPARENCY));
    Bitmap page(kWidth, kHeight);
    Render(page);

    std::vector<COLORREF> want = Pixels(photo);
    IMorColorTransform* colours = nullptr;
    ASSERT_EQ(colCreateColorTransform(&colours), S_OK);
    colours->AddBrightness(v);
    const tagCOLORDATALITE grey{COLORTYPE_RGB, RGB(clearness, clearness, clearness), nullptr};
    DWORD lighter = 0;
    colours->TransformColor(&grey, &lighter);
    colours->Release();
    const int level = 255 - GetRValue(lighter);
    ASSERT_GT(level, 0);
    ASSERT_LT(level, 255 - clearness);
    const Box cast = lit.Moved(6, 6);
    Shade(want, cast, blur, RGB(0, 0, 0), [&](int x, int y) { return Covers(cast, x, y) ? level : 0; });
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            COLORREF& at = want[static_cast<size_t>(y) * kWidth + x];
            if (Covers(lit, x, y)) at = Blend(at, purple, 255 - clearness);
            if (Covers(half, x, y) && x < (half.left + half.right) / 2) at = yellow;
        }
    std::string first;
    // The picture's two pixels meet in the middle, where the stretch may
    // blend them: two columns either side are left out.
    const int middle = (half.left + half.right) / 2;
    EXPECT_EQ(Differences(page, want, Box{0, 0, middle - 3, kHeight - 1}, &first), 0) << first;
    EXPECT_EQ(Differences(page, want, Box{middle + 2, 0, kWidth - 1, kHeight - 1}, &first), 0) << first;
}

} // namespace
