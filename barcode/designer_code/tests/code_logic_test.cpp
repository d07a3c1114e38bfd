// The designer's code rules without windows: size indexes, panels by type,
// the generators' stored-back values, the export label, the info line and
// item keys.
#include "barcode/designer_code/code_logic.h"

#include "barcode/bc_common.h"
#include "barcode/bc_sizesteps.h"

#include <gtest/gtest.h>

using namespace bcdesign;

namespace {

// The id itself comes back in angle brackets, so an expected line such as "<200>: 31.50 mm" shows
// which text was asked for at which place and does not depend on the wording of the resources.
std::string Label(UINT id)
{
    return "<" + std::to_string(id) + ">";
}

// Owns one generated code and frees it at the end of the scope, also when an ASSERT leaves the
// test early. Do not copy it: both copies would free the same pointer. A refused code is held as
// null, which the bool conversion reports.
struct Result {
    BarCodeResult* r;
    explicit Result(BarCodeResult* p) : r(p) {}
    ~Result() { FreeBarCodeResult(r); }
    BarCodeResult* operator->() const { return r; }
    explicit operator bool() const { return r != nullptr; }
};

// The size is fixed at 40 by 15 here, so the tests can tell a size that was written back from one
// that was left alone.
CBarCodeItem Item()
{
    CBarCodeItem it = DesignerStartItem();
    it.Xdim = 40.0;
    it.Ydim = 15.0;
    return it;
}

} // namespace

// Taking the index off the expected values gives the start of each resolution's block: 24, 28, 33,
// 40 and 50 for EAN and 14, 20, 29, 41 and 59 for ITF at 200, 300, 400, 600 and 1200 dpi. So index
// 3 at 600 dpi becomes 43 and 44. At 250, 2400 and 0 dpi the index comes back unchanged.
TEST(DesignerSizes, ResolutionBlocksAreAddedForKnownResolutionsOnly)
{
    const struct {
        INT dpi, index, ean, itf;
    } cases[] = {{200, 1, 25, 15},  {300, 0, 28, 20}, {400, 2, 35, 31}, {600, 3, 43, 44},
                 {1200, 4, 54, 63}, {250, 3, 3, 3},   {2400, 5, 5, 5},  {0, 0, 0, 0}};
    for (const auto& c : cases) {
        const SizeIndexes s = DesignerSizeIndexes(c.index, c.dpi);
        EXPECT_EQ(s.ean, c.ean) << c.dpi;
        EXPECT_EQ(s.itf, c.itf) << c.dpi;
    }
}

// The check argument shows in type 12, whose main limit is 5 with it and 6 without. The 17
// characters of type 7 are 13 digits and 4 hyphens.
TEST(DesignerPanels, EachTypeGetsItsTemplateModeAndLimits)
{
    const struct {
        INT type;
        BOOL check;
        UINT templ;
        INT mode, main, second, counter, addOn, price;
        bool ean128, ocrb;
    } cases[] = {
        {0, 1, 1004, 0, 255, 0, 1, -1, -1, false, false},
        {4, 1, 1004, 0, 255, 0, 1, -1, -1, false, false}, // the 2-of-5 panel, not the previous one
        {6, 1, 1008, 5, 9, 0, -1, 1, 1, false, true},
        {7, 1, 1008, 5, 17, 0, -1, 1, 0, false, true},  // room for 978-x-xx-xxxxxx-x
        {8, 1, 1000, 0, 13, 0, -1, 1, -1, false, true}, // with a copied check digit
        {9, 1, 1000, 0, 7, 0, -1, 0, -1, false, true},
        {10, 1, 1000, 0, 11, 0, -1, 1, -1, false, true},
        {11, 1, 1007, 0, 5, 5, -1, 1, -1, false, true},
        {12, 1, 1004, 0, 5, 0, 1, -1, -1, false, false},
        {12, 0, 1004, 0, 6, 0, 1, -1, -1, false, false},
        {13, 1, 1004, 0, 13, 0, 1, -1, -1, false, false},
        {14, 0, 1004, 0, 16, 0, 1, -1, -1, false, false},
        {15, 1, 1004, 4, 255, 0, 0, -1, -1, true, false},
        {16, 1, 1004, 3, 255, 0, 0, -1, -1, false, false},
        {17, 1, 1004, 2, 255, 0, 0, -1, -1, false, false},
        {18, 1, 1004, 2, 255, 0, 0, -1, -1, false, false},
        {19, 1, 1002, 1, 255, 0, -1, -1, -1, false, false},
    };
    for (const auto& c : cases) {
        // A fresh plan for each row keeps fields of the row before from passing for this one's,
        // and the ASSERT stops before an unfilled plan is read.
        PanelPlan p;
        ASSERT_TRUE(PanelPlanFor(c.type, c.check, &p)) << c.type;
        EXPECT_EQ(p.templateId, c.templ) << c.type;
        EXPECT_EQ(p.filterMode, c.mode) << c.type;
        EXPECT_EQ(p.mainLimit, c.main) << c.type;
        EXPECT_EQ(p.secondLimit, c.second) << c.type;
        EXPECT_EQ(p.counter, c.counter) << c.type;
        EXPECT_EQ(p.addOn, c.addOn) << c.type;
        EXPECT_EQ(p.priceCode, c.price) << c.type;
        EXPECT_EQ(p.ean128, c.ean128) << c.type;
        EXPECT_EQ(p.forceOcrb, c.ocrb) << c.type;
    }
    // The numbers just outside both ends, 20 and -1, have no plan and are refused by the return
    // value.
    PanelPlan p;
    EXPECT_FALSE(PanelPlanFor(20, 1, &p));
    EXPECT_FALSE(PanelPlanFor(-1, 1, &p));
}

