// What the metafile importer asks of the layer: enumeration of an enhanced
// metafile with its handle table, record-by-record playback, the objects read
// back from the table, Windows metafiles converted to enhanced ones, world
// transforms, arcs and paths in logical coordinates. Damaged records are
// refused without being read past.
#include "canvas.h"
#include "win/gdi_text.h"
#include "win/metafile.h"
#include "win/metafile_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kPicW = 64, kPicH = 48;

// Asks for the size with a null buffer, then fetches that many bytes. The metafile handle stays
// with the caller.
std::vector<uint8_t> bitsOf(HENHMETAFILE emf)
{
    std::vector<uint8_t> b(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(b.size()), b.data());
    return b;
}

// With no file name the metafile is kept in memory. The caller owns the returned handle and has to
// pass it to DeleteEnhMetaFile.
HENHMETAFILE record(void (*draw)(HDC))
{
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    draw(dc);
    return CloseEnhMetaFile(dc);
}

// Pens of both kinds (one with a user style), a solid and a hatched brush, a
// font, and the figures they draw.
void objectScene(HDC dc)
{
    // The tests check these objects by value: five creations, in this order, with these widths,
    // colours and dashes. A change here needs the same change in the test that plays record by
    // record.
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    const DWORD dashes[] = {30, 10};
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 160), 0};
    HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 10, &lb, 2, dashes);
    HBRUSH solid = CreateSolidBrush(RGB(0, 150, 0));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(10, 20, 30));
    LOGFONTA lf{};
    lf.lfHeight = -20;
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(dc, pen);
    SelectObject(dc, solid);
    SelectObject(dc, font);
    Rectangle(dc, 4, 4, 30, 20);
    TextOutA(dc, 2, 24, "Ab", 2);
    SelectObject(dc, ext);
    SelectObject(dc, hatch);
    Ellipse(dc, 32, 4, 60, 40);
    // Stock objects go back into the DC first, because an object should not be deleted while it is
    // still selected.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(pen);
    DeleteObject(ext);
    DeleteObject(solid);
    DeleteObject(hatch);
    DeleteObject(font);
}

// What one enumeration is told to do and what it saw. A test fills in stopAfter and play, passes
// the address as the callback's data, and reads the vectors afterwards.
struct Walk {
    std::vector<uint32_t> types;
    std::vector<INT> handleCounts;
    HGDIOBJ first = nullptr;
    // Negative means no limit; 3 makes the callback answer 0 on the third record.
    int stopAfter = -1;
    bool play = false;
    // Objects the table held right after their creation record was played.
    std::vector<DWORD> createdTypes;
    std::vector<std::vector<uint8_t>> created;
};

// Logs each record and, when asked, plays it through the same handle table. Creation records get
// an extra step: the new object is read back at once, before a later delete record can empty its
// slot.
INT CALLBACK walkProc(HDC dc, HANDLETABLE* table, const ENHMETARECORD* rec, INT n, LPARAM data)
{
    auto* w = reinterpret_cast<Walk*>(data);
    // An empty type list marks the first call, the moment at which slot 0 of the table is noted.
    if (w->types.empty()) w->first = table->objectHandle[0];
    w->types.push_back(rec->iType);
    w->handleCounts.push_back(n);
    if (w->play) {
        EXPECT_TRUE(PlayEnhMetaFileRecord(dc, table, rec, static_cast<UINT>(n))) << "record " << rec->iType;
        const bool creates = rec->iType == EMR_CREATEPEN || rec->iType == EMR_EXTCREATEPEN ||
                             rec->iType == EMR_CREATEBRUSHINDIRECT || rec->iType == EMR_EXTCREATEFONTINDIRECTW;
        if (creates) {
            // The first parameter of these four creation records is the table index the new object
            // is stored under.
            HGDIOBJ o = table->objectHandle[rec->dParm[0]];
            w->createdTypes.push_back(GetObjectType(o));
            // GetObjectA with a null buffer answers the size needed. The clamp to 0 keeps a
            // negative answer from turning into a huge allocation.
            std::vector<uint8_t> buf(static_cast<size_t>(std::max(0, GetObjectA(o, 0, nullptr))));
            EXPECT_EQ(GetObjectA(o, static_cast<INT>(buf.size()), buf.data()), static_cast<INT>(buf.size()));
            w->created.push_back(buf);
        }
    }
    // The current record is already in the list, so with stopAfter 3 the third call compares 3 < 3
    // and ends the walk after exactly three records.
    return w->stopAfter < 0 || static_cast<int>(w->types.size()) < w->stopAfter;
}

