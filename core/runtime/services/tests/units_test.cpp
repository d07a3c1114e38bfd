/*
 * Checks the display units and the unit collection through their interfaces: conversion to and
 * from whole database units, ruler and edit steps, enumeration, lookup and expression evaluation.
 * Two small holders tie the life of an object to the test's scope, so a failing ASSERT still
 * releases what they hold. Units obtained through the collection's Find carry a reference of their
 * own, which the test gives back itself. The table-driven tests run one loop body per row under
 * SCOPED_TRACE, so that a failure names its row.
 */
#include "kmf/interfaces/units.h"
#include "kmf/guids.h"

#include "kmf/internal/runtime/service_objects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct UnitHolder {
    // The factory hands the object out without counting a reference for the caller, so the holder
    // takes the one that its destructor gives back.
    explicit UnitHolder(int kind) : p(kmf::NewMeasureUnit(kind)) { p->AddRef(); }
    ~UnitHolder() { p->Release(); }
    IMorUnit* operator->() const { return p; }
    IMorUnit* p;
};

struct Collection {
    Collection()
    {
        IUnknown* object = kmf::NewUnitCollection();
        // The only reference is the one QueryInterface adds, and the destructor releases it; the
        // raw pointer from the factory is therefore not released.
        object->QueryInterface(IID_IMorUnitCollection, reinterpret_cast<void**>(&p));
        EXPECT_EQ(p->Init(), S_OK);
    }
    ~Collection() { p->Release(); }
    // FindUnit adds a reference to the unit, so whoever calls this must release the result.
    IMorUnit* Find(const CLSID& clsid)
    {
        IMorUnit* unit = nullptr;
        EXPECT_EQ(p->FindUnit(&clsid, &unit), S_OK);
        return unit;
    }
    IMorUnitCollection* p = nullptr;
};

TEST(Units, FromUnitsTruncatesTowardZero)
{
    UnitHolder pt(4), mm(1);
    const double a = 1.5;
    int out = 0;
    // 1.5 points are 1.5 * 25400 / 72 = 529.17 database units, and the fraction is dropped.
    ASSERT_EQ(pt->FromUnits(&a, &out, 1, nullptr, 0), S_OK);
    EXPECT_EQ(out, 529);
    const double b = -0.5;
    ASSERT_EQ(mm->FromUnits(&b, &out, 1, nullptr, 0), S_OK);
    EXPECT_EQ(out, -500);
    // Lengths beyond any document saturate instead of overflowing.
    const double huge[2] = {1e30, std::nan("")};
    int big[2];
    // 1e30 mm scales to 1e33 and is held at the largest int, while NaN has no integer value and
    // becomes 0.
    ASSERT_EQ(mm->FromUnits(huge, big, 2, nullptr, 0), S_OK);
    EXPECT_EQ(big[0], 2147483647);
    EXPECT_EQ(big[1], 0);
    EXPECT_EQ(mm->FromUnits(nullptr, &out, 1, nullptr, 0), E_INVALIDARG);
}

TEST(Units, ToUnitsWithAlternatingOrigin)
{
    UnitHolder in(3);
    const int v = 25400;
    double one = 0;
    ASSERT_EQ(in->ToUnits(&v, &one, 1, nullptr, 0), S_OK);
    EXPECT_DOUBLE_EQ(one, 1.0);
    const int values[4] = {1400, 1800, 2400, 2800};
    const int origin[2] = {400, 800};
    double out[4];
    // The origin is an x, y pair and the values alternate between the two: 1400 - 400 and 1800 -
    // 800 both leave 1000, and the second pair leaves 2000 each.
    ASSERT_EQ(in->ToUnits(values, out, 4, origin, UNIT_ALTERNATE), S_OK);
    EXPECT_NEAR(out[0], 1000 / 25400.0, 1e-12);
    EXPECT_NEAR(out[1], 1000 / 25400.0, 1e-12);
    EXPECT_NEAR(out[2], 2000 / 25400.0, 1e-12);
    EXPECT_NEAR(out[3], 2000 / 25400.0, 1e-12);
    // The first value taken as y, no alternation.
    ASSERT_EQ(in->ToUnits(values, out, 2, origin, UNIT_FIRST_Y), S_OK);
    // Both values are measured from origin[1]: 1400 - 800 is 600 and 1800 - 800 is 1000.
    EXPECT_NEAR(out[0], 600 / 25400.0, 1e-12);
    EXPECT_NEAR(out[1], 1000 / 25400.0, 1e-12);
    int back[2];
    const double units[2] = {1.0, 1.0};
    // The way back adds the origin after scaling: one inch is 25400, plus 400 for x and 800 for y.
    ASSERT_EQ(in->FromUnits(units, back, 2, origin, UNIT_ALTERNATE), S_OK);
    EXPECT_EQ(back[0], 25800);
    EXPECT_EQ(back[1], 26200);
}

