// The data panel and the identifier dialog driven by keys: the start and
// stop letters, the UPC-E halves, counters, typing filters, Enter and
// Escape, and identifier groups composed in the dialog.
#include "window_util.h"

#include "barcode/ui/code_data_panel.h"
#include "barcode/ui/dialog_base.h"
#include "barcode/ui/ean_data_dialog.h"
#include "barcode/ui/kbarcode_ids.h"

#include <QMenu>
#include <QTimer>

namespace {

// An owner that counts the panel's notifications.
class Owner : public CBarCodeDialogBase {
public:
    Owner() : CBarCodeDialogBase(IDD_EAN_DATA, nullptr) {}
    int changes = 0;
    void OnCodeDataChanged() override { ++changes; }
};

// Each test gets a visible owner window from SetUp and then opens the panel template it needs with
// Open. Tests reach the controls through Item by their ids, so they exercise the same messages
// that a user's input causes.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bcuiwin::Setup();
        ASSERT_TRUE(owner.Create(IDD_EAN_DATA, nullptr));
        owner.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The panel goes before its owner: its window is destroyed while the object still exists,
        // then the object is deleted, and only then does the parent window go. The final Drain
        // lets pending events run before the next test.
        if (panel && panel->m_hWnd) panel->DestroyWindow();
        delete panel;
        if (owner.m_hWnd) owner.DestroyWindow();
        bcuiwin::Drain();
    }
    void Open(UINT templateId)
    {
        // The fixture owns this object and deletes it in TearDown, so a test may call Open once; a
        // second call would lose the first panel. A failed ASSERT here returns from Open only, not
        // from the test.
        panel = new CCodeDataPanel;
        ASSERT_TRUE(panel->Create(templateId, &owner));
        ::SetWindowLongA(panel->m_hWnd, GWL_ID, LONG(templateId));
        panel->ShowWindow(SW_SHOW);
        bcuiwin::Drain();
    }
    HWND Item(int id) const { return ::GetDlgItem(panel->m_hWnd, id); }
    std::string ComboText(int id) const
    {
        // An entry has to fit into 16 bytes with its end zero, which is ample for the single
        // letters read here.
        char buf[16] = {};
        const LRESULT sel = ::SendMessageA(Item(id), CB_GETCURSEL, 0, 0);
        ::SendMessageA(Item(id), CB_GETLBTEXT, WPARAM(sel), LPARAM(buf));
        return buf;
    }
    Owner owner;
    CCodeDataPanel* panel = nullptr;
};

} // namespace

TEST_F(PanelTest, CodabarTakesItsStartAndStopLetters)
{
    Open(IDD_PANEL_CODABAR);
    panel->SetCodeData("A123B", TRUE);
    EXPECT_EQ(ComboText(IDC_START_CHAR), "A");
    EXPECT_EQ(bcuiwin::Text(Item(IDC_DATA)), "123");
    EXPECT_EQ(ComboText(IDC_STOP_CHAR), "B");
    EXPECT_EQ(panel->GetCodeData(), "A123B");
    // Data without letters leaves both boxes as they were, so A and B from the first call still
    // frame the new digits.
    panel->SetCodeData("456", TRUE);
    EXPECT_EQ(panel->GetCodeData(), "A456B") << "the letters keep their selection";
}

