// The colour-stop ramp: interpolation by truncation, the ends, stop order and
// records whose stops do not fit their size.
#include <gtest/gtest.h>

#include "gradient_record.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/internal/geometry/gradient_ramp.h"

namespace {

using fill_test::Gradient;

// Adds both stops to the caller's ramp and hands back the same reference, so a ramp that already
// held stops would keep them. The tests pass in a fresh one.
CGradientRamp& BlackWhite(CGradientRamp& r)
{
    r.AddStop(0.0f, RGB(0, 0, 0));
    r.AddStop(1.0f, RGB(255, 255, 255));
    return r;
}

TEST(GradientRamp, ColourAtPositions)
{
    CGradientRamp ramp;
    ramp.AddStop(0.0f, RGB(0, 0, 0));
    ramp.AddStop(1.0f, RGB(255, 255, 255));
    // Added last although it belongs in the middle, so the cases below also depend on AddStop
    // keeping the stops ordered by position.
    ramp.AddStop(0.5f, RGB(200, 0, 100));
    struct Case {
        float position;
        // A nonzero value mirrors the position p to 1 - p before the lookup, so position 0 gives
        // the last colour.
        int reverse;
        COLORREF want;
    } cases[] = {
        {-1.0f, 0, RGB(0, 0, 0)},       {0.0f, 0, RGB(0, 0, 0)},
        {0.25f, 0, RGB(100, 0, 50)},    {0.5f, 0, RGB(200, 0, 100)}, // exact stop
        {0.75f, 0, RGB(227, 127, 177)}, {1.0f, 0, RGB(255, 255, 255)},
        {7.0f, 0, RGB(255, 255, 255)},  {0.75f, 1, RGB(100, 0, 50)}, // mirrored: 0.25
        {0.125f, 0, RGB(50, 0, 25)},    {0.0f, 1, RGB(255, 255, 255)},
    };
    // At 0.75 each channel is halfway from (200, 0, 100) to white: 227.5, 127.5 and 177.5, which
    // truncate to 227, 127 and 177.
    for (const Case& c : cases)
        EXPECT_EQ(ramp.GetColorAt(c.position, c.reverse, nullptr), c.want) << c.position << " " << c.reverse;
}

TEST(GradientRamp, TruncatesTowardZeroBothWays)
{
    CGradientRamp up;
    BlackWhite(up);
    // A quarter of 255 is 63.75. Rounding to nearest would give 64, so this line tells truncation
    // from rounding.
    EXPECT_EQ(up.GetColorAt(0.25f, 0, nullptr), RGB(63, 63, 63));
    EXPECT_EQ(up.GetColorAt(0.5f, 0, nullptr), RGB(127, 127, 127));
    CGradientRamp down; // falling channels: 255 - 63.75 truncated toward zero
    down.AddStop(0.0f, RGB(255, 255, 255));
    down.AddStop(1.0f, RGB(0, 0, 0));
    // The change of -63.75 is cut to -63, which leaves 192. Truncating the finished value 191.25
    // would give 191 instead.
    EXPECT_EQ(down.GetColorAt(0.25f, 0, nullptr), RGB(192, 192, 192));
}

TEST(GradientRamp, StopsOutsideZeroToOneTakeTheEndColours)
{
    CGradientRamp ramp;
    // With no stop at 0 or 1, positions before 0.25 and after 0.75 must repeat the nearest stop's
    // colour and not extrapolate.
    ramp.AddStop(0.25f, RGB(0, 0, 0));
    ramp.AddStop(0.75f, RGB(200, 200, 200));
    EXPECT_EQ(ramp.GetColorAt(0.1f, 0, nullptr), RGB(0, 0, 0));
    EXPECT_EQ(ramp.GetColorAt(0.9f, 0, nullptr), RGB(200, 200, 200));
    // The weight is relative to the two stops: (0.5 - 0.25) / (0.75 - 0.25) is one half, hence
    // 100.
    EXPECT_EQ(ramp.GetColorAt(0.5f, 0, nullptr), RGB(100, 100, 100));
    CGradientRamp empty;
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetColorAt(0.5f, 0, nullptr), 0u);
}

TEST(GradientRamp, AddStopGoesAfterEqualPositions)
{
    CGradientRamp ramp;
    // The two stops at each position differ in colour, so the final order shows which of them was
    // added first.
    ramp.AddStop(1.0f, 0xFFFFFF);
    ramp.AddStop(0.0f, 0x000000);
    ramp.AddStop(1.0f, 0x0000FF);
    ramp.AddStop(0.0f, 0x00FF00);
    // Fatal on mismatch, because the loop below reads four stops by index.
    ASSERT_EQ(ramp.GetCount(), 4);
    const DWORD want[] = {0x000000, 0x00FF00, 0xFFFFFF, 0x0000FF};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ramp.GetStops()[i].dwColor, want[i]);
}

