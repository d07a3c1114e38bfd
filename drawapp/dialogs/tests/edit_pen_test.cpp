// The Edit Pen dialog over the application's arrow and line-type lists (the
// arrows written as style files in a private folder): what it takes into the
// lists on opening, what each control writes into the pen, the Options
// menu's commands by kind of arrow, and the list and pen agreeing after the
// line-type editor and after a colour turns the pen on again.
#include "dialogs_env.h"

#include "dialogs/edit_line_type_dlg.h"
#include "dialogs/edit_pen_dlg.h"
#include "dialogs/select_color_dlg.h"
#include "galleries/arrow_files.h"
#include "shell/app_lists.h"

#include "kmf/document/kw_doc.h"
#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/runtime/reg_settings.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace dlgtest;

namespace {

// Control numbers of the Edit Pen dialog. item() turns them into windows, and the same number goes
// into the low word of WM_COMMAND, so a changed number in the dialog has to be changed here too.
constexpr int kPenStart = 1526, kPenEnd = 1527, kPenRestore = 1534, kPenCapRound = 1537, kPenColour = 1539,
              kPenEditType = 1540, kPenBevel = 1541, kPenMiter = 1543, kPenMiterEdit = 1544, kPenStartOptions = 1546,
              kPenEndOptions = 1547, kPenStretch = 1549, kPenLineType = 1550, kPenTransform = 1552, kPenWidth = 1553;

// The path ends in a slash, and testArrowsFolder hands it out in that form.
std::string arrowsFolder()
{
    return scratch() + "/arrows/";
}

// Callback for ArrowFileServices. snprintf returns the length the whole path needs, without the
// final zero, so a 20-character path succeeds with a size of 21 and returns FALSE with 20, when
// the text would be cut.
BOOL testArrowsFolder(char* buffer, UINT size)
{
    return std::snprintf(buffer, size, "%s", arrowsFolder().c_str()) < int(size);
}

// The result is a zero-based row, or -1 (CB_ERR) when nothing is selected. In the arrow lists row
// 0 is "none", so arrow i of g_Arrows stands in row i + 1.
int selectionOf(CDialog& d, int id)
{
    return int(::SendMessageA(item(d, id), CB_GETCURSEL, 0, 0));
}

void choose(CDialog& d, int id, int index)
{
    ::SendMessageA(item(d, id), CB_SETCURSEL, WPARAM(index), 0);
    // CB_SETCURSEL sends no notification of its own, so the dialog learns of the choice through
    // this message. It is sent, not posted, so the pen is already written when choose() returns.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(item(d, id)));
}

// The enabled state of the Options menu's commands as it shows, then the one
// named (if any) triggered and the menu closed.
struct MenuState {
    // All false at first, so a menu that was not found can be told by shown from one whose
    // commands are disabled.
    bool edit = false, copy = false, del = false, shown = false;
};
// Call it before clicking the Options button: the timer fires from whichever event loop is running
// 30 ms later, the open menu's included. The lambda keeps the bare pointer, so state has to
// outlive the timer.
void readOptionsLater(MenuState* state, QString choose)
{
    QTimer::singleShot(30, [state, choose] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (!m || !m->isVisible()) continue;
            state->shown = true;
            // The action is only remembered during the loop and triggered after it, so the three
            // states are read before a command's handler can change anything.
            QAction* chosen = nullptr;
            for (QAction* a : m->actions()) {
                if (a->text() == "&Edit...") state->edit = a->isEnabled();
                if (a->text() == "&Copy...") state->copy = a->isEnabled();
                if (a->text() == "&Delete...") state->del = a->isEnabled();
                if (a->text() == choose) chosen = a;
            }
            if (chosen) chosen->trigger();
            m->close();
        }
    });
}

int userArrowFiles()
{
    // The iterator takes an error code, so a folder that does not exist gives an empty walk and a
    // count of 0 instead of an exception.
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(arrowsFolder(), ec)) n += e.path().extension() == ".kms";
    return n;
}