// The item is both input and output: type 17 writes the width it could really draw back into it,
// while type 8 must leave 40 by 15 exactly as they were.
TEST(DesignerGeneration, FreelySizedTypesStoreTheRealisedSizeOthersKeepTheirs)
{
    {
        CBarCodeItem it = Item();
        GenerationInput in;
        in.type = 17;
        in.text = "CODE39";
        std::string density;
        // Modules rounded to whole 300-dpi dots realise another width.
        Result r(GenerateDesignerCode(nullptr, in, &it, 300, 1, kPreviewUnitsPerInch, &density));
        ASSERT_TRUE(r);
        // The two checks belong together: the width must have changed, yet stay within 8 of the 40
        // asked for.
        EXPECT_NE(it.Xdim, 40.0);
        EXPECT_NEAR(it.Xdim, 40.0, 8.0);
        EXPECT_FALSE(density.empty());
    }
    {
        CBarCodeItem it = Item();
        GenerationInput in;
        in.type = 8;
        in.text = "400638133393";
        // The density text is optional; here null is passed for it.
        Result r(GenerateDesignerCode(nullptr, in, &it, 300, 1, kPreviewUnitsPerInch, nullptr));
        ASSERT_TRUE(r);
        EXPECT_EQ(it.Xdim, 40.0);
        EXPECT_EQ(it.Ydim, 15.0);
    }
    CBarCodeItem it = Item();
    GenerationInput in;
    in.type = 20;
    // An unknown type gives null and no result to free, so no Result is needed around the call.
    EXPECT_EQ(GenerateDesignerCode(nullptr, in, &it, 2400, 0, kPreviewUnitsPerInch, nullptr), nullptr);
}

TEST(DesignerGeneration, Ean8IgnoresTheAddOnAndUnknownResolutionsUseTheFreeSizes)
{
    CBarCodeItem it = Item();
    // By the size index test, index 3 stays 3 at 250 and 2400 dpi, while 300 dpi moves it to 28 +
    // 3 = 31.
    it.iSizeIndex = 3;
    GenerationInput in;
    in.type = 9;
    in.text = "9638507";
    // Generated before the add-on is set, because the same input is used again; the add-on is then
    // the sole difference between the two codes.
    Result plain(GenerateDesignerCode(nullptr, in, &it, 2400, 0, kExportUnitsPerInch, nullptr));
    in.addOn = "12";
    Result withAddOn(GenerateDesignerCode(nullptr, in, &it, 2400, 0, kExportUnitsPerInch, nullptr));
    ASSERT_TRUE(plain && withAddOn);
    EXPECT_EQ(plain->background.right, withAddOn->background.right);
    EXPECT_EQ(plain->bars->nLines, withAddOn->bars->nLines);

    in.type = 8;
    in.text = "400638133393";
    in.addOn = "";
    Result at250(GenerateDesignerCode(nullptr, in, &it, 250, 0, kExportUnitsPerInch, nullptr));
    Result free(GenerateDesignerCode(nullptr, in, &it, 2400, 0, kExportUnitsPerInch, nullptr));
    Result at300(GenerateDesignerCode(nullptr, in, &it, 300, 0, kExportUnitsPerInch, nullptr));
    ASSERT_TRUE(at250 && free && at300);
    // 250 dpi has no block of its own, so its extent must equal that at 2400 dpi, and the 300 dpi
    // one must differ.
    EXPECT_EQ(at250->background.right, free->background.right);
    EXPECT_NE(at300->background.right, free->background.right);
}

