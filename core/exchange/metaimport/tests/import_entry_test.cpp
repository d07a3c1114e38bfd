// The import's entry: the working frame, the record's checks (a record
// whose sizes disagree is refused before anything is sent), the group
// around what is sent, the state records of the device model and the
// coordinate mapping.
#include "import_fixture.h"

#include "../import_state.h"
#include "kmf/exchange/metaimport_install.h"
#include "kmf/records/objects.h"

#include <cmath>

namespace mfi_test {
namespace {

using kmf::mfi::tagMFIMPORTSTATE;

// Bounds 0..1000 square onto a frame of 10000 units: ten units per logical
// unit.

void AddPolyline(EmfWriter& w, std::initializer_list<POINT> pts)
{
    std::vector<uint8_t> body;
    for (int i = 0; i < 4; ++i) Put32(body, 0);
    Put32(body, static_cast<int64_t>(pts.size()));
    for (POINT p : pts) {
        Put32(body, p.x);
        Put32(body, p.y);
    }
    w.addBytes(EMR_POLYLINE, body);
}

std::vector<POINT> CurvePoints(const RecordingReceiver& r)
{
    std::vector<POINT> out;
    for (const Sent& s : r.OfKind(OBJREC_OUTLINE))
        for (const auto& line : s.lines())
            for (POINT p : line.points) out.push_back(p);
    return out;
}

TEST(MetafileImportFrame, WorkingFrameHasALongerSideOf32000)
{
    const struct {
        RECT frame;
        LONG width, height;
        double scale;
    } cases[] = {
        {{0, 0, 64000, 1000}, 32000, 500, 2.0},
        {{0, 0, 100, 50}, 32000, 16000, 0.003125},
        {{0, 0, 777, 777}, 32000, 32000, 777 / 32000.0},
        {{500, 900, 100, 100}, 32000, 32000 * 800 / 400, 800 / 32000.0}, // corners out of order are swapped
    };
    for (const auto& c : cases) {
        tagMFIMPORTSTATE s;
        ASSERT_TRUE(kmf::mfi::mfiInitState(
            s, RECT{std::min(c.frame.left, c.frame.right), std::min(c.frame.top, c.frame.bottom),
                    std::max(c.frame.left, c.frame.right), std::max(c.frame.top, c.frame.bottom)}));
        if (c.frame.left == 500) {
            // 400 wide, 800 high: the height branch.
            EXPECT_EQ(s.destHeight, 32000);
            EXPECT_EQ(s.destWidth, 16000);
            continue;
        }
        EXPECT_EQ(s.destWidth, c.width);
        EXPECT_EQ(s.destHeight, c.height);
        EXPECT_DOUBLE_EQ(s.scaleX, c.scale);
        EXPECT_DOUBLE_EQ(s.scaleY, c.scale);
    }
    tagMFIMPORTSTATE none;
    EXPECT_FALSE(kmf::mfi::mfiInitState(none, RECT{5, 5, 5, 5})) << "a frame without extent has no scale";
}

TEST(MetafileImportEntry, AnEmptyMetafileGivesOnlyTheGroupRecords)
{
    RecordingReceiver r;
    EXPECT_EQ(Import(r, Picture().finish(), kTenFrame), S_OK);
    EXPECT_EQ(r.Kinds(), (std::vector<DWORD>{OBJREC_GROUP, OBJREC_GROUP_END}));
    for (const Sent& s : r.records) {
        EXPECT_EQ(s.size(), 28u);
        EXPECT_EQ(s.id(), -1);
    }
    // The processor's flags and context come back with every record.
    for (size_t i = 0; i < r.records.size(); ++i) {
        EXPECT_EQ(r.flags[i], 0x10u);
        EXPECT_NE(r.contexts[i], nullptr);
    }
}

TEST(MetafileImportEntry, ARecordWhoseSizesDisagreeIsRefusedWhole)
{
    EmfWriter w = StyledPicture(true);
    w.add(EMR_RECTANGLE, {10, 10, 20, 20});
    const std::vector<uint8_t> bits = w.finish();
    const auto run = [](std::vector<DWORD> record) {
        RecordingReceiver r;
        static int context;
        const HRESULT hr =
            kmf::ImportMetafileRecord(&r, reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data()), 0, &context);
        EXPECT_TRUE(r.records.empty());
        return hr;
    };
    const auto record = [&] { return MetafileRecord(bits, true, kTenFrame); };
    auto head = [](std::vector<DWORD>& v) { return reinterpret_cast<tagMORMETAFILERECORD*>(v.data()); };