TEST(EnumEnhMetaFile, DeliversEveryRecordInFileOrderWithTheHandleTable)
{
    HENHMETAFILE emf = record(objectScene);
    // The expected types come from reading the raw bits with the record reader, a second route to
    // the same list that does not pass through the enumeration call.
    const std::vector<uint8_t> bits = bitsOf(emf);
    std::vector<uint32_t> expected;
    kvmeta::Reader reader(bits.data(), bits.size());
    kvmeta::Record r;
    while (reader.next(r)) expected.push_back(r.type());
    ASSERT_GT(expected.size(), 10u);

    Walk w;
    // No DC is needed, since the callback just looks at the records and plays none.
    EXPECT_TRUE(EnumEnhMetaFile(nullptr, emf, walkProc, &w, nullptr));
    EXPECT_EQ(w.types, expected);
    EXPECT_EQ(w.types.front(), static_cast<uint32_t>(EMR_HEADER));
    EXPECT_EQ(w.types.back(), static_cast<uint32_t>(EMR_EOF));
    EXPECT_EQ(w.first, static_cast<HGDIOBJ>(emf));
    for (INT n : w.handleCounts) EXPECT_EQ(n, static_cast<INT>(reader.handleCount()));

    // A callback that answers 0 ends the walk, and the call says so.
    Walk stop;
    stop.stopAfter = 3;
    EXPECT_FALSE(EnumEnhMetaFile(nullptr, emf, walkProc, &stop, nullptr));
    EXPECT_EQ(stop.types.size(), 3u);
    // A missing callback is refused as well.
    EXPECT_FALSE(EnumEnhMetaFile(nullptr, emf, nullptr, nullptr, nullptr));
    DeleteEnhMetaFile(emf);
}

TEST(EnumEnhMetaFile, PlayingEachRecordDrawsWhatPlaybackDraws)
{
    HENHMETAFILE emf = record(objectScene);
    Canvas whole(kPicW, kPicH), byRecord(kPicW, kPicH);
    // Both ways of playing get the same rectangle, so the picture is scaled alike and the two
    // canvases can be compared pixel by pixel.
    const RECT rc{0, 0, kPicW, kPicH};
    ASSERT_TRUE(PlayEnhMetaFile(whole.dc, emf, &rc));
    Walk w;
    w.play = true;
    ASSERT_TRUE(EnumEnhMetaFile(byRecord.dc, emf, walkProc, &w, &rc));
    EXPECT_EQ(byRecord.ascii(), whole.ascii());
    EXPECT_NE(whole.ascii().find('?'), std::string::npos); // something was drawn

    // The objects read back from the table as the importer reads them.
    ASSERT_EQ(w.createdTypes.size(), 5u);
    bool sawPen = false, sawExt = false, sawSolid = false, sawHatch = false, sawFont = false;
    for (size_t i = 0; i < w.created.size(); ++i) {
        const std::vector<uint8_t>& b = w.created[i];
        switch (w.createdTypes[i]) {
        case OBJ_PEN: {
            ASSERT_EQ(b.size(), sizeof(LOGPEN));
            LOGPEN lp;
            // The structures are copied out of the byte buffer rather than cast, which avoids any
            // question of alignment.
            std::memcpy(&lp, b.data(), sizeof lp);
            EXPECT_EQ(lp.lopnWidth.x, 3);
            EXPECT_EQ(lp.lopnColor, RGB(200, 0, 0));
            sawPen = true;
            break;
        }
        case OBJ_EXTPEN: {
            // The size is counted from the start of the style entries plus two DWORDs.
            // sizeof(EXTLOGPEN) would not do, as the structure declares one entry and may end in
            // padding.
            ASSERT_EQ(b.size(), offsetof(EXTLOGPEN, elpStyleEntry) + 2 * sizeof(DWORD));
            EXTLOGPEN ep;
            // Just the fixed part is copied: the second dash would not fit in the structure's
            // one-element array, so both are fetched separately below.
            std::memcpy(&ep, b.data(), offsetof(EXTLOGPEN, elpStyleEntry));
            EXPECT_EQ(ep.elpPenStyle & PS_STYLE_MASK, static_cast<DWORD>(PS_USERSTYLE));
            EXPECT_EQ(ep.elpWidth, 10u);
            EXPECT_EQ(ep.elpColor, RGB(0, 0, 160));
            ASSERT_EQ(ep.elpNumEntries, 2u);
            DWORD entries[2];
            std::memcpy(entries, b.data() + offsetof(EXTLOGPEN, elpStyleEntry), sizeof entries);
            EXPECT_EQ(entries[0], 30u);
            EXPECT_EQ(entries[1], 10u);
            sawExt = true;
            break;
        }
        case OBJ_BRUSH: {
            ASSERT_EQ(b.size(), sizeof(LOGBRUSH));
            LOGBRUSH lb;
            std::memcpy(&lb, b.data(), sizeof lb);
            // Both brushes arrive under the same object type, and the style tells them apart.
            if (lb.lbStyle == BS_SOLID) {
                EXPECT_EQ(lb.lbColor, RGB(0, 150, 0));
                sawSolid = true;
            } else {
                EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_HATCHED));
                EXPECT_EQ(lb.lbHatch, static_cast<ULONG_PTR>(HS_DIAGCROSS));
                sawHatch = true;
            }
            break;
        }
        case OBJ_FONT: {
            // The record holds a wide-character font, yet the ANSI query has to give back the
            // narrow structure with the height, weight and face name that were recorded.
            ASSERT_EQ(b.size(), sizeof(LOGFONTA));
            LOGFONTA lf;
            std::memcpy(&lf, b.data(), sizeof lf);
            EXPECT_EQ(lf.lfHeight, -20);
            EXPECT_EQ(lf.lfWeight, FW_BOLD);
            EXPECT_EQ(lf.lfItalic, 1);
            EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
            sawFont = true;
            break;
        }
        default: ADD_FAILURE() << "object type " << w.createdTypes[i];
        }
    }
    EXPECT_TRUE(sawPen && sawExt && sawSolid && sawHatch && sawFont);
    DeleteEnhMetaFile(emf);
}