TEST(DesignerExportLabel, NameIsPlacedTwoMillimetresOutsideTheExtent)
{
    CBarCodeItem it = Item();
    GenerationInput in;
    in.type = 16;
    in.text = "ABC";
    // Positions 1 to 4 are left, right, above and below the code. The values next to that range, 0
    // and 5, must attach nothing although the name is switched on.
    const struct {
        INT pos;
        bool label;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {0, false}, {5, false}};
    for (const auto& c : cases) {
        it.bShowName = 1;
        it.iNamepos = c.pos;
        it.szFontNameLabel = "Label Face";
        it.iFontSizeLabel = 9;
        Result r(GenerateDesignerCode(nullptr, in, &it, 2400, 0, kExportUnitsPerInch, nullptr));
        ASSERT_TRUE(r);
        AttachExportLabel(r.r, it, "Box 1");
        // The extent is in thousandths of a millimetre, so the 2000 below is the gap of two
        // millimetres.
        const RECT e = r->background;
        if (!c.label) {
            // Without a label there is no placement, font or position to compare, so the row ends
            // here.
            EXPECT_EQ(r->label, nullptr) << c.pos;
            continue;
        }
        ASSERT_NE(r->label, nullptr);
        EXPECT_STREQ(r->label, "Box 1");
        EXPECT_EQ(r->labelPlacement, c.pos);
        EXPECT_STREQ(r->labelFont.lfFaceName, "Label Face");
        // A negative height asks GDI for the character height without the internal leading; the
        // item's 9 must arrive as -9.
        EXPECT_EQ(r->labelFont.lfHeight, -9);
        // Indexed by the position itself, so slot 0 is a filler that no row reads.
        const POINT want[5] = {{},
                               {-2000, (e.bottom - e.top) / 2},
                               {e.right + 2000, (e.bottom - e.top) / 2},
                               {(e.right - e.left) / 2, e.top - 2000},
                               {(e.right - e.left) / 2, e.bottom + 2000}};
        EXPECT_EQ(r->labelPosition.x, want[c.pos].x) << c.pos;
        EXPECT_EQ(r->labelPosition.y, want[c.pos].y) << c.pos;
    }
    // Shown but empty: no label.
    it.iNamepos = 3;
    // The position is valid again and the name still switched on, so the empty text alone must
    // keep the label away.
    Result r(GenerateDesignerCode(nullptr, in, &it, 2400, 0, kExportUnitsPerInch, nullptr));
    AttachExportLabel(r.r, it, "");
    EXPECT_EQ(r->label, nullptr);
}

