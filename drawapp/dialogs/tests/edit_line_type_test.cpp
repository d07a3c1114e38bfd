// The Edit Line Type dialog: the strip's cells against the pattern words
// (packed independently by a small Python program of the layout), the fixed
// first and last cells, the built-in line types that can be copied but not
// changed, duplicates, the five-dash limit, the length slider and deleting.
#include "dialogs_env.h"

#include "dialogs/edit_line_type_dlg.h"
#include "shell/app_lists.h"

#include "kmf/runtime/reg_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace dlgtest;

namespace {

constexpr int kAddType = 1518, kDeleteType = 1519, kStripEdit = 1520, kTypeList = 1521, kReplaceType = 1523,
              kLengthSlider = 1524;

// The words of N cells with these drawn, as the layout packs them: cells
// 0-30 in bits 0-30 of the first word, the rest from bit 0 of the second,
// N in its top six bits; cell 0 drawn and cell N - 1 a gap whatever given.
DashPattern packedByPython(int n, const std::set<int>& drawn)
{
    std::string cells = "[";
    for (int c : drawn) cells += std::to_string(c) + ",";
    cells += "]";
    const std::string program = "n=" + std::to_string(n) + "; on=set(" + cells +
                                ") | {0}; on.discard(n-1); p1=sum(1<<i for i in on if i<31); "
                                "p2=(n<<26)|sum(1<<(i-31) for i in on if 31<=i<n); print(p1, p2)";
    const std::string command = "python3 -c '" + program + "'";
    DashPattern p{0, 0};
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        unsigned long a = 0, b = 0;
        if (std::fscanf(pipe, "%lu %lu", &a, &b) == 2) p = DashPattern{DWORD(a), DWORD(b)};
        ::pclose(pipe);
    }
    return p;
}

void clickStripCell(HWND strip, int cell)
{
    const int x = CDashPatternEdit::kPitch * cell + 5;
    ::SendMessageA(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
    ::SendMessageA(strip, WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
}

int typeSelection(CDialog& d)
{
    return int(::SendMessageA(item(d, kTypeList), CB_GETCURSEL, 0, 0));
}

bool isEnabled(CDialog& d, int id)
{
    return ::IsWindowEnabled(item(d, id)) != 0;
}

// A user line type of this pattern after the built-in ones.
void addUserStyle(DashPattern p)
{
    LinkListAppend(g_PenStyles, PenStyleEntry{p.pattern1, p.pattern2});
    ++g_nPenStyles;
}

class EditLineType : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        SaveRegInt("Pen Styles", "count", 0, 0);
        LoadPenStyles();
    }
    void TearDown() override
    {
        SaveRegInt("Pen Styles", "count", 0, 0);
        LoadPenStyles();
    }
};

TEST_F(EditLineType, TheStripsCellsAndThePatternWordsFollowTheLayout)
{
    struct Case {
        int n;
        std::set<int> drawn;
    };
    const Case cases[] = {{2, {}},
                          {10, {1, 2, 5}},
                          {10, {3, 9}},           // the last cell stays a gap
                          {31, {29, 30}},         // all in the first word
                          {33, {30, 31}},         // across the two words
                          {50, {31, 40, 48, 49}}, // the longest
                          {12, {0, 4}}};
    CDashPatternEdit strip;
    for (const Case& c : cases) {
        const DashPattern expected = packedByPython(c.n, c.drawn);
        ASSERT_NE(expected.pattern2, 0u) << "the oracle ran";
        // Words to cells: exactly the drawn ones inside N, and back.
        strip.SetPattern(expected.pattern1, expected.pattern2);
        EXPECT_EQ(strip.Length(), c.n);
        for (int i = 0; i < CDashPatternEdit::kMaxCells; ++i) {
            const bool on = i == 0 || (i < c.n - 1 && c.drawn.count(i));
            EXPECT_EQ(strip.Cell(i) != 0, on) << c.n << " cell " << i;
        }
        const DashPattern back = strip.GetPattern();
        EXPECT_EQ(back.pattern1, expected.pattern1) << c.n;
        EXPECT_EQ(back.pattern2, expected.pattern2) << c.n;
    }
    // Bits outside the N cells are not part of the pattern (the built-in
    // line types carry some); a length outside 2..50 is taken at its end.
    strip.SetPattern(0x80000001u, 0x08C80000u);
    EXPECT_EQ(strip.GetPattern().pattern1, 1u);
    EXPECT_EQ(strip.GetPattern().pattern2, DWORD(2) << 26);
    for (const auto& [stored, length] : {std::pair{DWORD(0) << 26, 2}, {DWORD(1) << 26, 2}, {DWORD(63) << 26, 50}}) {
        strip.SetPattern(0xFFFFFFFFu, stored | 0x3FFFFFFu);
        EXPECT_EQ(strip.Length(), length) << (stored >> 26);
    }
}

