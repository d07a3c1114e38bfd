// Dialogs: the exchange of every field kind both ways, validation that
// stops at the bad field with the standard message and the focus there,
// numbers in the C locale whatever the process's, modal loops and idle.
#include "mfc_test_util.h"

#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <locale>

using mfctest::app;

namespace {

// Dialog with a member for each field of the template. DoDataExchange moves values between members
// and controls, while text and setText go straight to the controls, so the tests can look past the
// exchange. The two function members let a test act inside a running dialog.
class FieldsDlg : public CDialog {
public:
    FieldsDlg() : CDialog(IDD_FIELDS) {}
    int intVal = 0;
    double dbl = 0;
    CString name;
    UINT uval = 0;
    int check = 0;
    // Index of the checked button within its group, with -1 for none.
    int radio = -1;
    CString comboText;
    int cbList = -1;
    int list = -1;
    int kicks = 0;
    // onInit runs at the end of initialisation, when the controls are already loaded; onKick runs
    // at the first idle message.
    std::function<void(FieldsDlg&)> onInit, onKick;
    CString text(int id) const
    {
        char buf[256] = {};
        ::GetDlgItemTextA(m_hWnd, id, buf, sizeof buf);
        return buf;
    }
    void setText(int id, const char* t) { ::SetDlgItemTextA(m_hWnd, id, t); }
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_INT, intVal);
        // A check follows directly on the exchange of its own field, because a failure puts the
        // focus on the control exchanged last. The exchange ends there, so the fields after it are
        // not reached.
        DDV_MinMaxInt(pDX, intVal, 0, 100);
        DDX_Text(pDX, IDC_DOUBLE, dbl);
        DDX_Text(pDX, IDC_NAME, name);
        DDV_MaxChars(pDX, name, 8);
        DDX_Text(pDX, IDC_UINT, uval);
        DDX_Check(pDX, IDC_CHECK, check);
        // The group is named by its first button, so value 1 checks IDC_R2.
        DDX_Radio(pDX, IDC_R1, radio);
        DDX_CBString(pDX, IDC_COMBO, comboText);
        DDX_CBIndex(pDX, IDC_CBLIST, cbList);
        DDX_LBIndex(pDX, IDC_LIST, list);
    }
    BOOL OnInitDialog() override
    {
        // The list is filled before the base class runs, because the base loads the members into
        // the controls and a selection needs its item to be there.
        for (const char* s : {"first", "second"}) SendDlgItemMessageA(m_hWnd, IDC_LIST, LB_ADDSTRING, 0, LPARAM(s));
        CDialog::OnInitDialog();
        if (onInit) onInit(*this);
        return TRUE;
    }
    LRESULT OnKickIdle(WPARAM, LPARAM)
    {
        // The hook runs on the first kick; later ones are just counted, so a test's action is not
        // repeated while the dialog closes.
        if (kicks++ == 0 && onKick) onKick(*this);
        return 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FieldsDlg, CDialog)
ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    void TearDown() override
    {
        // Tests that run a modal dialog of their own never open this one, so it may have no
        // window.
        if (dlg.m_hWnd) dlg.DestroyWindow();
        mfctest::drain();
    }
    void open()
    {
        ASSERT_TRUE(dlg.Create(IDD_FIELDS));
        dlg.ShowWindow(SW_SHOW);
    }
    FieldsDlg dlg;
};

} // namespace