TEST(StockObjects, TypesByIndex)
{
    struct Case {
        int index;
        DWORD type;
    };
    // Index 9 is a gap in the stock object numbers, so there is no object and the type is 0. The
    // indexes on both sides of it are valid.
    const Case cases[] = {{WHITE_BRUSH, OBJ_BRUSH},
                          {LTGRAY_BRUSH, OBJ_BRUSH},
                          {GRAY_BRUSH, OBJ_BRUSH},
                          {DKGRAY_BRUSH, OBJ_BRUSH},
                          {BLACK_BRUSH, OBJ_BRUSH},
                          {NULL_BRUSH, OBJ_BRUSH},
                          {WHITE_PEN, OBJ_PEN},
                          {BLACK_PEN, OBJ_PEN},
                          {NULL_PEN, OBJ_PEN},
                          {9, 0},
                          {OEM_FIXED_FONT, OBJ_FONT},
                          {ANSI_FIXED_FONT, OBJ_FONT},
                          {ANSI_VAR_FONT, OBJ_FONT},
                          {SYSTEM_FONT, OBJ_FONT},
                          {DEVICE_DEFAULT_FONT, OBJ_FONT},
                          {SYSTEM_FIXED_FONT, OBJ_FONT},
                          {DEFAULT_GUI_FONT, OBJ_FONT}};
    for (const Case& c : cases) EXPECT_EQ(GetObjectType(GetStockObject(c.index)), c.type) << c.index;

    LOGPEN lp{};
    ASSERT_EQ(GetObjectA(GetStockObject(BLACK_PEN), sizeof lp, &lp), static_cast<INT>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_SOLID));
    EXPECT_EQ(lp.lopnColor, RGB(0, 0, 0));
    ASSERT_EQ(GetObjectA(GetStockObject(NULL_PEN), sizeof lp, &lp), static_cast<INT>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_NULL));
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectA(GetStockObject(NULL_BRUSH), sizeof lb, &lb), static_cast<INT>(sizeof lb));
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_NULL));
    ASSERT_EQ(GetObjectA(GetStockObject(GRAY_BRUSH), sizeof lb, &lb), static_cast<INT>(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(128, 128, 128));
    // A buffer too small for the pen's style entries gets nothing.
    const DWORD dashes[] = {4, 2, 1};
    LOGBRUSH solid{BS_SOLID, 0, 0};
    HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, &solid, 3, dashes);
    // The size depends on the number of dashes, here three, so callers have to ask for it before
    // they allocate.
    const INT need = GetObjectA(ext, 0, nullptr);
    EXPECT_EQ(need, static_cast<INT>(offsetof(EXTLOGPEN, elpStyleEntry) + 3 * sizeof(DWORD)));
    // One byte short is enough for a refusal: the answer is 0, not a truncated pen.
    std::vector<uint8_t> small(static_cast<size_t>(need - 1));
    EXPECT_EQ(GetObjectA(ext, need - 1, small.data()), 0);
    DeleteObject(ext);
}

// The box of the pixels that are not white, inclusive.
RECT inkBox(const Canvas& cv)
{
    // The box starts inside out, so the first ink pixel sets all four sides. A blank canvas
    // returns it unchanged, with left greater than right.
    RECT r{cv.w, cv.h, -1, -1};
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x)
            if (cv.at(x, y) != RGB(255, 255, 255)) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x);
                r.bottom = std::max<LONG>(r.bottom, y);
            }
    return r;
}