TEST(Units, RulerSteps)
{
    // Each row gives the smallest step wanted and the rounded step with its three divisions. For
    // kind 2, 0.037 is scaled to 3.7, rounded up to 5 and scaled back to 0.05.
    struct Case {
        int kind;
        double minStep;
        double step;
        int d1, d2, d3;
    } cases[] = {
        {1, 37, 50, 0, 5, 2},   {1, 1.5, 2, 2, 0, 5},   {1, 7, 10, 2, 0, 5},    {2, 0.037, 0.05, 0, 5, 2},
        {6, 120, 200, 2, 0, 5}, {3, 0.3, 0.5, 2, 2, 2}, {3, 3, 4, 2, 2, 2},     {3, 9, 16, 2, 2, 2},
        {5, 3, 4, 2, 2, 3},     {5, 0.3, 0.5, 3, 2, 2}, {4, 100, 144, 0, 2, 2}, {4, 1, 2, 0, 2, 3},
        {4, 0.3, 0.5, 0, 2, 2}, {4, 5, 6, 0, 2, 3},     {4, 20, 36, 0, 3, 2},   {4, 50, 72, 0, 2, 3},
        {4, 300, 576, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " min " << c.minStep);
        UnitHolder unit(c.kind);
        // The outputs start at -1, a value no row expects, so one that is left unwritten shows up.
        double step = -1;
        int d1 = -1, d2 = -1, d3 = -1;
        ASSERT_EQ(unit->GetRulerSteps(c.minStep, &step, &d1, &d2, &d3), S_OK);
        EXPECT_NEAR(step, c.step, 1e-12);
        EXPECT_EQ(d1, c.d1);
        EXPECT_EQ(d2, c.d2);
        EXPECT_EQ(d3, c.d3);
    }
    UnitHolder mm(1);
    double step = 1;
    int d = 1;
    // A single missing output rejects the call, yet the outputs that are present have been zeroed
    // by then, which is why step goes from 1 to 0.
    EXPECT_EQ(mm->GetRulerSteps(10, &step, &d, &d, nullptr), E_INVALIDARG);
    EXPECT_EQ(step, 0.0);
    EXPECT_EQ(mm->GetRulerSteps(0, &step, &d, &d, &d), E_INVALIDARG); // would never scale
}

