/*
 * Checks how the settings of the bar-code dialog and of the designer travel between their structs
 * and the registry, and how typed field values are judged against their limits. A typical test
 * writes raw values or fills a struct, calls SaveSettings or LoadSettings, and compares either the
 * stored form or a second struct loaded from it. The fixture clears the stored keys before each
 * test, because the tests share one private database. Further tests cover several instances saving
 * to the same keys, the recent-file list, and number texts under a locale with a decimal comma.
 */
#include <gtest/gtest.h>
#include "kv_test_scratch.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "barcode/ui/designer_settings.h"
#include "barcode/ui/dialog_settings.h"
#include "registry_fixture.h"
#include "test_strings.h"

using namespace bcuitest;

namespace {

// Registered during static initialisation, so the environment is in place before the tests are
// started from main. GoogleTest takes ownership of the object, which is why nothing deletes it
// here.
const auto* g_registry = ::testing::AddGlobalTestEnvironment(new PrivateRegistry);

// Removes what an earlier test stored under the dialog and designer keys, so that a test may count
// on first-run defaults and does not depend on the order of the tests.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeleteUserKey(kBarCodeDialogKey);
        DeleteUserKey(kDesignerKey);
    }
};

// A decimal-comma locale, compiled into a private folder once.
class CommaLocale {
public:
    // Compiles the locale on the first call and remembers whether that worked; setlocale runs
    // again on each call that gets past that. On false the locale is unchanged and the caller
    // should skip its test.
    static bool Use()
    {
        static const bool made = Make();
        return made && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
    // Use() is static and makes no object, so a test that switched the locale must also hold a
    // CommaLocale. Its destructor brings back "C" for the tests that follow.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }

private:
    static bool Make()
    {
        static std::string dir = (KvTestScratch() / "kv-bcui-locale-XXXXXX").string();
        if (!mkdtemp(dir.data())) return false;
        // The output folder is named like the locale asked for in Use(), since setlocale looks for
        // a folder of that name below LOCPATH. A system without localedef or its sources gives a
        // non-zero status and so false.
        const std::string command = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        // Has to be set before Use() calls setlocale, which reads it to find the compiled locale.
        setenv("LOCPATH", dir.c_str(), 1);
        return true;
    }
};

// With the key deleted no value can be read, so what is compared here is what LoadSettings puts in
// for missing values. A default changed in the settings code has to be changed here too.
TEST_F(Settings, DialogFirstRunDefaults)
{
    BarCodeDialogSettings s;
    s.LoadSettings();
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.x, 60.0f);
    EXPECT_EQ(s.y, 20.0f);
    EXPECT_EQ(s.p, 3.0f);
    EXPECT_EQ(s.m, 1.0f);
    EXPECT_EQ(s.R, 10);
    EXPECT_EQ(s.factor25, 3);
    EXPECT_EQ(s.bwr, 0.0);
    EXPECT_EQ(s.controlnumber, 1);
    EXPECT_EQ(s.readable, 1);
    EXPECT_EQ(s.percentheight, 100);
    EXPECT_EQ(s.size, 2);
    EXPECT_EQ(s.DPI, 5);
    EXPECT_EQ(s.ITFborderfull, 0);
    EXPECT_EQ(s.corners, 0);
    EXPECT_EQ(s.quietzoneindicator, 0);
    EXPECT_EQ(s.pricecode, "00");
    EXPECT_EQ(s.font, "");
    EXPECT_EQ(s.fontsize, "12");
    EXPECT_EQ(s.data, "");
}

// LoadSettings limits just some of the numbers. A code of 25 becomes 19 and a height of 10 becomes
// 25, while size and R come through as stored.
TEST_F(Settings, DialogReadsClampCodeAndHeight)
{
    SetDword(kBarCodeDialogKey, "code", 25);
    SetDword(kBarCodeDialogKey, "percentheight", 10);
    SetDword(kBarCodeDialogKey, "size", 30); // a list position: taken as it is
    SetDword(kBarCodeDialogKey, "R", 500);   // corrected by the field limits later
    BarCodeDialogSettings s;
    s.LoadSettings();
    EXPECT_EQ(s.code, 19);
    EXPECT_EQ(s.percentheight, 25);
    EXPECT_EQ(s.size, 30);
    EXPECT_EQ(s.R, 500);
    // The first exchange with the controls raises the height to 50.
    const FieldJudgement j = JudgeField(*FindFieldLimit(1048), std::to_string(s.percentheight));
    // Loading and the field have different lower limits: 25 passes the load, but control 1048
    // starts at 50.
    EXPECT_TRUE(j.outOfRange);
    EXPECT_EQ(j.text, "50");
    // Stored as the unsigned 0xFFFFFFFC, which must be read back as the signed -4 to end at the
    // lower limit 0 and not at the upper one.
    SetDword(kBarCodeDialogKey, "code", static_cast<DWORD>(-4));
    s.LoadSettings();
    EXPECT_EQ(s.code, 0);
}

