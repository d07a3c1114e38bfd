// A press asks its window and the window's parents with WM_MOUSEACTIVATE
// before it is queued; the keys a popup menu's loop takes move the key
// states that GetKeyState reads when the chosen command runs.
#include "test_util.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

using namespace kvtest;

namespace {

// Drives windows with synthetic Qt mouse and key events and checks the logged messages and the key
// states that follow. SetUp gives each test a visible top-level window, then drains and clears the
// log so that start-up messages are not counted. A test installs a hook to answer or watch
// messages, sends events to the window's widget, and drains the queue before it reads the results.
struct PressAndMenuKeysTest : ::testing::Test {
    HWND top = nullptr;
    void SetUp() override
    {
        clearLog();
        hook() = nullptr;
        top = makeTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
        ASSERT_TRUE(kvWidgetOfWindow(top));
        drain();
        clearLog();
    }
    void TearDown() override
    {
        // The hook may capture locals of the test body, which are gone by now, so it is dropped
        // before DestroyWindow sends more messages.
        hook() = nullptr;
        DestroyWindow(top);
        drain();
    }
    static void key(QWidget* w, QEvent::Type t, int k, Qt::KeyboardModifiers m = {})
    {
        QKeyEvent e(t, k, m);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(PressAndMenuKeysTest, APressAsksItsWindowAndParentsAndTheirAnswerMayEatIt)
{
    HWND pane = makeChild(top, 1, 10, 10, 200, 150);
    HWND cell = makeChild(pane, 2, 20, 20, 60, 60);
    struct Case {
        const char* what;
        LRESULT paneAnswer; // 0: the default handling
        // In the order asked, innermost window first.
        std::vector<HWND> asked;
        bool pressArrives;
    } cases[] = {
        {"default handling up to the top", 0, {cell, pane, top}, true},
        {"the parent activates without the top", MA_ACTIVATE, {cell, pane}, true},
        {"the parent keeps the activation", MA_NOACTIVATE, {cell, pane}, true},
        {"the parent eats the press", MA_NOACTIVATEANDEAT, {cell, pane}, false},
        {"the parent activates and eats", MA_ACTIVATEANDEAT, {cell, pane}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hook() = [&](HWND h, UINT msg, WPARAM, LPARAM, LRESULT* r) {
            // With answer 0 the hook steps aside and the pane's default handling asks its parent,
            // giving cell, pane, top. A nonzero answer ends the chain at the pane, so top is not
            // asked.
            if (h != pane || msg != WM_MOUSEACTIVATE || !c.paneAnswer) return false;
            *r = c.paneAnswer;
            return true;
        };
        clearLog();
        QWidget* w = kvWidgetOfWindow(cell);
        ASSERT_TRUE(w);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(w->mapToGlobal(QPoint(5, 6))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 6), QPointF(w->mapToGlobal(QPoint(5, 6))),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        drain();
        std::vector<HWND> asked;
        for (const Rec& r : logCopy()) {
            if (r.msg != WM_MOUSEACTIVATE) continue;
            asked.push_back(r.hwnd);
            EXPECT_EQ(r.wp, reinterpret_cast<WPARAM>(top)) << "the top-level window being activated";
            // The low word holds the hit-test code, the high word the mouse message that caused
            // the question.
            EXPECT_EQ(r.lp, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(countOf(cell, WM_LBUTTONDOWN), c.pressArrives ? 1u : 0u);
        EXPECT_EQ(countOf(cell, WM_LBUTTONUP), 1u) << "only the press is eaten";
    }
}

// Shift+F10 opens a menu while Shift is down; Shift is let go over the menu,
// whose loop takes the key, and an item is chosen by Down and Enter. The
// command's handler reads the keys as they are then.
TEST_F(PressAndMenuKeysTest, TheKeysAMenuTookAreUpOrDownWhenItsCommandRuns)
{
    struct Case {
        const char* what;
        bool releaseShiftOverTheMenu;
        bool shiftDownAtTheCommand;
    } cases[] = {
        {"Shift let go over the menu", true, false},
        {"Shift held through the menu", false, true},
    };
    HMENU pop = CreatePopupMenu();
    AppendMenuA(pop, MF_STRING, 41, "&Delete");
    QWidget* topWidget = kvWidgetOfWindow(top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFocus(top);
        key(topWidget, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        drain();
        // GetKeyState follows the input messages already taken from the queue, hence the drain
        // before it.
        ASSERT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
        // Stays -1 if the command never runs, which matches neither expected value, 0 or 1.
        int shiftAtCommand = -1;
        hook() = [&](HWND h, UINT msg, WPARAM wp, LPARAM, LRESULT*) {
            if (h == top && msg == WM_COMMAND && LOWORD(wp) == 41)
                shiftAtCommand = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            return false;
        };
        // TrackPopupMenu does not return until the menu closes, so the keys must come from a timer
        // that fires inside its loop. Until the popup is up, the function schedules itself again
        // every 10 ms; it is a std::function so that it can name itself.
        std::function<void()> overTheMenu = [&] {
            QWidget* menu = QApplication::activePopupWidget();
            if (!menu) {
                QTimer::singleShot(10, overTheMenu);
                return;
            }
            const Qt::KeyboardModifiers held = c.releaseShiftOverTheMenu ? Qt::NoModifier : Qt::ShiftModifier;
            // Sent before Down and Enter, so Shift is already up when the item is chosen.
            if (c.releaseShiftOverTheMenu) key(menu, QEvent::KeyRelease, Qt::Key_Shift);
            key(menu, QEvent::KeyPress, Qt::Key_Down, held);
            key(menu, QEvent::KeyPress, Qt::Key_Return, held);
        };
        QTimer::singleShot(0, overTheMenu);
        // Without TPM_RETURNCMD the choice reaches top as WM_COMMAND, and the drain that follows
        // lets it run before shiftAtCommand is checked.
        ASSERT_TRUE(TrackPopupMenu(pop, TPM_LEFTALIGN, 20, 20, 0, top, nullptr));
        drain();
        EXPECT_EQ(shiftAtCommand, c.shiftDownAtTheCommand ? 1 : 0);
        // The keys the menu left down are let go over the window.
        const Qt::KeyboardModifiers held = c.releaseShiftOverTheMenu ? Qt::NoModifier : Qt::ShiftModifier;
        key(topWidget, QEvent::KeyRelease, Qt::Key_Down, held);
        key(topWidget, QEvent::KeyRelease, Qt::Key_Return, held);
        // Where Shift was already let go over the menu this is a second release, and the key must
        // still read as up.
        key(topWidget, QEvent::KeyRelease, Qt::Key_Shift);
        drain();
        EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
        // The hook refers to this round's shiftAtCommand, so it must not outlive the loop body.
        hook() = nullptr;
    }
    // The menu belongs to no window, so destroying top would not free it.
    DestroyMenu(pop);
}

} // namespace