    std::vector<DWORD> longer = record();
    head(longer)->head.cbSize += 4;
    longer.push_back(0);
    EXPECT_EQ(run(longer), E_INVALIDARG) << "bytes beyond the bits";
    {
        // Bits shorter than their header says are a picture cut short (here
        // in its end record): what is there is imported, the damage said.
        std::vector<DWORD> shorter = record();
        head(shorter)->cbBits -= 4;
        head(shorter)->head.cbSize -= 4;
        RecordingReceiver r;
        static int context;
        EXPECT_EQ(kmf::ImportMetafileRecord(&r, reinterpret_cast<tagMORTRANSPORTHEADER*>(shorter.data()), 0, &context),
                  KMF_S_METAFILE_DAMAGED);
        EXPECT_EQ(r.OfKind(OBJREC_RECTANGLE).size(), 1u);
    }
    std::vector<DWORD> count = record();
    head(count)->cbBits += 8;
    EXPECT_EQ(run(count), E_INVALIDARG) << "a count beyond the record";
    std::vector<DWORD> flag = record();
    head(flag)->bEnhanced = 0;
    EXPECT_EQ(run(flag), E_INVALIDARG) << "enhanced bits named a Windows metafile";
    std::vector<DWORD> cut = record();
    head(cut)->head.cbSize = 80;
    EXPECT_EQ(run(cut), E_INVALIDARG) << "shorter than the record's head";
    std::vector<DWORD> empty = MetafileRecord({}, true, kTenFrame);
    EXPECT_EQ(run(empty), E_INVALIDARG);
    std::vector<DWORD> zero = MetafileRecord(bits, true, RECT{7, 7, 7, 7});
    EXPECT_EQ(run(zero), E_INVALIDARG) << "a frame without extent";
    // The record as made is taken.
    RecordingReceiver r;
    EXPECT_EQ(Import(r, bits, kTenFrame), S_OK);
    EXPECT_EQ(r.OfKind(OBJREC_RECTANGLE).size(), 1u);
}

TEST(MetafileImportEntry, AWindowsMetafileIsConvertedAndImported)
{
    HDC dc = CreateMetaFileA(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 200, 100, nullptr);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 0, 0, 200, 100);
    HMETAFILE mf = CloseMetaFile(dc);
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    RecordingReceiver r;
    // 20 by 10 centimetres: the picture's window fills the frame, whose
    // bounds the conversion takes to the reference device's pixels.
    ASSERT_EQ(Import(r, bits, RECT{1000, 2000, 201000, 102000}, false), S_OK);
    const std::vector<Sent> rects = r.OfKind(OBJREC_RECTANGLE);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].corner(0).x, 1000, 2000);
    EXPECT_NEAR(rects[0].corner(0).y, 2000, 1000);
    EXPECT_NEAR(rects[0].corner(2).x, 201000, 2000);
    EXPECT_NEAR(rects[0].corner(2).y, 102000, 1000);
    EXPECT_EQ(r.Kinds().front(), OBJREC_GROUP);
    EXPECT_EQ(r.Kinds().back(), OBJREC_GROUP_END);
    // Junk bits: nothing.
    RecordingReceiver junk;
    std::vector<uint8_t> noise(64, 0x5A);
    EXPECT_EQ(Import(junk, noise, kTenFrame, false), E_INVALIDARG);
    EXPECT_TRUE(junk.records.empty());
}