// Saves values that differ from the defaults, so that a field lost on the way shows up as its
// default after loading. The stored texts are checked as well, because a round trip alone would
// not notice a changed format.
TEST_F(Settings, DialogRoundTripAndStoredForms)
{
    BarCodeDialogSettings s;
    s.x = 45.5f;
    s.y = 12.25f;
    s.bwr = 0.123456789;
    s.m = 2.5f;
    s.p = 2.0f;
    s.data = "ABC\\FNC1";
    s.addon = "12";
    s.pricecode = "07";
    s.font = "DejaVu Sans";
    s.fontsize = "14";
    s.code = 16;
    s.percentheight = 150;
    s.size = 4;
    s.factor25 = 7;
    s.R = 20;
    s.DPI = 2;
    s.ITFborderfull = 1;
    s.corners = 1;
    s.readable = 0;
    s.controlnumber = 0;
    s.quietzoneindicator = 1;
    s.halfheight = 1;
    s.SaveSettings();

    // Real numbers are stored as text of width 16 with six decimals: seven spaces and the nine
    // characters of 45.500000.
    EXPECT_EQ(GetText(kBarCodeDialogKey, "x"), "       45.500000");
    EXPECT_EQ(GetText(kBarCodeDialogKey, "bwr"), "        0.123457");
    EXPECT_EQ(GetText(kBarCodeDialogKey, "data"), "ABC\\FNC1");
    EXPECT_EQ(GetDword(kBarCodeDialogKey, "code"), 16u);
    // The value's name in the registry differs from the member's name factor25.
    EXPECT_EQ(GetDword(kBarCodeDialogKey, "25factor"), 7u);
    EXPECT_EQ(GetDword(kBarCodeDialogKey, "halfheight"), 1u);

    BarCodeDialogSettings back;
    back.LoadSettings();
    EXPECT_EQ(back.x, 45.5f);
    EXPECT_EQ(back.y, 12.25f);
    // bwr is a double, but its text is read back through a float. 0.123456789 is stored as
    // 0.123457, and the nearest float to that, widened again, is what comes back. Values such as
    // 45.5 and 12.25 are exact in both types and return unchanged.
    EXPECT_EQ(back.bwr, static_cast<double>(0.123457f)); // float precision only
    EXPECT_EQ(back.m, 2.5f);
    EXPECT_EQ(back.p, 2.0f);
    EXPECT_EQ(back.data, s.data);
    EXPECT_EQ(back.addon, "12");
    EXPECT_EQ(back.pricecode, "07");
    EXPECT_EQ(back.font, "DejaVu Sans");
    EXPECT_EQ(back.fontsize, "14");
    EXPECT_EQ(back.code, 16);
    EXPECT_EQ(back.percentheight, 150);
    EXPECT_EQ(back.size, 4);
    EXPECT_EQ(back.factor25, 7);
    EXPECT_EQ(back.R, 20);
    EXPECT_EQ(back.DPI, 2);
    EXPECT_EQ(back.ITFborderfull, 1);
    EXPECT_EQ(back.corners, 1);
    EXPECT_EQ(back.readable, 0);
    EXPECT_EQ(back.controlnumber, 0);
    EXPECT_EQ(back.quietzoneindicator, 1);
    EXPECT_EQ(back.halfheight, 1);
}

