/*
 * Checks a colour transform along its two paths, one colour at a time through TransformColor and
 * whole 24-bit images through TransformBitmap, and requires both to give the same pixels. A small
 * owner struct creates the transform, feeds it colours and checks at its end that no reference is
 * left over. Settings persist on the object between calls, so later expectations in a test build
 * on the calls before them. The bitmap tests fill their targets with a marker first, so that stray
 * writes show up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kmf/interfaces/color_transform.h"
#include "kmf/runtime/color_transform.h"
#include "kmf/guids.h"
#include "kbl32c.h"

namespace {

// Red goes in the low byte: (255, 128, 0) becomes 0x0080FF. Arguments must lie in 0 to 255, since
// nothing is masked and a larger one would spill into the next channel.
DWORD TransformRgb(int r, int g, int b)
{
    return static_cast<DWORD>(r) | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16);
}

tagCOLORDATALITE Lite(DWORD rgb)
{
    return tagCOLORDATALITE{COLORTYPE_RGB, rgb, nullptr};
}

struct Transform {
    IMorColorTransform* t = nullptr;
    Transform() { EXPECT_EQ(colCreateColorTransform(&t), S_OK); }
    ~Transform()
    {
        if (t) {
            // The count must reach zero here, so a test has to give back the references it takes
            // through QueryInterface.
            EXPECT_EQ(t->Release(), 0u);
        }
    }
    DWORD Apply(DWORD rgb)
    {
        tagCOLORDATALITE in = Lite(rgb);
        // The non-zero top byte matches none of the expected colours, so a call that returns S_OK
        // without writing a result is still noticed.
        DWORD out = 0xDEADBEEF;
        EXPECT_EQ(t->TransformColor(&in, &out), S_OK);
        return out;
    }
};

TEST(ColorTransform, InterfacesAndReferences)
{
    Transform x;
    IUnknown* unknown = nullptr;
    EXPECT_EQ(x.t->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown->Release(), 1u);
    // Starts non-null, so that the check below proves that a refused query clears the pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(x.t->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(x.t->Reserved(1, 2), S_OK);
}

TEST(ColorTransform, Modes)
{
    const DWORD orange = TransformRgb(255, 128, 0);
    // Modes 2, 3 and 5 give a grey picture of one plate, with full ink black and no ink white.
    // Mode 3 on orange: green 128 means 1 - 128/255 = 49.8 % magenta, cut to 49, and 255 * 0.51
    // gives 130 = 0x82. Brightness 0.5 on black gives 127.5, cut to 127.
    struct Case {
        int mode;
        float brightness;
        BOOL invert;
        DWORD in, out;
    } cases[] = {
        {1, 0.0f, FALSE, orange, orange},
        {2, 0.0f, FALSE, orange, 0xFFFFFF}, // no cyan: a white cyan plate
        {3, 0.0f, FALSE, orange, 0x828282}, // 49 % magenta
        {5, 0.0f, FALSE, TransformRgb(0, 0, 0), 0x000000},
        {9, 0.0f, FALSE, orange, 0xFFFFFF}, // unknown plate
        {1, 2.5f, FALSE, orange, 0xFFFFFF}, // limited to +1: white
        {1, -1.0f, FALSE, orange, 0x000000},
        {1, 0.5f, FALSE, TransformRgb(0, 0, 0), TransformRgb(127, 127, 127)},
        {1, 0.0f, TRUE, orange, TransformRgb(0, 127, 255)},
        {5, 0.0f, TRUE, TransformRgb(255, 255, 255), 0x000000}, // inverted first, then the plate
    };
    for (const Case& c : cases) {
        // A new object for each row keeps the settings of one case out of the next.
        Transform x;
        EXPECT_FALSE(x.t->IsActive());
        x.t->SetMode(c.mode);
        x.t->SetBrightness(c.brightness);
        x.t->SetInvert(c.invert);
        EXPECT_EQ(x.t->IsActive(), c.mode != 1 || c.brightness != 0.0f || c.invert) << c.mode;
        EXPECT_EQ(x.Apply(c.in), c.out) << c.mode << " " << c.brightness << " " << c.invert;
    }
}

TEST(ColorTransform, BrightnessIsLimited)
{
    Transform x;
    float b = 0;
    x.t->SetBrightness(2.5f);
    x.t->GetBrightness(&b);
    EXPECT_EQ(b, 1.0f);
    // From zero, three steps of 0.5 would add up to 1.5, so the sum itself has to be limited and
    // not just the value passed in.
    x.t->SetBrightness(0.0f);
    x.t->AddBrightness(0.5f);
    x.t->AddBrightness(0.5f);
    x.t->AddBrightness(0.5f);
    x.t->GetBrightness(&b);
    EXPECT_EQ(b, 1.0f);
    x.t->AddBrightness(-5.0f);
    x.t->GetBrightness(&b);
    EXPECT_EQ(b, -1.0f);
}

TEST(ColorTransform, ReplaceColour)
{
    Transform x;
    tagCOLORDATALITE replacement = Lite(TransformRgb(10, 20, 30));
    x.t->SetReplaceColor(TRUE, &replacement);
    EXPECT_TRUE(x.t->IsActive());
    EXPECT_EQ(x.Apply(TransformRgb(200, 0, 0)), TransformRgb(10, 20, 30));
    EXPECT_EQ(x.Apply(TransformRgb(0, 0, 0)), TransformRgb(10, 20, 30));

    x.t->SetReplaceColor(FALSE, nullptr);
    EXPECT_EQ(x.Apply(TransformRgb(200, 0, 0)), TransformRgb(200, 0, 0));
    tagCOLORDATALITE seen = Lite(0x777777);
    BOOL on = TRUE;
    x.t->GetReplaceColor(&on, &seen);
    EXPECT_FALSE(on);
    EXPECT_EQ(seen.value, 0x777777u); // untouched while off

    x.t->SetReplaceColor(TRUE, nullptr); // the colour was kept
    EXPECT_EQ(x.Apply(TransformRgb(200, 0, 0)), TransformRgb(10, 20, 30));
    x.t->GetReplaceColor(&on, &seen);
    EXPECT_TRUE(on);
    EXPECT_EQ(seen.value, TransformRgb(10, 20, 30));

    x.t->SetInvert(TRUE); // applies to the replacement too
    // 255 - 10, 255 - 20 and 255 - 30: the inversion runs after the replacement, and the input 0
    // plays no part.
    EXPECT_EQ(x.Apply(0), TransformRgb(245, 235, 225));
    x.t->Reset();
    EXPECT_FALSE(x.t->IsActive());
    x.t->GetReplaceColor(&on, nullptr);
    EXPECT_FALSE(on);
}

// TRUE pushes the current settings and FALSE pops the latest ones, so the two saves come back in
// reverse: mode 5 with -0.75, then mode 3 with 0.25. With nothing saved, a restore returns E_FAIL.
TEST(ColorTransform, SaveRestoreAndClone)
{
    Transform x;
    EXPECT_EQ(x.t->SaveRestoreState(FALSE), E_FAIL);
    x.t->SetMode(3);
    x.t->SetBrightness(0.25f);
    EXPECT_EQ(x.t->SaveRestoreState(TRUE), S_OK);
    x.t->SetMode(5);
    x.t->SetBrightness(-0.75f);
    x.t->SetInvert(TRUE);
    EXPECT_EQ(x.t->SaveRestoreState(TRUE), S_OK);
    // Differs from both saved modes, so the clone's mode 1 can come only from the live settings.
    x.t->SetMode(1);

    IMorColorTransform* clone = nullptr;
    ASSERT_EQ(x.t->Clone(&clone), S_OK);
    int mode = 0;
    clone->GetMode(&mode);
    EXPECT_EQ(mode, 1);
    BOOL invert = FALSE;
    clone->GetInvert(&invert);
    EXPECT_TRUE(invert);
    EXPECT_EQ(clone->SaveRestoreState(FALSE), E_FAIL); // saved states stay behind
    EXPECT_EQ(clone->Release(), 0u);

    float b = 0;
    EXPECT_EQ(x.t->SaveRestoreState(FALSE), S_OK);
    x.t->GetMode(&mode);
    x.t->GetBrightness(&b);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(b, -0.75f);
    EXPECT_EQ(x.t->SaveRestoreState(FALSE), S_OK);
    x.t->GetMode(&mode);
    x.t->GetBrightness(&b);
    x.t->GetInvert(&invert);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(b, 0.25f);
    EXPECT_FALSE(invert);
    EXPECT_EQ(x.t->SaveRestoreState(FALSE), E_FAIL);
}

// An image with distinct pixels and marked row padding.
short MakeImage(int w, int h)
{
    const short image = KBLCreateImage(w, h, 24);
    BYTE* bits = KBLGetBits(image);
    // Has to come before the pixel loop, which overwrites all but the padding: at width 3, a row
    // uses 9 of its 12 bytes.
    std::memset(bits, 0xAA, KBLSizeImage(image));
    const int stride = KBLGetScanBytes(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = bits + y * stride + x * 3;
            // Bytes run blue, green, red. Up to 7 columns and 3 rows the values fit a byte without
            // wrapping; the largest green is then 2 * 90 + 7 = 187.
            p[0] = static_cast<BYTE>(x * 40);
            p[1] = static_cast<BYTE>(y * 90 + 7);
            p[2] = static_cast<BYTE>(255 - x * 30);
        }
    return image;
}

TEST(ColorTransform, BitmapRowsMatchTheColourPath)
{
    const struct {
        int mode;
        float brightness;
        BOOL invert;
    } cases[] = {{1, 0.0f, FALSE}, {1, 0.3f, TRUE}, {2, -0.4f, FALSE}, {3, 0.0f, FALSE}, {5, 0.7f, TRUE}, {8, 0, 0}};
    for (const auto& c : cases) {
        Transform x;
        x.t->SetMode(c.mode);
        x.t->SetBrightness(c.brightness);
        x.t->SetInvert(c.invert);
        const short source = MakeImage(3, 3);
        const short dest = KBLCreateImage(3, 3, 24);
        std::memset(KBLGetBits(dest), 0xAA, KBLSizeImage(dest));
        ASSERT_EQ(x.t->TransformBitmap(source, dest), S_OK);
        const BYTE* in = KBLGetBits(source);
        const BYTE* out = KBLGetBits(dest);
        for (int y = 0; y < 3; ++y) {
            for (int px = 0; px < 3; ++px) {
                // Three pixels take 9 bytes and the padding 3, hence the row step of 12. The bytes
                // are passed on in reverse to bring red into the low byte.
                const BYTE* s = in + y * 12 + px * 3;
                const DWORD expected = x.Apply(TransformRgb(s[2], s[1], s[0]));
                const BYTE* d = out + y * 12 + px * 3;
                EXPECT_EQ(TransformRgb(d[2], d[1], d[0]), expected) << c.mode << " pixel " << px << "," << y;
            }
            for (int pad = 9; pad < 12; ++pad) EXPECT_EQ(out[y * 12 + pad], 0xAA);
        }
        KBLDeleteImage(source);
        KBLDeleteImage(dest);
    }
}

TEST(ColorTransform, BitmapReplaceFillsPixelsOnly)
{
    Transform x;
    tagCOLORDATALITE replacement = Lite(TransformRgb(10, 20, 30));
    x.t->SetReplaceColor(TRUE, &replacement);
    const short source = MakeImage(3, 2);
    const short dest = KBLCreateImage(3, 2, 24);
    std::memset(KBLGetBits(dest), 0xAA, KBLSizeImage(dest));
    ASSERT_EQ(x.t->TransformBitmap(source, dest), S_OK);
    const BYTE* out = KBLGetBits(dest);
    for (int y = 0; y < 2; ++y) {
        for (int px = 0; px < 3; ++px) {
            const BYTE* d = out + y * 12 + px * 3;
            EXPECT_EQ(d[0], 30);
            EXPECT_EQ(d[1], 20);
            EXPECT_EQ(d[2], 10);
        }
        for (int pad = 9; pad < 12; ++pad) EXPECT_EQ(out[y * 12 + pad], 0xAA);
    }
    KBLDeleteImage(source);
    KBLDeleteImage(dest);
}

// Both images must be 24-bit and agree in size, and a handle of 0 is refused on either side.
TEST(ColorTransform, BitmapRefusals)
{
    Transform x;
    x.t->SetInvert(TRUE);
    const short rgb10x10 = KBLCreateImage(10, 10, 24);
    const short rgb10x11 = KBLCreateImage(10, 11, 24);
    const short grey = KBLCreateImage(10, 10, 8);
    std::memset(KBLGetBits(rgb10x11), 0x11, KBLSizeImage(rgb10x11));
    std::memset(KBLGetBits(grey), 0x22, KBLSizeImage(grey));
    EXPECT_EQ(x.t->TransformBitmap(rgb10x10, rgb10x11), E_INVALIDARG);
    EXPECT_EQ(x.t->TransformBitmap(rgb10x10, grey), E_INVALIDARG);
    EXPECT_EQ(x.t->TransformBitmap(grey, rgb10x10), E_INVALIDARG);
    EXPECT_EQ(x.t->TransformBitmap(0, rgb10x10), E_INVALIDARG);
    EXPECT_EQ(x.t->TransformBitmap(rgb10x10, 0), E_INVALIDARG);
    // A mismatch has to be found before the first byte is written, so the refused targets still
    // hold their fill.
    for (DWORD i = 0; i < KBLSizeImage(rgb10x11); ++i) ASSERT_EQ(KBLGetBits(rgb10x11)[i], 0x11);
    for (DWORD i = 0; i < KBLSizeImage(grey); ++i) ASSERT_EQ(KBLGetBits(grey)[i], 0x22);
    // Deleted only after its bytes were compared. No image is created afterwards, so the handle
    // can't have been given out again.
    KBLDeleteImage(grey);
    EXPECT_EQ(x.t->TransformBitmap(grey, rgb10x10), E_INVALIDARG); // stale handle
    KBLDeleteImage(rgb10x10);
    KBLDeleteImage(rgb10x11);
}

} // namespace