TEST(DesignerInfoLine, FormsByTypeFamily)
{
    CBarCodeItem it = Item();
    it.Xdim = 31.5;
    it.Ydim = 12.25;
    it.fLWR = 2.5f;
    it.fICS = 1.0f;
    it.iQuietZone = 10;
    it.bCheckSum = 0;
    it.bCropMarks = 1;
    it.bFullBorder = 1;
    it.bQuietZoneIndicator = 0;
    it.iSizePercent = 100;
    it.iHeightPercent = 90;
    // The three forms differ in their optional parts: type 19 shows both <207> and <206>, type 3
    // drops <207>, and type 18 drops both.
    EXPECT_EQ(BuildInfoLine(19, &it, 2400, "dens", Label),
              "<200>: 31.50 mm, <201>: 12.25 mm, <196>: <57676>, <207>: 1.0, <206>: 2.5, <204>: 10, dens");
    EXPECT_EQ(BuildInfoLine(3, &it, 2400, "dens", Label),
              "<200>: 31.50 mm, <201>: 12.25 mm, <196>: <57676>, <206>: 2.5, <204>: 10, dens");
    EXPECT_EQ(BuildInfoLine(18, &it, 2400, "dens", Label),
              "<200>: 31.50 mm, <201>: 12.25 mm, <196>: <57677>, <204>: 10, dens");
    // Switched on for the form that gives percentages. There 57675 follows <196>, while further up
    // 57676 did so with the flag off in types 19 and 3.
    it.bCheckSum = 1;
    EXPECT_EQ(BuildInfoLine(12, &it, 2400, "dens", Label),
              "<194>: 100 %, <195>: 90 %, <196>: <57675>, <202>: <57675>, <203>: <57675>, <204>: 10");
    EXPECT_EQ(BuildInfoLine(20, &it, 2400, "dens", Label), "<208>");
    // A size no item keeps still reads as a number, every digit of it.
    CBarCodeItem huge = it;
    // 1e70 has 71 digits before the point, so the formatted width is 74 characters long and must
    // not be cut by a buffer sized for ordinary widths.
    huge.Xdim = 1e70;
    const std::string wide = BuildInfoLine(18, &huge, 2400, "dens", Label);
    ASSERT_EQ(wide.rfind("<200>: ", 0), 0u) << wide;
    // The prefix "<200>: " is seven characters long, so the number runs from offset 7 up to the
    // first " mm".
    const std::string width = wide.substr(7, wide.find(" mm") - 7);
    ASSERT_EQ(width.size(), 71u + 3u) << wide; // 71 digits, the point and two decimals
    // The first character that is no digit must be the point at offset 71, which proves the digits
    // before it unbroken.
    EXPECT_EQ(width.find_first_not_of("0123456789"), 71u) << wide;
    EXPECT_EQ(width.substr(71), ".00") << wide;
    EXPECT_NE(wide.find(" mm, <201>: 12.25 mm, "), std::string::npos) << wide;
    EXPECT_EQ(BuildInfoLine(-1, &it, 2400, "dens", Label), "<208>");

    // The nearest size the resolution reproduces, kept by the item.
    it.iSizePercent = 100;
    it.iSizeIndex = 0;
    // The call changes the item: 100 % at index 0 turns into 101 % at index 1, and the line
    // already shows the new value. Reading the item before the call would give the old one.
    const std::string line = BuildInfoLine(6, &it, 300, "dens", Label);
    EXPECT_EQ(it.iSizePercent, 101);
    EXPECT_EQ(it.iSizeIndex, 1);
    EXPECT_EQ(line, "<194>: 101 %, <195>: 90 %, <196>: <57677>, <202>: <57675>, <205>: <57676>");
}

TEST(DesignerKeys, NextFreeKeySkipsUsedKeysAndAdvances)
{
    CBarCodeItemList items(3);
    items[0].iKey = 1;
    items[1].iKey = 2;
    items[2].iKey = 4;
    INT last = 0;
    // Counting up from 0, 1 and 2 are taken, so 3 is the first free key. It is not put into the
    // list, yet the next call gives 5, because the search goes on from the last key given and 4 is
    // taken.
    EXPECT_EQ(NextFreeItemKey(&items, &last), 3);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(NextFreeItemKey(&items, &last), 5);
    INT none = 7;
    // Without a list no key is in use, so the next number after 7 is taken.
    EXPECT_EQ(NextFreeItemKey(nullptr, &none), 8);

    EXPECT_EQ(FindItemByKey(&items, 4)->iKey, 4);
    EXPECT_EQ(FindItemByKey(&items, 9), nullptr);
    // The return value is the number of items removed, so a second try with the same key gives 0.
    // The remaining items keep their order, which puts key 4 at index 1.
    EXPECT_EQ(RemoveItemByKey(&items, 2), 1);
    EXPECT_EQ(RemoveItemByKey(&items, 2), 0);
    EXPECT_EQ(RemoveItemByKey(nullptr, 1), 0);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].iKey, 4);
}

TEST(DesignerExportFormats, ExtensionsAndStartFilters)
{
    // Filter positions count from 1. The extension is compared in capitals: "emf" is not
    // recognised and falls back to 2, as the empty one does.
    EXPECT_EQ(StartFilterFor("BMP"), 1);
    EXPECT_EQ(StartFilterFor("WMF"), 2);
    EXPECT_EQ(StartFilterFor("EMF"), 3);
    EXPECT_EQ(StartFilterFor("KMF"), 4);
    EXPECT_EQ(StartFilterFor("emf"), 2);
    EXPECT_EQ(StartFilterFor(""), 2);
    EXPECT_EQ(ExportFormatOf("TXT"), ExportFormat::None);
}