// Covers the limit table in three steps: judging a typed text, the order of the rows, and storing
// a judged value into the member that belongs to the control.
TEST_F(Settings, FieldLimits)
{
    struct Case {
        INT control;
        const char* text;
        bool out;
        const char* clamped;
        double value;
    };
    // Each row gives the control, the typed text, whether it is out of range, the replacement text
    // and the resulting number. The replacement is empty when the text is in range. Reading stops
    // at the first character that doesn't fit, so "12x" counts as 12 and is brought down to 9.
    // Whole-number fields drop the fraction before judging: "0.5" in 1012 becomes 0, which is
    // below 1. Their replacements have no decimals, the others have two.
    const Case cases[] = {
        {1008, "1500", true, "1000.00", 1000},
        {1008, "-1", true, "0.00", 0},
        {1008, "999.99", false, "", 999.99},
        {1009, "1000.5", true, "1000.00", 1000},
        {1011, "0.5", true, "1.00", 1},
        {1011, "3.01", true, "3.00", 3},
        {1044, "0", true, "1", 1},
        {1044, "12x", true, "9", 9},
        {1012, "2.5", false, "", 2}, // only the whole part is judged
        {1012, "0.5", true, "1", 1},
        {1012, "3.9", false, "", 3},
        {1018, "-1000.5", true, "-1000.00", -1000},
        {1010, "5", true, "10", 10},
        {1010, "100", false, "", 100},
        {1048, "300", true, "200", 200},
        {1048, " 49", true, "50", 50},
        {1008, "abc", false, "", 0}, // not a number counts as 0
        {1008, "1e9", true, "1000.00", 1000},
    };
    for (const Case& c : cases) {
        const FieldLimit* limit = FindFieldLimit(c.control);
        // Must be fatal, as the pointer is dereferenced on the next line.
        ASSERT_NE(limit, nullptr) << c.control;
        const FieldJudgement j = JudgeField(*limit, c.text);
        EXPECT_EQ(j.outOfRange, c.out) << c.control << " " << c.text;
        EXPECT_EQ(j.text, c.clamped) << c.control << " " << c.text;
        EXPECT_DOUBLE_EQ(j.value, c.value) << c.control << " " << c.text;
    }
    // A control without a row in the table has no limits, which the caller learns from the null
    // pointer.
    EXPECT_EQ(FindFieldLimit(1001), nullptr);
    // The width's top is the maximum width the dialog passes.
    EXPECT_EQ(JudgeField(*FindFieldLimit(1008), "600", 500).text, "500.00");
    // The table order is the order of judging.
    const INT order[] = {1008, 1009, 1011, 1044, 1012, 1018, 1010, 1048};
    // The loop runs over the table's own count, so a row added to the table needs its control
    // added to the list above at the same position.
    for (int i = 0; i < kFieldLimitCount; ++i) EXPECT_EQ(g_fieldLimits[i].control, order[i]);

    BarCodeDialogSettings s;
    // The calls are in no special order, since the control number alone picks the member. The
    // values are limits from the table, as they would arrive after a correction.
    StoreFieldValue(&s, 1008, 1000);
    StoreFieldValue(&s, 1012, 1);
    StoreFieldValue(&s, 1018, -1000);
    StoreFieldValue(&s, 1044, 9);
    StoreFieldValue(&s, 1010, 10);
    StoreFieldValue(&s, 1048, 50);
    StoreFieldValue(&s, 1011, 1);
    StoreFieldValue(&s, 1009, 0);
    EXPECT_EQ(s.x, 1000.0f);
    EXPECT_EQ(s.m, 1.0f);
    EXPECT_EQ(s.bwr, -1000.0);
    EXPECT_EQ(s.factor25, 9);
    EXPECT_EQ(s.R, 10);
    EXPECT_EQ(s.percentheight, 50);
    EXPECT_EQ(s.p, 1.0f);
    EXPECT_EQ(s.y, 0.0f);
}

// The last argument chooses both the leading string, 27 or 28, and the number format. With false
// the limits are cut to whole numbers, not rounded: 1.9 and 3.7 are shown as 1 and 3.
TEST_F(Settings, RangeWarnings)
{
    NumberedStrings strings;
    EXPECT_EQ(RangeWarningText(0, 1000, true), S(27) + " 0.00 " + S(29) + " 1000.00.");
    EXPECT_EQ(RangeWarningText(10, 100, false), S(28) + " 10 " + S(29) + " 100.");
    EXPECT_EQ(RangeWarningText(1.9, 3.7, false), S(28) + " 1 " + S(29) + " 3.");
}

