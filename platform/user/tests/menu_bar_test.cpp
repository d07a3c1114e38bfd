// The menu bar of a window: its popups open with the states their
// WM_INITMENUPOPUP handler gives them, and stay open while menus change.
#include "test_util.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

using namespace kvtest;

namespace {

// The queue as the program's event loop runs it: processEvents leaves the
// objects given to deleteLater alone, the loop deletes them.
void settle()
{
    drain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drain();
}

constexpr UINT kOpen = 100, kSave = 101, kGrid = 102;

struct MenuBarTest : ::testing::Test {
    HWND top = nullptr;
    HMENU bar = nullptr, file = nullptr;

    void SetUp() override
    {
        clearLog();
        file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, kOpen, "&Open");
        AppendMenuA(file, MF_STRING, kSave, "&Save");
        AppendMenuA(file, MF_STRING, kGrid, "&Grid");
        bar = CreateMenu();
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_STRING, 200, "&Help");
        top = makeTop();
        ASSERT_TRUE(SetMenu(top, bar));
        ShowWindow(top, SW_SHOW);
        drain();
    }
    void TearDown() override
    {
        hook() = nullptr;
        DestroyWindow(top);
        drain();
    }

    QMenuBar* menuBar() const
    {
        QWidget* frame = kvWidgetOfWindow(top);
        return frame ? frame->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    QMenu* filePopup() const
    {
        QMenuBar* mb = menuBar();
        return mb && !mb->actions().isEmpty() ? mb->actions().first()->menu() : nullptr;
    }
    static QAction* item(QMenu* menu, const char* text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text)) return a;
        return nullptr;
    }
};

TEST_F(MenuBarTest, APopupOpensWithTheStatesItsInitHandlerSetsAndStaysOpen)
{
    // The handler changes states as frameworks' update handlers do, each
    // change a call of its own; the bar and the popup opening must survive.
    hook() = [this](HWND h, UINT msg, WPARAM wp, LPARAM, LRESULT* r) {
        if (h != top || msg != WM_INITMENUPOPUP || reinterpret_cast<HMENU>(wp) != file) return false;
        EnableMenuItem(bar, kSave, MF_BYCOMMAND | MF_GRAYED);
        CheckMenuItem(bar, kGrid, MF_BYCOMMAND | MF_CHECKED);
        ModifyMenuA(bar, kOpen, MF_BYCOMMAND | MF_STRING, kOpen, "&Open...");
        *r = 0;
        return true;
    };
    ASSERT_NE(menuBar(), nullptr);
    QPointer<QMenu> popup = filePopup();
    ASSERT_TRUE(popup);
    QPointer<QMenuBar> mb = menuBar();
    popup->popup(mb->mapToGlobal(QPoint(4, mb->height())));
    settle();

    ASSERT_TRUE(popup) << "the popup was deleted while it opened";
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(mb, menuBar()) << "the bar was built anew";
    EXPECT_EQ(countOf(top, WM_INITMENUPOPUP), 1u);
    QAction* save = item(popup, "&Save");
    QAction* grid = item(popup, "&Grid");
    ASSERT_TRUE(save && grid);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(grid->isChecked());
    EXPECT_NE(item(popup, "&Open..."), nullptr);

    // A change of a bar item's text and state while the popup is open shows
    // at once, in place, and the popup stays.
    ModifyMenuA(bar, 200, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 200, "&Help!");
    settle();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(mb->actions().at(1)->text(), QStringLiteral("&Help!"));
    EXPECT_FALSE(mb->actions().at(1)->isEnabled());
    popup->hide();
    drain();
}

TEST_F(MenuBarTest, ANewItemOfTheBarShowsOnceThePopupsAreClosed)
{
    QPointer<QMenu> popup = filePopup();
    ASSERT_TRUE(popup);
    QMenuBar* mb = menuBar();
    popup->popup(mb->mapToGlobal(QPoint(4, mb->height())));
    settle();
    AppendMenuA(bar, MF_STRING, 300, "&Window");
    settle();
    ASSERT_TRUE(popup) << "the bar was built anew under its open popup";
    EXPECT_EQ(menuBar()->actions().size(), 2);
    popup->hide();
    ASSERT_TRUE(pumpUntil([&] { return menuBar() && menuBar()->actions().size() == 3; }));
    EXPECT_EQ(menuBar()->actions().at(2)->text(), QStringLiteral("&Window"));
}

} // namespace
