// The style values: their records byte for byte, the stop list's rules,
// deep copies, and the transports they send to a command processor.
#include "shell/style_values.h"

#include "kbl32c.h"
#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/command_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Pins down the bytes that fill, line and shadow values write, how a fill's stop list is ordered
// and edited, and what the values send to a command processor. Records are read back as raw words
// at fixed offsets, so a moved or resized field fails here. The copy tests delete the source
// before they use the copies, which exposes shared ownership. The transport tests hand each value
// a Recorder, which keeps records in order of arrival and numbers the accepted ones from 100, so
// an expected id also tells how many records went before it.
template <class T>
T at(const void* record, size_t offset)
{
    T v;
    // Offsets count bytes, so memcpy reads the field without needing an aligned address or a real
    // object of type T at that place.
    std::memcpy(&v, static_cast<const BYTE*>(record) + offset, sizeof v);
    return v;
}

std::vector<unsigned> positions(const CFillValue& f)
{
    std::vector<unsigned> out;
    for (unsigned i = 0; i < f.GetStopCount(); ++i) out.push_back(f.GetStops()[i].position);
    return out;
}

std::vector<DWORD> colours(const CFillValue& f)
{
    std::vector<DWORD> out;
    for (unsigned i = 0; i < f.GetStopCount(); ++i) out.push_back(CColor(f.GetStops()[i].color).GetRGB(1));
    return out;
}

TEST(FillValue, ANewValueIsAWhiteSolidFillOf68Bytes)
{
    CFillValue f;
    ASSERT_EQ(f.GetStyleDataSize(), 68u);
    // The 0xAA filler makes a word the value failed to write stand out, where a zeroed buffer
    // would hide it. In the same way image starts at 7, so the 0 for a fill without a bitmap has
    // to be written.
    std::vector<BYTE> r(68, 0xAA);
    short image = 7;
    f.GetFillStyleData(r.data(), STYLEREC_FILL, &image);
    EXPECT_EQ(image, 0);
    EXPECT_EQ(at<DWORD>(r.data(), 0), 68u);
    EXPECT_EQ(at<DWORD>(r.data(), 4), 10u);
    for (size_t o : {8u, 12u, 16u, 20u, 28u}) EXPECT_EQ(at<DWORD>(r.data(), o), 0u) << o;
    EXPECT_EQ(at<LONG>(r.data(), 24), -1);
    // This second size word covers the record from offset 32 on: 68 - 32 = 36 here, and 116 - 32 =
    // 84 for the three-stop gradient in the next test.
    EXPECT_EQ(at<DWORD>(r.data(), 32), 36u);
    EXPECT_EQ(at<INT>(r.data(), 36), FILL_SOLID);
    EXPECT_EQ(at<DWORD>(r.data(), 40), 0u);
    EXPECT_EQ(at<DWORD>(r.data(), 44), DWORD(COLORTYPE_RGB));
    EXPECT_EQ(at<DWORD>(r.data(), 48), 0xFFFFFFu);
    for (size_t o = 56; o < 68; o += 4) EXPECT_EQ(at<DWORD>(r.data(), o), 0u) << o;
}