TEST_F(EditLineType, OnlyInnerCellsOfThePatternToggleAndShrinkingKeepsTheCellsBeyond)
{
    CEditLineTypeDlg dlg(nullptr, 2);
    runModal(dlg, [&](CDialog& d) {
        EXPECT_EQ(typeSelection(d), 0);
        ::SendMessageA(item(d, kLengthSlider), TBM_SETPOS, TRUE, 8); // N = 10
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 8), LPARAM(item(d, kLengthSlider)));
        ASSERT_EQ(dlg.m_Strip.Length(), 10);
        const DashPattern before = dlg.m_Strip.GetPattern();
        for (int cell : {0, 9, 12, 49}) clickStripCell(item(d, kStripEdit), cell);
        EXPECT_EQ(dlg.m_Strip.GetPattern().pattern1, before.pattern1) << "fixed cells and cells beyond N";
        clickStripCell(item(d, kStripEdit), 7);
        EXPECT_TRUE(dlg.m_Strip.Cell(7));
        EXPECT_TRUE(isEnabled(d, kAddType)) << "a new pattern";
        EXPECT_FALSE(isEnabled(d, kReplaceType)) << "a built-in line type";
        EXPECT_TRUE(screenshot(d.m_hWnd, "edit_line_type_dialog"));
        // Shorter: cell 7 leaves the pattern but stays in the strip.
        dlg.m_Strip.SetLength(3);
        EXPECT_EQ(dlg.m_Strip.GetPattern().pattern1, 1u);
        dlg.m_Strip.SetLength(8);
        EXPECT_NE(dlg.m_Strip.GetPattern().pattern1 & (1u << 7), 0u);
        pressEscape();
    });
}

TEST_F(EditLineType, TheSliderChangesTheLengthByKeysHomeAndEndToo)
{
    CEditLineTypeDlg dlg(nullptr, 3);
    runModal(dlg, [&](CDialog& d) {
        HWND slider = item(d, kLengthSlider);
        const struct {
            UINT key;
            int length;
        } steps[] = {{VK_END, 50}, {VK_HOME, 2}, {VK_RIGHT, 3}, {VK_NEXT, 6}, {VK_LEFT, 5}};
        for (const auto& s : steps) {
            ::SendMessageA(slider, WM_KEYDOWN, s.key, 0);
            ::SendMessageA(slider, WM_KEYUP, s.key, 0);
            drain();
            EXPECT_EQ(dlg.m_Strip.Length(), s.length) << s.key;
        }
        pressEscape();
    });
}