TEST(GradientRamp, FromFillDataChecksOffsetAndCountAgainstSize)
{
    Gradient g(FILL_LINEAR, 10, {{0.0f, 0x102030}, {0.5f, 0x405060}, {1.0f, 0x708090}});
    CGradientRamp ramp;
    ASSERT_TRUE(ramp.InitFromFillData(g.data()));
    ASSERT_EQ(ramp.GetCount(), 3);
    EXPECT_EQ(ramp.GetStops()[1].dwColor, 0x405060u);
    EXPECT_FLOAT_EQ(ramp.GetStops()[2].fPosition, 1.0f);

    // The record's stops start at offset 36 and fill 48 bytes, 16 for each of the three. A size of
    // 36 + 40 leaves room for two whole stops, and the partial third is dropped.
    struct Case {
        const char* what;
        INT stops;
        DWORD offset;
        DWORD size;
        int want;
    } cases[] = {
        {"count beyond the record", 1000, 36, 36 + 48, 3},
        {"size cuts the last stop", 3, 36, 36 + 40, 2},
        {"offset past the end", 3, 0x7FFFFFF0, 36 + 48, 0},
        {"offset inside the fixed part", 3, 4, 36 + 48, 0},
        {"negative count", -5, 36, 36 + 48, 0},
    };
    for (const Case& c : cases) {
        // Each case damages its own fresh record, so one case can't affect the next.
        Gradient bad(FILL_LINEAR, 10, {{0.0f, 1}, {0.5f, 2}, {1.0f, 3}});
        bad.data()->gradient.nStops = c.stops;
        bad.data()->gradient.dwStops = c.offset;
        bad.data()->cbSize = c.size;
        CGradientRamp r;
        r.AddStop(0.3f, 5); // replaced, also when nothing is read
        // Success means that at least one stop was read. A record cut short still succeeds with
        // the stops that fit.
        EXPECT_EQ(r.InitFromFillData(bad.data()) != FALSE, c.want > 0) << c.what;
        EXPECT_EQ(r.GetCount(), c.want) << c.what;
    }
}

TEST(GradientRamp, UnorderedStopsOfARecordAreSorted)
{
    // The stops are stored white first. The expected 63 at position 0.25 comes out only if black
    // at 0 is taken as the lower stop.
    Gradient g(FILL_RADIAL, 10, {{1.0f, 0xFFFFFF}, {0.0f, 0x000000}});
    CGradientRamp ramp;
    ASSERT_TRUE(ramp.InitFromFillData(g.data()));
    EXPECT_EQ(ramp.GetColorAt(0.25f, 0, nullptr), RGB(63, 63, 63));
}

// Every colour, exact stops and ends included, passes through the transform.
struct Invert : IMorColorTransform {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The object lives on the test's stack, so the count is a constant and Release must not delete
    // it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Clone(IMorColorTransform**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved(DWORD, DWORD) override { return S_OK; }
    // Flips the three colour bytes and masks off the top byte, so that the result compares equal
    // to a plain RGB value.
    HRESULT STDMETHODCALLTYPE TransformColor(const tagCOLORDATALITE* in, DWORD* out) override
    {
        EXPECT_EQ(in->type, static_cast<DWORD>(COLORTYPE_RGB));
        *out = ~in->value & 0xFFFFFF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TransformBitmap(short, short) override { return E_NOTIMPL; }
    BOOL STDMETHODCALLTYPE IsActive() override { return TRUE; }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetReplaceColor(BOOL, const tagCOLORDATALITE*) override { return S_OK; }
    // Writes the flag even though nothing is replaced, so a caller never reads an unset value.
    HRESULT STDMETHODCALLTYPE GetReplaceColor(BOOL* on, tagCOLORDATALITE*) override
    {
        *on = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMode(int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMode(int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetBrightness(float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddBrightness(float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBrightness(float*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetInvert(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetInvert(BOOL*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SaveRestoreState(BOOL) override { return S_OK; }
};

TEST(GradientRamp, TransformAppliesToEveryCase)
{
    CGradientRamp ramp;
    BlackWhite(ramp);
    ramp.AddStop(0.5f, RGB(10, 20, 30));
    Invert inv;
    // Positions outside 0 to 1 take an end colour without interpolation, and that path must call
    // the transform too.
    EXPECT_EQ(ramp.GetColorAt(-1.0f, 0, &inv), RGB(255, 255, 255));
    EXPECT_EQ(ramp.GetColorAt(0.5f, 0, &inv), RGB(245, 235, 225));
    EXPECT_EQ(ramp.GetColorAt(2.0f, 0, &inv), RGB(0, 0, 0));
    // Halfway between black and (10, 20, 30) lies (5, 10, 15), whose inverse is (250, 245, 240).
    EXPECT_EQ(ramp.GetColorAt(0.25f, 0, &inv), RGB(250, 245, 240));
}

} // namespace