// ---- hand-made records --------------------------------------------------------------
std::vector<uint32_t> rec(uint32_t type, std::initializer_list<uint32_t> params)
{
    // A record is its type, its size in bytes and its parameters. The size counts the two leading
    // words: two parameters give 8 + 4 * 2 = 16.
    std::vector<uint32_t> r{type, static_cast<uint32_t>(8 + 4 * params.size())};
    r.insert(r.end(), params);
    return r;
}
// Record parameters are 32-bit words, so a float has to travel as its bit pattern: 2.0f becomes
// 0x40000000, where a plain conversion would store the integer 2.
uint32_t bitsOfFloat(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// Plays one hand-made record. Without a table from the caller it uses four empty slots of its own
// and passes 4 as the count, so object indexes from 4 up are outside the table.
BOOL play(HDC dc, std::vector<uint32_t> r, HGDIOBJ* table = nullptr, UINT n = 0)
{
    HGDIOBJ local[4] = {};
    // The cast works because a HANDLETABLE is nothing but an array of handles.
    auto* ht = reinterpret_cast<HANDLETABLE*>(table ? table : local);
    return PlayEnhMetaFileRecord(dc, ht, reinterpret_cast<const ENHMETARECORD*>(r.data()), table ? n : 4);
}

TEST(PlayEnhMetaFileRecord, DamagedRecordsAreRefusedAndChangeNothing)
{
    Canvas cv(kPicW, kPicH);
    const std::string blank = cv.ascii();
    // In this mode the DC itself accepts a world transform, so the refusals below come from the
    // records.
    SetGraphicsMode(cv.dc, GM_ADVANCED);
    // An arc record cut after its rectangle, a world transform cut short, an
    // object created outside the table, a size that is no multiple of four.
    EXPECT_FALSE(play(cv.dc, rec(EMR_ARC, {4, 4, 40, 40})));
    EXPECT_FALSE(play(cv.dc, rec(EMR_SETWORLDTRANSFORM, {bitsOfFloat(2), 0, 0, bitsOfFloat(2)})));
    // All six matrix values are present, but the mode word that should follow them is not.
    EXPECT_FALSE(play(cv.dc, rec(EMR_MODIFYWORLDTRANSFORM, {bitsOfFloat(2), 0, 0, bitsOfFloat(2), 0, 0})));
    EXPECT_FALSE(play(cv.dc, rec(EMR_ANGLEARC, {20, 20, 10, 0})));
    // Slot 9 is beyond the four that play() offers; the rest of the record is well formed.
    EXPECT_FALSE(play(cv.dc, rec(EMR_CREATEPEN, {9, PS_SOLID, 1, 0, 0})));
    std::vector<uint32_t> odd = rec(EMR_LINETO, {10, 10});
    // The size is changed from 16 to 14 while the vector still holds 16 bytes, so the size field
    // alone is wrong.
    odd[1] = 14;
    EXPECT_FALSE(play(cv.dc, odd));
    EXPECT_FALSE(PlayEnhMetaFileRecord(cv.dc, nullptr, reinterpret_cast<const ENHMETARECORD*>(odd.data()), 1));
    // Two of the refused records carried a scale of 2. A matrix still at 1 shows that no part of
    // them was applied before the refusal.
    XFORM xf{};
    ASSERT_TRUE(GetWorldTransform(cv.dc, &xf));
    EXPECT_EQ(xf.eM11, 1.0f);
    EXPECT_EQ(xf.eM22, 1.0f);
    // An arc in a rectangle without width is skipped: there is nothing to
    // scale its radials by.
    EXPECT_TRUE(play(cv.dc, rec(EMR_ARC, {10, 4, 10, 40, 10, 4, 10, 40})));
    // The same for a rectangle without height. Such records count as played and draw nothing,
    // unlike the direct Arc call, which answers FALSE for an empty rectangle.
    EXPECT_TRUE(play(cv.dc, rec(EMR_PIE, {4, 10, 40, 10, 4, 10, 40, 10})));
    EXPECT_EQ(cv.ascii(), blank);
}

TEST(PlayEnhMetaFileRecord, ArcRecordsDrawAsTheCalls)
{
    // Pairs a record type with the call it stands for. The call's eight coordinates and the
    // record's parameters have the same order, so one list of numbers serves both.
    struct Case {
        uint32_t type;
        BOOL (*call)(HDC, INT, INT, INT, INT, INT, INT, INT, INT);
    };
    const Case cases[] = {{EMR_ARC, Arc}, {EMR_CHORD, Chord}, {EMR_PIE, Pie}, {EMR_ARCTO, ArcTo}};
    for (const Case& c : cases) {
        Canvas direct(kPicW, kPicH), played(kPicW, kPicH);
        // Both canvases need the same starting state. The current position matters to ArcTo, which
        // first draws a line from it to the start of the arc.
        for (HDC dc : {direct.dc, played.dc}) {
            SelectObject(dc, GetStockObject(BLACK_PEN));
            SelectObject(dc, GetStockObject(GRAY_BRUSH));
            MoveToEx(dc, 2, 46, nullptr);
        }
        ASSERT_TRUE(c.call(direct.dc, 6, 4, 58, 44, 60, 4, 2, 40));
        EXPECT_TRUE(play(played.dc, rec(c.type, {6, 4, 58, 44, 60, 4, 2, 40})));
        EXPECT_EQ(played.ascii(), direct.ascii()) << c.type;
        // Equality alone would also hold for two empty pictures.
        EXPECT_NE(direct.ascii().find('#'), std::string::npos);
    }
    Canvas a(kPicW, kPicH), b(kPicW, kPicH);
    MoveToEx(a.dc, 0, 0, nullptr);
    MoveToEx(b.dc, 0, 0, nullptr);
    ASSERT_TRUE(AngleArc(a.dc, 32, 24, 15, 30.0f, 200.0f));
    // Centre and radius are stored as integers, but the two angles are floats and go in as bit
    // patterns.
    EXPECT_TRUE(play(b.dc, rec(EMR_ANGLEARC, {32, 24, 15, bitsOfFloat(30.0f), bitsOfFloat(200.0f)})));
    EXPECT_EQ(b.ascii(), a.ascii());
    EXPECT_TRUE(play(b.dc, rec(EMR_SETMAPPERFLAGS, {1})));
    // The call returns the flags it replaces, so setting 0 reads back the 1 that the record has
    // just stored.
    EXPECT_EQ(SetMapperFlags(b.dc, 0), 1u);
    EXPECT_EQ(SetMapperFlags(nullptr, 0), GDI_ERROR);
    EXPECT_TRUE(play(b.dc, rec(EMR_SETARCDIRECTION, {AD_CLOCKWISE})));
    EXPECT_EQ(GetArcDirection(b.dc), AD_CLOCKWISE);
}

// ---- arcs and paths -----------------------------------------------------------------
std::vector<POINT> pathOf(HDC dc, std::vector<BYTE>* types = nullptr)
{
    // With a count of 0 GetPath answers the number of points, or -1 when the DC has no finished
    // path. The clamp turns that -1 into an empty result.
    const INT n = GetPath(dc, nullptr, nullptr, 0);
    std::vector<POINT> pts(static_cast<size_t>(std::max(0, n)));
    std::vector<BYTE> t(pts.size());
    if (n > 0) {
        EXPECT_EQ(GetPath(dc, pts.data(), t.data(), n), n);
    }
    if (types) *types = t;
    return pts;
}

TEST(Arcs, FollowTheEllipseInTheArcDirection)
{
    Canvas cv(kPicW, kPicH);
    // Ellipse centred (100, 50), radii 80 and 40; from the radial to the
    // right (0 degrees) to the one straight up (90 degrees).
    for (int dir : {AD_COUNTERCLOCKWISE, AD_CLOCKWISE}) {
        SetArcDirection(cv.dc, dir);
        BeginPath(cv.dc);
        // The radial points give just a direction from the centre (100, 50) and need not lie on
        // the ellipse: (300, 50) points right and (100, -200) straight up. The figure is larger
        // than the canvas, which does not matter to a path.
        ASSERT_TRUE(Arc(cv.dc, 20, 10, 180, 90, 300, 50, 100, -200));
        EndPath(cv.dc);
        const std::vector<POINT> pts = pathOf(cv.dc);
        ASSERT_GT(pts.size(), 8u);
        EXPECT_EQ(pts.front().x, 180);
        EXPECT_EQ(pts.front().y, 50);
        EXPECT_EQ(pts.back().x, 100);
        EXPECT_EQ(pts.back().y, 10);
        bool upperRightOnly = true;
        for (const POINT& p : pts) {
            // Dividing by the radii maps the ellipse to the unit circle, so each point should be
            // at distance 1. Rounding to whole units costs at most about 0.5 / 40 = 0.0125
            // vertically. Bezier control points would fail: those of a quarter arc lie at about
            // hypot(1, 0.55) = 1.14.
            const double e = std::hypot((p.x - 100) / 80.0, (p.y - 50) / 40.0);
            EXPECT_NEAR(e, 1.0, 0.03) << p.x << "," << p.y;
            // The limits allow one unit of rounding around the centre lines x = 100 and y = 50.
            if (p.x < 99 || p.y > 51) upperRightOnly = false;
        }
        // Counterclockwise is the quarter above and to the right; clockwise
        // the other three quarters.
        EXPECT_EQ(upperRightOnly, dir == AD_COUNTERCLOCKWISE);
    }
    // The loop ends in clockwise mode, so the default direction is put back. A value that is
    // neither direction is answered with 0.
    SetArcDirection(cv.dc, AD_COUNTERCLOCKWISE);
    EXPECT_EQ(SetArcDirection(cv.dc, 7), 0);

    // Pie closes through the centre; ArcTo and AngleArc draw from the current
    // position and leave it at the arc's end.
    BeginPath(cv.dc);
    ASSERT_TRUE(Pie(cv.dc, 20, 10, 180, 90, 300, 50, 100, -200));
    EndPath(cv.dc);
    std::vector<BYTE> types;
    std::vector<POINT> pie = pathOf(cv.dc, &types);
    ASSERT_FALSE(pie.empty());
    EXPECT_EQ(pie.back().x, 100);
    EXPECT_EQ(pie.back().y, 50);
    // The centre is the last point stored; the close flag on it stands for the final side back to
    // the start of the arc.
    EXPECT_TRUE(types.back() & PT_CLOSEFIGURE);

    // Outside a path bracket these calls draw on the canvas. ArcTo first joins (0, 0) to the arc's
    // start at (180, 50), then ends on the upward radial.
    MoveToEx(cv.dc, 0, 0, nullptr);
    ASSERT_TRUE(ArcTo(cv.dc, 20, 10, 180, 90, 300, 50, 100, -200));
    POINT at{};
    GetCurrentPositionEx(cv.dc, &at);
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y, 10);
    ASSERT_TRUE(AngleArc(cv.dc, 50, 50, 20, 0.0f, -90.0f));
    GetCurrentPositionEx(cv.dc, &at);
    EXPECT_EQ(at.x, 50); // negative sweep: clockwise, down from (70, 50)
    EXPECT_EQ(at.y, 70);
    // An empty rectangle has no ellipse to follow, so the call fails.
    EXPECT_FALSE(Arc(cv.dc, 10, 10, 10, 30, 0, 0, 1, 1));
}

