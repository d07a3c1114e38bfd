// The bar-code dialog offscreen: every code type set up and previewed (with
// a screenshot each), the type rules, Enter, insert and cancel, the final
// generation, and the panel id that shares the width edit's number.
#include "window_util.h"

#include "barcode/bc_common.h"
#include "barcode/bc_preview_control.h"
#include "barcode/ui/barcode_dialog.h"
#include "barcode/ui/kbarcode_ids.h"
#include "barcode/ui/type_rules.h"

#include "win/gdi.h"
#include "win/registry.h"

#include <QTimer>

#include <cstdio>
#include <string>
#include <functional>

namespace {

// Puts the registry back to the state of a first run. The result is ignored because the key may
// not exist yet.
void ClearSettings()
{
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KAVREN\\Kavren Draw 4\\Dialogs\\BarCode");
}

// Fixture around one dialog. Most tests call Open for a modeless one; those that need DoModal
// create dlg themselves. The helpers use dlg without checking it, so it has to exist before they
// are called.
class BarCodeDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bcuiwin::Setup();
        ClearSettings();
    }
    void TearDown() override
    {
        // The window goes before the object that owns it. A test may have closed the window or set
        // dlg to null already, hence both checks.
        if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
        delete dlg;
        bcuiwin::Drain();
        // The rounding resolution is global to the process, so a test that stops halfway would
        // otherwise pass its value on to the next one.
        SetModuleRoundingDpi(0);
    }
    void Open()
    {
        // Overwrites dlg, so a test that opens a second dialog has to delete the first one
        // beforehand.
        dlg = new CBarCodeDialog(nullptr);
        RECT r{};
        ASSERT_TRUE(dlg->Create(nullptr, nullptr, 0, r, nullptr, 0));
        dlg->ShowWindow(SW_SHOW);
        bcuiwin::Drain();
    }
    HWND Ctl(int id) const { return ::GetDlgItem(dlg->m_hWnd, id); }
    // Reads the control's own style bit. IsWindowVisible would also depend on whether the parent
    // windows are shown.
    bool Visible(int id) const { return (::GetWindowLongA(Ctl(id), GWL_STYLE) & WS_VISIBLE) != 0; }
    bool Enabled(int id) const { return ::IsWindowEnabled(Ctl(id)); }
    // Finds the row by its item data, so the tests do not depend on the order or the wording of
    // the list.
    void ChooseType(INT type)
    {
        HWND list = Ctl(IDC_CODE_TYPE);
        const LRESULT n = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i)
            if (::SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0) == type) ::SendMessageA(list, LB_SETCURSEL, i, 0);
        ::SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_CODE_TYPE, LBN_SELCHANGE), LPARAM(list));
        bcuiwin::Drain();
    }
    // Sends the notification straight to the dialog, so the control itself does not change: a
    // check box or a combo has to be set before the call.
    void Command(int id, int code = BN_CLICKED)
    {
        ::SendMessageA(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(Ctl(id)));
        bcuiwin::Drain();
    }
    // Pixels of the preview's canvas in the bar colour.
    int DarkPixels() const
    {
        CBarCodePreview* p = dlg->Preview();
        // Minus one fails any "more than" check, so a missing preview cannot pass for a drawn
        // code.
        if (!p) return -1;
        const bcuiwin::DcPixels pixels(p->CanvasDC());
        int n = 0;
        // The outer two pixels on each side are not counted.
        for (int y = 2; y < p->CanvasHeight() - 2; ++y)
            for (int x = 2; x < p->CanvasWidth() - 2; ++x) {
                const COLORREF c = pixels.At(x, y);
                // All three channels must be below 64, so lighter greys and coloured pixels do not
                // count as bars.
                if (GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64) ++n;
            }
        return n;
    }
    CBarCodeDialog* dlg = nullptr;
};

