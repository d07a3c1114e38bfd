// The style collector: records sent with the core's transports decoded into
// values, and damaged records and blocks refused before anything is kept.
#include "style_env.h"

#include "galleries/style_collector.h"

#include "kbl32c.h"
#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_flatten.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace styletest;

namespace {

// A collector filled by the transports in send, as the core fills one.
class Collected {
public:
    // Takes the one reference that the destructor gives back. With foreign left true, a bitmap
    // record naming an image of this process is refused.
    explicit Collected(bool foreign = true) : c(new CStyleCollector(foreign)) { c->AddRef(); }
    ~Collected() { ReleaseStyleCollector(c); }
    // Copying is barred because two wrappers would release the same single reference twice.
    Collected(const Collected&) = delete;
    Collected& operator=(const Collected&) = delete;
    // Splits the pairs into the parallel id and role arrays the transport takes, and returns the
    // id it reports for the apply record. An id of -1 in a pair fills the slot with no record,
    // which is not the same as leaving the slot out.
    LONG applyStyles(std::initializer_list<std::pair<LONG, DWORD>> pairs)
    {
        std::vector<LONG> ids;
        std::vector<DWORD> roles;
        for (auto [id, slot] : pairs) {
            ids.push_back(id);
            roles.push_back(slot);
        }
        LONG id = -1;
        EXPECT_EQ(styleTransportApplyStyles(&id, c, nullptr, 0, ids.data(), roles.data(), UINT(ids.size())), S_OK);
        return id;
    }
    CStyleCollector* c;
};

// The record ids of a block: 0, 1, 2 ... in writing order.
struct Numbered {
    // Restarting at 0 lets a test predict ids: the first record packed is 0, so an apply record
    // can name it by a literal. The destructor hands the generator -1 again, so the numbering does
    // not run on into the next test.
    Numbered() { styleInitGenerator(0); }
    ~Numbered() { styleInitGenerator(-1); }
};

TEST(StyleCollector, OnlyTheFirstApplyStylesRecordCounts)
{
    Numbered n;
    Collected k;
    LONG red = -1, green = -1;
    ASSERT_EQ(styleTransportSolidFill(&red, k.c, nullptr, 0, RGB(255, 0, 0), STYLEREC_FILL, FALSE), S_OK);
    ASSERT_EQ(styleTransportSolidFill(&green, k.c, nullptr, 0, RGB(0, 255, 0), STYLEREC_FILL, FALSE), S_OK);
    // Both apply records name the same slot with different fills, so the colour read below shows
    // which of them was followed: red from the first, not green from the second.
    k.applyStyles({{red, STYLESLOT_FILL}});
    k.applyStyles({{green, STYLESLOT_FILL}});
    CFillValue fill;
    ASSERT_EQ(GetCollectedFill(k.c, &fill), 1);
    EXPECT_EQ(CColor(fill.m_Color).GetRGB(1), RGB(255, 0, 0));
    // No apply record at all: nothing to decode.
    Collected none;
    // The fill record itself arrives; a null id pointer only means that the test does not need its
    // number.
    styleTransportSolidFill(nullptr, none.c, nullptr, 0, RGB(1, 2, 3), STYLEREC_FILL, FALSE);
    EXPECT_EQ(GetCollectedFill(none.c, &fill), 0);
    // A null collector gives the same 0 as one without an apply record, so callers need no check
    // of their own.
    EXPECT_EQ(GetCollectedFill(nullptr, &fill), 0);
}

TEST(StyleCollector, AnEmptySlotIsTheNoneFormOfEachValue)
{
    Collected k;
    // All four slots are named, each with -1 instead of a record. The getters then return 1 with a
    // none value, while 0 is kept for a slot that cannot be decoded.
    k.applyStyles({{-1, STYLESLOT_FILL}, {-1, STYLESLOT_PEN}, {-1, STYLESLOT_SHADOW}, {-1, STYLESLOT_TRANSPARENCY}});
    CFillValue fill, transparency;
    CLineValue pen;
    CShadowValue shadow;
    ASSERT_EQ(GetCollectedFill(k.c, &fill), 1);
    EXPECT_EQ(fill.m_nType, FILL_NONE);
    ASSERT_EQ(GetCollectedTransparency(k.c, &transparency), 1);
    EXPECT_EQ(transparency.m_nType, FILL_NONE);
    ASSERT_EQ(GetCollectedPen(k.c, &pen), 1);
    EXPECT_EQ(pen.m_bNoPen, 1);
    // The none form is a complete value, not just a flag: the other fields hold definite numbers,
    // here pattern 0 and stretch 100, and a blur of 5000 for the shadow.
    EXPECT_EQ(pen.m_dwPattern1, 0u);
    EXPECT_EQ(pen.m_nCalligraphyStretch, 100);
    ASSERT_EQ(GetCollectedShadow(k.c, &shadow), 1);
    EXPECT_EQ(shadow.m_nType, SHADOWVALUE_NONE);
    EXPECT_EQ(shadow.m_nBlur, 5000);
    // A slot the record does not name at all is a failure.
    Collected penOnly;
    penOnly.applyStyles({{-1, STYLESLOT_PEN}});
    EXPECT_EQ(GetCollectedShadow(penOnly.c, &shadow), 0);
    // A pair naming a record that never came is a failure too.
    Collected missing;
    // Only the apply record is sent to this collector, so id 7 leads to no fill. Unlike -1, a
    // dangling id is not read as none.
    missing.applyStyles({{7, STYLESLOT_FILL}});
    EXPECT_EQ(GetCollectedFill(missing.c, &fill), 0);
}

TEST(StyleCollector, GradientStopsComeOutSortedAndAnglesInDegrees)
{
    Numbered n;
    Collected k;
    // The stops are given out of order, at 0.8, 0.1 and 0.45, so a collector that kept the order
    // of arrival would fail the position checks below.
    const tagFILLSTOP stops[3] = {
        {{0, RGB(0, 0, 255), 0}, 0.8f}, {{0, RGB(255, 0, 0), 0}, 0.1f}, {{0, RGB(0, 255, 0), 0}, 0.45f}};
    LONG id = -1;
    // The record holds fractions and radians, the value whole percents and degrees: 0.25 becomes
    // 25, 0.6 becomes 60, and 1.5707964, a quarter turn, becomes 90.
    ASSERT_EQ(styleTransportGradientFill(&id, k.c, nullptr, 0, FILL_RADIAL, 0.25f, 0.6f, 1.5707964f, 40, 3, stops,
                                         STYLEREC_TRANSPARENCY, TRUE),
              S_OK);
    k.applyStyles({{id, STYLESLOT_TRANSPARENCY}});
    CFillValue fill;
    ASSERT_EQ(GetCollectedTransparency(k.c, &fill), 1);
    EXPECT_EQ(fill.m_nType, FILL_RADIAL);
    EXPECT_EQ(fill.m_bTransformWithObject, 1);
    EXPECT_EQ(fill.m_nCenterX, 25);
    EXPECT_EQ(fill.m_nCenterY, 60);
    EXPECT_EQ(fill.m_nAngle, 90);
    EXPECT_EQ(fill.m_nSteps, 40);
    // This must be an ASSERT, because the loop below indexes three stops and would read past a
    // shorter list.
    ASSERT_EQ(fill.GetStopCount(), 3u);
    const unsigned positions[3] = {10, 45, 80};
    // Each colour has to move with its own position: red was given second at 0.1 and comes out
    // first at 10, while blue was given first at 0.8 and comes out last.
    const COLORREF colours[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(fill.GetStops()[i].position, positions[i]) << i;
        EXPECT_EQ(CColor(fill.GetStops()[i].color).GetRGB(1), colours[i]) << i;
    }
    // The transparency slot was asked for; the fill slot holds nothing.
    CFillValue other;
    EXPECT_EQ(GetCollectedFill(k.c, &other), 0);
}

TEST(StyleCollector, AShadowOfAnUnknownTypeIsNoneButKeepsItsPlacement)
{
    Numbered n;
    Collected k;
    tagMORSHADOWSTYLEDATA data{};
    data.cbSize = sizeof data;
    // Type 7 stands for a kind the collector does not know. The call still succeeds, and only the
    // type falls back to none; offsets and skew are decoded as usual.
    data.dwType = 7;
    data.x.nUnits = 1200;
    data.y.nUnits = -800;
    data.fSkew = -0.5235988f; // 30 degrees the value's way round
    LONG id = -1;
    ASSERT_EQ(styleTransportShadow(&id, k.c, nullptr, 0, &data), S_OK);
    k.applyStyles({{id, STYLESLOT_SHADOW}});
    CShadowValue shadow;
    ASSERT_EQ(GetCollectedShadow(k.c, &shadow), 1);
    EXPECT_EQ(shadow.m_nType, SHADOWVALUE_NONE);
    EXPECT_EQ(shadow.m_bRelative, 0);
    EXPECT_EQ(shadow.m_nOffsetX, 1200);
    EXPECT_EQ(shadow.m_nOffsetY, -800);
    // The sign turns as well as the unit: -0.5235988 radians is -30 degrees, and the value holds
    // +30. The tolerance covers the rounding of the conversion.
    EXPECT_NEAR(shadow.m_fSkew, 30.0f, 1e-3);
}

TEST(StyleCollector, TheLaterOfTwoStartArrowsIsTheOne)
{
    Numbered n;
    Collected k;
    // Two different arrow forms, and further down two different widths, make it possible to tell
    // which record the start arrow was taken from.
    int first = 1, second = 6;
    float inset = 0;
    tagFMEGAPPLINE* a = CreateDefaultArrows(first, &inset);
    tagFMEGAPPLINE* b = CreateDefaultArrows(second, &inset);
    LONG ida = -1, idb = -1;
    ASSERT_EQ(styleTransportArrow(&ida, k.c, nullptr, 0, 1.5f, a), S_OK);
    ASSERT_EQ(styleTransportArrow(&idb, k.c, nullptr, 0, 4.0f, b), S_OK);
    // A pen record whose two references both have role 0.
    Bytes pen = packed([&](void* buffer, UINT size) {
        return stylePackPen(buffer, size, kSolidPatternWord, kSolidPatternWord, 300, RGB(9, 9, 9), PENJOIN_ROUND,
                            PENCAP_FLAT, 2, 0, 0, 1, ida, idb, 0);
    });
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(pen.data());
    ASSERT_EQ(head->nRefs, 2u);
    const DWORD zero = 0;
    // dwRefSlots is the byte offset of the role array from the start of the record, with four
    // bytes to a role. Adding 4 reaches the second role, and zeroing it turns the end arrow's
    // reference into another start arrow.
    std::memcpy(pen.data() + head->dwRefSlots + 4, &zero, 4);
    ASSERT_EQ(k.c->ProcessRecord(head), S_OK);
    k.applyStyles({{head->nRecordId, STYLESLOT_PEN}});
    CLineValue value;
    ASSERT_EQ(GetCollectedPen(k.c, &value), 1);
    EXPECT_EQ(value.m_bNoPen, 0);
    EXPECT_EQ(value.m_nWidth, 300);
    ASSERT_NE(value.m_pStartArrow, nullptr);
    // The second reference wins, so both outline and width (4.0, not 1.5) come from idb. No
    // reference is left with the end role, hence the null end arrow.
    EXPECT_TRUE(ComparePPLines(value.m_pStartArrow, b, 0.0f));
    EXPECT_FLOAT_EQ(value.m_fStartArrowWidth, 4.0f);
    EXPECT_EQ(value.m_pEndArrow, nullptr);
    // The outlines belong to the test and are freed only here, since the comparison above still
    // reads b.
    Delete(a);
    Delete(b);
}

TEST(StyleCollector, ImagesTakenOverOutliveTheCollector)
{
    ASSERT_TRUE(started());
    const short image = KBLCreateImage(4, 4, 24);
    KBLFillImageByRGBColor(image, RGB(10, 20, 30));
    CFillValue fill;
    {
        // The inner block ends the collector before the fill is examined. Declared after the
        // numbering, it is also destroyed before the numbering is reset.
        Numbered n;
        Collected k(false); // a document's own styles may name images of this process
        LONG bitmap = -1, id = -1;
        ASSERT_EQ(styleTransportBitmap(&bitmap, k.c, nullptr, 0, image), S_OK);
        ASSERT_EQ(styleTransportBitmapFill(&id, k.c, nullptr, 0, FALSE, 0, 0, bitmap, STYLEREC_FILL, FALSE), S_OK);
        k.applyStyles({{id, STYLESLOT_FILL}});
        ASSERT_EQ(GetCollectedFill(k.c, &fill), 1);
    }
    // The source image goes too, so the handle in the fill has to be an image that depends on
    // neither the collector nor this one.
    KBLDeleteImage(image);
    ASSERT_NE(fill.m_hBitmap, 0);
    EXPECT_EQ(KBLWidth(fill.m_hBitmap), 4);
    EXPECT_EQ(KBLGetBits(fill.m_hBitmap)[0], 30); // blue, green, red
    EXPECT_EQ(fill.m_bTile, 0);
}

TEST(StyleCollector, DamagedRecordsAreRefusedBeforeAnythingIsKept)
{
    Numbered n;
    Bytes fill = packed([](void* b, UINT s) { return stylePackSolidFill(b, s, RGB(1, 2, 3), STYLEREC_FILL, FALSE); });
    // The apply record names id 0, which is the fill's, packed just before it. Changing the order
    // of packing would break the sound block at the end of the test.
    Bytes apply = packed([](void* b, UINT s) {
        const LONG id = 0;
        const DWORD slot = STYLESLOT_FILL;
        return stylePackApplyStyles(b, s, &id, &slot, 1);
    });
    const auto head = [](Bytes& r) { return reinterpret_cast<tagMORTRANSPORTHEADER*>(r.data()); };
    struct Case {
        const char* name;
        Bytes record;
        std::function<void(Bytes&)> damage;
    };
    // Each case spoils one field of an otherwise whole record: a size too small for the kind, a
    // body reaching out of the record (the four bytes read 240), nine references where one is
    // stored, or an offset far outside.
    const std::vector<Case> cases = {
        {"fill shorter than its kind", fill, [&](Bytes& r) { head(r)->cbSize = 40; }},
        {"fill body past the record", fill, [&](Bytes& r) { std::memcpy(r.data() + 32, "\xF0\0\0\0", 4); }},
        {"reference count past the record", apply, [&](Bytes& r) { head(r)->nRefs = 9; }},
        {"reference ids outside", apply, [&](Bytes& r) { head(r)->dwRefIds = 0x7FFFFFF0; }},
        {"apply-colour shorter than its kind",
         packed([](void* b, UINT s) { return stylePackApplyColor(b, s, 0, nullptr); }),
         [&](Bytes& r) { head(r)->cbSize = 36; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage is done to a copy, and each case gets a new collector, so a count of 0 speaks
        // for this record alone.
        Bytes r = c.record;
        c.damage(r);
        Collected k;
        EXPECT_EQ(k.c->ProcessRecord(head(r)), E_INVALIDARG);
        EXPECT_EQ(k.c->RecordCount(), 0u);
    }
    // A bitmap record that names an image of this process, from outside.
    ASSERT_TRUE(started());
    const short image = KBLCreateImage(2, 2, 24);
    Bytes bitmap = packed([image](void* b, UINT s) { return stylePackBitmap(b, s, image); });
    Collected foreign;
    EXPECT_EQ(foreign.c->ProcessRecord(head(bitmap)), E_INVALIDARG);
    // The same bytes are accepted once the collector is not foreign, so it is the origin that
    // decides and not the form of the record.
    Collected own(false);
    EXPECT_EQ(own.c->ProcessRecord(head(bitmap)), S_OK);
    KBLDeleteImage(image);

    // The same through whole blocks and the native filter: no collector.
    Bytes bitmapFill =
        packed([](void* b, UINT s) { return stylePackBitmapFill(b, s, FALSE, 0, 0, 0, STYLEREC_FILL, FALSE); });
    // The two calls of block build separate but equal buffers, so the size of one fits the data of
    // the other. Both temporaries last until the whole expression has been evaluated.
    EXPECT_EQ(
        CollectStyleBlock(block(10, {bitmap, bitmapFill, apply}).data(), block(10, {bitmap, bitmapFill, apply}).size()),
        nullptr);
    Bytes longApply = apply;
    // The count claims 200 references where the record stores one. The intact fill in front of it
    // does not save the block: the result is null, not a partial collector.
    head(longApply)->nRefs = 200;
    const Bytes damaged = block(10, {fill, longApply});
    EXPECT_EQ(CollectStyleBlock(damaged.data(), damaged.size()), nullptr);
    Bytes truncated = block(10, {fill, apply});
    // The cut removes the last eight bytes but leaves the header alone, so its blockSize now
    // promises more than the buffer holds.
    truncated.resize(truncated.size() - 8);
    EXPECT_EQ(CollectStyleBlock(truncated.data(), truncated.size()), nullptr);
    // The sound block of the same records loads.
    const Bytes sound = block(10, {fill, apply});
    // The caller owns the collector that comes back and has to release it.
    CStyleCollector* good = CollectStyleBlock(sound.data(), sound.size());
    ASSERT_NE(good, nullptr);
    CFillValue value;
    EXPECT_EQ(GetCollectedFill(good, &value), 1);
    EXPECT_EQ(CColor(value.m_Color).GetRGB(1), RGB(1, 2, 3));
    ReleaseStyleCollector(good);
}

TEST(StyleCollector, TheNullProgressCountsButNeverGoes)
{
    CNullProgress progress;
    IMorProgress* p = nullptr;
    // The object starts with a count of 0. The query raises it to 1, so the Release through p
    // brings it back to 0 while the object stays usable for the calls below.
    ASSERT_EQ(progress.QueryInterface(IID_IMorProgress, reinterpret_cast<void**>(&p)), S_OK);
    EXPECT_EQ(p->SetProgress(nullptr, "busy", 0), 0);
    EXPECT_EQ(p->Show(1), 0);
    EXPECT_EQ(p->Release(), 0u);
    // At zero it stays: it lives on its caller's stack.
    EXPECT_EQ(progress.AddRef(), 1u);
    EXPECT_EQ(progress.Release(), 0u);
    void* none = nullptr;
    EXPECT_EQ(progress.QueryInterface(IID_IMorCommandProcessor, &none), E_NOINTERFACE);
}

} // namespace