TEST(Units, EditStepsNamesAndFlags)
{
    struct Case {
        int kind;
        float fine;
        BYTE fineDecimals;
        float normal;
        BYTE decimals;
        int inch;
        const char* shortName;
    } cases[] = {
        {1, 0.1f, 2, 1.0f, 2, 0, "mm"}, {2, 0.01f, 3, 0.1f, 2, 0, "cm"},  {3, 0.01f, 3, 0.25f, 3, 1, "in"},
        {4, 0.1f, 2, 1.0f, 1, 1, "pt"}, {5, 0.1f, 2, 1.0f, 1, 1, "pica"}, {6, 1.0f, 1, 5.0f, 0, 0, "pix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        UnitHolder unit(c.kind);
        float step = 0;
        BYTE decimals = 0;
        unit->GetEditStep(1, &step, &decimals);
        EXPECT_EQ(step, c.fine);
        EXPECT_EQ(decimals, c.fineDecimals);
        unit->GetEditStep(0, &step, &decimals);
        EXPECT_EQ(step, c.normal);
        EXPECT_EQ(decimals, c.decimals);
        // Both outputs are optional, and a step kind other than 1 selects the normal step.
        EXPECT_EQ(unit->GetEditStep(7, nullptr, nullptr), S_OK);
        int inch = -1;
        unit->IsInchBased(&inch);
        EXPECT_EQ(inch, c.inch);
        // The name points into the unit, so it is compared while the holder still keeps the unit
        // alive.
        const char* name = nullptr;
        unit->GetShortName(&name);
        EXPECT_STREQ(name, c.shortName);
        EXPECT_EQ(unit->Reserved(nullptr, nullptr), E_NOTIMPL);
    }
    UnitHolder other(9); // built as millimetre
    CLSID clsid;
    ASSERT_EQ(other->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_UnitMillimeter);
    EXPECT_EQ(other->GetClassID(nullptr), E_INVALIDARG);
}

TEST(UnitCollection, EnumerationFindAndCurrent)
{
    Collection c;
    const CLSID order[6] = {CLSID_UnitMillimeter, CLSID_UnitCentimeter, CLSID_UnitInch,
                            CLSID_UnitPoint,      CLSID_UnitPica,       CLSID_UnitPixel};
    void* pos = nullptr;
    CLSID clsid;
    IMorUnit* unit = nullptr;
    ASSERT_EQ(c.p->GetFirstUnit(&pos, &clsid, &unit), S_OK);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(clsid, order[i]);
        EXPECT_NE(unit, nullptr);
        // The step after the sixth unit, at i = 5, reports S_FALSE. The units come without a
        // reference here, so they are not released.
        EXPECT_EQ(c.p->GetNextUnit(&pos, &clsid, &unit), i < 5 ? S_OK : S_FALSE);
    }
    EXPECT_EQ(c.p->GetFirstUnit(nullptr, nullptr, nullptr), E_INVALIDARG);

    CLSID current;
    ASSERT_EQ(c.p->GetCurrentUnit(&current), S_OK);
    EXPECT_EQ(current, CLSID_UnitMillimeter);
    c.p->SetCurrentUnit(&CLSID_UnitPica);
    c.p->GetCurrentUnit(&current);
    EXPECT_EQ(current, CLSID_UnitPica);

    // The bogus start value shows that a failed lookup clears the output.
    IMorUnit* none = reinterpret_cast<IMorUnit*>(1);
    EXPECT_EQ(c.p->FindUnit(&CLSID_CUnitCollection, &none), E_FAIL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(c.p->FindUnit(&CLSID_UnitInch, nullptr), E_INVALIDARG);
    // Init again starts over with six fresh units.
    EXPECT_EQ(c.p->Init(), S_OK);
    int n = 0;
    // Only the position is required; class id and unit may be null when the caller just counts.
    for (HRESULT hr = c.p->GetFirstUnit(&pos, nullptr, nullptr); hr == S_OK;
         hr = c.p->GetNextUnit(&pos, nullptr, nullptr))
        ++n;
    EXPECT_EQ(n, 6);
}

TEST(UnitCollection, EvaluateWithSuffixesAndNames)
{
    Collection c;
    IMorUnit* mm = c.Find(CLSID_UnitMillimeter);
    IMorUnit* cm = c.Find(CLSID_UnitCentimeter);
    IMorUnit* pt = c.Find(CLSID_UnitPoint);
    const char* names[] = {"width", "height"};
    const double values[] = {12.5, 40};
    // Numbers with a suffix pass through whole database units, which the expected values show:
    // 1.5pt comes back as 529 / 352.78, slightly under 1.5, and 2pix is 529.17 cut to 529, or
    // 0.529 mm. A null target leaves the number as typed.
    struct Case {
        const char* text;
        IMorUnit* target;
        double value;
    } cases[] = {
        {"10cm", mm, 100},
        {"1in", mm, 25.4},
        {"2*10mm", cm, 2},
        {"3pix", nullptr, 3},
        {"2 mm", cm, 0.2},
        {"1.5pt", pt, 529 / (25400.0 / 72)},
        {"1pica", pt, 4233 * 72 / 25400.0},
        {"2pix", mm, 0.529},
        {"width", mm, 12.5},
        {"height/4+1", mm, 11},
        {"(1in+1)*2", mm, 52.8},
        {"10/0", mm, 0},
        {"", mm, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        double result = -1;
        ASSERT_EQ(c.p->Evaluate(k.text, k.target, &result, names, values, 2), S_OK);
        EXPECT_NEAR(result, k.value, 1e-9);
    }
    // Names are only known to the call that passes them.
    double result = -1;
    // Without the arrays "width" is no keyword and adds nothing, so the sum stays 5.
    ASSERT_EQ(c.p->Evaluate("5+width", mm, &result, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(result, 5);
    mm->Release();
    cm->Release();
    pt->Release();
}

} // namespace