TEST_F(Dialogs, LoadingShowsEveryFieldKind)
{
    // The members are set before the dialog opens, since its initialisation is what loads them
    // into the controls.
    dlg.intVal = 42;
    dlg.dbl = 2.5;
    dlg.name = "pic";
    dlg.uval = 7;
    dlg.check = 1;
    dlg.radio = 1;
    dlg.comboText = "Tw"; // the first item it starts
    dlg.cbList = 1;
    dlg.list = 0;
    open();
    EXPECT_EQ(dlg.text(IDC_INT), "42");
    EXPECT_EQ(dlg.text(IDC_DOUBLE), "2.5");
    EXPECT_EQ(dlg.text(IDC_NAME), "pic");
    EXPECT_EQ(dlg.text(IDC_UINT), "7");
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, IDC_CHECK), UINT(BST_CHECKED));
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, IDC_R1), UINT(BST_UNCHECKED));
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, IDC_R2), UINT(BST_CHECKED));
    // Again once shown: an editable combo box selected before its widget
    // exists shows no text (window layer).
    EXPECT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(dlg.text(IDC_COMBO), "Two");
    EXPECT_EQ(dlg.text(IDC_CBLIST), "Green");
    EXPECT_EQ(::SendDlgItemMessageA(dlg.m_hWnd, IDC_LIST, LB_GETCURSEL, 0, 0), 0);

    // -1 clears the group; a text no item starts stays in an editable combo.
    dlg.radio = -1;
    dlg.comboText = "Zed";
    EXPECT_TRUE(dlg.UpdateData(FALSE));
    for (int id : {IDC_R1, IDC_R2, IDC_R3}) EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, id), UINT(BST_UNCHECKED));
    // The text is kept although no item matches, which an editable combo box allows and a plain
    // drop-down list would not.
    EXPECT_EQ(dlg.text(IDC_COMBO), "Zed");
    EXPECT_TRUE(mfctest::screenshot(dlg.m_hWnd, "framework_dialog"));
    // The limit of DDV_MaxChars goes to the edit.
    EXPECT_EQ(::SendDlgItemMessageA(dlg.m_hWnd, IDC_NAME, EM_GETLIMITTEXT, 0, 0), 8);
}

TEST_F(Dialogs, SavingValidatesAndStopsAtTheBadField)
{
    open();
    // A row holds at most one bad field, as the save stops at the first. The rows sit on the
    // limits: 8 characters pass and 9 fail, 4294967295 is the largest 32-bit unsigned value and
    // one more fails, and -1 and 101 parse but lie outside 0 to 100.
    struct Case {
        const char* intText;
        const char* dblText;
        const char* nameText;
        const char* uintText;
        BOOL ok;
        int badId;           // the control that gets the focus
        const char* message; // the standard message
    } cases[] = {
        {"17", "3.25", "abc", "5", TRUE, 0, nullptr},
        {" 8 ", "-1e3", "", "0", TRUE, 0, nullptr},
        {"+5", "0.5", "12345678", "4294967295", TRUE, 0, nullptr},
        {"12x", "1", "a", "1", FALSE, IDC_INT, "Please enter an integer."},
        {"", "1", "a", "1", FALSE, IDC_INT, "Please enter an integer."},
        {"99999999999", "1", "a", "1", FALSE, IDC_INT, "Please enter an integer."},
        {"101", "1", "a", "1", FALSE, IDC_INT, "Please enter an integer between 0 and 100."},
        {"-1", "1", "a", "1", FALSE, IDC_INT, "Please enter an integer between 0 and 100."},
        {"1", "1,5", "a", "1", FALSE, IDC_DOUBLE, "Please enter a number."},
        {"1", "nan", "a", "1", FALSE, IDC_DOUBLE, "Please enter a number."},
        {"1", "1", "123456789", "1", FALSE, IDC_NAME, "Please enter no more than 8 characters."},
        {"1", "1", "a", "-1", FALSE, IDC_UINT, "Please enter a positive integer."},
        {"1", "1", "a", "4294967296", FALSE, IDC_UINT, "Please enter a positive integer."},
    };
    for (const Case& c : cases) {
        // A marker that no row enters, so that a value stored in spite of an error can be told
        // from one left alone.
        dlg.intVal = -7;
        dlg.setText(IDC_INT, c.intText);
        dlg.setText(IDC_DOUBLE, c.dblText);
        // Texts set by the program are not cut to the edit's limit.
        ::SendDlgItemMessageA(dlg.m_hWnd, IDC_NAME, EM_LIMITTEXT, 0, 0);
        dlg.setText(IDC_NAME, c.nameText);
        dlg.setText(IDC_UINT, c.uintText);
        ::SetFocus(dlg.GetDlgItem(IDC_LIST)->m_hWnd);
        // Answers the message box, which would otherwise wait for a person, and keeps its text and
        // caption. A new one for each row starts with empty records.
        mfctest::Answerer answers(IDOK);
        EXPECT_EQ(dlg.UpdateData(TRUE), c.ok) << c.intText << " " << c.dblText;
        if (c.ok) {
            EXPECT_TRUE(answers.texts.empty());
            // atoi skips leading spaces and takes a plus sign, so the expected values for " 8 "
            // and "+5" are 8 and 5.
            EXPECT_EQ(dlg.intVal, std::atoi(c.intText));
            EXPECT_EQ(dlg.dbl, std::strtod(c.dblText, nullptr));
            EXPECT_EQ(dlg.name, c.nameText);
            EXPECT_EQ(dlg.uval, UINT(std::strtoul(c.uintText, nullptr, 10)));
        } else {
            ASSERT_EQ(answers.texts.size(), 1u) << c.intText;
            EXPECT_EQ(answers.texts[0], c.message);
            EXPECT_EQ(answers.captions[0], "Picture Test");
            // The focus was on the list box before the save, and no row names that as its bad
            // field, so the exchange itself must have moved it.
            EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, c.badId)) << c.message;
            // A field that does not parse is not stored.
            if (c.badId == IDC_INT && std::string(c.message) == "Please enter an integer.") {
                EXPECT_EQ(dlg.intVal, -7);
            }
        }
    }
}