TEST(MetafileImportState, WorldTransformModes)
{
    // Each case: records after a world transform that doubles x; the point
    // (100, 100) drawn then.
    const struct {
        const char* name;
        int mode;
        float scale;
        POINT expected;
    } cases[] = {
        {"identity switches it off", MWT_IDENTITY, 1, {1000, 1000}},
        // left multiply: the new (offset 50) before the current (x * 2).
        {"left multiply", MWT_LEFTMULTIPLY, 1, {3000, 1500}},
        // right multiply: the current first, then the offset.
        {"right multiply", MWT_RIGHTMULTIPLY, 1, {2500, 1500}},
        {"an unknown mode changes nothing", 7, 1, {2000, 1000}},
    };
    for (const auto& c : cases) {
        EmfWriter w = Picture();
        std::vector<uint8_t> set;
        for (float v : {2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) PutFloat(set, v);
        w.addBytes(EMR_SETWORLDTRANSFORM, set);
        std::vector<uint8_t> modify;
        for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 50.0f, 50.0f}) PutFloat(modify, v);
        Put32(modify, c.mode);
        w.addBytes(EMR_MODIFYWORLDTRANSFORM, modify);
        AddPolyline(w, {{100, 100}, {0, 0}});
        RecordingReceiver r;
        ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
        const std::vector<POINT> pts = CurvePoints(r);
        ASSERT_EQ(pts.size(), 2u) << c.name;
        EXPECT_EQ(pts[0].x, c.expected.x) << c.name;
        EXPECT_EQ(pts[0].y, c.expected.y) << c.name;
    }
}

TEST(MetafileImportState, RestoreLevelsAndTheMappingMode)
{
    // Window origins of 10, 20, 30 saved in turn, then 40 current; the
    // restore picks what the point is drawn with.
    const struct {
        int level;
        LONG x;
        LONG afterOnceMore; // a restore of -1 after it
    } cases[] = {
        {-1, -300, -200}, // the last save (30), then the one before
        {-2, -200, -100}, // drops 30, restores 20, leaves 10
        {-5, -400, -400}, // below the bottom: list emptied, current kept
        {0, -400, -400},  // likewise
        {-3, -100, -100}, // restores 10 and leaves nothing
    };
    for (const auto& c : cases) {
        EmfWriter w = Picture();
        for (int origin : {10, 20, 30}) {
            w.add(EMR_SETWINDOWORGEX, {origin, 0});
            w.add(EMR_SAVEDC, {});
        }
        w.add(EMR_SETWINDOWORGEX, {40, 0});
        w.add(EMR_RESTOREDC, {c.level});
        AddPolyline(w, {{0, 0}, {0, 10}});
        w.add(EMR_RESTOREDC, {-1});
        // Tenths of a millimetre on the device from here on, as the player
        // maps them: the window origin shrinks by the device's pixels per
        // tenth of a millimetre.
        w.add(EMR_SETMAPMODE, {MM_LOMETRIC});
        AddPolyline(w, {{0, 0}, {0, 10}});
        RecordingReceiver r;
        ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
        const std::vector<POINT> pts = CurvePoints(r);
        ASSERT_EQ(pts.size(), 4u) << c.level;
        EXPECT_EQ(pts[0].x, c.x) << c.level;
        HDC device = CreateCompatibleDC(nullptr);
        const double perTenth =
            static_cast<double>(GetDeviceCaps(device, HORZRES)) / (GetDeviceCaps(device, HORZSIZE) * 10.0);
        DeleteDC(device);
        EXPECT_NEAR(pts[2].x, c.afterOnceMore * perTenth, 1.0) << c.level;
        EXPECT_LT(pts[3].y, pts[2].y) << "up the page: " << c.level;
    }
}

