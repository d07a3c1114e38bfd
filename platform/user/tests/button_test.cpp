// Buttons: clicks and keys through Qt become BN_CLICKED with the check
// state each style gives; programmatic changes do not notify; group boxes,
// images and owner drawing.
#include "control_util.h"

#include "win/gdi.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

using namespace kvtest;

namespace {

struct ButtonTest : ::testing::Test {
    HWND dlg = nullptr;
    void SetUp() override
    {
        notes().clear();
        dialogHook() = nullptr;
    }
    void TearDown() override
    {
        if (dlg) DestroyWindow(dlg);
        drain();
    }
    HWND item(int id) { return GetDlgItem(dlg, id); }
    void click(int id)
    {
        QAbstractButton* b = qtOf<QAbstractButton>(item(id));
        ASSERT_TRUE(b) << id;
        qtClick(b, b->rect().center());
    }
};

TEST_F(ButtonTest, ClicksSetTheCheckStateEachStyleGives)
{
    dlg = makeDialog({
        {"Button", "&Push", 10, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 5, 5, 50, 14},
        {"Button", "Check", 11, BS_CHECKBOX | WS_VISIBLE | WS_TABSTOP, 5, 22, 60, 10},
        {"Button", "Auto check", 12, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 5, 34, 60, 10},
        {"Button", "Auto 3", 13, BS_AUTO3STATE | WS_VISIBLE | WS_TABSTOP, 5, 46, 60, 10},
        {"Button", "A", 14, BS_AUTORADIOBUTTON | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 80, 5, 40, 10},
        {"Button", "B", 15, BS_AUTORADIOBUTTON | WS_VISIBLE, 80, 17, 40, 10},
        {"Button", "C", 16, BS_AUTORADIOBUTTON | WS_VISIBLE, 80, 29, 40, 10},
        {"Button", "Other", 17, BS_AUTORADIOBUTTON | WS_VISIBLE | WS_GROUP, 80, 45, 40, 10},
    });
    ASSERT_TRUE(dlg);
    struct Case {
        int id;
        std::vector<int> checks; // after each click
    } cases[] = {
        {10, {0, 0}},
        {11, {0, 0}},    // not automatic: the program decides
        {12, {1, 0, 1}}, // toggles
        {13, {1, 2, 0}}, // unchecked, checked, indeterminate, unchecked
    };
    for (auto& c : cases) {
        for (size_t k = 0; k < c.checks.size(); ++k) {
            notes().clear();
            click(c.id);
            EXPECT_EQ(codesOf(c.id), (std::vector<UINT>{BN_CLICKED})) << c.id << " click " << k;
            EXPECT_EQ(SendMessageA(item(c.id), BM_GETCHECK, 0, 0), c.checks[k]) << c.id << " click " << k;
        }
    }
    // Automatic radio buttons: one of the group at a time; another group stays.
    SendMessageA(item(17), BM_SETCHECK, BST_CHECKED, 0);
    click(15);
    EXPECT_EQ(SendMessageA(item(15), BM_GETCHECK, 0, 0), BST_CHECKED);
    click(16);
    EXPECT_EQ(SendMessageA(item(15), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(item(16), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(item(17), BM_GETCHECK, 0, 0), BST_CHECKED);
    // The checked radio button takes the group's tab stop.
    EXPECT_TRUE(GetWindowLongA(item(16), GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongA(item(15), GWL_STYLE) & WS_TABSTOP);
}

TEST_F(ButtonTest, ProgrammaticChangesDoNotNotify)
{
    dlg = makeDialog({
        {"Button", "Auto check", 12, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 5, 34, 60, 10},
        {"Button", "3", 13, BS_3STATE | WS_VISIBLE, 5, 46, 60, 10},
        {"Button", "Push", 10, BS_PUSHBUTTON | WS_VISIBLE, 5, 5, 50, 14},
    });
    notes().clear();
    CheckDlgButton(dlg, 12, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(qtOf<QCheckBox>(item(12))->isChecked());
    SendMessageA(item(13), BM_SETCHECK, BST_INDETERMINATE, 0);
    EXPECT_EQ(qtOf<QCheckBox>(item(13))->checkState(), Qt::PartiallyChecked);
    SetWindowTextA(item(10), "Renamed");
    EXPECT_EQ(qtOf<QPushButton>(item(10))->text(), QStringLiteral("Renamed"));
    drain();
    EXPECT_TRUE(notes().empty());
    // BM_CLICK is a click: it notifies and advances an automatic box.
    SendMessageA(item(12), BM_CLICK, 0, 0);
    EXPECT_EQ(codesOf(12), (std::vector<UINT>{BN_CLICKED}));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 12), static_cast<UINT>(BST_UNCHECKED));
    // A disabled button takes no BM_CLICK.
    EnableWindow(item(10), FALSE);
    SendMessageA(item(10), BM_CLICK, 0, 0);
    EXPECT_TRUE(codesOf(10).empty());
}

TEST_F(ButtonTest, DefaultStyleAndDialogCodes)
{
    dlg = makeDialog({
        {"Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 5, 5, 50, 14},
        {"Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 60, 5, 50, 14},
        {"Button", "Radio", 14, BS_AUTORADIOBUTTON | WS_VISIBLE, 5, 25, 50, 10},
        {"Button", "Group", 20, BS_GROUPBOX | WS_VISIBLE, 2, 40, 100, 40},
    });
    struct Case {
        int id;
        LRESULT code;
    } cases[] = {
        {IDOK, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        {IDCANCEL, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        {14, DLGC_BUTTON | DLGC_RADIOBUTTON},
        {20, DLGC_STATIC},
    };
    for (auto& c : cases) EXPECT_EQ(SendMessageA(item(c.id), WM_GETDLGCODE, 0, 0), c.code) << c.id;
    EXPECT_TRUE(qtOf<QPushButton>(item(IDOK))->isDefault());
    SendMessageA(item(IDOK), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    EXPECT_FALSE(qtOf<QPushButton>(item(IDOK))->isDefault());
    EXPECT_EQ(GetWindowLongA(item(IDOK), GWL_STYLE) & BS_TYPEMASK, static_cast<LONG>(BS_PUSHBUTTON));
    // A group box lets clicks through to the dialog.
    EXPECT_EQ(SendMessageA(item(20), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

TEST_F(ButtonTest, AssistiveTechnologyTellsRadioButtonsFromCheckBoxes)
{
    dlg = makeDialog({
        {"Button", "Above", 14, BS_AUTORADIOBUTTON | WS_VISIBLE | WS_GROUP, 5, 5, 50, 10},
        {"Button", "Below", 15, BS_AUTORADIOBUTTON | WS_VISIBLE, 5, 17, 50, 10},
        {"Button", "Left", 16, BS_RADIOBUTTON | WS_VISIBLE | WS_GROUP, 5, 29, 50, 10},
        {"Button", "Crop marks", 17, BS_AUTOCHECKBOX | WS_VISIBLE, 5, 41, 60, 10},
    });
    ASSERT_TRUE(dlg);
    struct Case {
        int id;
        QAccessible::Role role;
    } cases[] = {{14, QAccessible::RadioButton},
                 {15, QAccessible::RadioButton},
                 {16, QAccessible::RadioButton},
                 {17, QAccessible::CheckBox}};
    for (auto& c : cases) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(qtOf<QAbstractButton>(item(c.id)));
        ASSERT_TRUE(a) << c.id;
        EXPECT_EQ(a->role(), c.role) << c.id;
    }
    // The exclusive group is still the window layer's: checking a button of
    // one group leaves the other group alone, and a program may clear it.
    click(15);
    SendMessageA(item(16), BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(item(15), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(item(16), BM_GETCHECK, 0, 0), BST_CHECKED);
    SendMessageA(item(15), BM_SETCHECK, BST_UNCHECKED, 0);
    EXPECT_FALSE(qtOf<QAbstractButton>(item(15))->isChecked());
}

TEST_F(ButtonTest, ButtonTextsKeepTheirMarkButMakeNoShortcutOfIt)
{
    dlg = makeDialog({
        {"Button", "&Open", 10, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP, 5, 5, 50, 14},
        {"Button", "E&xport", 11, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 60, 5, 50, 14},
        {"Button", "&Check", 12, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 5, 25, 60, 10},
    });
    ASSERT_TRUE(dlg);
    for (int id : {10, 11, 12}) {
        QAbstractButton* b = qtOf<QAbstractButton>(item(id));
        ASSERT_TRUE(b) << id;
        EXPECT_TRUE(b->text().contains(QLatin1Char('&'))) << id;
        EXPECT_TRUE(b->shortcut().isEmpty()) << id;
    }
    SetWindowTextA(item(11), "&Print");
    EXPECT_EQ(qtOf<QAbstractButton>(item(11))->text(), QStringLiteral("&Print"));
    EXPECT_TRUE(qtOf<QAbstractButton>(item(11))->shortcut().isEmpty());

    // Alt and a letter: the menu bar's title of that letter comes before a
    // button of the same letter; a letter the menu bar lacks presses the button.
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "&Output");
    SetMenu(dlg, bar);
    auto altLetter = [&](char c) {
        notes().clear();
        MSG m{};
        m.hwnd = item(12);
        m.message = WM_SYSCHAR;
        m.wParam = static_cast<WPARAM>(c);
        m.lParam = LPARAM(1) << 29; // Alt held
        IsDialogMessageA(dlg, &m);
        drain();
    };
    altLetter('o');
    EXPECT_TRUE(codesOf(10).empty());
    altLetter('p');
    EXPECT_EQ(codesOf(11), (std::vector<UINT>{BN_CLICKED}));
    SetMenu(dlg, nullptr);
    DestroyMenu(bar);
}

TEST_F(ButtonTest, OwnerDrawnButtonsGetDrawItem)
{
    std::vector<DRAWITEMSTRUCT> draws;
    dialogHook() = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
        if (msg == WM_DRAWITEM) {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            draws.push_back(*d);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(d->hDC, &d->rcItem, red);
            DeleteObject(red);
            return TRUE;
        }
        return FALSE;
    };
    dlg = makeDialog({{"Button", "", 30, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP, 5, 5, 50, 20}});
    QWidget* w = qtOf(item(30));
    ASSERT_TRUE(w);
    QImage shot = w->grab().toImage();
    ASSERT_FALSE(draws.empty());
    const DRAWITEMSTRUCT& d = draws.back();
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_BUTTON));
    EXPECT_EQ(d.CtlID, 30u);
    EXPECT_EQ(d.hwndItem, item(30));
    EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    RECT rc{};
    GetClientRect(item(30), &rc);
    EXPECT_TRUE(EqualRect(&d.rcItem, &rc));
    EXPECT_EQ(shot.pixel(rc.right / 2, rc.bottom / 2) & 0xFFFFFFu, 0xFF0000u);
    // Pressed, the state says so.
    draws.clear();
    qtMouse(w, QEvent::MouseButtonPress, w->rect().center());
    drain();
    w->grab();
    ASSERT_FALSE(draws.empty());
    EXPECT_TRUE(draws.back().itemState & ODS_SELECTED);
    qtMouse(w, QEvent::MouseButtonRelease, w->rect().center());
    drain();
    EXPECT_EQ(codesOf(30), (std::vector<UINT>{BN_CLICKED}));
}

TEST_F(ButtonTest, BitmapButtonsShowTheirImage)
{
    dlg = makeDialog({{"Button", "", 31, BS_PUSHBUTTON | BS_BITMAP | WS_VISIBLE, 5, 5, 40, 20}});
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 12, 10);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(SendMessageA(item(31), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bmp)), 0);
    EXPECT_EQ(SendMessageA(item(31), BM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(bmp));
    auto* b = qtOf<QPushButton>(item(31));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->icon().isNull());
    EXPECT_EQ(b->iconSize(), QSize(12, 10));
    DeleteObject(bmp);
}

} // namespace

// A disabled check box still shows its label, greyed: the text is what tells
// the user which option is off.
TEST_F(ButtonTest, DisabledCheckBoxShowsItsLabel)
{
    dlg = makeDialog({{"Button", "Label text", 40, BS_AUTOCHECKBOX | WS_VISIBLE, 5, 5, 80, 12},
                      {"Button", "Label text", 41, BS_AUTOCHECKBOX | WS_VISIBLE | WS_DISABLED, 5, 25, 80, 12},
                      {"Button", "Label text", 42, BS_AUTOCHECKBOX | WS_VISIBLE, 5, 45, 80, 12}});
    EnableWindow(item(42), FALSE);
    drain();
    CheckDlgButton(dlg, 42, BST_CHECKED);
    drain();
    // As a screenshot of the dialog sees it, not the control alone.
    QWidget* frame = kvWidgetOfWindow(dlg);
    QImage shot = frame->grab().toImage();
    auto inkOf = [&](HWND h) {
        QWidget* w = qtOf(h);
        QRect r(w->mapTo(frame, QPoint(0, 0)), w->size());
        int ink = 0;
        // Only the label's part: the box itself is drawn either way. The
        // label must stand out from the dialog's face.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + r.width() / 3; x <= r.right(); ++x)
                if (qGray(shot.pixel(x, y)) < 176) ++ink;
        return ink;
    };
    int enabled = inkOf(item(40));
    EXPECT_GT(enabled, 20);
    for (int id : {41, 42}) EXPECT_GT(inkOf(item(id)), enabled / 2) << id;
}

TEST_F(ButtonTest, MultilineCheckBoxesAndRadioButtonsWrapTheirLabel)
{
    // The same long label on one line and wrapping, in controls tall enough
    // for three lines: the wrapping ones ink twice the rows or more.
    const char* label = "Ignore groups when importing files";
    dlg = makeDialog({{"Button", label, 50, BS_AUTOCHECKBOX | WS_VISIBLE, 5, 5, 70, 30},
                      {"Button", label, 51, BS_AUTOCHECKBOX | BS_MULTILINE | WS_VISIBLE, 5, 40, 70, 30},
                      {"Button", label, 52, BS_AUTORADIOBUTTON | BS_MULTILINE | WS_VISIBLE | WS_GROUP, 5, 75, 70, 30}});
    ASSERT_TRUE(dlg);
    drain();
    QWidget* frame = kvWidgetOfWindow(dlg);
    QImage shot = frame->grab().toImage();
    auto inkedRows = [&](HWND h) {
        QWidget* w = qtOf(h);
        QRect r(w->mapTo(frame, QPoint(0, 0)), w->size());
        int rows = 0;
        // Right of the box, where only the label draws.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            bool ink = false;
            for (int x = r.left() + 24; x <= r.right() && !ink; ++x) ink = qGray(shot.pixel(x, y)) < 128;
            rows += ink;
        }
        return rows;
    };
    const int oneLine = inkedRows(item(50));
    ASSERT_GT(oneLine, 4);
    for (int id : {51, 52}) EXPECT_GE(inkedRows(item(id)), 2 * oneLine) << id;
    // The check still toggles on a click.
    click(51);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 51), UINT(BST_CHECKED));
}