TEST(WorldTransform, SetModifyGetAndOutput)
{
    Canvas cv(kPicW, kPicH);
    // Maps x to 2x + 10 and y to 2y + 4.
    const XFORM scale{2, 0, 0, 2, 10, 4};
    EXPECT_FALSE(SetWorldTransform(cv.dc, &scale)); // only in the advanced mode
    SetGraphicsMode(cv.dc, GM_ADVANCED);
    ASSERT_TRUE(SetWorldTransform(cv.dc, &scale));
    // Without a pen there is no outline, just the filled area. The probes at (20, 12) and (24, 15)
    // keep away from the corner (22, 14), so they do not depend on how the last row and column are
    // treated.
    SelectObject(cv.dc, GetStockObject(NULL_PEN));
    SelectObject(cv.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(cv.dc, 0, 0, 6, 5); // device (10, 4) to (22, 14)
    // Pixels are read back in logical coordinates too: without the transform.
    ASSERT_TRUE(ModifyWorldTransform(cv.dc, nullptr, MWT_IDENTITY));
    EXPECT_EQ(cv.at(10, 4), RGB(0, 0, 0));
    EXPECT_EQ(cv.at(20, 12), RGB(0, 0, 0));
    EXPECT_EQ(cv.at(9, 4), RGB(255, 255, 255));
    EXPECT_EQ(cv.at(24, 15), RGB(255, 255, 255));
    ASSERT_TRUE(SetWorldTransform(cv.dc, &scale));

    // Paths report logical coordinates: the world space the figure was given in.
    BeginPath(cv.dc);
    MoveToEx(cv.dc, 3, 2, nullptr);
    LineTo(cv.dc, 7, 9);
    EndPath(cv.dc);
    // On the device the points are (16, 8) and (24, 22); GetPath has to undo the transform to
    // return the numbers that were passed in.
    const std::vector<POINT> pts = pathOf(cv.dc);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].x, 3);
    EXPECT_EQ(pts[0].y, 2);
    EXPECT_EQ(pts[1].x, 7);
    EXPECT_EQ(pts[1].y, 9);

    // Left multiply applies the new transform first, right multiply after.
    const XFORM shift{1, 0, 0, 1, 5, 0};
    ASSERT_TRUE(ModifyWorldTransform(cv.dc, &shift, MWT_LEFTMULTIPLY));
    XFORM got{};
    ASSERT_TRUE(GetWorldTransform(cv.dc, &got));
    EXPECT_FLOAT_EQ(got.eDx, 20.0f); // (x + 5) * 2 + 10
    ASSERT_TRUE(ModifyWorldTransform(cv.dc, &shift, MWT_RIGHTMULTIPLY));
    ASSERT_TRUE(GetWorldTransform(cv.dc, &got));
    // The shift now comes after the scale and is not doubled: 20 + 5.
    EXPECT_FLOAT_EQ(got.eDx, 25.0f);
    EXPECT_FLOAT_EQ(got.eM11, 2.0f);
    // A quarter turn, x' = -y and y' = x. Applied after scale 2 with offsets (25, 4), it moves the
    // scale into eM12 = 2 and eM21 = -2, and the old x offset of 25 becomes eDy.
    const XFORM rotate{0, 1, -1, 0, 0, 0};
    ASSERT_TRUE(ModifyWorldTransform(cv.dc, &rotate, MWT_RIGHTMULTIPLY));
    ASSERT_TRUE(GetWorldTransform(cv.dc, &got));
    EXPECT_FLOAT_EQ(got.eM12, 2.0f);
    EXPECT_FLOAT_EQ(got.eM21, -2.0f);
    EXPECT_FLOAT_EQ(got.eDy, 25.0f);
    // A mode that is none of the three defined ones is refused.
    EXPECT_FALSE(ModifyWorldTransform(cv.dc, &shift, 9));
    EXPECT_EQ(SetGraphicsMode(cv.dc, GM_COMPATIBLE), 0); // not while the world is not the identity
    ASSERT_TRUE(ModifyWorldTransform(cv.dc, nullptr, MWT_IDENTITY));
    ASSERT_TRUE(GetWorldTransform(cv.dc, &got));
    EXPECT_EQ(got.eM11, 1.0f);
    EXPECT_EQ(got.eDx, 0.0f);
    // SetGraphicsMode returns the mode it replaces, so each of these two lines also checks the one
    // before it. The first succeeds now that the world is the identity again.
    EXPECT_EQ(SetGraphicsMode(cv.dc, GM_COMPATIBLE), GM_ADVANCED);
    EXPECT_EQ(SetGraphicsMode(cv.dc, GM_ADVANCED), GM_COMPATIBLE);
    // A matrix with a NaN in it is refused.
    const XFORM bad{std::nanf(""), 0, 0, 1, 0, 0};
    EXPECT_FALSE(SetWorldTransform(cv.dc, &bad));

    // Saved with the DC's state.
    const int level = SaveDC(cv.dc);
    ASSERT_TRUE(SetWorldTransform(cv.dc, &scale));
    RestoreDC(cv.dc, level);
    ASSERT_TRUE(GetWorldTransform(cv.dc, &got));
    EXPECT_EQ(got.eM11, 1.0f);
}

