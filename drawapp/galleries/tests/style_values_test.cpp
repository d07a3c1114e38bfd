// Style values through style files and data objects: the header check, the
// sources a data object offers and which of them counts, every kind saved
// and loaded again, document styles, and the saved header as another
// program reads it.
#include "style_env.h"

#include "galleries/style_collector.h"
#include "galleries/style_values.h"

#include "kbl32c.h"
#include "kmf/exchange/data_object.h"
#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_flatten.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/text/style_transport.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

using namespace styletest;

namespace {

// Puts style values of every kind through save, put and load calls, and checks both the values
// that come back and the raw bytes in between. The helpers build one value per type and compare
// the fields that type uses; roundTrips binds each value to its calls, and one test runs them all.
// The other tests patch blocks at fixed byte offsets, so they depend on the header's layout. All
// tests write under the same scratch directory, so a file name used by one test must not be reused
// where another expects it absent.
class StyleFiles : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps gtest from running the test body, so no case touches the
    // core when it did not start.
    void SetUp() override { ASSERT_TRUE(started()); }
    static std::string path(const char* name) { return scratch() + "/" + name; }
};

// The caller owns the one reference and has to Release it. EXPECT is used because gtest's ASSERT
// macros return without a value and cannot stand in a function that returns one.
IDataObject* newData()
{
    IDataObject* data = nullptr;
    EXPECT_EQ(KmfCreateDataObject(&data), S_OK);
    return data;
}