// One code type with sample data and the state its controls should have once the type is chosen.
struct TypeCase {
    INT type;
    const char* data;
    bool magnification; // magnification list instead of width and height
    bool fontChoice;    // face and size combos enabled
    bool checkDigitEnabled;
};
// The samples fit the limits with the check digit on: type 13 gets 13 digits, not 14, and type 11
// gets its two parts of five in one string.
const TypeCase kTypes[] = {
    {0, "1234567890", false, true, true},       {1, "1234567890", false, true, true},
    {2, "1234567890", false, true, true},       {3, "1234567890", false, true, true},
    {4, "1234567890", false, true, true},       {5, "1234567890", false, true, true},
    {6, "0317-847", true, false, false},        {7, "3-16-148410", true, false, false},
    {8, "400638133393", true, false, false},    {9, "9638507", true, false, false},
    {10, "03600029145", true, false, false},    {11, "0123400005", true, false, false},
    {12, "12345", true, false, true},           {13, "1234567890123", true, false, true},
    {14, "123456789012345", true, false, true}, {15, "(01)04012345678901(10)AB12", false, true, false},
    {16, "Kavren 128", false, true, false},     {17, "CODE-39", false, true, true},
    {18, "CODE 93", false, true, false},        {19, "A40156B", false, true, true},
};

} // namespace

// One dialog goes through all types in turn, so each case also tests the change from the type
// before it.
TEST_F(BarCodeDialogTest, EveryTypeIsSetUpAndPreviewed)
{
    Open();
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        ChooseType(c.type);
        // Fetched again for each type, after the choice, because a change of template destroys the
        // old panel.
        CCodeDataPanel* panel = dlg->Panel();
        ASSERT_NE(panel, nullptr);
        // Compared with the rule functions themselves, so this shows that the dialog follows them,
        // not that their numbers are right.
        EXPECT_EQ(panel->GetDlgCtrlID(), PanelTemplateOfType(c.type));
        EXPECT_EQ(panel->GetFilterMode(), FilterModeOfType(c.type));
        panel->SetCodeData(c.data, TRUE);
        bcuiwin::Drain();
        EXPECT_EQ(dlg->Settings().code, c.type);
        EXPECT_EQ(Visible(IDC_MAGNIFICATION), c.magnification);
        EXPECT_EQ(Visible(IDC_WIDTH), !c.magnification);
        EXPECT_EQ(Enabled(IDC_FONT_FACE), c.fontChoice);
        EXPECT_EQ(Enabled(IDC_READABLE), c.fontChoice);
        EXPECT_EQ(Enabled(IDC_CHECK_DIGIT), c.checkDigitEnabled);
        EXPECT_EQ(Visible(IDC_FIT), !c.magnification);
        EXPECT_EQ(Visible(IDC_ITF_FRAME), c.type >= 12 && c.type <= 14);
        EXPECT_EQ(Visible(IDC_QUIET_ZONE_MARKS), c.type >= 6 && c.type <= 11);
        EXPECT_EQ(Visible(IDC_FACTOR), c.type <= 5);
        EXPECT_GT(DarkPixels(), 200) << "no code drawn";
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(bcuiwin::Text(Ctl(IDC_INFO)).rfind(bcuiwin::Res(IDS_INFO_PREFIX) + ": ", 0), 0u);
        char name[64];
        // Two digits keep the screenshots in type order when sorted by name.
        std::snprintf(name, sizeof name, "barcode_dialog_type_%02d", c.type);
        EXPECT_TRUE(bcuiwin::Screenshot(dlg->m_hWnd, name));
    }
}