TEST_F(Settings, DesignerFirstRunDefaults)
{
    DesignerSettings s;
    // Set to something other than the defaults, so that the 8 expected for each below proves that
    // loading replaces what the struct held before, even when nothing is stored.
    s.CodeFamily = 3;
    s.currentItem.iSizeIndex = -1;
    s.LoadSettings();
    EXPECT_EQ(s.bKMF, 1);
    EXPECT_EQ(s.bWMF, 1);
    EXPECT_EQ(s.bEMF, 1);
    EXPECT_EQ(s.bBMP, 1); // a picture every program can paste
    EXPECT_EQ(s.bXMFTextAsCurves, 0);
    EXPECT_EQ(s.BmpDpi, 300);
    EXPECT_EQ(s.iDPI, 2400);
    EXPECT_EQ(s.bOptimizeForDPI, 0);
    EXPECT_EQ(s.bAntialiasBMP, 0);
    EXPECT_EQ(s.BmpExportDpi, 300);
    EXPECT_TRUE(s.recentFiles.Entries().empty());
    EXPECT_EQ(s.CodeFamily, 8);
    EXPECT_EQ(s.Name, "");
    EXPECT_EQ(s.PriceCode, "");
    const CBarCodeItem& c = s.currentItem;
    EXPECT_EQ(c.iSizeIndex, 8);
    EXPECT_EQ(c.iSizePercent, 140);
    EXPECT_EQ(c.bShowName, 1);
    EXPECT_EQ(c.bCheckSum, 1);
    EXPECT_EQ(c.bHumanReadable, 1);
    EXPECT_EQ(c.fLWR, 2.5f);
    EXPECT_EQ(c.fICS, 1.0f);
    EXPECT_EQ(c.iBGColor, 0xFFFFFF);
    EXPECT_EQ(c.iNamepos, 3);
    EXPECT_EQ(c.iQuietZone, 10);
    EXPECT_EQ(c.iCode, 0);
    EXPECT_EQ(c.szFontName, "OCR-B 10 Pitch AT");
    EXPECT_EQ(c.szFontNameLabel, "OCR-B 10 Pitch AT");
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.right, 740);
    EXPECT_EQ(s.bottom, 600);
    EXPECT_EQ(s.WndState, 0);
    EXPECT_EQ(s.ListTop3, 140);
    EXPECT_EQ(s.ListCtrlX, 200);
    EXPECT_EQ(s.szFolder, "C:\\");
    EXPECT_EQ(s.szExtension, "WMF");
    EXPECT_EQ(s.iWriteMode, 0);
    EXPECT_EQ(s.szOCRBSubst, "Arial");
    EXPECT_EQ(s.bRecurseFolders, 0);
}

// Each value outside its limits is moved to the nearer end: iDPI 50 becomes 100, BmpDpi 100000
// becomes 9600, WndState 7 becomes 3. The same holds for numbers kept as text, where fLWR "12"
// becomes 10. A text that is no number gives 0.
TEST_F(Settings, DesignerClampsWhatItReads)
{
    SetDword(kDesignerKey, "iDPI", 50);
    SetDword(kDesignerKey, "right", 100);
    SetDword(kDesignerKey, "CodeFamily", 25);
    SetDword(kDesignerKey, "BmpDpi", 100000);
    SetDword(kDesignerKey, "WndState", 7);
    // A negative number stored as an unsigned DWORD; it has to be taken as signed to end at 0.
    SetDword(kDesignerKey, "ListTop2", static_cast<DWORD>(-5));
    SetDword(kDesignerItemKey, "iCode", 60);
    // One above 0xFFFFFF, the highest colour that is accepted.
    SetDword(kDesignerItemKey, "iFGColor", 0x1000000);
    SetDword(kDesignerItemKey, "bShowName", 5); // a flag is taken as stored
    SetText(kDesignerItemKey, "fLWR", "12");
    SetText(kDesignerItemKey, "fBWR", "-20000.5");
    SetText(kDesignerItemKey, "Xdim", "not a number");
    DesignerSettings s;
    s.LoadSettings();
    EXPECT_EQ(s.iDPI, 100);
    EXPECT_EQ(s.right, 320);
    EXPECT_EQ(s.CodeFamily, 19);
    EXPECT_EQ(s.BmpDpi, 9600);
    EXPECT_EQ(s.WndState, 3);
    EXPECT_EQ(s.ListTop2, 0);
    EXPECT_EQ(s.currentItem.iCode, 50);
    EXPECT_EQ(s.currentItem.iFGColor, 0xFFFFFF);
    EXPECT_EQ(s.currentItem.bShowName, 5);
    EXPECT_EQ(s.currentItem.fLWR, 10.0f);
    EXPECT_EQ(s.currentItem.fBWR, -10000.0);
    EXPECT_EQ(s.currentItem.Xdim, 0.0);
}

