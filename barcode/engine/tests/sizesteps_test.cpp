/*
 * Checks the table of EAN magnification steps, the table of ITF module steps and the functions
 * that search them, either from a measured size or from a code type, resolution and percentage.
 * The table tests sample entries around the ends of the groups, where an added or dropped row
 * would shift the index. The search functions take a list position by pointer and may write it
 * back, so the tests check the returned percentage and the position together.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace {

TEST(MagnificationTable, GroupsAndClamping)
{
    EXPECT_DOUBLE_EQ(GetMagnificationStep(4).factor, 1.00);
    EXPECT_DOUBLE_EQ(GetMagnificationStep(4).moduleMm, 0.33);
    EXPECT_DOUBLE_EQ(GetMagnificationStep(22).factor, 1.90);
    EXPECT_DOUBLE_EQ(GetMagnificationStep(23).factor, 2.00); // no 1.95 step
    EXPECT_DOUBLE_EQ(GetMagnificationStep(24).moduleMm, 0.25);
    EXPECT_DOUBLE_EQ(GetMagnificationStep(50).moduleMm, 0.27);
    EXPECT_DOUBLE_EQ(GetMagnificationStep(67).factor, 1.8928);
    EXPECT_DOUBLE_EQ(GetMagnificationStep(67).moduleMm, 0.624);
    // Indexes outside the table are clamped to it.
    EXPECT_EQ(&GetMagnificationStep(68), &GetMagnificationStep(67));
    // Comparing addresses requires the lookup to return a reference into the table itself, not a
    // copy.
    EXPECT_EQ(&GetMagnificationStep(-1), &GetMagnificationStep(0));
    EXPECT_EQ(EanGroupStartForDpi(600), 40);
    EXPECT_EQ(EanGroupStartForDpi(150), 0);
}

TEST(ItfTable, DotGroupsEndAtOneMillimetre)
{
    struct Case {
        INT step;
        double module;
        double dots;
    };
    // Zero dots marks the steps not tied to a printer. In a dot group the module is the dots
    // divided by the dots per millimetre, as in 4 / 12 = 0.333.
    const Case cases[] = {{0, 0.254, 0},  {13, 1.016, 0},  {14, 0.375, 3},  {19, 1.0, 8},    {20, 0.333, 4},
                          {24, 0.667, 8}, {28, 1.0, 12},   {29, 0.3125, 5}, {31, 0.4375, 7}, {40, 1.0, 16},
                          {41, 0.292, 7}, {44, 0.417, 10}, {58, 1.0, 24},   {59, 0.271, 13}, {94, 1.0, 48}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(GetItfStep(c.step).moduleMm, c.module) << c.step;
        EXPECT_DOUBLE_EQ(GetItfStep(c.step).dots, c.dots) << c.step;
    }
    EXPECT_EQ(&GetItfStep(95), &GetItfStep(94));
    EXPECT_EQ(&GetItfStep(-4), &GetItfStep(0));
    EXPECT_EQ(ItfGroupStartForDpi(1200), 59);
}

TEST(SizeSteps, StepFromSize)
{
    EXPECT_EQ(MagnificationStepFromSize(37.29, 26.26), 4);
    EXPECT_EQ(MagnificationStepFromSize(100, 100), 23);
    EXPECT_EQ(MagnificationStepFromSize(20, 20), 0);
    // The generous height does not raise the step: the width alone allows 1.52, which falls to the
    // 1.50 step.
    EXPECT_EQ(MagnificationStepFromSize(37.29 * 1.52, 1000), 14);
}

TEST(SizeSteps, NearestStepTiesGoToTheSmaller)
{
    struct Case {
        INT type, dpi, percent, position, value;
    };
    const Case cases[] = {
        {8, 300, 113, 1, 101}, {8, 300, 114, 2, 126},    // 300 dpi EAN list
        {13, 0, 85, 11, 80},   {13, 0, 95, 12, 90},      // ties in the free ITF list
        {8, 1200, 60, 0, 82},  {10, 1200, 250, 17, 189}, // clamped to 80-200
        {8, 150, 100, 4, 100}, {8, 0, 100, 4, 100},      // no group: free list
        {12, 200, 10, 0, 37},  {14, 600, 100, 17, 98},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindNearestSizeStep(c.type, c.dpi, c.percent), c.position) << c.type << " " << c.percent;
        // Starts out of range, so the check below proves that the position was written.
        INT position = -1;
        EXPECT_EQ(SnapSizeToStep(c.type, c.dpi, &position, c.percent), c.value);
        EXPECT_EQ(position, c.position);
    }
}

TEST(SizeSteps, ForeignCodeTypeAndPositionLimits)
{
    EXPECT_EQ(FindNearestSizeStep(15, 300, 100), 0);
    INT position = -3;
    EXPECT_EQ(SnapSizeToStep(15, 300, &position, 100), 0);
    EXPECT_EQ(position, 0);
    position = -2;
    EXPECT_EQ(GetSizeStepPercent(5, 0, &position), 0);
    EXPECT_EQ(position, 0);

    // A position past the end is pulled back to the last entry.
    position = 99;
    EXPECT_EQ(GetSizeStepPercent(9, 200, &position), 189);
    EXPECT_EQ(position, 3);
    position = -1;
    EXPECT_EQ(GetSizeStepPercent(12, 0, &position), 25);
    EXPECT_EQ(position, 0);
    position = 2;
    EXPECT_EQ(GetSizeStepPercent(12, 400, &position), 43);
}

} // namespace