// The arrow and line-type lists are globals shared by the whole test program, so the fixture
// reloads them before each test and cleans up after it. Without that, an arrow or style taken in
// by one test would shift the row numbers another test expects.
class EditPen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        // Emptied before LoadArrows runs, so files left by an interrupted run do not come back as
        // user arrows.
        std::filesystem::remove_all(arrowsFolder());
        // Static, so the address handed over stays valid after SetUp returns.
        static const ArrowFileServices files{sizeof(ArrowFileServices), &testArrowsFolder, &ReadPenArrowFile,
                                             &WritePenArrowFile};
        SetArrowFileServices(&files);
        LoadArrows();
        // The stored count has to be 0 before LoadPenStyles reads it; the list then holds just the
        // built-in styles, which the tests count from.
        SaveRegInt("Pen Styles", "count", 0, 0);
        LoadPenStyles();
    }
    void TearDown() override
    {
        // The arrows are undone in the reverse order of SetUp: list freed, services withdrawn,
        // folder removed.
        FreeArrows();
        SetArrowFileServices(nullptr);
        std::filesystem::remove_all(arrowsFolder());
        SaveRegInt("Pen Styles", "count", 0, 0);
        LoadPenStyles();
    }
    // A pen with built-in arrow a at its start (none for -1) and style s.
    CLineValue pen(int startArrow, int style)
    {
        CLineValue v;
        // Widths are held in thousandths of the unit typed in the dialog: typing "2" gives 2000 in
        // the last test, so this pen is 1 wide.
        v.m_nWidth = 1000;
        v.m_Color = CColor(RGB(0, 0, 200));
        if (startArrow >= 0) {
            ArrowEntry a{};
            // The index is zero-based and has no place for "none"; pen(3, ...) therefore belongs
            // to row 4 of the start list.
            GetArrow(startArrow, &a);
            v.SetArrows(a.curve, a.width, nullptr, 0);
        }
        // Line types work like arrows: row 0 is no pen and style s stands in row s + 1, so pen(-1,
        // 2) opens on row 3.
        int pair[2] = {-1, -1};
        GetPenStyle(style, pair);
        v.m_dwPattern1 = DWORD(pair[0]);
        v.m_dwPattern2 = DWORD(pair[1]);
        return v;
    }
    // A user arrow (a copy of built-in 2 with its own offset) at the list's end.
    void addUserArrow(float offset)
    {
        ArrowEntry a{};
        GetArrow(2, &a);
        // The curve is duplicated so that the new entry does not share the built-in arrow's curve.
        // No file is written here.
        LinkListAppend(g_Arrows, ArrowEntry{mtDuplicateMegalineFF(a.curve), offset});
        // The count is kept apart from the list and has to be raised with each append, as the
        // tests use g_nArrows as the row of the last arrow.
        ++g_nArrows;
    }
};

TEST_F(EditPen, AnUnknownArrowAndPatternAreTakenInSavedAndSelectedAndStayAfterCancel)
{
    // Taken before the dialog opens. With n arrows the one taken in gets index n, hence row n + 1;
    // the same holds for the styles.
    const int arrows = g_nArrows, styles = g_nPenStyles;
    CLineValue v = pen(3, 2);
    // Not in the lists: another offset of a built-in head, a pattern of its own.
    v.SetArrows(v.m_pStartArrow, 7.25f, nullptr, 0);
    v.m_dwPattern1 = 0x1Bu;
    v.m_dwPattern2 = DWORD(8) << 26;
    CEditPenDlg dlg(nullptr, &v);
    runModal(dlg, [&](CDialog& d) {
        EXPECT_EQ(selectionOf(d, kPenStart), arrows + 1) << "the new last arrow";
        EXPECT_EQ(selectionOf(d, kPenEnd), 0);
        EXPECT_EQ(selectionOf(d, kPenLineType), styles + 1) << "the new last line type";
        EXPECT_TRUE(::IsWindowEnabled(item(d, kPenStartOptions)));
        EXPECT_FALSE(::IsWindowEnabled(item(d, kPenEndOptions)));
        EXPECT_TRUE(screenshot(d.m_hWnd, "edit_pen_dialog"));
        pressEscape();
    });
    EXPECT_EQ(g_nArrows, arrows + 1);
    EXPECT_EQ(g_nPenStyles, styles + 1);
    EXPECT_EQ(userArrowFiles(), 1) << "written as the user's arrow";
    EXPECT_EQ(LoadRegInt("Pen Styles", "count", 0, 0, 100, 0), 1);
    // A damaged curve is not taken in.
    tagFMEGAPLINE bad{nullptr, nullptr, 5, 0};
    tagFMEGAPPLINE broken{&bad, 1};
    EXPECT_FALSE(IsSoundArrowCurve(&broken));
    EXPECT_TRUE(IsSoundArrowCurve(v.m_pStartArrow));
}