TEST_F(BarCodeDialogTest, FirstRunShowsTheDefaults)
{
    Open();
    const BarCodeDialogSettings& s = dlg->Settings();
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(bcuiwin::Text(Ctl(IDC_WIDTH)), "60");
    EXPECT_EQ(bcuiwin::Text(Ctl(IDC_HEIGHT)), "20");
    EXPECT_EQ(bcuiwin::Text(Ctl(IDC_QUIET_ZONE)), "10");
    EXPECT_EQ(bcuiwin::Text(Ctl(IDC_RATIO)), "3");
    EXPECT_EQ(::IsDlgButtonChecked(dlg->m_hWnd, IDC_CHECK_DIGIT), UINT(BST_CHECKED));
    EXPECT_EQ(::IsDlgButtonChecked(dlg->m_hWnd, IDC_READABLE), UINT(BST_CHECKED));
    EXPECT_EQ(::IsDlgButtonChecked(dlg->m_hWnd, IDC_CORNERS), UINT(BST_UNCHECKED));
    // Position 5 lies past the five resolutions and therefore means no rounding.
    EXPECT_EQ(::SendMessageA(Ctl(IDC_RESOLUTION), CB_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(s.pricecode, "00");
    // The colour scheme starts black on white.
    EXPECT_EQ(::SendMessageA(Ctl(IDC_COLOUR_SCHEME), CB_GETCURSEL, 0, 0), 0);
}

// Types 8 and 10 share template 1000, types 15 and 17 share 1004. Comparing window handles shows
// whether the panel was kept or built anew.
TEST_F(BarCodeDialogTest, TypeChangesKeepOrReplaceThePanel)
{
    Open();
    ChooseType(8);
    HWND ean = dlg->Panel()->m_hWnd;
    EXPECT_EQ(::SendMessageA(::GetDlgItem(ean, IDC_DATA), EM_GETLIMITTEXT, 0, 0), 12);
    ChooseType(10);
    EXPECT_EQ(dlg->Panel()->m_hWnd, ean) << "same template, same panel";
    // A kept panel still has to take over the new type's limit, here 11 instead of 12.
    EXPECT_EQ(::SendMessageA(::GetDlgItem(ean, IDC_DATA), EM_GETLIMITTEXT, 0, 0), 11);

    ChooseType(17);
    HWND general = dlg->Panel()->m_hWnd;
    EXPECT_FALSE(::IsWindow(ean)) << "the replaced panel is destroyed";
    ChooseType(15);
    EXPECT_EQ(dlg->Panel()->m_hWnd, general);
    auto shown = [&](int id) { return (::GetWindowLongA(::GetDlgItem(general, id), GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_TRUE(shown(IDC_ADD_IDENTIFIER));
    EXPECT_TRUE(shown(IDC_CHECK_DATA));
    EXPECT_FALSE(shown(IDC_PANEL_INFO));
    // Going back to type 17 in the same panel shows that the controls are switched in both
    // directions.
    ChooseType(17);
    EXPECT_FALSE(shown(IDC_ADD_IDENTIFIER));
    EXPECT_TRUE(shown(IDC_PANEL_INFO));
    // Code 39 after an EAN type keeps the check digit that EAN forced on.
    EXPECT_EQ(dlg->Settings().controlnumber, 1);
}

TEST_F(BarCodeDialogTest, DataTravelsToTheNextTypesPanel)
{
    Open();
    ChooseType(17);
    // Seven digits are just what type 9 accepts, so the text can arrive uncut in a panel of
    // another template.
    dlg->Panel()->SetCodeData("4006381", TRUE);
    ChooseType(9);
    EXPECT_EQ(dlg->Panel()->GetCodeData(), "4006381");
}

TEST_F(BarCodeDialogTest, ItfLimitsFollowTheCheckDigit)
{
    Open();
    ChooseType(13);
    HWND data = ::GetDlgItem(dlg->Panel()->m_hWnd, IDC_DATA);
    EXPECT_EQ(::SendMessageA(data, EM_GETLIMITTEXT, 0, 0), 13);
    ::CheckDlgButton(dlg->m_hWnd, IDC_CHECK_DIGIT, BST_UNCHECKED);
    // CheckDlgButton changes the box without notifying the dialog, so the click has to follow.
    Command(IDC_CHECK_DIGIT);
    // Looked up again, so the test holds whether or not the dialog replaced the panel.
    data = ::GetDlgItem(dlg->Panel()->m_hWnd, IDC_DATA);
    EXPECT_EQ(::SendMessageA(data, EM_GETLIMITTEXT, 0, 0), 14);
}

TEST_F(BarCodeDialogTest, RetailTypesForceOcrbAndRestoreTheChoiceAfter)
{
    Open();
    ChooseType(17);
    HWND faces = Ctl(IDC_FONT_FACE);
    // The test picks the second face, so at least two must be installed.
    ASSERT_GT(::SendMessageA(faces, CB_GETCOUNT, 0, 0), 1);
    ::SendMessageA(faces, CB_SETCURSEL, 1, 0);
    Command(IDC_FONT_FACE, CBN_SELCHANGE);
    ::SendMessageA(Ctl(IDC_FONT_SIZE), CB_SETCURSEL, 9, 0); // "18"
    Command(IDC_FONT_SIZE, CBN_SELCHANGE);
    const std::string chosen = bcuiwin::Text(faces);
    // A negative lfHeight asks for a character height instead of a cell height, so size 18 appears
    // as -18.
    EXPECT_EQ(dlg->TextFont().lfHeight, -18);

    ChooseType(8);
    EXPECT_FALSE(Enabled(IDC_FONT_FACE));
    EXPECT_EQ(bcuiwin::Text(Ctl(IDC_FONT_SIZE)), "12");
    EXPECT_EQ(dlg->Settings().readable, 1);
    EXPECT_EQ(dlg->TextFont().lfHeight, -12);

    // Types 17 and 16 both allow a free font, with type 8 in between. The choice survives only if
    // the forced font is kept apart from it.
    ChooseType(16);
    EXPECT_TRUE(Enabled(IDC_FONT_FACE));
    EXPECT_EQ(bcuiwin::Text(faces), chosen);
    EXPECT_EQ(bcuiwin::Text(Ctl(IDC_FONT_SIZE)), "18");
}

TEST_F(BarCodeDialogTest, TheBookPanelNeverHidesTheWidthEdit)
{
    Open();
    ChooseType(6); // the panel's id is 1008, the width edit's
    ASSERT_EQ(dlg->Panel()->GetDlgCtrlID(), IDC_WIDTH);
    char cls[32] = {};
    ::GetClassNameA(Ctl(IDC_WIDTH), cls, sizeof cls);
    EXPECT_STRCASEEQ(cls, "Edit");
    ::SetWindowTextA(Ctl(IDC_WIDTH), "75");
    ChooseType(17);
    // The typed 75 must reach the settings through the type change. Had the lookup found the
    // panel, the text would have gone there.
    EXPECT_FLOAT_EQ(dlg->Settings().x, 75.0f);
}

TEST_F(BarCodeDialogTest, EnterRefreshesAndLeavesTheDialogOpen)
{
    Open();
    ChooseType(17);
    dlg->Panel()->SetCodeData("ABC", TRUE);
    ::SetWindowTextA(Ctl(IDC_INFO), "");
    Command(IDOK);
    EXPECT_TRUE(::IsWindow(dlg->m_hWnd));
    EXPECT_FALSE(bcuiwin::Text(Ctl(IDC_INFO)).empty()) << "the preview ran again";
}

TEST_F(BarCodeDialogTest, FieldsOutOfRangeAreClampedWithAWarning)
{
    Open();
    ChooseType(17);
    // Each row types one value beyond a bound: width and height percent above the upper one, ratio
    // and quiet zone below the lower one. The height percent is corrected without a message.
    struct Case {
        int id;
        const char* typed;
        double shown; // the bound the edit shows
        bool warned;
    } cases[] = {
        {IDC_WIDTH, "1500", 1000.0, true},
        {IDC_RATIO, "0.5", 1.0, true},
        {IDC_QUIET_ZONE, "5", 10.0, true},
        {IDC_HEIGHT_PERCENT, "300", 200.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Created per case, so it counts this field's messages only, and before the command,
        // during which the warning comes up.
        bcuiwin::Answerer answers;
        ::SetWindowTextA(Ctl(c.id), c.typed);
        Command(c.id, EN_KILLFOCUS);
        // The focus going back may run the next exchange, which writes the
        // number in its own form: compare the value.
        EXPECT_DOUBLE_EQ(std::stod(bcuiwin::Text(Ctl(c.id))), c.shown);
        // Asks for exactly one message, so a second warning for the same field would fail as well.
        EXPECT_EQ(answers.texts.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(answers.captions[0], "BarCode");
        }
    }
}

TEST_F(BarCodeDialogTest, InsertSavesAndTheFinalCodeIsInMicrometres)
{
    dlg = new CBarCodeDialog(nullptr);
    // DoModal returns only after the dialog has closed, so the steps are queued beforehand and run
    // inside its message loop. The insert at the end is what closes the dialog.
    QTimer::singleShot(0, [this] {
        ChooseType(8);
        dlg->Panel()->SetCodeData("400638133393", TRUE);
        ::SendMessageA(Ctl(IDC_COLOUR_SCHEME), CB_SETCURSEL, 1, 0); // blue on white
        Command(IDC_COLOUR_SCHEME, CBN_SELCHANGE);
        EXPECT_TRUE(bcuiwin::Screenshot(dlg->m_hWnd, "barcode_dialog_insert"));
        Command(IDC_INSERT);
    });
    ASSERT_EQ(dlg->DoModal(), IDOK);
    BarCodeResult* r = dlg->GenerateForDocument();
    ASSERT_NE(r, nullptr);
    // A COLORREF holds blue in its high byte, so 0xFF0000 is pure blue, not red.
    EXPECT_EQ(r->barColor, COLORREF(0xFF0000));
    EXPECT_EQ(r->label, nullptr);
    // An EAN-13 of nominal size is some 37 mm wide.
    EXPECT_GT(r->background.right, 30000);
    EXPECT_LT(r->background.right, 45000);
    FreeBarCodeResult(r);
    // Deleted and cleared before Open assigns a new dialog; otherwise the first one would be lost.
    delete dlg;
    dlg = nullptr;

    // The next run shows what the insert saved; the colours start again.
    Open();
    EXPECT_EQ(dlg->Settings().code, 8);
    EXPECT_EQ(dlg->Panel()->GetCodeData(), "400638133393");
    EXPECT_EQ(dlg->BarColour(), COLORREF(0));
}

TEST_F(BarCodeDialogTest, CancelSavesNothing)
{
    dlg = new CBarCodeDialog(nullptr);
    QTimer::singleShot(0, [this] {
        // Type 19 differs from the default 0, so a save on cancel would show in the second dialog.
        ChooseType(19);
        Command(IDCANCEL);
    });
    ASSERT_EQ(dlg->DoModal(), IDCANCEL);
    delete dlg;
    dlg = nullptr;
    Open();
    EXPECT_EQ(dlg->Settings().code, 0);
}

TEST_F(BarCodeDialogTest, FitRoundsOnlyWithAResolution)
{
    Open();
    ChooseType(17);
    dlg->Panel()->SetCodeData("FIT", TRUE);
    ::SendMessageA(Ctl(IDC_RESOLUTION), CB_SETCURSEL, 1, 0); // 300 dpi
    Command(IDC_RESOLUTION, CBN_SELCHANGE);
    EXPECT_EQ(GetModuleRoundingDpi(), 300);
    ASSERT_TRUE(Enabled(IDC_FIT));
    Command(IDC_FIT);
    // A click on fit sets the flag and disables the button; the next refresh clears the flag
    // again, so one click serves one refresh.
    EXPECT_EQ(dlg->FitFlag(), 1);
    EXPECT_FALSE(Enabled(IDC_FIT));
    Command(IDC_REFRESH);
    EXPECT_EQ(dlg->FitFlag(), 0);
    ::SendMessageA(Ctl(IDC_RESOLUTION), CB_SETCURSEL, 5, 0); // no rounding
    Command(IDC_RESOLUTION, CBN_SELCHANGE);
    EXPECT_EQ(GetModuleRoundingDpi(), 0);
    EXPECT_FALSE(Enabled(IDC_FIT));
}
