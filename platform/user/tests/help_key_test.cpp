// F1 as a help request: a press that no accelerator takes becomes WM_HELP
// about the window with the keyboard, and climbs from a control to its
// dialog, the dialog's owner, a view's frame, until a window answers it.
#include "control_util.h"
#include "help_key.h"

#include <optional>

using namespace kvtest;

namespace {

// Replaces the whole key table, so keys set before are released and setModifiers(false, false)
// clears everything. The generic and the left-hand key are set together, as they are on a real
// press. 0x80 is the down bit.
void setModifiers(bool shift, bool ctrl)
{
    BYTE keys[256] = {};
    if (shift) keys[VK_SHIFT] = keys[VK_LSHIFT] = 0x80;
    if (ctrl) keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
    SetKeyboardState(keys);
}

// What the window that answered a help request was told.
struct Answer {
    HWND by = nullptr;
    int ctrlId = -1;
    HANDLE item = nullptr;
    int type = 0;
};

// Two ways up lead to the frame: pane, view, frame by parent, and edit, dialog, frame by parent
// and then owner. The hooks record in heard each window of theirs that WM_HELP reaches, and only a
// window listed in answering stops the climb. The edit has no hook, so it does not show in heard.
struct HelpKeyTest : ::testing::Test {
    HWND frame = nullptr, view = nullptr, pane = nullptr, dialog = nullptr, edit = nullptr;
    HACCEL table = nullptr;
    std::vector<HWND> answering; // the windows whose procedure takes WM_HELP
    std::optional<Answer> answer;
    std::vector<HWND> heard; // every window WM_HELP reached, in order
    std::vector<unsigned char> tmpl;

    void SetUp() override
    {
        clearLog();
        frame = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 400, 300);
        view = makeChild(frame, 0xE900, 0, 0, 300, 200);
        pane = makeChild(view, 7, 5, 5, 100, 80);
        tmpl = dialogTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME, 10, 10, 160, 60,
                              "Fields", {{"Edit", "", 20, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 5, 5, 100, 14}});
        dialog = CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), frame,
                                            recDlgProc, 0);
        ASSERT_TRUE(frame && view && pane && dialog);
        edit = GetDlgItem(dialog, 20);
        ASSERT_TRUE(edit);
        // Records first and decides after, so heard also holds the windows that let the request
        // pass. False leaves the message to the default handling, which hands it on to the parent
        // or owner.
        auto take = [this](HWND h, LPARAM lp) {
            heard.push_back(h);
            for (HWND a : answering)
                if (a == h) {
                    const auto* info = reinterpret_cast<const HELPINFO*>(lp);
                    answer = Answer{h, info->iCtrlId, info->hItemHandle, info->iContextType};
                    return true;
                }
            return false;
        };
        hook() = [take](HWND h, UINT msg, WPARAM, LPARAM lp, LRESULT* r) {
            if (msg != WM_HELP || !take(h, lp)) return false;
            *r = TRUE;
            return true;
        };
        dialogHook() = [take](HWND h, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
            if (msg == WM_INITDIALOG) return TRUE;
            return msg == WM_HELP && take(h, lp);
        };
        drain();
    }
    void TearDown() override
    {
        // The hooks hold this fixture's pointer and the destruction below still sends messages, so
        // they go first. The keyboard state outlives the windows and would hold a modifier down in
        // the next case.
        hook() = nullptr;
        dialogHook() = nullptr;
        setModifiers(false, false);
        if (table) DestroyAcceleratorTable(table);
        // The dialog goes before its owner, as destroying the frame would take it along and leave
        // a dead handle to destroy.
        DestroyWindow(dialog);
        DestroyWindow(frame);
        drain();
    }
    // F1 as the loops deliver it: a dialog's keys through the dialog
    // manager, the others after the frame's accelerators.
    void pressF1(HWND focus)
    {
        MSG key{focus, WM_KEYDOWN, VK_F1, 0x3B0001, 0, {}, 0};
        if (focus == edit) {
            // IsDialogMessageA dispatches the key itself, so it is not dispatched again here.
            IsDialogMessageA(dialog, &key);
        } else if (!table || !TranslateAcceleratorA(frame, table, &key)) {
            TranslateMessage(&key);
            DispatchMessageA(&key);
        }
        MSG m;
        // Handles what the key posted, so heard and the log are complete on return.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
};