// Start and stop letters typed or pasted into the data go to their boxes;
// a letter inside the data is filtered out and said.
TEST_F(PanelTest, CodabarLettersTypedAtTheEndsGoToTheirBoxes)
{
    Open(IDD_PANEL_CODABAR);
    panel->SetFilterMode(1); // as the owners set it for Codabar
    // Lower case letters are raised, so c45d gives C45D. A box that gets no letter keeps the A set
    // before each case, so 7-8 reads back as A7-8A and a lone D as DA. In B1C2D the outer letters
    // go to the boxes and the inner C is dropped.
    struct Case {
        const char* typed;
        bool pasted;
        const char* data; // the code's data read back
        const char* main; // what the data edit holds
        const char* dropped;
    } cases
        [] =
            {
                {"A123B", false, "A123B", "123", ""}, {"c45d", false, "C45D", "45", ""},
                {"7-8", false, "A7-8A", "7-8", ""},   {"B1C2D", true, "B12D", "12", "C"},
                {"D", false, "DA", "", ""}, // a letter alone is the start, and nothing is typed yet
            };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ::SendMessageA(Item(IDC_START_CHAR), CB_SETCURSEL, 0, 0);
        ::SendMessageA(Item(IDC_STOP_CHAR), CB_SETCURSEL, 0, 0);
        ::SetWindowTextA(Item(IDC_DATA), "");
        // The result is thrown away on purpose: the call empties what was dropped so far, so that
        // the check at the end of the case sees only its own letters.
        panel->TakeDroppedText();
        // Setting the text by message brings it in at once, unlike Type with its single keys. No
        // key was pressed, so the modify flag is set by hand and the update handler is called
        // directly.
        if (c.pasted) {
            ::SendMessageA(Item(IDC_DATA), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed));
            ::SendMessageA(Item(IDC_DATA), EM_SETMODIFY, TRUE, 0);
            panel->OnDataUpdate();
        } else {
            bcuiwin::Type(Item(IDC_DATA), c.typed);
        }
        EXPECT_EQ(panel->GetCodeData(), c.data);
        EXPECT_EQ(bcuiwin::Text(Item(IDC_DATA)), c.main);
        EXPECT_EQ(panel->TypedData(), c.main);
        EXPECT_EQ(panel->TakeDroppedText(), c.dropped);
    }
}

TEST_F(PanelTest, UpceSplitsIntoTwoHalvesAndPadsTheSecond)
{
    Open(IDD_PANEL_UPCE);
    panel->SetCodeData("0123456789", TRUE);
    EXPECT_EQ(bcuiwin::Text(Item(IDC_DATA)), "01234");
    EXPECT_EQ(bcuiwin::Text(Item(IDC_SECOND_DATA)), "56789");
    ::SetWindowTextA(Item(IDC_SECOND_DATA), "7");
    // The second half is filled with zeros on the left to five digits, so 7 becomes 00007 behind
    // the unchanged 01234.
    EXPECT_EQ(panel->GetCodeData(), "0123400007");
}