TEST_F(EditPen, WithoutAPenNoneIsShownAndTheEditButtonOnlyServesDashedTypes)
{
    CLineValue v = pen(-1, 3);
    // The pattern words stay those of style 3; the flag alone makes the list show row 0.
    v.m_bNoPen = 1;
    const DWORD p1 = v.m_dwPattern1, p2 = v.m_dwPattern2;
    CEditPenDlg dlg(nullptr, &v);
    runModal(dlg, [&](CDialog& d) {
        EXPECT_EQ(selectionOf(d, kPenLineType), 0);
        EXPECT_FALSE(::IsWindowEnabled(item(d, kPenEditType)));
        EXPECT_FALSE(::IsWindowEnabled(item(d, kPenStartOptions)));
        // Row 1 is style 0. Choosing it clears the no-pen flag, yet the edit button stays disabled
        // because there are no dashes to edit.
        choose(d, kPenLineType, 1); // the solid line
        EXPECT_EQ(v.m_bNoPen, 0);
        EXPECT_FALSE(::IsWindowEnabled(item(d, kPenEditType)));
        choose(d, kPenLineType, 3);
        EXPECT_TRUE(::IsWindowEnabled(item(d, kPenEditType)));
        choose(d, kPenLineType, 0);
        EXPECT_EQ(v.m_bNoPen, 1);
        // Posted, so this function returns before the dialog handles OK and closes.
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(g_nPenStyles, kBuiltInPenStyles) << "nothing taken in for no pen";
    EXPECT_EQ(dlg.m_nLineTypeIndex, 0);
    int pair[2] = {};
    // Row 3 chosen above is style 2, while the pen started with style 3, so the words prove that
    // the choice was written and that None left them alone.
    GetPenStyle(2, pair);
    EXPECT_EQ(v.m_dwPattern1, DWORD(pair[0])) << "the last type chosen before None stays in the words";
    (void)p1;
    (void)p2;
}

TEST_F(EditPen, TheOptionsMenuOffersCopyForBuiltInArrowsAndAllThreeForTheUsers)
{
    // Has to come before the table below, which reads g_nArrows as the row of this user arrow.
    // g_nBuiltInArrows is likewise the row of the last built-in one.
    addUserArrow(1.0f);
    CLineValue v = pen(-1, 0);
    CEditPenDlg dlg(nullptr, &v);
    const struct {
        int selection;
        bool edit, copy, del;
    } cases[] = {{1, false, true, false}, {g_nBuiltInArrows, false, true, false}, {g_nArrows, true, true, true}};
    // Sized once and declared outside the lambda, so the pointers given to the timers stay valid.
    std::vector<MenuState> seen(std::size(cases));
    runModal(dlg, [&](CDialog& d) {
        EXPECT_FALSE(::IsWindowEnabled(item(d, kPenEndOptions))) << "none shown";
        for (size_t i = 0; i < std::size(cases); ++i) {
            choose(d, kPenEnd, cases[i].selection);
            EXPECT_TRUE(::IsWindowEnabled(item(d, kPenEndOptions)));
            readOptionsLater(&seen[i], QString());
            ::SendMessageA(item(d, kPenEndOptions), BM_CLICK, 0, 0);
            drain();
        }
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Checked first, as a menu that never opened would leave the same false values as disabled
        // commands.
        ASSERT_TRUE(seen[i].shown) << i;
        EXPECT_EQ(seen[i].edit, cases[i].edit) << cases[i].selection;
        EXPECT_EQ(seen[i].copy, cases[i].copy) << cases[i].selection;
        EXPECT_EQ(seen[i].del, cases[i].del) << cases[i].selection;
    }
}

TEST_F(EditPen, DeletingTheLastUserArrowShownInBothListsMovesBothToTheOneBefore)
{
    addUserArrow(1.0f);
    addUserArrow(2.0f);
    // With n built-in arrows the two user arrows have indexes n and n + 1, and last is n + 2, the
    // row of the second.
    const int last = g_nArrows;
    CLineValue v = pen(-1, 0);
    CEditPenDlg dlg(nullptr, &v);
    runModal(dlg, [&](CDialog& d) {
        choose(d, kPenStart, last);
        choose(d, kPenEnd, last);
        MenuState state;
        readOptionsLater(&state, QStringLiteral("&Delete..."));
        ::SendMessageA(item(d, kPenStartOptions), BM_CLICK, 0, 0);
        drain();
        EXPECT_TRUE(state.del);
        EXPECT_EQ(selectionOf(d, kPenStart), last - 1);
        EXPECT_EQ(selectionOf(d, kPenEnd), last - 1);
        d.PostMessage(WM_COMMAND, IDCANCEL);
    });
    EXPECT_EQ(g_nArrows, last - 1);
    // addUserArrow wrote no file, so the one found here was written by the dialog for the arrow
    // that is left.
    EXPECT_EQ(userArrowFiles(), 1);
    ArrowEntry kept{};
    // Row last - 1 is index last - 2, the user arrow added first, with offset 1.
    GetArrow(last - 2, &kept);
    EXPECT_FLOAT_EQ(kept.width, 1.0f);
    EXPECT_FLOAT_EQ(v.m_fStartArrowWidth, 1.0f) << "the pen follows the lists";
    EXPECT_FLOAT_EQ(v.m_fEndArrowWidth, 1.0f);
}

TEST_F(EditPen, TheNoColourCellTurnsThePenOffAndAColourBackOnWithItsLineType)
{
    Document document;
    ASSERT_TRUE(document.activate());
    const int palette = document.addPalette("Pens", {RGB(30, 60, 90), RGB(200, 100, 0)});
    document.doc()->SetActivePalette(palette);
    CLineValue v = pen(-1, 2);
    CEditPenDlg dlg(nullptr, &v);
    runModal(dlg, [&](CDialog& d) {
        ASSERT_EQ(selectionOf(d, kPenLineType), 3);
        // Cell 0 is the no-colour cell and the palette follows it, so cell 2 is the second colour,
        // RGB(200, 100, 0).
        for (int cell : {0, 2}) {
            // Set up before the click below, which opens the popup it waits for.
            onNextPopup(d.m_hWnd, [cell](HWND popup) {
                auto* select = static_cast<CSelectColorDlg*>(CWnd::FromHandlePermanent(popup));
                ASSERT_NE(select, nullptr);
                // Button down and up go to the same point in the cell's middle, so the grid takes
                // them as one click.
                const CPoint at = CRect(select->m_Grid.GetItemRect(cell)).CenterPoint();
                select->m_Grid.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(at.x, at.y));
                select->m_Grid.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
            });
            ::SendMessageA(item(d, kPenColour), BM_CLICK, 0, 0);
            if (cell == 0) {
                EXPECT_EQ(v.m_bNoPen, 1);
                EXPECT_EQ(selectionOf(d, kPenLineType), 0);
            }
        }
        EXPECT_EQ(v.m_bNoPen, 0);
        EXPECT_EQ(DWORD(v.m_Color), DWORD(RGB(200, 100, 0)));
        EXPECT_EQ(selectionOf(d, kPenLineType), 3) << "the list shows the pen's line type again";
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(dlg.m_nLineTypeIndex, 3);
}

TEST_F(EditPen, AfterTheLineTypeEditorThePenTakesTheTypeTheListShows)
{
    CLineValue v = pen(-1, 2);
    CEditPenDlg dlg(nullptr, &v);
    runModal(dlg, [&](CDialog& d) {
        onNextPopup(d.m_hWnd, [](HWND editor) {
            auto* types = static_cast<CEditLineTypeDlg*>(CWnd::FromHandlePermanent(editor));
            ASSERT_NE(types, nullptr);
            // The editor's list starts at the first dashed type, so style 2 is its index 1. Index
            // 3, chosen next, is style 4, which the pen dialog shows in row 5.
            EXPECT_EQ(types->m_nIndex, 1) << "opened on the pen's type";
            ::SendDlgItemMessageA(editor, 1521, CB_SETCURSEL, 3, 0); // line type 4
            ::SendMessageA(editor, WM_COMMAND, MAKEWPARAM(1521, CBN_SELCHANGE), LPARAM(::GetDlgItem(editor, 1521)));
            ::PostMessageA(editor, WM_COMMAND, IDOK, 0);
        });
        ::SendMessageA(item(d, kPenEditType), BM_CLICK, 0, 0);
        EXPECT_EQ(selectionOf(d, kPenLineType), 5);
        d.PostMessage(WM_COMMAND, IDOK);
    });
    int pair[2] = {};
    GetPenStyle(4, pair);
    EXPECT_EQ(v.m_dwPattern1, DWORD(pair[0]));
    EXPECT_EQ(v.m_dwPattern2, DWORD(pair[1]));
    EXPECT_EQ(dlg.m_nLineTypeIndex, 5);
}

TEST_F(EditPen, CornersCapsCalligraphyAndTheMiterLimitAreWrittenIntoThePen)
{
    CLineValue v = pen(-1, 0);
    // As the checks below show, join 2 is the bevel corner and 0 the miter; cap 2 is the round
    // one.
    v.m_nJoin = 2;
    v.m_nMiterLimit = 4;
    v.m_nCalligraphyStretch = 40;
    v.m_fCalligraphyAngle = 30;
    CEditPenDlg dlg(nullptr, &v);
    runModal(dlg, [&](CDialog& d) {
        EXPECT_TRUE(isChecked(item(d, kPenBevel)));
        EXPECT_FALSE(::IsWindowEnabled(item(d, kPenMiterEdit))) << "only the miter corner";
        ::SendMessageA(item(d, kPenMiter), BM_CLICK, 0, 0);
        EXPECT_EQ(v.m_nJoin, 0);
        EXPECT_TRUE(::IsWindowEnabled(item(d, kPenMiterEdit)));
        // Typed while the miter corner is on. The clicks on bevel and back then disable and enable
        // the box, and the 7 has to survive both.
        setText(item(d, kPenMiterEdit), "7");
        ::SendMessageA(item(d, kPenBevel), BM_CLICK, 0, 0);
        EXPECT_FALSE(::IsWindowEnabled(item(d, kPenMiterEdit)));
        ::SendMessageA(item(d, kPenMiter), BM_CLICK, 0, 0);
        ::SendMessageA(item(d, kPenCapRound), BM_CLICK, 0, 0);
        EXPECT_EQ(v.m_nCap, 2);
        setText(item(d, kPenWidth), "2");
        EXPECT_EQ(v.m_nWidth, 2000);
        // Restore Defaults touches the calligraphy only.
        ::SendMessageA(item(d, kPenRestore), BM_CLICK, 0, 0);
        EXPECT_EQ(v.m_nCalligraphyStretch, 100);
        EXPECT_FLOAT_EQ(v.m_fCalligraphyAngle, 0);
        EXPECT_EQ(v.m_nJoin, 0);
        EXPECT_EQ(v.m_nCap, 2);
        EXPECT_EQ(v.m_nWidth, 2000);
        setText(item(d, kPenStretch), "55");
        ::SendMessageA(item(d, kPenTransform), BM_CLICK, 0, 0);
        d.PostMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(v.m_nMiterLimit, 7) << "kept while greyed";
    EXPECT_EQ(v.m_nCalligraphyStretch, 55);
    EXPECT_EQ(v.m_bTransformWithObject, 1);
    EXPECT_EQ(DWORD(v.m_Color), DWORD(RGB(0, 0, 200)));
}

} // namespace