namespace {
// A decimal comma and a thousands dot, for the C++ side of the process's locale.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's value is the size of a group, so this means three digits and not the
    // character '3'. With this facet a stream writes 1234567.5 with dots between the thousands and
    // a comma before the 5.
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

TEST_F(Dialogs, NumbersUseTheCLocaleWhateverTheProcessUses)
{
    // The C++ global locale always; the C library's too where a locale with
    // a decimal comma is installed.
    std::locale savedCxx = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    // A null name just asks for the current setting. It is copied into a string because a later
    // setlocale call may overwrite the text it points to.
    std::string savedC = std::setlocale(LC_NUMERIC, nullptr) ? std::setlocale(LC_NUMERIC, nullptr) : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) break;
    open();
    struct Case {
        double value;
        const char* shown;
    } cases[] = {{1.25, "1.25"}, {1234567.5, "1234567.5"}, {-0.001, "-0.001"}, {1e20, "1e+20"}};
    for (const Case& c : cases) {
        dlg.dbl = c.value;
        // At the upper limit, so the range check passes on the way back, and three digits long, so
        // no thousands mark is expected.
        dlg.intVal = 100;
        EXPECT_TRUE(dlg.UpdateData(FALSE));
        EXPECT_EQ(dlg.text(IDC_DOUBLE), c.shown);
        EXPECT_EQ(dlg.text(IDC_INT), "100");
        // Cleared so that the value compared below must have been read back from the text, which
        // makes this a full round trip.
        dlg.dbl = 0;
        EXPECT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(dlg.dbl, c.value);
    }
    mfctest::Answerer answers(IDOK);
    // The comma is refused even though it is the decimal sign of the locale in force at this
    // point.
    dlg.setText(IDC_DOUBLE, "6,5");
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    // Both settings belong to the whole process and would reach the tests after this one. The
    // checks in this body do not leave it early, so these lines are run.
    std::setlocale(LC_NUMERIC, savedC.c_str());
    std::locale::global(savedCxx);
}