// Nearly all the values set here differ from the first-run defaults, so a member that SaveSettings
// or LoadSettings forgets fails its comparison.
TEST_F(Settings, DesignerRoundTrip)
{
    DesignerSettings s;
    s.bKMF = 0;
    s.bBMP = 1;
    s.BmpDpi = 600;
    s.iDPI = 1200;
    s.bOptimizeForDPI = 1;
    s.bAntialiasBMP = 1;
    s.BmpExportDpi = 150;
    // Add puts the newest path in front, so the file added last is stored as MRU1 and the one
    // added first as MRU3.
    s.recentFiles.Add("/data/one.kbl");
    s.recentFiles.Add("/data/two.kbl");
    s.recentFiles.Add("/data/three.kbl");
    s.Name = "name";
    s.Text = "text";
    s.Addon = "12";
    s.ISSN = "0317-8471";
    s.ISBN = "0-201-37962-4";
    s.TextAbove = "above";
    s.PriceCode = "05";
    s.CodeFamily = 15;
    s.currentItem.Xdim = 25.123456789;
    s.currentItem.Ydim = 10;
    s.currentItem.fBWR = -2.5;
    s.currentItem.fICS = 2;
    s.currentItem.fLWR = 3;
    s.currentItem.iBGColor = 0x00FFFF;
    s.currentItem.iFGColor = 0xFF0000;
    s.currentItem.iCode = 16;
    s.currentItem.iFontSize = 10;
    s.currentItem.iFontSizeLabel = 8;
    s.currentItem.iHeightPercent = 80;
    s.currentItem.iNamepos = 4;
    s.currentItem.iQuietZone = 12;
    s.currentItem.iSizeIndex = 30;
    s.currentItem.iSizePercent = 90;
    s.currentItem.iWeightingFactor = 5;
    s.currentItem.szFontName = "Liberation Mono";
    s.currentItem.szFontNameLabel = "DejaVu Serif";
    s.currentItem.bCheckSum = 0;
    s.currentItem.bCropMarks = 1;
    s.currentItem.bFullBorder = 1;
    s.currentItem.bHumanReadable = 0;
    s.currentItem.bQuietZoneIndicator = 1;
    s.currentItem.bShowName = 0;
    s.left = 10;
    s.top = 20;
    s.right = 900;
    s.bottom = 700;
    s.WndState = 1; // closed maximised: the restored rectangle beside it
    s.ListTop0 = 50;
    s.ListTop3 = 60;
    s.ListCtrlX = 240;
    s.bRecurseFolders = 1;
    s.szFolder = "/srv/export";
    s.szExtension = "EMF";
    s.iWriteMode = 2;
    s.szOCRBSubst = "DejaVu Sans Mono";
    s.SaveSettings();

    // Three recent documents leave MRU4 empty; doubles are "%16.6f" texts.
    EXPECT_EQ(GetText(kDesignerKey, "MRU1"), "/data/three.kbl");
    EXPECT_EQ(GetText(kDesignerKey, "MRU3"), "/data/one.kbl");
    EXPECT_EQ(GetText(kDesignerKey, "MRU4"), "");
    EXPECT_EQ(GetText(kDesignerItemKey, "Xdim"), "       25.123457");
    // A member of DesignerSettings itself, yet stored under the item key, unlike WndState below.
    EXPECT_EQ(GetDword(kDesignerItemKey, "bRecurseFolders"), 1u);
    EXPECT_EQ(GetDword(kDesignerKey, "WndState"), 1u);

    DesignerSettings back;
    back.LoadSettings();
    EXPECT_EQ(back.bKMF, 0);
    EXPECT_EQ(back.bBMP, 1);
    EXPECT_EQ(back.BmpDpi, 600);
    EXPECT_EQ(back.iDPI, 1200);
    EXPECT_EQ(back.bOptimizeForDPI, 1);
    EXPECT_EQ(back.bAntialiasBMP, 1);
    EXPECT_EQ(back.BmpExportDpi, 150);
    EXPECT_EQ(back.recentFiles.Entries(),
              (std::vector<std::string>{"/data/three.kbl", "/data/two.kbl", "/data/one.kbl"}));
    EXPECT_EQ(back.Name, "name");
    EXPECT_EQ(back.Text, "text");
    EXPECT_EQ(back.Addon, "12");
    EXPECT_EQ(back.ISSN, "0317-8471");
    EXPECT_EQ(back.ISBN, "0-201-37962-4");
    EXPECT_EQ(back.TextAbove, "above");
    EXPECT_EQ(back.PriceCode, "05");
    EXPECT_EQ(back.CodeFamily, 15);
    // Compares the whole item at once, so a new item member is covered as soon as the item's
    // comparison includes it. Xdim alone needs adjusting: 25.123456789 is stored with six decimals
    // and read as a float. The other real numbers, such as -2.5, survive that exactly.
    CBarCodeItem expected = s.currentItem;
    expected.Xdim = static_cast<double>(25.123457f);
    EXPECT_EQ(back.currentItem, expected);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(back.top, 20);
    EXPECT_EQ(back.right, 900);
    EXPECT_EQ(back.bottom, 700);
    EXPECT_EQ(back.WndState, 1);
    EXPECT_EQ(back.ListTop0, 50);
    EXPECT_EQ(back.ListTop3, 60);
    EXPECT_EQ(back.ListCtrlX, 240);
    EXPECT_EQ(back.bRecurseFolders, 1);
    EXPECT_EQ(back.szFolder, "/srv/export");
    EXPECT_EQ(back.szExtension, "EMF");
    EXPECT_EQ(back.iWriteMode, 2);
    EXPECT_EQ(back.szOCRBSubst, "DejaVu Sans Mono");
}