TEST(FillValue, GradientRecordsCarryTheirStopsAfterTheHead)
{
    CFillValue f;
    f.m_nType = FILL_LINEAR;
    f.m_nCenterX = 25;
    f.m_nCenterY = 75;
    f.m_nAngle = 450; // handed on unreduced
    f.m_nSteps = 64;
    f.m_bTransformWithObject = 1;
    f.InsertStop(CColor(RGB(255, 0, 0)), 0, FALSE);
    f.InsertStop(CColor(RGB(0, 255, 0)), 40, FALSE);
    f.InsertStop(CColor(RGB(0, 0, 255)), 100, FALSE);
    // Each stop adds 16 bytes behind the 68-byte head: 68 + 3 * 16 = 116.
    ASSERT_EQ(f.GetStyleDataSize(), 116u);
    std::vector<BYTE> r(116, 0xAA);
    f.GetFillStyleData(r.data(), STYLEREC_TRANSPARENCY);
    EXPECT_EQ(at<DWORD>(r.data(), 0), 116u);
    EXPECT_EQ(at<DWORD>(r.data(), 4), 11u);
    EXPECT_EQ(at<DWORD>(r.data(), 32), 84u);
    EXPECT_EQ(at<INT>(r.data(), 36), FILL_LINEAR);
    EXPECT_EQ(at<DWORD>(r.data(), 40), 1u);
    EXPECT_EQ(at<DWORD>(r.data(), 44), 3u);
    // Counted from offset 32, these 36 bytes end at 68, where the first stop begins.
    EXPECT_EQ(at<DWORD>(r.data(), 48), 36u);
    EXPECT_FLOAT_EQ(at<float>(r.data(), 52), 0.25f);
    EXPECT_FLOAT_EQ(at<float>(r.data(), 56), 0.75f);
    // The angle goes out in radians with its whole turn kept: 450 degrees becomes about 7.854, not
    // the 1.571 of 90 degrees.
    EXPECT_FLOAT_EQ(at<float>(r.data(), 60), static_cast<float>(450 * 0.017453292519943295));
    EXPECT_EQ(at<INT>(r.data(), 64), 64);
    const DWORD rgb[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    const float pos[3] = {0.0f, 0.4f, 1.0f};
    // Stop i starts at 68 + 16 * i, with its colour 4 bytes in and its position 12 bytes in, as a
    // fraction. The stop at 40 starts at 84, so its 0.4 is read from offset 96.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at<DWORD>(r.data(), 68 + 16 * i + 4), rgb[i]) << i;
        EXPECT_FLOAT_EQ(at<float>(r.data(), 68 + 16 * i + 12), pos[i]) << i;
    }
}