TEST_F(HelpKeyTest, F1AsksTheFocusWindowAndTheRequestClimbsToTheWindowThatAnswers)
{
    enum Who { kFrame, kView, kPane, kDialog, kEdit, kNobody };
    auto hwnd = [this](Who w) {
        // Indexed by Who, so both lists must keep the same order; kNobody gives null.
        const HWND all[] = {frame, view, pane, dialog, edit, nullptr};
        return all[w];
    };
    struct Case {
        const char* what;
        Who focus;
        std::vector<Who> answering;
        bool shift, ctrl;
        Who answeredBy;
        std::vector<Who> path; // the recording windows it passes, up to the one that answers (not the edit)
        // The id of the window with the focus, not of the one that answers: a pane's request
        // reaches the frame still with 7. The frame has no id and gives 0.
        int ctrlId;
    } cases[] = {
        {"a frame with nothing inside asked", kFrame, {kFrame}, false, false, kFrame, {kFrame}, 0},
        {"a pane of a view: to the frame", kPane, {kFrame}, false, false, kFrame, {kPane, kView, kFrame}, 7},
        {"the view answers first", kPane, {kView, kFrame}, false, false, kView, {kPane, kView}, 7},
        {"Ctrl+F1 is a request too", kView, {kFrame}, false, true, kFrame, {kView, kFrame}, 0xE900},
        {"Shift+F1 without a table", kView, {kFrame}, true, false, kFrame, {kView, kFrame}, 0xE900},
        {"a dialog's field: the dialog", kEdit, {kDialog}, false, false, kDialog, {kDialog}, 20},
        {"a dialog that leaves it: its owner", kEdit, {kFrame}, false, false, kFrame, {kDialog, kFrame}, 20},
        {"nobody answers", kPane, {}, false, false, kNobody, {kPane, kView, kFrame}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answering.clear();
        for (Who w : c.answering) answering.push_back(hwnd(w));
        answer.reset();
        heard.clear();
        setModifiers(c.shift, c.ctrl);
        pressF1(hwnd(c.focus));
        std::vector<HWND> path;
        for (Who w : c.path) path.push_back(hwnd(w));
        // Compared whole, so a window asked twice, skipped or asked after the answer fails too.
        EXPECT_EQ(heard, path);
        if (c.answeredBy == kNobody) {
            EXPECT_FALSE(answer.has_value());
            continue;
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->by, hwnd(c.answeredBy));
        EXPECT_EQ(answer->ctrlId, c.ctrlId);
        EXPECT_EQ(answer->item, hwnd(c.focus));
        EXPECT_EQ(answer->type, HELPINFO_WINDOW);
    }
}

// An accelerator that takes F1 leaves no help request; the keys it does
// not take still make one.
TEST_F(HelpKeyTest, AnAcceleratorForF1TakesTheKeyInstead)
{
    // The modifiers must match exactly: the first entry takes F1 alone, the second Shift+F1.
    // Ctrl+F1 fits neither, so the key is dispatched and becomes a help request.
    ACCEL a[] = {{FVIRTKEY, VK_F1, 57670}, {FVIRTKEY | FSHIFT, VK_F1, 57669}};
    table = CreateAcceleratorTableA(a, 2);
    ASSERT_TRUE(table);
    answering = {frame};
    struct Case {
        bool shift, ctrl;
        UINT command; // 0: a help request instead
    } cases[] = {{false, false, 57670}, {true, false, 57669}, {false, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        clearLog();
        answer.reset();
        heard.clear();
        setModifiers(c.shift, c.ctrl);
        pressF1(pane);
        std::vector<UINT> commands;
        // A high word of 1 marks a command that came from an accelerator; others are left out.
        for (const Rec& e : logOf(frame, WM_COMMAND))
            if (HIWORD(e.wp) == 1) commands.push_back(LOWORD(e.wp));
        EXPECT_EQ(commands, c.command ? std::vector<UINT>{c.command} : std::vector<UINT>{});
        EXPECT_EQ(answer.has_value(), c.command == 0);
    }
}

} // namespace
