// The status line's texts: numbers in the display unit as glibc's printf
// prints them and GNU units converts them, the selection's description, the
// cut at 255 characters and a unit name that holds '%'.
#include "ktools/status_line.h"
#include "tool_fakes.h"

#include "kmf/interfaces/selection.h"
#include "kmf/runtime/library.h"
#include "win/com.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tooltest;

namespace {

// GNU units: a length in micrometres (database units) in another unit.
double UnitsOracle(LONG micrometres, const char* unit)
{
    // The quotes keep a unit of two words, such as '12 postscriptpoint', one argument; -t makes
    // units print the bare number that fscanf reads. 123345 in mm gives 123.345.
    const std::string command = "units -t '" + std::to_string(micrometres) + " micrometer' '" + unit + "'";
    double value = 0;
    if (FILE* p = popen(command.c_str(), "r")) {
        EXPECT_EQ(std::fscanf(p, "%lf", &value), 1) << command;
        // pclose hands back the command's exit status, so an absent program fails here too, not
        // only in the scan above.
        EXPECT_EQ(pclose(p), 0) << "GNU units failed: is the package units installed?";
    }
    return value;
}

IMorUnit* CoreUnit(const CLSID& clsid)
{
    // The caller owns the reference it gets. EXPECT does not stop the test, so a caller must check
    // for null itself.
    void* unit = nullptr;
    EXPECT_EQ(KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorUnit, &unit), S_OK);
    return static_cast<IMorUnit*>(unit);
}

// A unit whose name is what the test says.
class NamedUnit final : public IMorUnit {
public:
    // A plain counter: Release never deletes, so the unit can live on the stack or in a fixture.
    LONG refs = 1;
    const char* name = "mm";
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetName(const char** out) override
    {
        *out = name;
        return S_OK;
    }
    STDMETHODIMP GetShortName(const char** out) override
    {
        *out = name;
        return S_OK;
    }
    STDMETHODIMP ToUnits(const int* values, double* out, unsigned count, const int*, int) override
    {
        // Micrometres to millimetres: 1500 becomes 1.5. The last two arguments are ignored.
        for (unsigned i = 0; i < count; ++i) out[i] = values[i] / 1000.0;
        return S_OK;
    }
    STDMETHODIMP FromUnits(const double*, int*, unsigned, const int*, int) override { return E_NOTIMPL; }
    STDMETHODIMP GetRulerSteps(double, double*, int*, int*, int*) override { return E_NOTIMPL; }
    STDMETHODIMP IsInchBased(int*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved(void*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP GetEditStep(int, float* step, BYTE* decimals) override
    {
        *step = 1;
        *decimals = 2;
        return S_OK;
    }
};

class StatusLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An origin off zero on both axes, with opposite signs, so that a position that forgets to
        // subtract it cannot match.
        view.mapper.origin = POINT{1000, -2000};
        status = new CStatusLine(&document.ui);
        tagEVINITTOOLDATA init{
            sizeof(tagEVINITTOOLDATA), 2, static_cast<IMorDocument*>(&document), &host, GUID{}, nullptr};
        // The document comes with this event and the view with the next. A status line that got
        // neither shows dashes, as a later test checks.
        status->OnToolEvent(nullptr, TOOLEV_INIT, &init);
        tagEVVIEWDATA attach{sizeof(tagEVVIEWDATA), 1, &view};
        status->OnToolEvent(nullptr, TOOLEV_VIEW_ACTIVATED, &attach);
    }
    void TearDown() override
    {
        delete status;
        // The fixture gives back the unit it finds here, so a test that lends a unit of its own
        // must clear the pointer first.
        if (document.unit) document.unit->Release();
    }
    std::string Last(int item) const
    {
        // Searched from the newest text back, because a test shows several texts for one item.
        // "(none)" differs from every text the tests expect.
        for (auto it = document.ui.texts.rbegin(); it != document.ui.texts.rend(); ++it)
            if (it->first == item) return it->second;
        return "(none)";
    }

    FakeDocument document;
    RecordingHost host;
    WindowView view;
    CStatusLine* status = nullptr;
};