// Two designers started on one registry, each changing a preference of its
// own, both ending: each one's change stays, and what neither changed keeps
// what was written meanwhile. A value changed in both is the last writer's.
TEST_F(Settings, TwoDesignersOnOneRegistryKeepEachOthersChanges)
{
    // Both load before either saves, so both start from the same defaults and neither sees the
    // other's change until it loads again.
    DesignerSettings first, second;
    first.LoadSettings(); // a first run: nothing stored yet
    second.LoadSettings();
    first.bBMP = 0;
    first.currentItem.Xdim = 30.5;
    first.ListCtrlX = 260;
    second.iDPI = 600;
    second.ListCtrlX = 300;
    first.SaveSettings();
    SetDword(kDesignerKey, "BmpDpi", 1200); // another program, meanwhile
    // The second one found no BmpDpi when it loaded and holds the default 300. Its save must still
    // leave the 1200 stored meanwhile, so a value that was missing at load time is not by itself a
    // reason to write. bBMP is similar: the second holds 1, but the stored 0 stays.
    second.SaveSettings();

    DesignerSettings back;
    back.LoadSettings();
    EXPECT_EQ(back.bBMP, 0) << "the first one's change lost";
    EXPECT_EQ(back.currentItem.Xdim, 30.5);
    EXPECT_EQ(back.iDPI, 600);
    EXPECT_EQ(back.BmpDpi, 1200) << "an unchanged value written over";
    EXPECT_EQ(back.ListCtrlX, 300) << "changed in both: the last writer's";
    // The first run's save still stores every value, in its form.
    EXPECT_EQ(GetDword(kDesignerKey, "bEMF"), 1u);
    EXPECT_EQ(GetText(kDesignerKey, "szOCRBSubst"), "Arial");
    EXPECT_EQ(GetText(kDesignerItemKey, "fLWR"), "        2.500000");

    // What a save wrote counts as read: a later save of the same settings
    // leaves a value another program changed since.
    SetDword(kDesignerKey, "iDPI", 1200);
    // Gives the save something to write. The second one holds iDPI 600 from its last save; if that
    // were still compared with the 2400 it first loaded, it would look changed and go over the
    // 1200.
    second.WndState = 1;
    second.SaveSettings();
    EXPECT_EQ(GetDword(kDesignerKey, "iDPI"), 1200u);
    EXPECT_EQ(GetDword(kDesignerKey, "WndState"), 1u);

    // A value a read did not take (missing, of another form) is written
    // again though unchanged.
    DeleteUserKey(kDesignerItemKey);
    // Stored as text where a DWORD is expected. Loading passes over it and takes the default 8,
    // and the save then replaces the text with a DWORD.
    SetText(kDesignerKey, "CodeFamily", "15");
    // Reloading also puts the item back to its defaults, as its key is gone: Xdim falls from 30.5
    // to 0, which the save writes out again.
    back.LoadSettings();
    back.SaveSettings();
    EXPECT_EQ(GetDword(kDesignerKey, "CodeFamily"), 8u);
    EXPECT_EQ(GetText(kDesignerItemKey, "szFontName"), "OCR-B 10 Pitch AT");
    EXPECT_EQ(GetText(kDesignerItemKey, "Xdim"), "        0.000000");
}