TEST_F(PanelTest, CountersStepWithinTheLimit)
{
    Open(IDD_PANEL_EAN);
    // The limit of 12 digits sets both the highest counter value and the width to which a stepped
    // value is filled with zeros.
    panel->SetDataLimits(12, 0);
    // A step that would leave the range changes nothing, not even the width: 0 stays "0" and is
    // not rewritten as twelve zeros. The button for the blocked direction ends up disabled, and
    // reaching zero from 1 disables the down button at once.
    struct Case {
        const char* text;
        bool up;
        const char* after;
        bool upEnabled;
        bool downEnabled;
    } cases[] = {
        {"000000000099", true, "000000000100", true, true},
        {"999999999999", true, "999999999999", false, true},
        {"1", false, "000000000000", true, false},
        {"0", false, "0", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::EnableWindow(Item(IDC_COUNTER_UP), TRUE);
        ::EnableWindow(Item(IDC_COUNTER_DOWN), TRUE);
        ::SetWindowTextA(Item(IDC_DATA), c.text);
        // Taken after the text is set, so that only notifications from the click are counted.
        const int before = owner.changes;
        ::SendMessageA(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(c.up ? IDC_COUNTER_UP : IDC_COUNTER_DOWN, BN_CLICKED),
                       LPARAM(Item(c.up ? IDC_COUNTER_UP : IDC_COUNTER_DOWN)));
        bcuiwin::Drain();
        EXPECT_EQ(bcuiwin::Text(Item(IDC_DATA)), c.after);
        EXPECT_EQ(::IsWindowEnabled(Item(IDC_COUNTER_UP)) != 0, c.upEnabled);
        EXPECT_EQ(::IsWindowEnabled(Item(IDC_COUNTER_DOWN)) != 0, c.downEnabled);
        // A notification is due exactly when the text changed. The std::string makes this a
        // comparison of characters; two const char pointers would be compared by address.
        EXPECT_EQ(owner.changes > before, std::string(c.after) != c.text);
    }
}

TEST_F(PanelTest, TypedCharactersAreFilteredByMode)
{
    Open(IDD_PANEL_EAN);
    bcuiwin::Type(Item(IDC_ADDON), "12a3");
    EXPECT_EQ(bcuiwin::Text(Item(IDC_ADDON)), "123");
    // The letter is removed while typing, and the caret must still stand behind the last digit, at
    // 3 with nothing selected. Otherwise the next key would land in the wrong place.
    DWORD s = 0, e = 0;
    ::SendMessageA(Item(IDC_ADDON), EM_GETSEL, WPARAM(&s), LPARAM(&e));
    EXPECT_EQ(s, 3u);
    EXPECT_EQ(e, 3u);

    // Mode 0 keeps digits, mode 1 also the signs -$:/.+ and mode 2 everything typed here. Mode 5
    // keeps digits, hyphen, blank and a capital X, but drops the small x.
    struct Case {
        INT mode;
        const char* typed;
        const char* kept;
    } cases[] = {
        {0, "12ab34", "1234"},
        {1, "1a-$:/.+Z2", "1-$:/.+2"},
        {2, "Ab c~", "Ab c~"},
        {5, "3-16X x", "3-16X "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        panel->SetFilterMode(c.mode);
        ::SetWindowTextA(Item(IDC_DATA), "");
        const int before = owner.changes;
        bcuiwin::Type(Item(IDC_DATA), c.typed);
        EXPECT_EQ(bcuiwin::Text(Item(IDC_DATA)), c.kept);
        // One case types several keys, and how many notifications they cause is left open; at
        // least one is required.
        EXPECT_GT(owner.changes, before);
    }
}

TEST_F(PanelTest, ExchangeFiltersOnceAfterEveryValueIsIn)
{
    Open(IDD_PANEL_BOOK);
    panel->SetFilterMode(5);
    std::string data = "0317-847x", addOn = "1a2", price = "5b";
    const int before = owner.changes;
    panel->ExchangeData(data, addOn, price, TRUE);
    // Three values go in and all three lose a letter, yet the owner hears of it once. A
    // notification per field would show it a mix of new and old values.
    EXPECT_EQ(owner.changes, before + 1);
    std::string d, a, p;
    panel->ExchangeData(d, a, p, FALSE);
    EXPECT_EQ(d, "0317-847");
    EXPECT_EQ(a, "12");
    EXPECT_EQ(p, "5");
    // The number is 977, the seven digits 0317847 without the hyphen, then the price code 5 filled
    // up to 50. The add-on 12 takes no part, and no check digit follows.
    EXPECT_EQ(panel->GetIssnEanData(), "977031784750");
}

TEST_F(PanelTest, EnterMovesTheFocusToTheOwnerAndEscapeDoesNothing)
{
    Open(IDD_PANEL_GENERAL);
    ::SetFocus(Item(IDC_DATA));
    bcuiwin::Drain();
    ::SendMessageA(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ::SendMessageA(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    bcuiwin::Drain();
    // A dialog's usual handling of OK and Cancel would end it, but the panel is a child of its
    // owner and has to stay open and visible.
    EXPECT_TRUE(::IsWindow(panel->m_hWnd));
    EXPECT_TRUE(::IsWindowVisible(panel->m_hWnd));
    EXPECT_NE(::GetFocus(), Item(IDC_DATA));
}

TEST_F(PanelTest, AddIdentifierAppendsTheDialogsGroup)
{
    Open(IDD_PANEL_GENERAL);
    panel->SetFilterMode(4);
    ::SetWindowTextA(Item(IDC_DATA), "(10)AB");
    // The click below does not return until the modal dialog closes, so the keys for the dialog
    // are queued first and run inside its message loop.
    QTimer::singleShot(0, [] {
        CDialog* ai = CDialog::ActiveModal();
        ASSERT_NE(ai, nullptr);
        HWND list = ::GetDlgItem(ai->m_hWnd, IDC_AI_LIST);
        ::SendMessageA(list, CB_SETCURSEL, 9, 0); // identifier 20
        ::SendMessageA(ai->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AI_LIST, CBN_SELCHANGE), LPARAM(list));
        bcuiwin::Type(::GetDlgItem(ai->m_hWnd, IDC_AI_VALUE), "5");
        ::SendMessageA(ai->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ::SendMessageA(panel->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ADD_IDENTIFIER, BN_CLICKED),
                   LPARAM(Item(IDC_ADD_IDENTIFIER)));
    bcuiwin::Drain();
    // The new group follows the existing text, and its value 5 is filled to the two digits that
    // identifier 20 takes.
    EXPECT_EQ(bcuiwin::Text(Item(IDC_DATA)), "(10)AB(20)05");
}

namespace {

struct AiCase {
    INT row;
    const char* typed;  // keys into the value edit
    const char* second; // keys into the second edit, or null
    const char* result; // the group, or null when OK is refused
    UINT error;         // the refusal's string
};

// Runs the dialog, chooses the row, types, presses OK (and Cancel after a
// refusal); returns the result and the message boxes shown.
std::string RunAiDialog(const AiCase& c, bcuiwin::Answerer& answers, INT_PTR* outcome)
{
    CEanDataDialog dialog(nullptr);
    std::string seen;
    QTimer::singleShot(0, [&] {
        CDialog* ai = CDialog::ActiveModal();
        ASSERT_NE(ai, nullptr);
        HWND list = ::GetDlgItem(ai->m_hWnd, IDC_AI_LIST);
        ::SendMessageA(list, CB_SETCURSEL, WPARAM(c.row), 0);
        ::SendMessageA(ai->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AI_LIST, CBN_SELCHANGE), LPARAM(list));
        bcuiwin::Type(::GetDlgItem(ai->m_hWnd, IDC_AI_VALUE), c.typed);
        // The text is fetched before OK because the edit no longer exists once DoModal has
        // returned.
        seen = bcuiwin::Text(::GetDlgItem(ai->m_hWnd, IDC_AI_VALUE));
        if (c.second) bcuiwin::Type(::GetDlgItem(ai->m_hWnd, IDC_AI_SECOND_VALUE), c.second);
        ::SendMessageA(ai->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        bcuiwin::Drain();
        // A refusal keeps the dialog open with its warning.
        if (!answers.texts.empty()) ::SendMessageA(ai->m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    *outcome = dialog.DoModal();
    // The prefix keeps a refused entry from ever equalling a composed group, and shows in a
    // failure message what the edit held.
    return *outcome == IDOK ? dialog.Result() : "typed:" + seen;
}

} // namespace

TEST(IdentifierDialog, ComposesCheckedGroupsFromKeys)
{
    bcuiwin::Setup();
    // Short numbers are filled with zeros on the left, and a date of four digits gets day 00. For
    // row 18 the last digit of the identifier counts the decimals: 12.5 becomes 3101 with 000125,
    // and 0.025 becomes 3103 with 000025. Row 1 appends a check digit, here 1. Row 98 puts the
    // second value first, filled to 14 digits, then 1234. A parenthesis in the data gets a
    // backslash, since a bare one opens an identifier.
    const AiCase cases[] = {
        {9, "5", nullptr, "(20)05", 0},
        {12, "1234", nullptr, "(232)01234", 0},
        {12, "12345", nullptr, "(232)12345", 0},
        {8, "2512", nullptr, "(17)251200", 0},
        {8, "251231", nullptr, "(17)251231", 0},
        {8, "251232", nullptr, nullptr, 9},
        {8, "251331", nullptr, nullptr, 9},
        {100, "2512311200", nullptr, nullptr, 10},
        {100, "251231126000", nullptr, nullptr, 9},
        {18, "12.5", nullptr, "(3101)000125", 0},
        {18, "0.025", nullptr, "(3103)000025", 0},
        {18, "1a2.5", nullptr, "(3101)000125", 0}, // the letter never lands
        {18, ".0000000001", nullptr, nullptr, 3},
        {18, "1234567", nullptr, nullptr, 4},
        {18, "0", nullptr, "(3100)000000", 0},
        {98, "1234", "400638133393", "(8006)004006381333931234", 0},
        {98, "1234", nullptr, nullptr, 31},
        {1, "0401234567890", nullptr, "(01)04012345678901", 0},
        {0, "", nullptr, nullptr, 8},
        {10, "A(B", nullptr, "(21)A\\(B", 0},
    };
    for (const AiCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + c.typed);
        // A new Answerer for each case, so that the single message box expected below cannot come
        // from an earlier one.
        bcuiwin::Answerer answers;
        INT_PTR outcome = 0;
        const std::string got = RunAiDialog(c, answers, &outcome);
        if (c.result) {
            EXPECT_EQ(outcome, IDOK);
            EXPECT_EQ(got, c.result);
            EXPECT_TRUE(answers.texts.empty());
        } else {
            EXPECT_EQ(outcome, IDCANCEL);
            ASSERT_EQ(answers.texts.size(), 1u);
            EXPECT_EQ(answers.texts[0], bcuiwin::Res(c.error));
            EXPECT_EQ(answers.captions[0], bcuiwin::Res(IDS_EAN128_CAPTION));
            EXPECT_NE(answers.types[0] & MB_ICONWARNING, 0u);
        }
    }
}

TEST(IdentifierDialog, ShowsTheSecondValueOnlyWhereARowHasOne)
{
    bcuiwin::Setup();
    CEanDataDialog dialog(nullptr);
    std::vector<std::pair<INT, bool>> seen;
    QTimer::singleShot(0, [&] {
        CDialog* ai = CDialog::ActiveModal();
        ASSERT_NE(ai, nullptr);
        HWND list = ::GetDlgItem(ai->m_hWnd, IDC_AI_LIST);
        EXPECT_EQ(::SendMessageA(list, CB_GETCOUNT, 0, 0), 116);
        for (INT row : {0, 72, 86, 95, 98, 100}) {
            ::SendMessageA(list, CB_SETCURSEL, WPARAM(row), 0);
            ::SendMessageA(ai->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AI_LIST, CBN_SELCHANGE), LPARAM(list));
            HWND second = ::GetDlgItem(ai->m_hWnd, IDC_AI_SECOND_VALUE);
            // Reads the edit's own style bit, because IsWindowVisible would also depend on its
            // parent windows being shown.
            seen.emplace_back(row, (::GetWindowLongA(second, GWL_STYLE) & WS_VISIBLE) != 0);
        }
        ::SendMessageA(list, CB_SETCURSEL, 72, 0);
        ::SendMessageA(ai->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AI_LIST, CBN_SELCHANGE), LPARAM(list));
        EXPECT_TRUE(bcuiwin::Screenshot(ai->m_hWnd, "identifier_dialog"));
        ::SendMessageA(ai->m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    const std::vector<std::pair<INT, bool>> expected = {{0, false}, {72, true}, {86, true},
                                                        {95, true}, {98, true}, {100, false}};
    EXPECT_EQ(seen, expected);
}

namespace {

// Chooses the n-th entry (from 0) of the character menu once it shows: by
// keys in the popup of columns, by its action in a plain menu.
void ChooseMenuEntryLater(int n, int tries = 50)
{
    // Has to be called before the menu opens, since running the menu blocks the test. It looks
    // every 20 ms and sets a new timer while no menu is visible, giving up after about a second.
    QTimer::singleShot(20, [n, tries] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* menu = qobject_cast<QMenu*>(w)) {
                if (n < menu->actions().size()) menu->actions()[n]->trigger();
                // The menu is closed even if it has no entry n, so a wrong index fails the test's
                // check and does not leave the menu waiting.
                menu->close();
                return;
            }
            if (w->objectName() != QStringLiteral("kvColumnMenu")) continue;
            // The first Down selects entry 0, so entry n takes n + 1 presses.
            for (int i = 0; i <= n; ++i) {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QApplication::sendEvent(w, &down);
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(w, &enter);
            return;
        }
        if (tries > 0) ChooseMenuEntryLater(n, tries - 1);
    });
}

} // namespace

TEST_F(PanelTest, TheCharacterMenuInsertsAtTheCaret)
{
    Open(IDD_PANEL_GENERAL);
    struct Case {
        INT mode;
        int entry;
        const char* inserted;
    } cases[] = {
        {0, 2, "2"},    // digits
        {4, 10, "A"},   // the printable table
        {4, 94, "\\("}, // the item after the table: a literal parenthesis
        {5, 11, "X"},   // book numbers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        CCode128Edit& edit = panel->MainEdit();
        edit.SetFilterMode(c.mode);
        ::SetWindowTextA(edit.m_hWnd, "12");
        // The caret goes between 1 and 2, so text inserted at the start, at the end or over a
        // selection would not give the expected result.
        edit.SetSel(1, 1);
        ChooseMenuEntryLater(c.entry);
        RECT wr{};
        edit.GetWindowRect(&wr);
        const UINT command = edit.RunCharacterMenu({wr.left + 5, wr.top + 5});
        // Entries count from 0 but command numbers from 1, so entry 10 returns 11.
        EXPECT_EQ(command, UINT(c.entry + 1));
        EXPECT_EQ(bcuiwin::Text(edit.m_hWnd), std::string("1") + c.inserted + "2");
    }
    // A mode outside 0 to 5 is moved to the nearer end, and the call returns the mode now in
    // force.
    EXPECT_EQ(panel->MainEdit().SetFilterMode(9), 5);
    EXPECT_EQ(panel->MainEdit().SetFilterMode(-1), 0);
}

TEST(IdentifierDialog, TheCloseBoxEndsItAsCancelWithAValidGroupTyped)
{
    bcuiwin::Setup();
    CEanDataDialog dialog(nullptr);
    QTimer::singleShot(0, [&] {
        CDialog* ai = CDialog::ActiveModal();
        ASSERT_NE(ai, nullptr);
        HWND list = ::GetDlgItem(ai->m_hWnd, IDC_AI_LIST);
        ::SendMessageA(list, CB_SETCURSEL, 9, 0);
        ::SendMessageA(ai->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_AI_LIST, CBN_SELCHANGE), LPARAM(list));
        // The same row and key give the accepted group (20)05 with OK, so the cancel below comes
        // from the close box and not from a refused value.
        bcuiwin::Type(::GetDlgItem(ai->m_hWnd, IDC_AI_VALUE), "5");
        ::SendMessageA(ai->m_hWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

namespace {

// Counts the menus that show while it lives, closing each one as it shows.
struct MenuCounter {
    int shown = 0;
    QTimer timer;
    MenuCounter()
    {
        // The timer is a member and dies with the counter, so the captured this cannot be used
        // after the scope ends. It also fires inside a menu's own event loop, where the test
        // itself is blocked.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                if (qobject_cast<QMenu*>(w) || w->objectName() == QStringLiteral("kvColumnMenu")) {
                    ++shown;
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(w, &escape);
                    w->close();
                }
            }
        });
        timer.start(20);
    }
};

} // namespace

// A right click in the data edit opens the character menu alone, not the
// edit's own menu after it; the menu key opens the character menu too.
TEST_F(PanelTest, ARightClickInTheDataOpensOneMenu)
{
    Open(IDD_PANEL_GENERAL);
    for (INT mode : {0, 4}) {
        SCOPED_TRACE(mode);
        panel->SetFilterMode(mode);
        HWND edit = Item(IDC_DATA);
        {
            // Each counter lives for one gesture and starts at 0. It must exist before the click,
            // because an open menu waits for someone to close it.
            MenuCounter menus;
            ::SendMessageA(edit, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
            ::SendMessageA(edit, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
            // A second menu might be waiting in the event queue, so the queue is run before the
            // count is read.
            bcuiwin::Drain();
            EXPECT_EQ(menus.shown, 1);
        }
        {
            // A position of -1 in WM_CONTEXTMENU means that the request came from the keyboard and
            // not from the mouse.
            MenuCounter menus;
            ::SendMessageA(edit, WM_CONTEXTMENU, WPARAM(edit), -1);
            bcuiwin::Drain();
            EXPECT_EQ(menus.shown, 1);
        }
    }
}