TEST(FillValue, NoneBitmapAndUnknownTypesTable)
{
    struct Case {
        int type;
        UINT size;
        DWORD at44, at48, at52;
    } cases[] = {
        {FILL_NONE, 68, 0, 36, 0},
        {FILL_BITMAP, 68, 1, 3000, 4000},
        {9, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CFillValue f;
        // The tile fields are set for every type, so the table also shows that they reach the
        // record for a bitmap alone: the words that hold 1, 3000 and 4000 there hold 0, 36 and 0
        // for FILL_NONE.
        f.m_nType = c.type;
        f.m_bTile = 1;
        f.m_nTileWidth = 3000;
        f.m_nTileHeight = 4000;
        EXPECT_EQ(f.GetStyleDataSize(), c.size) << c.type;
        std::vector<BYTE> r(68, 0xAA);
        f.GetFillStyleData(r.data(), STYLEREC_FILL);
        EXPECT_EQ(at<DWORD>(r.data(), 44), c.at44) << c.type;
        EXPECT_EQ(at<DWORD>(r.data(), 48), c.at48) << c.type;
        EXPECT_EQ(at<DWORD>(r.data(), 52), c.at52) << c.type;
        // An unknown type reports a size of 0, yet the call still clears 68 bytes, so the buffer
        // handed in needs that much room whatever the type.
        if (c.type == 9)
            for (size_t o = 0; o < 68; o += 4) EXPECT_EQ(at<DWORD>(r.data(), o), 0u) << o;
    }
}

TEST(FillValue, StopsInsertReverseAndNearest)
{
    CFillValue f;
    f.InsertStop(CColor(1u), 50, FALSE);
    f.InsertStop(CColor(2u), 0, FALSE);
    f.InsertStop(CColor(3u), 100, FALSE);
    f.InsertStop(CColor(4u), 50, FALSE); // in front of the earlier 50
    EXPECT_EQ(positions(f), (std::vector<unsigned>{0, 50, 50, 100}));
    // The colours number the stops by order of insertion, so 2, 4, 1, 3 shows each colour
    // travelling with its position, and tells the two stops at 50 apart.
    EXPECT_EQ(colours(f), (std::vector<DWORD>{2, 4, 1, 3}));
    f.InsertStop(CColor(5u), 50, TRUE);
    // With TRUE, a stop at a position already taken does not lengthen the list. The check covers
    // the count, not which colour is left there.
    EXPECT_EQ(f.GetStopCount(), 4u);

    // Reversing mirrors a position p to 100 - p and turns the order round, so the list stays
    // ascending: {10, 20} becomes {80, 90}. A single stop stays where it is, at 30 and not at 70.
    struct Reverse {
        std::vector<unsigned> before, after;
    } reversals[] = {{{0, 30, 100}, {0, 70, 100}}, {{0, 50, 100}, {0, 50, 100}}, {{10, 20}, {80, 90}}, {{30}, {30}}};
    for (const Reverse& r : reversals) {
        CFillValue g;
        for (unsigned i = 0; i < r.before.size(); ++i) g.InsertStop(CColor(DWORD(i + 1)), r.before[i], FALSE);
        std::vector<DWORD> was = colours(g);
        g.ReverseStops();
        EXPECT_EQ(positions(g), r.after);
        if (r.before.size() > 1) EXPECT_EQ(colours(g), std::vector<DWORD>(was.rbegin(), was.rend()));
    }

    CFillValue n;
    // An empty list answers 0 as well, so a caller has to look at the count before using the
    // result as an index.
    EXPECT_EQ(n.FindNearestStop(40), 0);
    for (unsigned p : {0u, 30u, 60u, 100u}) n.InsertStop(CColor(0u), p, FALSE);
    // 40 lies 10 from the stop at 30 and 20 from the one at 60, so the answer is 1, an index and
    // not a position.
    EXPECT_EQ(n.FindNearestStop(40), 1);
    EXPECT_EQ(n.FindNearestStop(45), 1); // the first of two equally near
    EXPECT_EQ(n.FindNearestStop(99), 3);
    n.RemoveStop(1);
    EXPECT_EQ(positions(n), (std::vector<unsigned>{0, 60, 100}));
    // An index past the end is ignored.
    n.RemoveStop(7);
    EXPECT_EQ(n.GetStopCount(), 3u);
    n.ClearStops();
    EXPECT_EQ(n.GetStops(), nullptr);
}

TEST(FillValue, CopiesOwnTheirStopsAndBitmap)
{
    // The source is on the heap so that it can be deleted while both copies are still in use.
    auto* a = new CFillValue;
    a->m_nType = FILL_BITMAP;
    a->SetBitmap(KBLCreateImage(8, 8, 24));
    a->InsertStop(CColor(9u), 20, FALSE);
    ASSERT_NE(a->m_hBitmap, 0);
    CFillValue copy(*a);
    CFillValue assigned;
    assigned = *a;
    EXPECT_NE(copy.m_hBitmap, a->m_hBitmap);
    EXPECT_NE(assigned.m_hBitmap, a->m_hBitmap);
    EXPECT_NE(copy.GetStops(), a->GetStops());
    delete a;
    short image = 0;
    std::vector<BYTE> r(68);
    copy.GetFillStyleData(r.data(), STYLEREC_FILL, &image);
    EXPECT_EQ(image, copy.m_hBitmap);
    EXPECT_NE(KBLCreateImageFrom(copy.m_hBitmap, 0), 0); // still a live image
    EXPECT_EQ(positions(assigned), (std::vector<unsigned>{20}));
}

TEST(LineValue, PenRecordAndItsNoPenForm)
{
    CLineValue pen;
    pen.m_nWidth = 350;
    pen.m_Color = CColor(RGB(10, 20, 30));
    pen.m_nJoin = PENJOIN_ROUND;
    pen.m_nCap = PENCAP_SQUARE;
    pen.m_nMiterLimit = 9; // the record carries 2 whatever the value holds
    pen.m_fCalligraphyAngle = 90;
    pen.m_nCalligraphyStretch = 50;
    pen.m_dwPattern1 = 0x80000003u;
    pen.m_dwPattern2 = 0x10C80000u;
    pen.m_bTransformWithObject = 1;
    tagMORPENSTYLEDATA r;
    std::memset(&r, 0xAA, sizeof r);
    // The call returns the record it was given, so it can be used inside an expression.
    EXPECT_EQ(pen.GetPenStyleData(&r), &r);
    EXPECT_EQ(at<DWORD>(&r, 0), 56u);
    EXPECT_EQ(at<DWORD>(&r, 4), 1u);
    EXPECT_EQ(at<INT>(&r, 8), PENJOIN_ROUND);
    EXPECT_EQ(at<INT>(&r, 12), PENCAP_SQUARE);
    EXPECT_EQ(at<INT>(&r, 16), 2);
    EXPECT_EQ(at<INT>(&r, 20), 350);
    EXPECT_EQ(at<DWORD>(&r, 24), DWORD(COLORTYPE_RGB));
    EXPECT_EQ(at<DWORD>(&r, 28), RGB(10, 20, 30));
    EXPECT_EQ(at<DWORD>(&r, 32), 0u);
    EXPECT_EQ(at<DWORD>(&r, 36), 0u);
    // The angle is turned from degrees into radians, 90 into pi / 2, and the stretch from a
    // percentage into a fraction, 50 into 0.5.
    EXPECT_NEAR(at<float>(&r, 40), 1.5707964f, 1e-6);
    EXPECT_FLOAT_EQ(at<float>(&r, 44), 0.5f);
    EXPECT_EQ(at<DWORD>(&r, 48), 0x80000003u);
    EXPECT_EQ(at<DWORD>(&r, 52), 0x10C80000u);
    pen.m_bNoPen = 1;
    pen.GetPenStyleData(&r);
    // A pen that is switched off shows in the record by both pattern words being zero. Setting
    // those two words to zero in the value itself also means no pen, as the transport test checks.
    EXPECT_EQ(at<DWORD>(&r, 48), 0u);
    EXPECT_EQ(at<DWORD>(&r, 52), 0u);
}

TEST(LineValue, CopiesOwnTheirArrows)
{
    int n = 0;
    float inset = 0;
    tagFMEGAPPLINE* head = CreateDefaultArrows(n, &inset);
    ASSERT_TRUE(head);
    auto* a = new CLineValue;
    a->SetArrows(head, 2.5f, head, 3.5f);
    // SetArrows must have copied the head by now: it is released here, before the value is itself
    // copied.
    Delete(head);
    CLineValue b(*a);
    CLineValue c;
    c = *a;
    EXPECT_NE(b.m_pStartArrow, a->m_pStartArrow);
    EXPECT_NE(c.m_pEndArrow, a->m_pEndArrow);
    delete a;
    ASSERT_TRUE(b.m_pStartArrow && c.m_pEndArrow);
    EXPECT_FLOAT_EQ(b.m_fStartArrowWidth, 2.5f);
    EXPECT_FLOAT_EQ(c.m_fEndArrowWidth, 3.5f);
    // A value given its own arrow again keeps a good copy.
    c.SetArrows(c.m_pStartArrow, 4.0f, nullptr, 0);
    // The argument was storage the value already owned, so a setter that freed its old arrow
    // before copying the new one would read freed memory. The null passed for the end arrow clears
    // that side.
    EXPECT_TRUE(c.m_pStartArrow);
    EXPECT_FALSE(c.m_pEndArrow);
    EXPECT_FLOAT_EQ(c.m_fStartArrowWidth, 4.0f);
}

TEST(ShadowValue, RecordsByTypeWithTheRestZeroed)
{
    // The low digit of typeWord depends on the type, and relative offsets add 0x10: 0x13 for a
    // relative soft shadow, 0x04 for an absolute transparent one. The unknown type 7 leaves the
    // low digit at 0, which gives 0x10.
    struct Case {
        int type;
        int relative;
        DWORD typeWord;
    } cases[] = {{SHADOWVALUE_SOFT, 1, 0x13},       {SHADOWVALUE_NONE, 0, 0x00},        {SHADOWVALUE_COLOR, 0, 0x01},
                 {SHADOWVALUE_BRIGHTNESS, 1, 0x12}, {SHADOWVALUE_TRANSPARENT, 0, 0x04}, {7, 1, 0x10}};
    for (const Case& c : cases) {
        CShadowValue s;
        s.m_nType = c.type;
        s.m_bRelative = c.relative;
        // Every case sets all of these fields, so one that does not belong to the case's type
        // would show up in the words compared below.
        s.m_fSkew = 30;
        s.m_nTransparency = 40;
        s.m_nBrightness = -50;
        s.m_Color = CColor(RGB(1, 2, 3));
        s.m_nBlur = 777;
        tagMORSHADOWSTYLEDATA r;
        std::memset(&r, 0xAA, sizeof r);
        s.GetShadowStyleData(&r);
        EXPECT_EQ(at<DWORD>(&r, 0), 40u);
        EXPECT_EQ(at<DWORD>(&r, 4), c.typeWord) << c.type;
        // The offsets keep their initial values here; the relative flag decides whether they are
        // written as float fractions or as integers.
        if (c.relative) {
            EXPECT_FLOAT_EQ(at<float>(&r, 8), 0.1f);
            EXPECT_FLOAT_EQ(at<float>(&r, 12), 0.1f);
        } else {
            EXPECT_EQ(at<INT>(&r, 8), 5000);
            EXPECT_EQ(at<INT>(&r, 12), 5000);
        }
        // The skew goes out negated and in radians: -30 * pi / 180 is about -0.5236.
        EXPECT_NEAR(at<float>(&r, 16), -0.5236f, 1e-4);
        std::vector<DWORD> rest;
        for (size_t o = 20; o < 40; o += 4) rest.push_back(at<DWORD>(&r, o));
        // The tail mixes integers and floats, so the fractions are turned into their bit patterns
        // and the five words compared as one list.
        float f40 = 0.4f, fm50 = -0.5f;
        DWORD w40, wm50;
        std::memcpy(&w40, &f40, 4);
        std::memcpy(&wm50, &fm50, 4);
        // The five entries stand for offsets 20, 24, 28, 32 and 36. Transparency has two homes:
        // the first word for a transparent shadow, the fourth for a soft one.
        std::vector<DWORD> want(5, 0);
        if (c.type == SHADOWVALUE_COLOR) want = {0, RGB(1, 2, 3), 0, 0, 0};
        if (c.type == SHADOWVALUE_BRIGHTNESS) want = {wm50, 0, 0, 0, 0};
        if (c.type == SHADOWVALUE_SOFT) want = {0, RGB(1, 2, 3), 0, w40, 777};
        if (c.type == SHADOWVALUE_TRANSPARENT) want = {w40, 0, 0, 0, 0};
        EXPECT_EQ(rest, want) << c.type;
    }
    CShadowValue flat;
    flat.m_fSkew = 0;
    tagMORSHADOWSTYLEDATA r;
    flat.GetShadowStyleData(&r);
    // Compared as bits on purpose: negating a zero skew would give -0.0, which equals 0 as a float
    // but reads as 0x80000000 here.
    EXPECT_EQ(at<DWORD>(&r, 16), 0u);
    EXPECT_EQ(kShadowTypeOfListPosition[3], SHADOWVALUE_TRANSPARENT);
    EXPECT_EQ(kShadowTypeOfListPosition[4], SHADOWVALUE_SOFT);
}

// A command processor that keeps every record it is given and numbers the
// styles it "makes"; it can refuse them all.
class Recorder final : public IMorCommandProcessor {
public:
    struct Sent {
        DWORD kind;
        std::vector<BYTE> bytes;
    };
    std::vector<Sent> sent;
    HRESULT answer = S_OK;
    LONG next = 100;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // The pointer goes out without a counted reference. The fixed results of AddRef and
        // Release match that: the tests keep a Recorder on the stack, so a release must not
        // destroy it.
        if (iid == IID_IUnknown || iid == IID_IMorCommandProcessor) {
            *out = static_cast<IMorCommandProcessor*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD, void*) override
    {
        const auto* b = reinterpret_cast<const BYTE*>(record);
        // The bytes are copied, cbSize of them, because the record belongs to the sender. This
        // happens before the refusal below, so a refused record still appears in sent.
        sent.push_back({record->dwKind & TRANSPORT_KIND_MASK, std::vector<BYTE>(b, b + record->cbSize)});
        if (FAILED(answer)) return answer;
        // The new id travels back inside the sender's own record, and a refused record gets none.
        record->nRecordId = next++;
        return S_OK;
    }
    STDMETHODIMP CreateContext(void**, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP FreeContext(void*) override { return E_NOTIMPL; }
    STDMETHODIMP SetContextOption(void*, int, LONG_PTR) override { return E_NOTIMPL; }

    std::vector<DWORD> kinds() const
    {
        std::vector<DWORD> k;
        for (const Sent& s : sent) k.push_back(s.kind);
        return k;
    }
};

TEST(StyleTransport, FillsSendWhatTheirTypeNeedsAndSayWhenNothingWasMade)
{
    // The id expected is that of the fill record: a bitmap fill gets 101 because its image record
    // took 100. S_OK can come with an id of -1, so a caller has to test the id to learn whether a
    // style exists.
    struct Case {
        const char* name;
        int type;
        bool image;
        std::vector<DWORD> kinds;
        LONG id;
        HRESULT hr;
    } cases[] = {
        {"none", FILL_NONE, false, {}, -1, S_OK},
        {"solid", FILL_SOLID, false, {STYLEREC_FILL}, 100, S_OK},
        {"bitmap without image", FILL_BITMAP, false, {}, -1, S_OK},
        {"bitmap", FILL_BITMAP, true, {STYLEREC_BITMAP, STYLEREC_FILL}, 101, S_OK},
        {"radial", FILL_RADIAL, false, {STYLEREC_FILL}, 100, S_OK},
        {"unknown", 12, false, {}, -1, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        Recorder target;
        CFillValue f;
        f.m_nType = c.type;
        f.InsertStop(CColor(0u), 0, FALSE);
        f.InsertStop(CColor(0xFFFFFFu), 100, FALSE);
        if (c.image) f.SetBitmap(KBLCreateImage(4, 4, 24));
        LONG id = 55; // never left behind
        EXPECT_EQ(f.CreateStyleTransport(&target, nullptr, 0, &id, STYLEREC_FILL), c.hr) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
        EXPECT_EQ(target.kinds(), c.kinds) << c.name;
    }
    // A refused record is the transport's answer, with no style id.
    Recorder refusing;
    refusing.answer = E_FAIL;
    CFillValue solid;
    LONG id = 55;
    // The record goes out under the kind the caller names, here STYLEREC_TRANSPARENCY, and the 55
    // in id is replaced even though the call fails.
    EXPECT_EQ(solid.CreateStyleTransport(&refusing, nullptr, 0, &id, STYLEREC_TRANSPARENCY), E_FAIL);
    EXPECT_EQ(id, -1);
    ASSERT_EQ(refusing.sent.size(), 1u);
    EXPECT_EQ(refusing.sent[0].kind, DWORD(STYLEREC_TRANSPARENCY));
}

TEST(StyleTransport, PensSendTheirArrowsFirstAndNothingForNoPen)
{
    int n = 3;
    float inset = 0;
    tagFMEGAPPLINE* head = CreateDefaultArrows(n, &inset);
    ASSERT_TRUE(head);
    CLineValue pen;
    pen.m_nWidth = 200;
    pen.SetArrows(head, 1.5f, nullptr, 0);
    Delete(head);
    Recorder target;
    LONG id = 0;
    EXPECT_EQ(pen.CreateStyleTransport(&target, nullptr, 0, &id), S_OK);
    EXPECT_EQ(target.kinds(), (std::vector<DWORD>{STYLEREC_ARROW, STYLEREC_PEN}));
    // The arrow took 100, so the id handed back is the pen's. With no end arrow there is one arrow
    // record, not two.
    EXPECT_EQ(id, 101);
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (auto setup :
         {+[](CLineValue& v) { v.m_bNoPen = 1; }, +[](CLineValue& v) { v.m_dwPattern1 = v.m_dwPattern2 = 0; }}) {
        CLineValue none;
        setup(none);
        Recorder quiet;
        LONG nid = 9;
        EXPECT_EQ(none.CreateStyleTransport(&quiet, nullptr, 0, &nid), S_OK);
        EXPECT_EQ(nid, -1);
        EXPECT_TRUE(quiet.sent.empty());
    }
    CShadowValue shadow;
    Recorder shadows;
    LONG sid = 0;
    EXPECT_EQ(shadow.CreateStyleTransport(&shadows, nullptr, 0, &sid), S_OK);
    EXPECT_EQ(shadows.kinds(), (std::vector<DWORD>{STYLEREC_SHADOW}));
    EXPECT_EQ(sid, 100);
}

} // namespace
