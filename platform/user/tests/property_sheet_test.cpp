// Property sheets: pages are created when first shown, and the PSN_
// notifications reach only pages that were created.
#include "control_util.h"

#include <QTimer>

using namespace kvtest;

namespace {

struct PageNote {
    LPARAM page;
    UINT code;
};

std::vector<PageNote>& pageNotes()
{
    static std::vector<PageNote> v;
    return v;
}

INT_PTR CALLBACK pageProc(HWND h, UINT msg, WPARAM, LPARAM lp)
{
    if (msg == WM_INITDIALOG) {
        auto* psp = reinterpret_cast<const PROPSHEETPAGEA*>(lp);
        SetWindowLongPtrA(h, DWLP_USER, psp->lParam);
        pageNotes().push_back({psp->lParam, 0}); // 0: created
        return TRUE;
    }
    if (msg == WM_NOTIFY) {
        auto* nm = reinterpret_cast<const NMHDR*>(lp);
        pageNotes().push_back({GetWindowLongPtrA(h, DWLP_USER), nm->code});
        SetWindowLongPtrA(h, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    return FALSE;
}

std::vector<PageNote> since(size_t from)
{
    return {pageNotes().begin() + static_cast<std::ptrdiff_t>(from), pageNotes().end()};
}

bool operator==(const PageNote& a, const PageNote& b)
{
    return a.page == b.page && a.code == b.code;
}

TEST(PropertySheet, PagesAreCreatedWhenShownAndOnlyThoseHear)
{
    pageNotes().clear();
    static const std::vector<unsigned char> tpl =
        dialogTemplate(WS_CHILD | DS_CONTROL, 0, 0, 120, 60, "",
                       {{"Edit", "", 100, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 60, 12}});
    PROPSHEETPAGEA pages[3] = {};
    const char* titles[] = {"General", "Colours", "Advanced"};
    for (int i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEA);
        pages[i].dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        pages[i].pResource = reinterpret_cast<LPCDLGTEMPLATE>(tpl.data());
        pages[i].pszTitle = titles[i];
        pages[i].pfnDlgProc = pageProc;
        pages[i].lParam = i + 1;
    }
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    h.pszCaption = "Options";
    h.nPages = 3;
    h.ppsp = pages;
    auto sheet = reinterpret_cast<HWND>(PropertySheetA(&h));
    ASSERT_NE(sheet, nullptr);
    drain();
    // Only the start page exists, and it was told it is active.
    EXPECT_EQ(pageNotes(), (std::vector<PageNote>{{1, 0}, {1, static_cast<UINT>(PSN_SETACTIVE)}}));

    size_t mark = pageNotes().size();
    SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
    drain();
    EXPECT_EQ(since(mark), (std::vector<PageNote>{
                               {1, static_cast<UINT>(PSN_KILLACTIVE)}, {3, 0}, {3, static_cast<UINT>(PSN_SETACTIVE)}}));

    // Apply: the current page is left, then every created page applies; page 2 never existed.
    mark = pageNotes().size();
    SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
    drain();
    std::vector<PageNote> applied = since(mark);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.front(), (PageNote{3, static_cast<UINT>(PSN_KILLACTIVE)}));
    std::vector<LPARAM> applyTo;
    for (const PageNote& n : applied) {
        EXPECT_NE(n.page, 2);
        if (n.code == static_cast<UINT>(PSN_APPLY)) applyTo.push_back(n.page);
    }
    std::sort(applyTo.begin(), applyTo.end());
    EXPECT_EQ(applyTo, (std::vector<LPARAM>{1, 3}));
    // The page shows above the tab control it sits in.
    auto page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    auto tab = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    QWidget* pw = kvWidgetOfWindow(page);
    QWidget* tw = kvWidgetOfWindow(tab);
    ASSERT_TRUE(pw && tw && pw->parentWidget() == tw->parentWidget());
    const QObjectList& stack = pw->parentWidget()->children(); // bottom first
    EXPECT_GT(stack.indexOf(pw), stack.indexOf(tw));
    EXPECT_EQ(GetWindow(sheet, GW_CHILD), page) << "the page is the top child";
    EXPECT_TRUE(screenshot(sheet, "property_sheet"));
    DestroyWindow(sheet);
    drain();
}

TEST(PropertySheet, APageInAWiderFontThanTheSheetsShowsWhole)
{
    // 220 x 150 units of a 12-point font: wider and taller than the sheet's
    // own units, so the page area is measured in the page's.
    static const std::vector<unsigned char> tpl = dialogTemplate(
        WS_CHILD | DS_CONTROL, 0, 0, 220, 150, "",
        {{"Edit", "", 100, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 160, 130, 58, 12}}, "Liberation Sans", 12);
    PROPSHEETPAGEA page{};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
    page.pResource = reinterpret_cast<LPCDLGTEMPLATE>(tpl.data());
    page.pszTitle = "Text";
    page.pfnDlgProc = pageProc;
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_NOAPPLYNOW;
    h.pszCaption = "Settings";
    h.nPages = 1;
    h.ppsp = &page;
    auto sheet = reinterpret_cast<HWND>(PropertySheetA(&h));
    ASSERT_NE(sheet, nullptr);
    drain();
    auto shown = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    ASSERT_TRUE(shown);
    RECT wanted{0, 0, 220, 150};
    MapDialogRect(shown, &wanted);
    RECT area{};
    GetClientRect(shown, &area);
    // Within the pixel that the tab control's insets round to.
    EXPECT_GE(area.right + 1, wanted.right);
    EXPECT_GE(area.bottom + 1, wanted.bottom);
    // Its last control lies inside the page, inside the sheet.
    RECT edit{}, sheetRect{};
    GetWindowRect(GetDlgItem(shown, 100), &edit);
    GetWindowRect(shown, &sheetRect);
    EXPECT_LE(edit.right, sheetRect.right);
    EXPECT_LE(edit.bottom, sheetRect.bottom);
    DestroyWindow(sheet);
    drain();
}

// The keyboard pages a modal sheet as the mouse does: Ctrl+Tab and Ctrl+PgDn
// forward, Ctrl+Shift+Tab and Ctrl+PgUp back, round the ends; Tab reaches
// the tabs, whose Left and Right go to the neighbour and keep the focus.
TEST(PropertySheet, TheKeyboardPagesTheSheet)
{
    static const std::vector<unsigned char> tpl =
        dialogTemplate(WS_CHILD | DS_CONTROL, 0, 0, 120, 60, "",
                       {{"Edit", "", 100, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 60, 12}});
    PROPSHEETPAGEA pages[3] = {};
    const char* titles[] = {"General", "Colours", "Advanced"};
    for (int i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGEA);
        pages[i].dwFlags = PSP_DLGINDIRECT | PSP_USETITLE;
        pages[i].pResource = reinterpret_cast<LPCDLGTEMPLATE>(tpl.data());
        pages[i].pszTitle = titles[i];
        pages[i].pfnDlgProc = pageProc;
        pages[i].lParam = i + 1;
    }
    static HWND sheet = nullptr;
    sheet = nullptr;
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_USECALLBACK;
    h.pszCaption = "Options";
    h.nPages = 3;
    h.ppsp = pages;
    h.pfnCallback = [](HWND w, UINT message, LPARAM) -> int {
        if (message == PSCB_INITIALIZED) sheet = w;
        return 0;
    };
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int page;        // shown after the key
        bool focusOnTab; // the focus on the tabs after it
    };
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1, false},
        {Qt::Key_PageDown, Qt::ControlModifier, 2, false},
        {Qt::Key_Tab, Qt::ControlModifier, 0, false}, // round the end
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2, false},
        {Qt::Key_PageUp, Qt::ControlModifier, 1, false},
        {Qt::Key_Tab, {}, 1, false},  // the edit to the next stop
        {Qt::Key_Right, {}, 2, true}, // the tabs' neighbour
        {Qt::Key_Right, {}, 2, true}, // no page after the last
        {Qt::Key_Left, {}, 1, true},
    };
    std::vector<std::pair<int, bool>> seen;
    QTimer::singleShot(0, [&] {
        auto current = [&] {
            auto page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
            return static_cast<int>(SendMessageA(sheet, PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0));
        };
        auto tab = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        for (const Step& st : steps) {
            // The tabs come after the last of the page's stops: Tab from the
            // page's edit reaches them (or the buttons first: Tab on).
            if (st.key == Qt::Key_Tab && !st.mods) {
                for (int i = 0; i < 6 && GetFocus() != tab; ++i) qtKey(kvWidgetOfWindow(GetFocus()), Qt::Key_Tab);
                seen.push_back({current(), GetFocus() == tab});
                continue;
            }
            QWidget* target = kvWidgetOfWindow(GetFocus());
            if (!target) break;
            if (st.mods & Qt::ControlModifier) {
                QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
                QApplication::sendEvent(target, &ctrl);
            }
            if (st.mods & Qt::ShiftModifier) {
                QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, st.mods);
                QApplication::sendEvent(target, &shift);
            }
            qtKey(target, st.key, {}, st.mods);
            QWidget* now = kvWidgetOfWindow(GetFocus());
            if (st.mods & Qt::ShiftModifier) {
                QKeyEvent shift(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier);
                QApplication::sendEvent(now ? now : target, &shift);
            }
            if (st.mods & Qt::ControlModifier) {
                QKeyEvent ctrl(QEvent::KeyRelease, Qt::Key_Control, {});
                QApplication::sendEvent(now ? now : target, &ctrl);
            }
            drain();
            seen.push_back({current(), GetFocus() == tab});
        }
        PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    PropertySheetA(&h);
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, steps[i].page) << "step " << i;
        EXPECT_EQ(seen[i].second, steps[i].focusOnTab || (steps[i].key == Qt::Key_Tab && !steps[i].mods))
            << "step " << i;
    }
}

} // namespace