TEST(WorldTransform, RecordPlaysWithinThePicture)
{
    Canvas direct(kPicW, kPicH), played(kPicW, kPicH);
    const XFORM scale{2, 0, 0, 2, 10, 4};
    for (HDC dc : {direct.dc, played.dc}) {
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
    }
    SetGraphicsMode(direct.dc, GM_ADVANCED);
    SetWorldTransform(direct.dc, &scale);
    Rectangle(direct.dc, 0, 0, 6, 5);
    // The test never switches this canvas to the advanced mode, so the record has to take effect
    // without it. The rectangle record that follows is then scaled to (10, 4) to (22, 14), as in
    // the direct drawing.
    EXPECT_TRUE(play(played.dc, rec(EMR_SETWORLDTRANSFORM,
                                    {bitsOfFloat(2), 0, 0, bitsOfFloat(2), bitsOfFloat(10), bitsOfFloat(4)})));
    EXPECT_TRUE(play(played.dc, rec(EMR_RECTANGLE, {0, 0, 6, 5})));
    EXPECT_EQ(played.ascii(), direct.ascii());
}

// A world transform set on an enhanced-metafile DC is recorded before the
// output it changes; a Windows metafile DC refuses it.
void worldScene(HDC dc)
{
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Rectangle(dc, 2, 2, 8, 8);
    SetGraphicsMode(dc, GM_ADVANCED);
    // Sends the 10 x 10 rectangle to x 20 to 50 and y 10 to 30, so its last pixel column is 49,
    // the number the round trip test looks for.
    const XFORM xf{3, 0, 0, 2, 20, 10};
    SetWorldTransform(dc, &xf);
    Rectangle(dc, 0, 0, 10, 10);
    // The ellipse after this is drawn untransformed, which shows that the reset is recorded too
    // and not just the first transform.
    ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
    Ellipse(dc, 2, 30, 14, 44);
}

