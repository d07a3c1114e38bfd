// The menu bar of a window: its popups open with the states their
// WM_INITMENUPOPUP handler gives them, and stay open while menus change.
#include "test_util.h"

#include <QApplication>
#include <QKeyEvent>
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

// Alt and a letter on the menu bar: the one title of that letter opens; a
// letter two titles share highlights the first, again the next, and Enter
// opens the highlighted title's popup. A letter of no title opens nothing.
struct MenuBarLettersTest : MenuBarTest {
    HMENU image = nullptr, filter = nullptr;
    void SetUp() override
    {
        MenuBarTest::SetUp();
        image = CreatePopupMenu();
        AppendMenuA(image, MF_STRING, 300, "Rotate &Left");
        filter = CreatePopupMenu();
        AppendMenuA(filter, MF_STRING, 301, "&Blur");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(image), "&Image");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(filter), "F&ilter");
        DrawMenuBar(top);
        ASSERT_TRUE(pumpUntil([&] { return menuBar() && menuBar()->actions().size() == 4; }));
    }
    QMenu* popupOf(const char* title) const
    {
        for (QAction* a : menuBar()->actions())
            if (a->text() == QString::fromUtf8(title)) return a->menu();
        return nullptr;
    }
    QString highlighted() const { return menuBar()->property("kvKeyHighlight").toString(); }
    void altLetter(char ch)
    {
        SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, ch);
        settle();
    }
    void keyToBar(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(menuBar(), &press);
        settle();
    }
};

TEST_F(MenuBarLettersTest, ASharedLetterMovesThroughItsTitlesAndEnterOpens)
{
    altLetter('i');
    EXPECT_EQ(highlighted(), QStringLiteral("&Image"));
    EXPECT_FALSE(popupOf("&Image")->isVisible());
    EXPECT_FALSE(popupOf("F&ilter")->isVisible());
    altLetter('i');
    EXPECT_EQ(highlighted(), QStringLiteral("F&ilter"));
    EXPECT_FALSE(popupOf("F&ilter")->isVisible());
    altLetter('i'); // round to the first again
    EXPECT_EQ(highlighted(), QStringLiteral("&Image"));
    keyToBar(Qt::Key_Right);
    EXPECT_EQ(highlighted(), QStringLiteral("F&ilter"));
    keyToBar(Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return popupOf("F&ilter")->isVisible(); }));
    EXPECT_TRUE(highlighted().isEmpty());
    EXPECT_FALSE(popupOf("&Image")->isVisible());
    popupOf("F&ilter")->hide();
    settle();
}

TEST_F(MenuBarLettersTest, DownOpensAndEscapeLetsGoOfTheHighlight)
{
    altLetter('i');
    keyToBar(Qt::Key_Escape);
    EXPECT_TRUE(highlighted().isEmpty());
    EXPECT_FALSE(popupOf("&Image")->isVisible());
    altLetter('i');
    keyToBar(Qt::Key_Down);
    ASSERT_TRUE(pumpUntil([&] { return popupOf("&Image")->isVisible(); }));
    popupOf("&Image")->hide();
    settle();
}

TEST_F(MenuBarLettersTest, ALetterOfOneTitleOpensItAndOneOfNoneOpensNothing)
{
    altLetter('f');
    ASSERT_TRUE(pumpUntil([&] { return filePopup()->isVisible(); }));
    EXPECT_TRUE(highlighted().isEmpty());
    ASSERT_NE(filePopup()->activeAction(), nullptr) << "Enter would choose nothing";
    EXPECT_EQ(filePopup()->activeAction()->text(), QStringLiteral("&Open"));
    filePopup()->hide();
    settle();
    altLetter('q');
    for (QMenu* m : {filePopup(), popupOf("&Image"), popupOf("F&ilter")}) EXPECT_FALSE(m->isVisible());
    EXPECT_TRUE(highlighted().isEmpty());

    // Alt alone highlights the first title without opening it.
    SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
    settle();
    EXPECT_EQ(highlighted(), QStringLiteral("&File"));
    EXPECT_FALSE(filePopup()->isVisible());
}

} // namespace