// The data object's private block.
Bytes privateBlock(IDataObject* data)
{
    // The index -1 asks for the whole content, and TYMED_HGLOBAL for global memory, the only
    // medium the code below reads.
    FORMATETC etc{StylePrivateFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    Bytes out;
    // A data object without the block yields an empty result, which a caller sees as a size of 0.
    if (data->GetData(&etc, &medium) != S_OK) return out;
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(medium.hGlobal));
    // GlobalSize may report more than was asked for at allocation, so the copy can carry extra
    // bytes at its end. Callers have to compare only the length they know.
    out.assign(bytes, bytes + GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    // The bytes are copied out and the memory unlocked first, because releasing the medium may
    // free it.
    ReleaseStgMedium(&medium);
    return out;
}

void offer(IDataObject* data, CLIPFORMAT format, const Bytes& bytes)
{
    // The bytes have to be non-empty: a movable block of size 0 has no memory to lock and copy
    // into.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    FORMATETC etc{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    // TRUE hands the memory to the data object, so it is not freed here. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    ASSERT_EQ(data->SetData(&etc, &medium, TRUE), S_OK);
}

// A dropped-file list (DROPFILES, ANSI names).
void offerFiles(IDataObject* data, const std::vector<std::string>& paths)
{
    // The header is 20 bytes. Its first field, a little-endian DWORD, is the offset of the names,
    // so 20 in byte 0 is enough; the flag in the last four bytes stays 0, which marks the names as
    // ANSI.
    Bytes list(20, 0);
    list[0] = 20;
    for (const std::string& p : paths) {
        list.insert(list.end(), p.begin(), p.end());
        list.push_back(0);
    }
    // Each name ends in a null and the list in one more. A single path of 10 characters gives 20 +
    // 10 + 1 + 1 = 32 bytes.
    list.push_back(0);
    offer(data, CF_HDROP, list);
}

// ---- the values compared ----

void expectSameFill(const CFillValue& a, const CFillValue& b)
{
    // The type and the transform flag are compared for every fill, the rest only for the types
    // that use it. A field left out of its branch here can get lost in a file without any test
    // noticing.
    EXPECT_EQ(a.m_nType, b.m_nType);
    EXPECT_EQ(a.m_bTransformWithObject, b.m_bTransformWithObject);
    // Colours are compared by the RGB value they convert to, so a change of colour model that
    // gives the same RGB passes.
    if (a.m_nType == FILL_SOLID) EXPECT_EQ(CColor(a.m_Color).GetRGB(1), CColor(b.m_Color).GetRGB(1));
    // The range test relies on the gradient types being numbered without a gap from FILL_LINEAR to
    // FILL_CONTOUR.
    if (a.m_nType >= FILL_LINEAR && a.m_nType <= FILL_CONTOUR) {
        EXPECT_EQ(a.m_nCenterX, b.m_nCenterX);
        EXPECT_EQ(a.m_nCenterY, b.m_nCenterY);
        EXPECT_EQ(a.m_nAngle, b.m_nAngle);
        EXPECT_EQ(a.m_nSteps, b.m_nSteps);
        // Stops the helper when the counts differ, since the loop indexes both arrays by the count
        // of a.
        ASSERT_EQ(a.GetStopCount(), b.GetStopCount());
        for (unsigned i = 0; i < a.GetStopCount(); ++i) {
            EXPECT_EQ(a.GetStops()[i].position, b.GetStops()[i].position) << i;
            EXPECT_EQ(CColor(a.GetStops()[i].color).GetRGB(1), CColor(b.GetStops()[i].color).GetRGB(1)) << i;
        }
    }
    if (a.m_nType == FILL_BITMAP) {
        EXPECT_EQ(a.m_bTile, b.m_bTile);
        EXPECT_EQ(a.m_nTileWidth, b.m_nTileWidth);
        EXPECT_EQ(a.m_nTileHeight, b.m_nTileHeight);
        ASSERT_NE(b.m_hBitmap, 0);
        EXPECT_NE(b.m_hBitmap, a.m_hBitmap); // the loaded value's own image
        // Equal sizes have to be certain before memcmp below, which reads that many bytes from
        // both images.
        ASSERT_EQ(KBLSizeImage(a.m_hBitmap), KBLSizeImage(b.m_hBitmap));
        EXPECT_EQ(KBLWidth(b.m_hBitmap), KBLWidth(a.m_hBitmap));
        EXPECT_EQ(std::memcmp(KBLGetBits(a.m_hBitmap), KBLGetBits(b.m_hBitmap), KBLSizeImage(a.m_hBitmap)), 0);
    }
}

void expectSamePen(const CLineValue& a, const CLineValue& b)
{
    EXPECT_EQ(a.m_bNoPen, b.m_bNoPen);
    // With no pen the remaining fields carry no meaning, so they may differ after loading.
    if (a.m_bNoPen) return;
    EXPECT_EQ(a.m_nWidth, b.m_nWidth);
    EXPECT_EQ(CColor(a.m_Color).GetRGB(1), CColor(b.m_Color).GetRGB(1));
    EXPECT_EQ(a.m_nJoin, b.m_nJoin);
    EXPECT_EQ(a.m_nCap, b.m_nCap);
    EXPECT_EQ(a.m_nMiterLimit, b.m_nMiterLimit);
    // The angle may differ by up to 0.001, while the integer fields around it have to match
    // exactly.
    EXPECT_NEAR(a.m_fCalligraphyAngle, b.m_fCalligraphyAngle, 1e-3);
    EXPECT_EQ(a.m_nCalligraphyStretch, b.m_nCalligraphyStretch);
    EXPECT_EQ(a.m_dwPattern1, b.m_dwPattern1);
    EXPECT_EQ(a.m_dwPattern2, b.m_dwPattern2);
    EXPECT_EQ(a.m_bTransformWithObject, b.m_bTransformWithObject);
    // One loop body serves both ends of the line: x and y are the arrow shapes of a and b, wx and
    // wy their widths.
    for (auto [x, y, wx, wy] :
         {std::tuple{a.m_pStartArrow, b.m_pStartArrow, a.m_fStartArrowWidth, b.m_fStartArrowWidth},
          std::tuple{a.m_pEndArrow, b.m_pEndArrow, a.m_fEndArrowWidth, b.m_fEndArrowWidth}}) {
        // Either both pens have an arrow at this end or neither has. The ASSERT keeps
        // ComparePPLines from getting one null shape.
        ASSERT_EQ(x == nullptr, y == nullptr);
        if (!x) continue;
        EXPECT_TRUE(ComparePPLines(x, y, 0.0f));
        EXPECT_FLOAT_EQ(wx, wy);
    }
}

void expectSameShadow(const CShadowValue& a, const CShadowValue& b)
{
    EXPECT_EQ(a.m_nType, b.m_nType);
    EXPECT_EQ(a.m_bRelative, b.m_bRelative);
    // The flag decides which pair of offsets counts. Only that pair is compared, as the other one
    // has no effect on the shadow's position.
    if (a.m_bRelative) {
        EXPECT_FLOAT_EQ(a.m_fRelativeX, b.m_fRelativeX);
        EXPECT_FLOAT_EQ(a.m_fRelativeY, b.m_fRelativeY);
    } else {
        EXPECT_EQ(a.m_nOffsetX, b.m_nOffsetX);
        EXPECT_EQ(a.m_nOffsetY, b.m_nOffsetY);
    }
    EXPECT_NEAR(a.m_fSkew, b.m_fSkew, 1e-3);
    // Each type is checked for the fields it draws with. A soft shadow needs colour, transparency
    // and blur, a brightness shadow just its brightness.
    switch (a.m_nType) {
    case SHADOWVALUE_COLOR: EXPECT_EQ(CColor(a.m_Color).GetRGB(1), CColor(b.m_Color).GetRGB(1)); break;
    case SHADOWVALUE_BRIGHTNESS: EXPECT_EQ(a.m_nBrightness, b.m_nBrightness); break;
    case SHADOWVALUE_SOFT:
        EXPECT_EQ(CColor(a.m_Color).GetRGB(1), CColor(b.m_Color).GetRGB(1));
        EXPECT_EQ(a.m_nTransparency, b.m_nTransparency);
        EXPECT_EQ(a.m_nBlur, b.m_nBlur);
        break;
    case SHADOWVALUE_TRANSPARENT: EXPECT_EQ(a.m_nTransparency, b.m_nTransparency); break;
    default: break;
    }
}

// ---- the cases ----

short patternImage()
{
    // A row of five 24-bit pixels takes 15 bytes, which is not a multiple of four, so an error in
    // row lengths shows up.
    const short image = KBLCreateImage(5, 3, 24);
    BYTE* bits = KBLGetBits(image);
    // The step 37 is odd, so no byte value repeats within 256 bytes: index 0 gives 11, index 1
    // gives 48, and index 7 gives 270, stored as 14. Shifted or swapped bytes therefore fail the
    // comparison.
    for (DWORD i = 0; i < KBLSizeImage(image); ++i) bits[i] = static_cast<BYTE>(i * 37 + 11);
    return image;
}

// Builds a fill with values that depend on its type, so that a field lost, swapped or taken from
// another type differs from what was saved.
CFillValue fillOfType(int type)
{
    CFillValue f;
    f.m_nType = type;
    // Odd types get 1 and even types 0, so both settings of the flag are saved across the loop
    // over all types.
    f.m_bTransformWithObject = type % 2;
    f.m_Color = CColor(RGB(200, 30, 60));
    if (type >= FILL_LINEAR && type <= FILL_CONTOUR) {
        // The horizontal centre moves with the type and the vertical one is fixed at 70. Type 4,
        // for instance, would get 24 and 70, so exchanging the two is noticed.
        f.m_nCenterX = 20 + type;
        f.m_nCenterY = 70;
        f.m_nAngle = 45 * type;
        f.m_nSteps = 30 + type;
        f.InsertStop(CColor(RGB(255, 0, 0)), 0, FALSE);
        // The middle stop sits at 35 and not at 50, so stops written in reverse order, which would
        // put it at 65, do not pass.
        f.InsertStop(CColor(RGB(0, 128, 0)), 35, FALSE);
        f.InsertStop(CColor(RGB(0, 0, 255)), 100, FALSE);
    }
    if (type == FILL_BITMAP) {
        f.SetBitmap(patternImage());
        f.m_bTile = 1;
        f.m_nTileWidth = 12000;
        f.m_nTileHeight = 8000;
    }
    return f;
}

// Sets every field that expectSamePen compares, so that a field missing from the saved record
// shows up as a difference.
CLineValue arrowPen()
{
    CLineValue p;
    p.m_nWidth = 750;
    p.m_Color = CColor(RGB(10, 90, 200));
    p.m_nJoin = PENJOIN_ROUND;
    p.m_nCap = PENCAP_ROUND;
    p.m_nMiterLimit = 4;
    p.m_fCalligraphyAngle = 30;
    p.m_nCalligraphyStretch = 60;
    // The two pattern words are complements of each other, so saving one twice or exchanging them
    // fails the comparison.
    p.m_dwPattern1 = 0xF0F0F0F0u;
    p.m_dwPattern2 = 0x0F0F0F0Fu;
    p.m_bTransformWithObject = 1;
    int n1 = 2, n2 = 5;
    float inset = 0;
    tagFMEGAPPLINE* a = CreateDefaultArrows(n1, &inset);
    tagFMEGAPPLINE* b = CreateDefaultArrows(n2, &inset);
    // Different shapes and the widths 2.5 and 3.25 tell the start from the end. This helper made
    // both shapes and deletes them once the pen has been given them.
    p.SetArrows(a, 2.5f, b, 3.25f);
    Delete(a);
    Delete(b);
    return p;
}

// Fills the fields of all types at once, although expectSameShadow later looks only at those the
// given type uses.
CShadowValue shadowOfType(int type)
{
    CShadowValue s;
    s.m_nType = type;
    // Odd types use the relative offsets and even types the absolute ones, so the loop over the
    // types covers both branches of the comparison.
    s.m_bRelative = type % 2;
    s.m_nOffsetX = 3000;
    // The two offsets have opposite signs, so exchanging them or dropping a sign is noticed.
    s.m_nOffsetY = -2000;
    s.m_fRelativeX = 12;
    s.m_fRelativeY = -7;
    s.m_fSkew = 20;
    s.m_nBrightness = 40;
    s.m_nTransparency = 55;
    s.m_nBlur = 2500;
    s.m_Color = CColor(RGB(30, 60, 90));
    return s;
}

// A value saved and loaded again, through a file and through a data object.
struct RoundTrip {
    std::string name;
    // The kind expected from the file, from the data object and in the loaded value alike.
    int kind;
    // Both save and put return 1 on success.
    std::function<int(const char*)> save;
    std::function<int(IDataObject*)> put;
    // Runs twice for each case, on the value from the file and on the one from the data object. It
    // only reads the value; the test frees it afterwards.
    std::function<void(const StyleValue&)> check;
};

std::vector<RoundTrip> roundTrips()
{
    std::vector<RoundTrip> cases;
    // Static because the lambdas capture nothing and run after this function has returned. A plain
    // local would be gone by then.
    static CColor red(RGB(255, 0, 0));
    cases.push_back({"red", STYLEVALUE_COLOR, [](const char* p) { return SaveColorStyleFile(p, &red); },
                     [](IDataObject* d) { return PutColorStyle(d, &red); },
                     [](const StyleValue& v) {
                         EXPECT_EQ(v.noColor, 0);
                         EXPECT_EQ(static_cast<CColor*>(v.object)->GetRGB(1), RGB(255, 0, 0));
                     }});
    static CColor cmyk = [] {
        CColor c;
        c.SetCMYK(10, 80, 30, 5);
        return c;
    }();
    cases.push_back({"cmyk", STYLEVALUE_COLOR, [](const char* p) { return SaveColorStyleFile(p, &cmyk); },
                     [](IDataObject* d) { return PutColorStyle(d, &cmyk); },
                     [](const StyleValue& v) {
                         auto* c = static_cast<CColor*>(v.object);
                         tagCOLORDATALITE lite{};
                         c->GetCDLite(&lite);
                         // The stored type proves that the colour stayed CMYK; comparing RGB
                         // values alone would accept a converted one.
                         EXPECT_EQ(lite.type, DWORD(COLORTYPE_CMYK));
                         EXPECT_EQ(c->GetCyan(), 10);
                         EXPECT_EQ(c->GetMagenta(), 80);
                         EXPECT_EQ(c->GetYellow(), 30);
                         EXPECT_EQ(c->GetBlack(), 5);
                     }});
    // A null colour is a value of its own: it loads with the kind of a colour and noColor set to
    // 1, so the check does not touch the object.
    cases.push_back({"no colour", STYLEVALUE_COLOR, [](const char* p) { return SaveColorStyleFile(p, nullptr); },
                     [](IDataObject* d) { return PutColorStyle(d, nullptr); },
                     [](const StyleValue& v) { EXPECT_EQ(v.noColor, 1); }});
    for (int type = FILL_NONE; type <= FILL_BITMAP; ++type) {
        // Every lambda holds a share of the value, which keeps it alive until the case list is
        // destroyed. std::function needs callables that can be copied, which rules out a
        // unique_ptr here.
        auto fill = std::make_shared<CFillValue>(fillOfType(type));
        cases.push_back({"fill " + std::to_string(type), STYLEVALUE_FILL,
                         [fill](const char* p) { return SaveFillStyleFile(p, fill.get()); },
                         [fill](IDataObject* d) { return PutFillStyle(d, fill.get()); },
                         [fill](const StyleValue& v) { expectSameFill(*fill, *static_cast<CFillValue*>(v.object)); }});
    }
    // A transparency is held in a CFillValue as well, so only the kind tells it from a radial fill
    // with the same fields.
    auto transparency = std::make_shared<CFillValue>(fillOfType(FILL_RADIAL));
    cases.push_back(
        {"transparency", STYLEVALUE_TRANSPARENCY,
         [transparency](const char* p) { return SaveTransparencyStyleFile(p, transparency.get()); },
         [transparency](IDataObject* d) { return PutTransparencyStyle(d, transparency.get()); },
         [transparency](const StyleValue& v) { expectSameFill(*transparency, *static_cast<CFillValue*>(v.object)); }});
    auto pen = std::make_shared<CLineValue>(arrowPen());
    cases.push_back({"pen with arrows and dashes", STYLEVALUE_PEN,
                     [pen](const char* p) { return SavePenStyleFile(p, pen.get()); },
                     [pen](IDataObject* d) { return PutPenStyle(d, pen.get()); },
                     [pen](const StyleValue& v) { expectSamePen(*pen, *static_cast<CLineValue*>(v.object)); }});
    auto noPen = std::make_shared<CLineValue>();
    noPen->m_bNoPen = 1;
    cases.push_back({"no pen", STYLEVALUE_PEN, [noPen](const char* p) { return SavePenStyleFile(p, noPen.get()); },
                     [noPen](IDataObject* d) { return PutPenStyle(d, noPen.get()); },
                     [](const StyleValue& v) { EXPECT_EQ(static_cast<CLineValue*>(v.object)->m_bNoPen, 1); }});
    for (int type = SHADOWVALUE_NONE; type <= SHADOWVALUE_TRANSPARENT; ++type) {
        auto shadow = std::make_shared<CShadowValue>(shadowOfType(type));
        cases.push_back(
            {"shadow " + std::to_string(type), STYLEVALUE_SHADOW,
             [shadow](const char* p) { return SaveShadowStyleFile(p, shadow.get()); },
             [shadow](IDataObject* d) { return PutShadowStyle(d, shadow.get()); },
             [shadow](const StyleValue& v) { expectSameShadow(*shadow, *static_cast<CShadowValue*>(v.object)); }});
    }
    return cases;
}

TEST_F(StyleFiles, EveryKindComesBackFromAFileAndFromADataObject)
{
    int n = 0;
    for (const RoundTrip& c : roundTrips()) {
        SCOPED_TRACE(c.name);
        // A number per case keeps the files apart, round0.kms, round1.kms and so on, so a failed
        // save cannot be hidden by the file of the case before.
        const std::string file = path(("round" + std::to_string(n++) + ".kms").c_str());
        ASSERT_EQ(c.save(file.c_str()), 1);
        EXPECT_EQ(GetStyleFileKind(file.c_str()), c.kind);
        StyleValue v{};
        ASSERT_EQ(LoadStyleFile(file.c_str(), &v), 1);
        EXPECT_EQ(v.kind, c.kind);
        c.check(v);
        FreeStyleValue(&v);
        // Freeing resets the kind and the object, which is what lets the same v be filled again
        // from the data object below.
        EXPECT_EQ(v.kind, 0);
        EXPECT_EQ(v.object, nullptr);

        IDataObject* data = newData();
        ASSERT_EQ(c.put(data), 1);
        // The block in the data object is the file's, byte for byte.
        const Bytes held = privateBlock(data), saved = readFile(file);
        // The held block may be longer than the file, because global memory can be rounded up. The
        // comparison is therefore cut to the file's length, and this ASSERT keeps that range
        // inside the block.
        ASSERT_GE(held.size(), saved.size());
        EXPECT_EQ(Bytes(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(saved.size())), saved);
        EXPECT_EQ(GetDataObjectStyleKind(data), c.kind);
        ASSERT_EQ(LoadStyleFromDataObject(data, &v), 1);
        EXPECT_EQ(v.kind, c.kind);
        c.check(v);
        FreeStyleValue(&v);
        data->Release();
    }
}

TEST_F(StyleFiles, TheHeaderCheckRefusesAnyOfItsFiveFieldsWrong)
{
    // Zero initialisation sets the fifth checked field, zero, to the value it needs; the other
    // four are assigned below.
    StyleHeader good{};
    good.headerSize = 92;
    good.magic = 0xD4015ADD;
    good.magic2 = 0x12345678;
    good.unitsPerInch = 25400;
    good.styleKind = 10;
    EXPECT_EQ(IsValidStyleHeader(&good), 1);
    EXPECT_EQ(IsValidStyleHeader(nullptr), 0);
    const std::vector<std::function<void(StyleHeader&)>> breaks = {
        [](StyleHeader& h) { h.headerSize = 96; }, [](StyleHeader& h) { h.magic = 0xD4015ADE; },
        [](StyleHeader& h) { h.magic2 = 0x87654321; }, [](StyleHeader& h) { h.zero = 1; },
        [](StyleHeader& h) { h.unitsPerInch = 2540; }};
    for (size_t i = 0; i < breaks.size(); ++i) {
        // Starts from a fresh copy each time, so exactly one field is wrong and a refusal can be
        // put down to that field.
        StyleHeader h = good;
        breaks[i](h);
        EXPECT_EQ(IsValidStyleHeader(&h), 0) << i;
        // A file with that header is none either.
        Bytes bytes(sizeof h);
        std::memcpy(bytes.data(), &h, sizeof h);
        const std::string file = path("broken.kms");
        writeFile(file, bytes);
        EXPECT_EQ(GetStyleFileKind(file.c_str()), 0) << i;
    }
    // Header kinds 10 to 13 turn into 2, 4, 8 and 16, and 70 turns into 1. The kinds 0 and 14 are
    // not known and give 0, although the header is otherwise valid.
    for (auto [header, kind] : {std::pair{10u, 2}, {11u, 4}, {12u, 8}, {13u, 16}, {70u, 1}, {0u, 0}, {14u, 0}}) {
        StyleHeader h = good;
        h.styleKind = header;
        EXPECT_EQ(StyleKindFromHeader(&h), kind) << header;
    }
}

TEST_F(StyleFiles, TheSavedHeaderReadsBackInAnotherProgram)
{
    CFillValue fill = fillOfType(FILL_LINEAR);
    const std::string file = path("header.kms");
    ASSERT_EQ(SaveFillStyleFile(file.c_str(), &fill), 1);
    // Python reads fixed little-endian offsets without any knowledge of the C++ struct, so padding
    // or reordered fields in StyleHeader would show. The path stands in single quotes for the
    // shell and must not contain one itself.
    const std::string script = "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
                               "print(*struct.unpack_from('<IIII',d,0), struct.unpack_from('<I',d,20)[0], "
                               "struct.unpack_from('<I',d,36)[0], struct.unpack_from('<I',d,44)[0], "
                               "struct.unpack_from('<I',d,56)[0], len(d))\" '" +
                               file + "'";
    FILE* pipe = ::popen(script.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    // When python3 is missing or the script fails, nothing arrives on the pipe and the test stops
    // here.
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    unsigned v[9] = {};
    // Nine numbers are expected: four from offset 0, then one each from 20, 36, 44 and 56, and
    // last the file's length.
    ASSERT_EQ(
        std::sscanf(line, "%u %u %u %u %u %u %u %u %u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]),
        9);
    EXPECT_EQ(v[0], 92u);
    EXPECT_EQ(v[1], 0xD4015ADDu);
    EXPECT_EQ(v[2], 0x12345678u);
    EXPECT_EQ(v[3], 0u);
    EXPECT_EQ(v[4], 25400u);
    EXPECT_EQ(v[5], 0u);   // no preview
    EXPECT_EQ(v[6], 10u);  // a fill
    EXPECT_EQ(v[7], v[8]); // the block is the whole file
}

TEST_F(StyleFiles, TheValidPrivateBlockWinsOverADroppedFileAndOnlyTheFirstFileCounts)
{
    CColor blue(RGB(0, 0, 255));
    const std::string kms = path("blue.kms"), caps = path("BLUE.KMS"), kmf = path("drawing.kmf");
    ASSERT_EQ(SaveColorStyleFile(kms.c_str(), &blue), 1);
    // The two names differ only in case, so they are two files only where the file system tells
    // case apart.
    ASSERT_EQ(SaveColorStyleFile(caps.c_str(), &blue), 1);
    writeFile(kmf, readFile(kms)); // a style block under a drawing's name

    // Both: the block's shadow wins.
    CShadowValue shadow = shadowOfType(SHADOWVALUE_SOFT);
    IDataObject* both = newData();
    // The block holds a shadow and the file a colour, so the kind that comes back tells which
    // source was used.
    ASSERT_EQ(PutShadowStyle(both, &shadow), 1);
    offerFiles(both, {kms});
    EXPECT_EQ(GetDataObjectStyleKind(both), STYLEVALUE_SHADOW);
    StyleValue v{};
    ASSERT_EQ(LoadStyleFromDataObject(both, &v), 1);
    EXPECT_EQ(v.kind, STYLEVALUE_SHADOW);
    FreeStyleValue(&v);
    both->Release();

    // A damaged block: the dropped file.
    IDataObject* damaged = newData();
    Bytes bad = readFile(kms);
    // Byte 12 is the lowest byte of the fourth header field, which has to be 0. The block is still
    // offered under the right format but fails the header check.
    bad[12] = 1;
    offer(damaged, StylePrivateFormat(), bad);
    offerFiles(damaged, {kms});
    ASSERT_EQ(LoadStyleFromDataObject(damaged, &v), 1);
    EXPECT_EQ(v.kind, STYLEVALUE_COLOR);
    EXPECT_EQ(static_cast<CColor*>(v.object)->GetRGB(1), RGB(0, 0, 255));
    FreeStyleValue(&v);
    damaged->Release();

    // The extension in capitals counts; a drawing's name first does not, even
    // with a style file behind it.
    IDataObject* capitals = newData();
    offerFiles(capitals, {caps});
    EXPECT_EQ(GetDataObjectStyleKind(capitals), STYLEVALUE_COLOR);
    capitals->Release();
    IDataObject* drawingFirst = newData();
    // The first file holds the bytes of a valid style, so the refusal can only come from its name.
    // The second file would load on its own, which shows that the search does not go on to it.
    offerFiles(drawingFirst, {kmf, kms});
    EXPECT_EQ(GetDataObjectStyleKind(drawingFirst), 0);
    EXPECT_EQ(LoadStyleFromDataObject(drawingFirst, &v), 0);
    drawingFirst->Release();
}

TEST_F(StyleFiles, ADrawingBlockIsNoStyleAndAnEmptyValueFreesToKindZero)
{
    CColor red(RGB(255, 0, 0));
    IDataObject* data = newData();
    ASSERT_EQ(PutColorStyle(data, &red), 1);
    Bytes block = privateBlock(data);
    data->Release();
    // Byte 44 is the low byte of the little-endian style kind. The kinds in use are all below 256,
    // so clearing it makes the whole field 0 and leaves the rest of the header valid.
    block[44] = 0; // style kind 0: a drawing
    const std::string file = path("drawing-kind.kms");
    writeFile(file, block);
    StyleValue v{};
    EXPECT_EQ(LoadStyleFile(file.c_str(), &v), 0);
    EXPECT_EQ(v.kind, 0);
    EXPECT_EQ(v.object, nullptr);
    EXPECT_EQ(LoadStyleFile(path("missing.kms").c_str(), &v), 0);
    // A pipe under a style file's name is none, and waits for no writer.
    const std::string pipe = path("pipe.kms");
    // mkfifo fails when the name already exists, which is why the pipe is unlinked again below.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // here, so a loader that opened it that way would hang the test instead of failing it.
    EXPECT_EQ(GetStyleFileKind(pipe.c_str()), 0);
    EXPECT_EQ(LoadStyleFile(pipe.c_str(), &v), 0);
    ::unlink(pipe.c_str());

    StyleValue empty{0, nullptr, 0};
    // Freeing a value that holds nothing has to be harmless, and the value has to remain usable
    // for the load that follows.
    FreeStyleValue(&empty);
    EXPECT_EQ(empty.kind, 0);
    // Loaded again after it.
    const std::string good = path("again.kms");
    ASSERT_EQ(SaveColorStyleFile(good.c_str(), &red), 1);
    ASSERT_EQ(LoadStyleFile(good.c_str(), &empty), 1);
    FreeStyleValue(&empty);
}

TEST_F(StyleFiles, DocumentStylesLoadByTheirClassAndOtherClassesAreNoStyle)
{
    IUnknown* document = newDocument();
    ASSERT_NE(document, nullptr);
    // The ids start at -1, so one that was never written is not mistaken for style 0.
    LONG fill = -1, pen = -1, shadow = -1, transparency = -1;
    ASSERT_EQ(styleCreateSolidFill(&fill, document, RGB(0, 200, 100), STYLEREC_FILL, FALSE), S_OK);
    // The same call makes fills and transparencies; the record class passed to it is what
    // GetDocumentStyleKind later tells them apart by.
    ASSERT_EQ(styleCreateSolidFill(&transparency, document, RGB(128, 128, 128), STYLEREC_TRANSPARENCY, FALSE), S_OK);
    ASSERT_EQ(styleCreatePen(&pen, document, kSolidPatternWord, kSolidPatternWord, 420, RGB(5, 6, 7), PENJOIN_MITER,
                             PENCAP_SQUARE, 3, 0, 0, 1, -1, -1, 0),
              S_OK);
    CShadowValue soft = shadowOfType(SHADOWVALUE_SOFT);
    tagMORSHADOWSTYLEDATA record;
    // The document's style is made from the record of the very value it is compared with below, so
    // soft serves as the expected result.
    soft.GetShadowStyleData(&record);
    ASSERT_EQ(styleCreateShadow(&shadow, document, &record), S_OK);
    LONG font = -1;
    ASSERT_EQ(styleCreateFont(&font, document, "Sans", 0, 12, 0, -1, -1, -1), S_OK);

    EXPECT_EQ(GetDocumentStyleKind(document, fill), STYLEVALUE_FILL);
    EXPECT_EQ(GetDocumentStyleKind(document, transparency), STYLEVALUE_TRANSPARENCY);
    EXPECT_EQ(GetDocumentStyleKind(document, pen), STYLEVALUE_PEN);
    EXPECT_EQ(GetDocumentStyleKind(document, shadow), STYLEVALUE_SHADOW);
    // The font is an existing style of a class that is no style value, while 100000 is no style of
    // this small document at all. Both give 0.
    EXPECT_EQ(GetDocumentStyleKind(document, font), 0);
    EXPECT_EQ(GetDocumentStyleKind(document, 100000), 0);

    StyleValue v{};
    ASSERT_EQ(LoadDocumentStyle(document, fill, &v), 1);
    EXPECT_EQ(static_cast<CFillValue*>(v.object)->m_nType, FILL_SOLID);
    EXPECT_EQ(CColor(static_cast<CFillValue*>(v.object)->m_Color).GetRGB(1), RGB(0, 200, 100));
    FreeStyleValue(&v);
    ASSERT_EQ(LoadDocumentStyle(document, pen, &v), 1);
    EXPECT_EQ(static_cast<CLineValue*>(v.object)->m_nWidth, 420);
    EXPECT_EQ(static_cast<CLineValue*>(v.object)->m_nCap, PENCAP_SQUARE);
    FreeStyleValue(&v);
    ASSERT_EQ(LoadDocumentStyle(document, shadow, &v), 1);
    expectSameShadow(soft, *static_cast<CShadowValue*>(v.object));
    FreeStyleValue(&v);
    EXPECT_EQ(LoadDocumentStyle(document, font, &v), 0);

    // A bitmap fill of the document: its image comes along, a copy of its own.
    const short image = patternImage();
    LONG bitmap = -1, bitmapFill = -1;
    // The image has to be a style of the document first, because the fill refers to it by its id.
    ASSERT_EQ(styleCreateBitmap(&bitmap, document, image), S_OK);
    ASSERT_EQ(styleCreateBitmapFill(&bitmapFill, document, TRUE, 7000, 9000, bitmap, STYLEREC_FILL, FALSE), S_OK);
    ASSERT_EQ(LoadDocumentStyle(document, bitmapFill, &v), 1);
    CFillValue expected;
    expected.m_nType = FILL_BITMAP;
    // expectSameFill demands equal pixels but different handles, so it also proves that the loaded
    // fill does not share the image this value was given. It compares the transform flag too,
    // which keeps its initial value here.
    expected.SetBitmap(image);
    expected.m_bTile = 1;
    expected.m_nTileWidth = 7000;
    expected.m_nTileHeight = 9000;
    expectSameFill(expected, *static_cast<CFillValue*>(v.object));
    FreeStyleValue(&v);
    document->Release();
}

} // namespace
