/*
 * Checks the magnification lists in two ways: by literal texts and sizes, and against the step
 * tables of the barcode engine. A list is chosen by a family and a resolution position, where 0 to
 * 4 round to a printer resolution and other positions give the list without rounding.
 * SizeIndexOffset and SizeIndex turn a position in such a list into an index in the engine's
 * table, so lists and tables have to keep the same order and length.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "barcode/bc_sizesteps.h"
#include "barcode/ui/magnification_lists.h"

namespace {

const MagnificationFamily kEan = MagnificationFamily::EanUpc;
const MagnificationFamily kItf = MagnificationFamily::Itf;

TEST(MagnificationLists, ResolutionPositions)
{
    const INT expected[] = {200, 300, 400, 600, 1200, 0, 0};
    for (INT position = 0; position < 7; ++position)
        EXPECT_EQ(RoundingDpiOfPosition(position), expected[position]) << position;
    EXPECT_EQ(RoundingDpiOfPosition(-1), 0);
}

TEST(MagnificationLists, Families)
{
    MagnificationFamily f{};
    for (INT type = 6; type <= 11; ++type) {
        ASSERT_TRUE(MagnificationFamilyOfType(type, &f)) << type;
        EXPECT_EQ(f, kEan);
    }
    for (INT type = 12; type <= 14; ++type) {
        ASSERT_TRUE(MagnificationFamilyOfType(type, &f)) << type;
        EXPECT_EQ(f, kItf);
    }
    // 5 and 15 are the direct neighbours of the two ranges, so a range that grows by one at its
    // outer end fails here.
    for (INT type : {0, 5, 15, 19, 20, -1}) EXPECT_FALSE(MagnificationFamilyOfType(type, &f)) << type;
}

TEST(MagnificationLists, ListTexts)
{
    EXPECT_EQ(MagnificationListEntries(kEan, 0), (std::vector<std::string>{"76% < minimum", "114%", "151%", "189%"}));
    EXPECT_EQ(MagnificationListEntries(kEan, 1),
              (std::vector<std::string>{"76% < minimum", "101%", "126%", "151%", "177%"}));
    const auto free = MagnificationListEntries(kEan, 5);
    ASSERT_EQ(free.size(), 24u);
    EXPECT_EQ(free.front(), "80%");
    EXPECT_EQ(free[22], "190%");
    EXPECT_EQ(free.back(), "200%");
    const auto fine = MagnificationListEntries(kEan, 4);
    ASSERT_EQ(fine.size(), 18u);
    EXPECT_EQ(fine[2], "95%");
    const auto itfFree = MagnificationListEntries(kItf, 5);
    ASSERT_EQ(itfFree.size(), 14u);
    EXPECT_EQ(itfFree.front(), "25%");
    EXPECT_EQ(itfFree[11], "80%");
    EXPECT_EQ(itfFree[12], "90%");
    EXPECT_EQ(itfFree.back(), "100%");
    const auto itf1200 = MagnificationListEntries(kItf, 4);
    ASSERT_EQ(itf1200.size(), 36u);
    EXPECT_EQ(itf1200[15], "57%");
    EXPECT_EQ(itf1200[16], "59%");
    EXPECT_EQ(itf1200[17], "62%");
    EXPECT_EQ(itf1200.back(), "98%");
    // Any other position is the list without rounding.
    EXPECT_EQ(MagnificationListEntries(kEan, 9), free);
    EXPECT_EQ(MagnificationListEntries(kEan, -1), free);
}

TEST(MagnificationLists, SizeIndexesMatchTheEnginesTables)
{
    // Each list position plus its offset is the engine's entry of the same
    // magnification; the tables end where the last lists end.
    const INT dpis[6] = {0, 200, 300, 400, 600, 1200};
    // Runs parallel to dpis: the engine's group 0 is the one without rounding, which is list
    // position 5, and group 1 at 200 dpi is position 0.
    const INT positions[6] = {5, 0, 1, 2, 3, 4};
    for (int g = 0; g < 6; ++g) {
        const INT position = positions[g];
        EXPECT_EQ(SizeIndexOffset(kEan, position), kEanGroupStart[g]);
        EXPECT_EQ(SizeIndexOffset(kItf, position), kItfGroupStart[g]);
        for (MagnificationFamily family : {kEan, kItf}) {
            const auto entries = MagnificationListEntries(family, position);
            // One type stands for each family: 8 lies within 6 to 11 and 13 within 12 to 14.
            const INT type = family == kEan ? 8 : 13;
            for (INT i = 0; i < static_cast<INT>(entries.size()); ++i) {
                // GetSizeStepPercent takes a pointer, so it gets a copy and the loop counter stays
                // out of its reach.
                INT p = i;
                EXPECT_EQ(std::atoi(entries[i].c_str()), GetSizeStepPercent(type, dpis[g], &p))
                    << "dpi " << dpis[g] << " entry " << i;
            }
            if (family == kEan) {
                // The list shows whole percents while the factor has decimals, hence the tolerance
                // of one. atoi stops at the percent sign, so "76% < minimum" counts as 76.
                EXPECT_NEAR(GetMagnificationStep(SizeIndex(kEan, 0, position)).factor * 100,
                            std::atoi(entries[0].c_str()), 1.0)
                    << dpis[g];
            }
        }
    }
    EXPECT_EQ(SizeIndex(kEan, 17, 4), kMagnificationStepCount - 1); // "189%" at 1200 dpi
    EXPECT_EQ(SizeIndex(kItf, 35, 4), kItfStepCount - 1);           // "98%" at 1200 dpi
    // The list without rounding has 24 entries and comes first in the table, so 200 dpi starts at
    // 24 and its position 2 is 26.
    EXPECT_EQ(SizeIndex(kEan, 2, 0), 26);
}

TEST(MagnificationLists, WantedPositionIsClampedToTheList)
{
    EXPECT_EQ(ClampListPosition(30, 4), 3);
    EXPECT_EQ(ClampListPosition(-2, 4), 0);
    EXPECT_EQ(ClampListPosition(2, 4), 2);
    // An empty list has no valid position, and the result is 0, not -1.
    EXPECT_EQ(ClampListPosition(5, 0), 0);
}

} // namespace