TEST_F(StatusLineTest, PositionsAndSizesInEachUnit)
{
    // The pica is given as 12 PostScript points, a sixth of an inch: 25400 micrometres are 72.0 pt
    // or 6.0 pica.
    struct Case {
        const CLSID* clsid;
        const char* oracleUnit;
        int decimals;
        const char* name;
    } cases[] = {{&CLSID_UnitMillimeter, "mm", 2, "mm"},
                 {&CLSID_UnitCentimeter, "cm", 2, "cm"},
                 {&CLSID_UnitInch, "inch", 3, "in"},
                 {&CLSID_UnitPoint, "postscriptpoint", 1, "pt"},
                 {&CLSID_UnitPica, "12 postscriptpoint", 1, "pica"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (document.unit) document.unit->Release();
        document.unit = CoreUnit(*c.clsid);
        ASSERT_NE(document.unit, nullptr);
        // With the origin taken off, x is 124345 - 1000 = 123345 and y is 7000 + 2000 = 9000, thus
        // 9.00 mm.
        status->ShowPosition(124345, 7000);
        // Relative to the view's origin; the format the printf way: built
        // with the precision and the name, then given the numbers.
        char format[100], expected[300];
        // The first pass turns %%5.%if with 2 into %5.2f and puts the name in. The result is
        // itself a format, so the names in the table must hold no '%'.
        std::snprintf(format, sizeof format, "x: %%5.%if %s, y: %%5.%if %s", c.decimals, c.name, c.decimals, c.name);
        std::snprintf(expected, sizeof expected, format, UnitsOracle(124345 - 1000, c.oracleUnit),
                      UnitsOracle(7000 + 2000, c.oracleUnit));
        EXPECT_EQ(Last(1), expected);
        // A size is a difference, so the origin must not enter: -2540 stays -2.54 mm and keeps its
        // sign.
        status->ShowSize(-2540, 25400);
        std::snprintf(format, sizeof format, "dx: %%5.%if %s, dy: %%5.%if %s", c.decimals, c.name, c.decimals, c.name);
        std::snprintf(expected, sizeof expected, format, -UnitsOracle(2540, c.oracleUnit),
                      UnitsOracle(25400, c.oracleUnit));
        EXPECT_EQ(Last(2), expected);
    }
    document.unit->Release();
    document.unit = CoreUnit(CLSID_UnitPixel);
    // Less the origin this is 254000 micrometres, ten inches, across and 0 down.
    status->ShowPosition(1000 + 254000, -2000);
    EXPECT_EQ(Last(1).find('.'), std::string::npos) << Last(1); // no decimals
    // The dashes keep their three places even for the pixel unit, which prints no decimals.
    status->ShowNoPosition();
    EXPECT_EQ(Last(1), "x: ----.--- pix, y: ----.--- pix");
}

TEST_F(StatusLineTest, AUnitNameHoldingAPercentIsPrintedAsItIs)
{
    NamedUnit unit;
    // Used as a format, this name would ask for arguments nobody passed and shrink %% to one sign.
    unit.name = "%s%n%%";
    unit.AddRef();
    document.unit = &unit;
    status->ShowSize(1500, 2000);
    EXPECT_EQ(Last(2), "dx:  1.50 %s%n%%, dy:  2.00 %s%n%%");
    // 25 micrometres are 0.025, which as a double lies just above the half and so rounds up to
    // 0.03.
    status->ShowRadius(25);
    EXPECT_EQ(Last(3), "  0.03 %s%n%%"); // an empty label: no resource library here
    status->ShowNoSize();
    EXPECT_EQ(Last(2), "dx: ----.--- %s%n%%, dy: ----.--- %s%n%%");
    // Cleared because the unit dies with this scope, before TearDown would call Release on it.
    document.unit = nullptr;
}

TEST_F(StatusLineTest, TextsAreCutAt255Characters)
{
    NamedUnit unit;
    const std::string longName(300, 'u');
    unit.name = longName.c_str();
    unit.AddRef();
    document.unit = &unit;
    status->ShowNoPosition();
    const std::string text = Last(1);
    // "x: ----.--- " takes 12 characters, so 243 of the 300 letters fit and the y part is lost
    // entirely.
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.substr(0, 14), "x: ----.--- uu");
    document.unit = nullptr;
}