TEST_F(Dialogs, ModalOkEndsOnlyWhenTheFieldsPass)
{
    struct Case {
        const char* intText;
        INT_PTR result;
        size_t messages;
    } cases[] = {{"55", IDOK, 0}, {"x", IDCANCEL, 1}};
    for (const Case& c : cases) {
        // A new dialog for each row, so that no values are carried over from the first to the
        // second.
        FieldsDlg modal;
        modal.onInit = [&](FieldsDlg& d) {
            // Set after the members were loaded, so the loading cannot overwrite it.
            d.setText(IDC_INT, c.intText);
            // Both commands wait in the queue in this order. With "55" the first ends the loop
            // with IDOK. With "x" it brings up one message and the dialog stays, so the second
            // ends it with IDCANCEL.
            d.PostMessage(WM_COMMAND, IDOK);
            d.PostMessage(WM_COMMAND, IDCANCEL); // reached only when OK did not end it
        };
        mfctest::Answerer answers(IDOK);
        EXPECT_EQ(modal.DoModal(), c.result) << c.intText;
        EXPECT_EQ(answers.texts.size(), c.messages);
        EXPECT_EQ(modal.m_hWnd, nullptr);
        if (c.result == IDOK) {
            // The window is gone by now, but the members keep what OK stored in them.
            EXPECT_EQ(modal.intVal, 55);
        }
    }
}

// A modal dialog that keeps Escape for itself and cleans up in DestroyWindow.
class KeepingDlg : public FieldsDlg {
public:
    int escapes = 0;
    int destroys = 0;
    CString textAtDestroy;
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
            ++escapes;
            // TRUE marks the message as handled, so it is not dispatched and the dialog's own
            // meaning of Escape, which is to cancel, does not take effect.
            return TRUE;
        }
        return FieldsDlg::PreTranslateMessage(pMsg);
    }
    BOOL DestroyWindow() override
    {
        ++destroys;
        // Asks for a child control first, so the name is recorded just when the controls still
        // exist; an empty text would show that the clean-up came too late.
        if (::IsWindow(::GetDlgItem(m_hWnd, IDC_INT))) textAtDestroy = text(IDC_NAME);
        return FieldsDlg::DestroyWindow();
    }
};

TEST_F(Dialogs, AModalLoopPassesKeysThroughPreTranslateAndEndsThroughDestroyWindow)
{
    KeepingDlg modal;
    modal.onInit = [](FieldsDlg& d) {
        d.setText(IDC_NAME, "kept");
        // The key goes to a child control and not to the dialog, so the loop must offer the
        // messages of children to PreTranslateMessage as well.
        const HWND edit = ::GetDlgItem(d.m_hWnd, IDC_INT);
        ::PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        ::PostMessageA(edit, WM_KEYUP, VK_ESCAPE, LPARAM(0xC0010001));
        d.PostMessage(WM_COMMAND, IDOK); // reached only when Escape did not end it
    };
    // Had Escape got through, the dialog would have ended with IDCANCEL before OK was reached.
    EXPECT_EQ(modal.DoModal(), IDOK);
    EXPECT_EQ(modal.escapes, 1);
    // The clean-up ran once, while the window and its controls were there.
    EXPECT_EQ(modal.destroys, 1);
    EXPECT_EQ(std::string(modal.textAtDestroy), "kept");
    EXPECT_EQ(modal.m_hWnd, nullptr);
}

TEST_F(Dialogs, ModalDialogsGetIdleKicksFromTheRunLoop)
{
    FieldsDlg modal;
    // Nothing else in this test closes the dialog, so it ends just because an idle message
    // arrives.
    modal.onKick = [](FieldsDlg& d) { d.PostMessage(WM_COMMAND, IDCANCEL); };
    INT_PTR result = 0;
    // The timer fires once Run is going, so the modal loop is nested inside the application's. The
    // quit message after it lets Run return.
    QTimer::singleShot(0, [&] {
        result = modal.DoModal();
        ::PostQuitMessage(0);
    });
    app().Run();
    EXPECT_EQ(result, IDCANCEL);
    // At least one, since more idle messages may come before the posted cancel is handled.
    EXPECT_GE(modal.kicks, 1);
}