TEST(MetafileImportState, ScalingRecordsAndZeroExtents)
{
    EmfWriter w = Picture();
    w.add(EMR_SETWINDOWEXTEX, {1000, 1000});
    w.add(EMR_SETVIEWPORTEXTEX, {1000, 1000});
    w.add(EMR_SCALEWINDOWEXTEX, {1, 2, 1, 2}); // window 500: points count double
    AddPolyline(w, {{100, 10}, {0, 0}});
    w.add(EMR_SCALEVIEWPORTEXTEX, {3, 0, 1, 1}); // a zero denominator: skipped
    AddPolyline(w, {{100, 10}, {0, 0}});
    w.add(EMR_SETWINDOWEXTEX, {0, 0}); // nothing maps under a zero extent
    AddPolyline(w, {{100, 10}, {0, 0}});
    w.add(EMR_RECTANGLE, {0, 0, 10, 10});
    w.add(EMR_SETWINDOWEXTEX, {1000, 1000});
    w.add(EMR_SETVIEWPORTEXTEX, {-1000, 1000}); // flipped: still maps
    AddPolyline(w, {{100, 10}, {0, 0}});
    RecordingReceiver r;
    ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    const std::vector<POINT> pts = CurvePoints(r);
    ASSERT_EQ(pts.size(), 6u);
    EXPECT_EQ(pts[0].x, 2000);
    EXPECT_EQ(pts[0].y, 200);
    EXPECT_EQ(pts[2].x, 2000);
    EXPECT_EQ(pts[4].x, -1000);
    EXPECT_TRUE(r.OfKind(OBJREC_RECTANGLE).empty());
}

TEST(MetafileImportState, ShapesInsideAPathBracketMakeNoObjects)
{
    EmfWriter w = StyledPicture(true);
    w.add(EMR_BEGINPATH, {});
    w.add(EMR_RECTANGLE, {0, 0, 10, 10});
    w.add(EMR_ELLIPSE, {0, 0, 10, 10});
    AddPolyline(w, {{0, 0}, {5, 5}});
    w.add(EMR_MOVETOEX, {300, 300});
    w.add(EMR_LINETO, {400, 400});
    w.add(EMR_ENDPATH, {});
    w.add(EMR_LINETO, {10, 0});
    RecordingReceiver r;
    ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    EXPECT_TRUE(r.OfKind(OBJREC_RECTANGLE).empty());
    EXPECT_TRUE(r.OfKind(OBJREC_ELLIPSE).empty());
    const std::vector<Sent> curves = r.OfKind(OBJREC_OUTLINE);
    ASSERT_EQ(curves.size(), 1u) << "only the line-to after the bracket";
    // The move-to inside the bracket did not move the importer's position.
    EXPECT_EQ(curves[0].lines()[0].points[0].x, 0);
    EXPECT_EQ(curves[0].lines()[0].points[1].x, 100);
    // The shapes in the bracket asked for no style: the line sent each once.
    EXPECT_EQ(r.OfKind(STYLEREC_FILL).size(), 1u);
    EXPECT_EQ(r.OfKind(STYLEREC_PEN).size(), 1u);
}

TEST(MetafileImportState, AWindowOriginFarFromTheFrameLandsInsideIt)
{
    // Drawn around (50000, 50000) with the window origin there: the bounds
    // are the device's, so the picture fills the frame.
    EmfWriter w(RECT{0, 0, 400, 200}, RECT{0, 0, 4000, 2000});
    w.add(EMR_SETWINDOWORGEX, {50000, 50000});
    AddPolyline(w, {{50000, 50000}, {50400, 50200}});
    RecordingReceiver r;
    ASSERT_EQ(Import(r, w.finish(), RECT{1000, 1000, 5000, 3000}), S_OK);
    const std::vector<POINT> pts = CurvePoints(r);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].x, 1000);
    EXPECT_EQ(pts[0].y, 1000);
    EXPECT_EQ(pts[1].x, 5000);
    EXPECT_EQ(pts[1].y, 3000);
}

} // namespace
} // namespace mfi_test