TEST_F(StatusLineTest, WithoutAViewOrDocumentTheTextsAreDashes)
{
    // It writes to the same recorder as the fixture's status line, but gets no event.
    CStatusLine blank(&document.ui);
    blank.ShowPosition(1, 2);
    EXPECT_EQ(Last(1), "---");
    blank.ShowSize(1, 2);
    EXPECT_EQ(Last(2), "---");
    blank.ShowRadius(5);
    EXPECT_EQ(Last(3), "---");
    // An angle needs neither view nor unit, hence no dashes. 12.25 is an exact tie, which glibc
    // rounds to the even digit, 12.2.
    blank.ShowAngle(-12.25f);
    EXPECT_EQ(Last(3), " 12.2 "); // the absolute value; labels come from the resources
}

class SelectionTextTest : public StatusLineTest {
protected:
    void SetUp() override
    {
        StatusLineTest::SetUp();
        unit.AddRef();
        document.unit = &unit;
        // Bounds 3000 wide and 1000 high give the 3.00 and 1.00 mm of the size text.
        info.rcBounds = RECT{0, 0, 3000, 1000};
    }
    void TearDown() override
    {
        document.unit = nullptr;
        StatusLineTest::TearDown();
    }
    NamedUnit unit;
    tagMORSELECTIONINFO info{};
};

// The kind texts come from the resource library, which this program does not
// load: each stands as an empty word, so the counts and the layer part show.
TEST_F(SelectionTextTest, CountsOfOneKindAndOfMixedKinds)
{
    info.nCount = 2;
    info.nTypeCounts[1] = 2;
    status->ShowSelectionInfo(&info);
    EXPECT_EQ(Last(2), "dx:  3.00 mm, dy:  1.00 mm");
    EXPECT_EQ(Last(3), "2x   Layer 1");
    info.nTypeCounts[1] = 1;
    info.nTypeCounts[2] = 1;
    status->ShowSelectionInfo(&info);
    EXPECT_EQ(Last(3), "2x   Layer 1");
    // Mixed kinds count only the top objects: T - D - E - G.
    info.nCount = 9;
    // 9 - 3 - 1 - 1 = 4. The total is not 3 + 2 + 2 = 7, so there are objects outside the groups.
    info.nMembers = 3;
    info.nGroups = 1;
    info.nNestedGroups = 1;
    status->ShowSelectionInfo(&info);
    EXPECT_EQ(Last(3), "4x   Layer 1");
}

TEST_F(SelectionTextTest, AGroupShowsItsMembersBeforeTheLayer)
{
    // The total equals D + 2G + 2E, 3 + 2 + 2, so groups are all there is and G is the count
    // shown.
    info.nCount = 7; // D + 2G + 2E
    info.nMembers = 3;
    info.nGroups = 1;
    info.nNestedGroups = 1;
    info.nInTopGroup = 2;
    status->ShowSelectionInfo(&info);
    EXPECT_EQ(Last(3), "1x  (2)  Layer 1");
    // Again groups alone, 4 + 4 + 2 = 10, but two of them: the bracketed member count goes, though
    // nInTopGroup is still 2.
    info.nCount = 10;
    info.nMembers = 4;
    info.nGroups = 2;
    info.nNestedGroups = 1;
    status->ShowSelectionInfo(&info);
    EXPECT_EQ(Last(3), "2x   Layer 1");
}

TEST_F(SelectionTextTest, TwoLayersOrAFailedNameLeaveTheLayerOut)
{
    info.nCount = 1;
    info.nTypeCounts[3] = 1;
    info.bMultiLayer = 1;
    status->ShowSelectionInfo(&info);
    EXPECT_EQ(Last(3), "1x ");
    // With the flag off again, only the missing name can keep the layer out.
    info.bMultiLayer = 0;
    document.layers.name = nullptr;
    status->ShowSelectionInfo(&info);
    EXPECT_EQ(Last(3), "1x ");
    // An empty selection ignores the bounds still in the record: the size turns to dashes too.
    info.nCount = 0;
    status->ShowSelectionInfo(&info);
    EXPECT_EQ(Last(3), "---");
    EXPECT_EQ(Last(2), "dx: ----.--- mm, dy: ----.--- mm");
}

} // namespace