TEST(WorldTransform, EnhancedMetafileRoundTrip)
{
    HENHMETAFILE emf = record(worldScene);
    ASSERT_NE(emf, nullptr);
    Canvas direct(kPicW, kPicH), played(kPicW, kPicH);
    worldScene(direct.dc);
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    EXPECT_GE(h.rclBounds.right, 49); // the transformed rectangle is in the bounds
    Walk w;
    ASSERT_TRUE(EnumEnhMetaFile(nullptr, emf, walkProc, &w, nullptr));
    // One record for the scale and one for the return to the identity, which is written as a full
    // transform as well.
    EXPECT_EQ(std::count(w.types.begin(), w.types.end(), static_cast<uint32_t>(EMR_SETWORLDTRANSFORM)), 2);
    // Played into its bounds, the picture covers what the direct drawing covers.
    const RECT rc{h.rclBounds.left, h.rclBounds.top, h.rclBounds.right + 1, h.rclBounds.bottom + 1};
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &rc));
    const RECT a = inkBox(direct), b = inkBox(played);
    EXPECT_NEAR(b.left, a.left, 1);
    EXPECT_NEAR(b.top, a.top, 1);
    EXPECT_NEAR(b.right, a.right, 1);
    EXPECT_NEAR(b.bottom, a.bottom, 1);
    EXPECT_EQ(a.right, 49);
    DeleteEnhMetaFile(emf);

    HDC wmf = CreateMetaFileA(nullptr);
    // The advanced mode is asked for first, so the refusal comes from the kind of DC and not from
    // a missing mode.
    SetGraphicsMode(wmf, GM_ADVANCED);
    const XFORM xf{2, 0, 0, 2, 0, 0};
    EXPECT_FALSE(SetWorldTransform(wmf, &xf));
    DeleteMetaFile(CloseMetaFile(wmf));
}

TEST(GetPath, ReportsLogicalCoordinatesUnderAMapping)
{
    Canvas cv(kPicW, kPicH);
    // The mapping mode comes first, because the fixed modes ignore the extents set after it.
    SetMapMode(cv.dc, MM_ANISOTROPIC);
    SetWindowExtEx(cv.dc, 1000, 1000, nullptr);
    // The negative height turns the y axis upwards: logical y 100 becomes 40 - 5 = 35 on the
    // device and 700 becomes 40 - 35 = 5. GetPath has to reverse both the flip and the origin.
    SetViewportExtEx(cv.dc, 50, -50, nullptr);
    SetViewportOrgEx(cv.dc, 0, 40, nullptr);
    BeginPath(cv.dc);
    const POINT tri[] = {{100, 100}, {800, 100}, {400, 700}};
    Polygon(cv.dc, tri, 3);
    EndPath(cv.dc);
    const std::vector<POINT> pts = pathOf(cv.dc);
    ASSERT_EQ(pts.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(pts[i].x, tri[i].x, 20); // one device unit is 20 logical units
        EXPECT_NEAR(pts[i].y, tri[i].y, 20);
    }
}