// The bar-code dialogs of two programs, each inserting a code: the settings
// each changed stay.
TEST_F(Settings, TwoDialogsOnOneRegistryKeepEachOthersChanges)
{
    BarCodeDialogSettings first, second;
    first.LoadSettings();
    second.LoadSettings();
    first.code = 16;
    first.x = 45.5f;
    second.data = "4006381333931";
    second.readable = 0;
    // The first save also stores what nobody changed, such as the fontsize checked at the end. The
    // second must then leave code and x alone, although it still holds their defaults 0 and 60.
    first.SaveSettings();
    second.SaveSettings();
    BarCodeDialogSettings back;
    back.LoadSettings();
    EXPECT_EQ(back.code, 16);
    EXPECT_EQ(back.x, 45.5f);
    EXPECT_EQ(back.data, "4006381333931");
    EXPECT_EQ(back.readable, 0);
    EXPECT_EQ(GetText(kBarCodeDialogKey, "fontsize"), "12");
}

// The list holds four paths, newest first. The fifth Add pushes out the oldest, /a/1.kbl.
TEST_F(Settings, RecentFiles)
{
    RecentFileList list;
    for (const char* p : {"/a/1.kbl", "/a/2.kbl", "/a/3.kbl", "/a/4.kbl", "/a/5.kbl"}) list.Add(p);
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/a/5.kbl", "/a/4.kbl", "/a/3.kbl", "/a/2.kbl"}));
    list.Add("/a/3.kbl"); // moves up, not repeated
    EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/a/3.kbl", "/a/5.kbl", "/a/4.kbl", "/a/2.kbl"}));
    // An empty path is ignored and neither takes a place nor pushes an entry out.
    list.Add("");
    EXPECT_EQ(list.Entries().size(), 4u);
    RecentFileList relative;
    relative.Add("doc.kbl");
    // A relative path is completed with the current folder when it is added, so the entry still
    // names the same file after the folder changes.
    EXPECT_EQ(relative.Entry(0), (std::filesystem::current_path() / "doc.kbl").string());
    // Asking for a place that is not filled gives an empty string, the same form in which the
    // unused MRU4 is stored.
    EXPECT_EQ(relative.Entry(3), "");
}

TEST_F(Settings, NumbersAreTheSameInEveryLocale)
{
    // Being unable to build the locale says nothing about the settings code, so the test is
    // skipped and not failed.
    if (!CommaLocale::Use()) GTEST_SKIP() << "no de_DE locale could be made (package locales)";
    // Declared right after the switch, so "C" comes back however the test ends, also when the
    // assertion below leaves it early.
    CommaLocale restore;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5"); // the locale is in force

    BarCodeDialogSettings s;
    s.x = 25.5f;
    s.SaveSettings();
    EXPECT_EQ(GetText(kBarCodeDialogKey, "x"), "       25.500000");
    // Written with a decimal point by hand, so that reading is tested apart from writing. A reader
    // that followed the locale would stop at the point and return 12.
    SetText(kBarCodeDialogKey, "y", "   12.750000");
    BarCodeDialogSettings back;
    back.LoadSettings();
    EXPECT_EQ(back.x, 25.5f);
    EXPECT_EQ(back.y, 12.75f);

    // 1500.5 is too large with or without its fraction; what matters here is the point in the
    // replacement text.
    EXPECT_EQ(JudgeField(*FindFieldLimit(1008), "1500.5").text, "1000.00");
    // Read with the comma locale these would be 3 and -1000, both in range.
    EXPECT_TRUE(JudgeField(*FindFieldLimit(1011), "3.5").outOfRange);
    EXPECT_TRUE(JudgeField(*FindFieldLimit(1018), "-1000.5").outOfRange);
    // With two decimals asked for, a formatter that followed the locale would write 1,00 and 3,00.
    EXPECT_EQ(RangeWarningText(1, 3, true).find(","), std::string::npos);
}

} // namespace