// A dialog of a program without a main window of its own (one inside a
// library) is owned by the window the person is in.
TEST_F(Dialogs, AModalDialogWithoutParentOrMainWindowIsOwnedByTheActiveWindow)
{
    CWnd* savedMain = app().m_pMainWnd;
    // Without a main window and without a parent, the active window is all that is left to choose
    // as owner. The old pointer is put back at the end.
    app().m_pMainWnd = nullptr;
    HWND top = ::CreateWindowExA(0, "Static", "Program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(top);
    ::SetActiveWindow(top);
    FieldsDlg modal;
    HWND owner = nullptr;
    BOOL ownerEnabled = TRUE;
    modal.onInit = [&](FieldsDlg& d) {
        owner = ::GetWindow(d.m_hWnd, GW_OWNER);
        // The owner's state is read from a timer because that runs inside the modal loop, whereas
        // the initialisation runs before it.
        QTimer::singleShot(0, [&] { // in the dialog's loop
            ownerEnabled = ::IsWindowEnabled(top);
            d.PostMessage(WM_COMMAND, IDCANCEL);
        });
    };
    EXPECT_EQ(modal.DoModal(), IDCANCEL);
    EXPECT_EQ(owner, top);
    EXPECT_FALSE(ownerEnabled) << "the owner is disabled while the dialog is up";
    // The owner must be usable again as soon as DoModal has returned.
    EXPECT_TRUE(::IsWindowEnabled(top));
    ::DestroyWindow(top);
    app().m_pMainWnd = savedMain;
}

// A modal dialog opens centred on its owner's window, kept within the work
// area, unless its initialisation placed it itself.
TEST_F(Dialogs, AModalDialogOpensCentredOnItsOwnerUnlessItPlacedItself)
{
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The second owner is just 120 by 90 at the corner, so a larger dialog centred on it would
    // stick out of the work area. One 300 wide would start 90 left of the edge and has to be moved
    // back to it.
    struct Case {
        const char* name;
        RECT owner;
        bool placesItself;
    } cases[] = {
        {"over the owner", {200, 150, 700, 550}, false},
        {"an owner at the work area's corner", {work.left, work.top, work.left + 120, work.top + 90}, false},
        {"placed by its initialisation", {200, 150, 700, 550}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND top = ::CreateWindowExA(0, "Static", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, c.owner.left, c.owner.top,
                                     c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, nullptr, nullptr,
                                     nullptr, nullptr);
        ASSERT_TRUE(top);
        // Read back from the window, so that the expected place rests on where the owner really is
        // and not on the numbers asked for.
        RECT owner{};
        ::GetWindowRect(top, &owner);
        CWnd ownerWnd;
        // The dialog takes its parent as a wrapper, so the bare window is lent to one while the
        // dialog runs.
        ownerWnd.Attach(top);
        FieldsDlg modal;
        modal.m_pParentWnd = &ownerWnd;
        RECT shown{};
        modal.onInit = [&](FieldsDlg& d) {
            // Moves the dialog without sizing it. The centring must notice the move and leave the
            // dialog at (30, 40).
            if (c.placesItself) ::SetWindowPos(d.m_hWnd, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            QTimer::singleShot(0, [&] { // in the dialog's loop, shown
                ::GetWindowRect(d.m_hWnd, &shown);
                d.PostMessage(WM_COMMAND, IDCANCEL);
            });
        };
        EXPECT_EQ(modal.DoModal(), IDCANCEL);
        // The size is taken from the dialog as shown, since it is set by the template and not by
        // this test.
        const int w = shown.right - shown.left, h = shown.bottom - shown.top;
        POINT expected{30, 40};
        if (!c.placesItself) {
            // Centred first, then held within the work area. For an owner from 200 to 700 and a
            // dialog 300 wide that is 200 + (500 - 300) / 2, which is 300. The upper bound takes
            // off the width so that the right edge stays inside too; clamp needs a dialog that
            // fits the work area.
            expected.x = std::clamp(owner.left + (owner.right - owner.left - w) / 2, work.left, work.right - w);
            expected.y = std::clamp(owner.top + (owner.bottom - owner.top - h) / 2, work.top, work.bottom - h);
        }
        EXPECT_EQ(shown.left, expected.x);
        EXPECT_EQ(shown.top, expected.y);
        // Gives the handle back before the window is destroyed directly, so the wrapper is not
        // left holding a dead one.
        ownerWnd.Detach();
        ::DestroyWindow(top);
    }
}