// ---- Windows metafile to enhanced metafile -------------------------------------------
TEST(SetWinMetaFileBits, BoundsComeFromTheDrawing)
{
    HDC w = CreateMetaFileA(nullptr);
    Rectangle(w, 10, 20, 50, 40);
    Ellipse(w, 30, 5, 60, 30);
    HMETAFILE mf = CloseMetaFile(w);
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    // The bits are a copy that outlives the handle; the same bytes feed the conversions and the
    // direct playback below.
    DeleteMetaFile(mf);

    // With neither a reference DC nor a picture size, the drawing itself is the one source for the
    // bounds.
    HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(bits.size()), bits.data(), nullptr, nullptr);
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h{};
    ASSERT_GT(GetEnhMetaFileHeader(emf, sizeof h, &h), 0u);
    // The drawing's device box (right and bottom excluded), grown at most by
    // the pen on each side.
    const RECT drawn{10, 5, 60, 40};
    EXPECT_LE(h.rclBounds.left, drawn.left);
    EXPECT_LE(h.rclBounds.top, drawn.top);
    EXPECT_GE(h.rclBounds.right, drawn.right - 1);
    EXPECT_GE(h.rclBounds.bottom, drawn.bottom - 1);
    EXPECT_GE(h.rclBounds.left, drawn.left - 3);
    EXPECT_GE(h.rclBounds.top, drawn.top - 3);
    EXPECT_LE(h.rclBounds.right, drawn.right + 3);
    EXPECT_LE(h.rclBounds.bottom, drawn.bottom + 3);
    EXPECT_GT(h.rclFrame.right, h.rclFrame.left);
    EXPECT_GT(h.rclFrame.bottom, h.rclFrame.top);
    // The converted picture, played into its own bounds, covers what the
    // Windows metafile covers.
    Canvas a(kPicW, kPicH), b(kPicW, kPicH);
    HMETAFILE again = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    ASSERT_TRUE(PlayMetaFile(a.dc, again));
    DeleteMetaFile(again);
    const RECT rc{h.rclBounds.left, h.rclBounds.top, h.rclBounds.right + 1, h.rclBounds.bottom + 1};
    ASSERT_TRUE(PlayEnhMetaFile(b.dc, emf, &rc));
    const RECT ia = inkBox(a), ib = inkBox(b);
    EXPECT_NEAR(ib.left, ia.left, 1);
    EXPECT_NEAR(ib.top, ia.top, 1);
    EXPECT_NEAR(ib.right, ia.right, 1);
    EXPECT_NEAR(ib.bottom, ia.bottom, 1);
    DeleteEnhMetaFile(emf);

    // An explicit picture size gives the frame.
    const METAFILEPICT pict{MM_ANISOTROPIC, 2000, 1000, nullptr};
    emf = SetWinMetaFileBits(static_cast<UINT>(bits.size()), bits.data(), nullptr, &pict);
    ASSERT_NE(emf, nullptr);
    ASSERT_GT(GetEnhMetaFileHeader(emf, sizeof h, &h), 0u);
    EXPECT_NEAR(h.rclFrame.right - h.rclFrame.left, 2000, 10);
    EXPECT_NEAR(h.rclFrame.bottom - h.rclFrame.top, 1000, 10);
    DeleteEnhMetaFile(emf);
    // An outside picture of two kilometres: its size on the reference device
    // is worked out without overflow.
    const METAFILEPICT huge{MM_ANISOTROPIC, 200000000, 100000000, nullptr};
    emf = SetWinMetaFileBits(static_cast<UINT>(bits.size()), bits.data(), nullptr, &huge);
    ASSERT_NE(emf, nullptr);
    ASSERT_GT(GetEnhMetaFileHeader(emf, sizeof h, &h), 0u);
    EXPECT_EQ(h.rclFrame.right - h.rclFrame.left, 200000000);
    DeleteEnhMetaFile(emf);

    // Bits that are not a Windows metafile give no picture.
    std::vector<uint8_t> junk(bits.begin(), bits.begin() + 10);
    EXPECT_EQ(SetWinMetaFileBits(static_cast<UINT>(junk.size()), junk.data(), nullptr, nullptr), nullptr);
}

TEST(CreateDIBPatternBrushPt, PacksTheBitmapAndRefusesBrokenHeaders)
{
    // A 2 x 2 24-bit pattern: black on the diagonal.
    std::vector<uint8_t> packed(sizeof(BITMAPINFOHEADER) + 16, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(packed.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = 2;
    // A positive height means the rows are stored from the bottom up, which is why the first row
    // in memory is the lower one.
    h->biHeight = 2;
    h->biPlanes = 1;
    h->biBitCount = 24;
    uint8_t* px = packed.data() + sizeof(BITMAPINFOHEADER);
    std::memset(px, 0xFF, 16);
    std::memset(px + 0, 0, 3);     // bottom row, left
    std::memset(px + 8 + 3, 0, 3); // top row, right
    HBRUSH b = CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetObjectType(b), static_cast<DWORD>(OBJ_BRUSH));
    Canvas cv(4, 4);
    const RECT rc{0, 0, 4, 4};
    // The 2 x 2 pattern repeats over the 4 x 4 canvas from its origin, so the first four pixels
    // show one full tile with the black ones at (0, 1) and (1, 0).
    FillRect(cv.dc, &rc, b);
    EXPECT_EQ(cv.at(0, 1), RGB(0, 0, 0));
    EXPECT_EQ(cv.at(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(cv.at(0, 0), RGB(255, 255, 255));
    DeleteObject(b);
    // Seven bits per pixel is not a bitmap format. The rest of the header stays as it was, so the
    // depth alone causes the refusal.
    h->biBitCount = 7;
    EXPECT_EQ(CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS), nullptr);
    EXPECT_EQ(CreateDIBPatternBrushPt(nullptr, DIB_RGB_COLORS), nullptr);
}

} // namespace
