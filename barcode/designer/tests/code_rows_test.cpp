// The code list's row order: texts byte by byte, the creation time field by
// field, the direction in the parameter; and the tree's node order.
#include "barcode/designer/code_list.h"
#include "barcode/designer/group_tree.h"

#include <gtest/gtest.h>

namespace {

CodeListRow MakeRow(const char* name, const char* content, int minute, int second)
{
    CodeListRow r;
    r.szName = name;
    r.szContent = content;
    r.szCodeName = "EAN-13";
    r.szCreated = "same text";
    r.iYear = 2026, r.iMonth = 12, r.iDay = 17, r.iHour = 11, r.iMinute = minute, r.iSecond = second;
    return r;
}

TEST(CodeRows, CompareByColumnAndDirection)
{
    const CodeListRow a = MakeRow("Apple", "2", 5, 10);
    const CodeListRow b = MakeRow("apple", "10", 5, 11); // later by one second only
    struct Case {
        LPARAM parameter;
        int expected; // a against b
    };
    const Case cases[] = {
        {1, 1},           // name descending: "apple" (0x61) before "Apple" (0x41)
        {11, -1},         // name ascending
        {2, -1},          // content descending: "2" > "10" byte-wise
        {12, 1},  {3, 0}, // same code name
        {13, 0},  {4, 1}, // time descending: the later row first
        {14, -1},         // time ascending: the earlier first, though the texts are equal
        {5, 0},           // no such key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        EXPECT_EQ(CompareCodeRows(&a, &b, c.parameter), c.expected);
        EXPECT_EQ(CompareCodeRows(&b, &a, c.parameter), -c.expected);
    }
    EXPECT_EQ(CompareCodeRows(&a, nullptr, 11), 0);
    EXPECT_EQ(CompareCodeRows(nullptr, &b, 1), 0);
}

TEST(CodeRows, TimeComparesEveryFieldInOrder)
{
    CodeListRow early = MakeRow("x", "x", 59, 59);
    CodeListRow late = MakeRow("x", "x", 0, 0);
    late.iHour = 12; // a later hour outweighs the minutes and seconds
    EXPECT_EQ(CompareCodeRows(&early, &late, 14), -1);
    late.iHour = 11;
    late.iDay = 18;
    EXPECT_EQ(CompareCodeRows(&early, &late, 14), -1);
    late = early;
    EXPECT_EQ(CompareCodeRows(&early, &late, 14), 0);
}

TEST(GroupNodes, GroupsFirstThenLabelsByteWise)
{
    EXPECT_LT(CompareNodes(true, "zeta", false, "alpha"), 0);
    EXPECT_GT(CompareNodes(false, "alpha", true, "zeta"), 0);
    EXPECT_LT(CompareNodes(true, "B", true, "a"), 0);
    EXPECT_EQ(CompareNodes(false, "same", false, "same"), 0);
}

} // namespace