TEST_F(EditLineType, BuiltInsAreCopiedUserTypesReplacedAndDeletedAndDuplicatesRefused)
{
    const int builtIn = g_nPenStyles;
    CEditLineTypeDlg dlg(nullptr, 0);
    runModal(dlg, [&](CDialog& d) {
        EXPECT_EQ(typeSelection(d), 0) << "None starts on the first dashed type";
        EXPECT_FALSE(isEnabled(d, kAddType));
        EXPECT_FALSE(isEnabled(d, kReplaceType));
        EXPECT_FALSE(isEnabled(d, kDeleteType));
        // A copy of a built-in type, changed, is added and selected.
        dlg.m_Strip.SetLength(6);
        clickStripCell(item(d, kStripEdit), 2);
        const DashPattern added = dlg.m_Strip.GetPattern();
        ::SendMessageA(item(d, kAddType), BM_CLICK, 0, 0);
        EXPECT_EQ(g_nPenStyles, builtIn + 1);
        EXPECT_EQ(typeSelection(d), builtIn - 1);
        EXPECT_TRUE(isEnabled(d, kDeleteType));
        EXPECT_FALSE(isEnabled(d, kAddType)) << "just selected";
        // The same cells again: the list holds these words.
        clickStripCell(item(d, kStripEdit), 3);
        EXPECT_TRUE(isEnabled(d, kAddType));
        EXPECT_TRUE(isEnabled(d, kReplaceType));
        clickStripCell(item(d, kStripEdit), 3);
        EXPECT_FALSE(isEnabled(d, kAddType));
        EXPECT_FALSE(isEnabled(d, kReplaceType));
        // The cells of the first built-in type: its words carry extra bits,
        // so this is no duplicate.
        dlg.m_Strip.SetLength(0);
        EXPECT_TRUE(isEnabled(d, kAddType));
        EXPECT_TRUE(isEnabled(d, kReplaceType));
        ::SendMessageA(item(d, kReplaceType), BM_CLICK, 0, 0);
        int pair[2] = {};
        GetPenStyle(builtIn, pair);
        EXPECT_EQ(DWORD(pair[0]), 1u);
        EXPECT_EQ(DWORD(pair[1]), DWORD(2) << 26);
        EXPECT_NE(DWORD(pair[0]), added.pattern1);
        pressEscape();
    });
    EXPECT_EQ(dlg.m_nIndex, builtIn - 1) << "the item selected last";
}

TEST_F(EditLineType, MoreThanFiveDashesAreRefusedAndTheStripKeepsThem)
{
    Answerer answers;
    const int builtIn = g_nPenStyles;
    CEditLineTypeDlg dlg(nullptr, 2);
    runModal(dlg, [&](CDialog& d) {
        dlg.m_Strip.SetLength(18); // N = 20
        // Six dashes with the fixed first cell.
        for (int cell : {2, 4, 6, 8, 10}) clickStripCell(item(d, kStripEdit), cell);
        const DashPattern six = dlg.m_Strip.GetPattern();
        ::SendMessageA(item(d, kAddType), BM_CLICK, 0, 0);
        EXPECT_EQ(g_nPenStyles, builtIn);
        EXPECT_EQ(dlg.m_Strip.GetPattern().pattern1, six.pattern1);
        // Five are allowed.
        clickStripCell(item(d, kStripEdit), 10);
        ::SendMessageA(item(d, kAddType), BM_CLICK, 0, 0);
        EXPECT_EQ(g_nPenStyles, builtIn + 1);
        pressEscape();
    });
    ASSERT_EQ(answers.texts.size(), 1u);
    EXPECT_EQ(answers.texts[0], "There is a limit of 5 dashes per line style. Please edit the line style to continue.");
}

TEST_F(EditLineType, DeletingTheLastUserTypeSelectsTheOneBefore)
{
    addUserStyle(packedByPython(8, {2}));
    addUserStyle(packedByPython(8, {3}));
    const int users = g_nPenStyles;
    CEditLineTypeDlg dlg(nullptr, users); // the last user type
    runModal(dlg, [&](CDialog& d) {
        EXPECT_EQ(typeSelection(d), users - 2);
        ::SendMessageA(item(d, kDeleteType), BM_CLICK, 0, 0);
        EXPECT_EQ(g_nPenStyles, users - 1);
        EXPECT_EQ(typeSelection(d), users - 3);
        EXPECT_EQ(dlg.m_Strip.GetPattern().pattern1, packedByPython(8, {2}).pattern1);
        ::SendMessageA(item(d, kDeleteType), BM_CLICK, 0, 0);
        EXPECT_EQ(typeSelection(d), 4) << "the last built-in type";
        EXPECT_FALSE(isEnabled(d, kDeleteType));
        pressEscape();
    });
    EXPECT_EQ(dlg.m_nIndex, 4);
}

} // namespace
