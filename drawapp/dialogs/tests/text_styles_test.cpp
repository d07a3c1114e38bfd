// Text styles: New makes the style the pages show, Edit changes the style
// only on OK and always drops its working copy, the parent list never offers
// a loop, the size field shows sizes off the list as text, and the paragraph
// page comes and goes with its radio buttons.
#include "dialogs_env.h"

#include "dialogs/text_styles_dlg.h"
#include "kmf/guids.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlgtest;

namespace {

// Ids from several windows: the Edit, New and Delete buttons belong to the list dialog, while the
// name, parent, font, size and style fields and the two radio buttons sit on the pages of the
// style sheet.
constexpr int kFontCombo = 1712, kSize = 1715, kStyle = 1716, kEdit = 1719, kList = 1720, kNew = 1721, kDelete = 1722,
              kWithout = 1723, kParent = 1724, kName = 1726, kWith = 1728;

// Gives each test a drawing of its own with its text style table, so styles added by one test
// aren't seen by the next.
class TextStyles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        // The drawing has to be active first, since ActiveTextStyleTable() takes the table from
        // the active one.
        ASSERT_TRUE(m_doc.activate());
        m_table = ActiveTextStyleTable();
        ASSERT_NE(m_table, nullptr);
        m_fonts = static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
        ASSERT_NE(m_fonts, nullptr);
        ASSERT_GT(m_fonts->GetFontCount(), 0);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at a failed ASSERT, so either pointer may still be
        // null. Both references are given back before m_doc is destroyed.
        if (m_fonts) m_fonts->Release();
        if (m_table) m_table->Release();
    }

    // A named text style of the drawing.
    LONG add(const char* name, float size, LONG parent = -1)
    {
        // Stays -1 if no style could be made. The style pointer is only borrowed for SetPrivate
        // and released here; callers work with the id.
        LONG id = -1;
        IMorStyle* style = nullptr;
        EXPECT_TRUE(SUCCEEDED(
            m_fonts->CreateFontStyle(0, m_table, name, 0, size, KmfGetUserDefaultCharSet(), parent, &id, &style)));
        if (style) {
            style->SetPrivate(FALSE);
            style->Release();
        }
        return id;
    }
    // The caller owns the returned reference and must release it. Null means that the table has no
    // such font style.
    IMorFontStyle* font(LONG id)
    {
        void* out = nullptr;
        return SUCCEEDED(m_table->GetStyle(id, &out, IID_IMorFontStyle)) ? static_cast<IMorFontStyle*>(out) : nullptr;
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> all;
        tagMORSTYLEENUM* state = nullptr;
        if (FAILED(m_table->CreateEnum(&state))) return all;
        const char* name = nullptr;
        LONG id = -1;
        // The class id limits the walk to font styles. Anything but S_OK ends it, a failure as
        // well as the end of the table.
        while (m_table->NextNamedStyle(state, &CLSID_CFontStyle, nullptr, &name, &id, nullptr) == S_OK)
            all.push_back(name ? name : "");
        m_table->FreeEnum(state);
        return all;
    }
    // Every style of the table, named or not.
    std::vector<LONG> ids()
    {
        // Unlike names(), this also finds unnamed styles, which is how a working copy left behind
        // would come to light.
        std::vector<LONG> all;
        tagMORSTYLEENUM* state = nullptr;
        if (FAILED(m_table->CreateEnum(&state))) return all;
        LONG id = -1;
        while (m_table->NextStyle(state, nullptr, nullptr, &id, nullptr) == S_OK) all.push_back(id);
        m_table->FreeEnum(state);
        return all;
    }

    Document m_doc;
    IMorStyleTable* m_table = nullptr;
    IMorFontService* m_fonts = nullptr;
};

// Turns to the page before asking for its window, as a property sheet creates a page only when it
// is first shown. Controls must therefore be looked up in the result, not in the sheet.
HWND page(HWND sheet, int index)
{
    ::SendMessageA(sheet, PSM_SETCURSEL, WPARAM(index), 0);
    drain();
    return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// A list entry picked as a person picks it: the page hears of the change.
void pick(HWND dialog, int id, int index)
{
    // CB_SETCURSEL alone notifies nobody, so the CBN_SELCHANGE that a person's choice would cause
    // is sent by hand.
    HWND combo = ::GetDlgItem(dialog, id);
    ::SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(combo));
}

// Searches the whole list from the top for the full text and gives -1 if it isn't there. "12"
// doesn't match an entry that merely begins with 12.
int find(HWND dialog, int id, const char* text)
{
    return int(::SendMessageA(::GetDlgItem(dialog, id), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text)));
}

std::vector<std::string> comboItems(HWND combo)
{
    std::vector<std::string> all;
    const int count = int(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        all.push_back(text);
    }
    return all;
}

// Counts the tabs on show, so a page that was taken out of the sheet is no longer counted.
int tabs(HWND sheet)
{
    HWND tab = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
    return int(::SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
}

} // namespace

TEST_F(TextStyles, NewOnAnEmptyTableMakesTheStyleThePagesShow)
{
    // The describer supplies the text under the list. %g drops trailing zeros, so 12.0 becomes "12
    // pt". It is set globally and cleared after the dialog has run.
    SetTextStyleDescriber([](IMorFontStyle* style) {
        CString text;
        text.Format("%g pt", double(style->GetSize()));
        return text;
    });
    CTextStylesDlg dlg(nullptr);
    bool editOff = false, deleteOff = false;
    std::string described;
    runModal(dlg, [&](CDialog& d) {
        // Read before New is pressed, while the table is empty and there is nothing to edit or
        // delete.
        editOff = !::IsWindowEnabled(item(d, kEdit));
        deleteOff = !::IsWindowEnabled(item(d, kDelete));
        // Must be set up before the click: the New button runs a modal sheet, and the click
        // doesn't return until that sheet has closed.
        onNextPopup(d.m_hWnd, [&](HWND sheet) {
            HWND style = page(sheet, 0);
            setText(::GetDlgItem(style, kName), "Body");
            HWND fonts = page(sheet, 1);
            pick(fonts, kSize, find(fonts, kSize, "12"));
            pick(fonts, kStyle, 2); // the bold entry
            EXPECT_TRUE(screenshot(sheet, "text_style_font_page"));
            ::PostMessageA(sheet, WM_COMMAND, IDOK, 0);
        });
        ::SendMessageA(item(d, kNew), BM_CLICK, 0, 0);
        drain();
        described = text(item(d, 1718));
        EXPECT_TRUE(screenshot(d.m_hWnd, "text_styles_dialog"));
        d.PostMessage(WM_COMMAND, IDOK);
    });
    SetTextStyleDescriber({});
    EXPECT_TRUE(editOff);
    EXPECT_TRUE(deleteOff);
    // Exactly one named style, so New added neither a second one nor a default name beside "Body".
    ASSERT_EQ(names(), std::vector<std::string>{"Body"});
    EXPECT_EQ(described, "12 pt");
    tagMORSTYLEENUM* state = nullptr;
    ASSERT_TRUE(SUCCEEDED(m_table->CreateEnum(&state)));
    const char* name = nullptr;
    LONG id = -1;
    ASSERT_EQ(m_table->NextNamedStyle(state, &CLSID_CFontStyle, nullptr, &name, &id, nullptr), S_OK);
    m_table->FreeEnum(state);
    IMorFontStyle* made = font(id);
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->GetSize(), 12.0f);
    // The mask ignores all other flags; bold must be set and italic must not.
    EXPECT_EQ(made->GetFlags() & (FONTSTYLE_BOLD | FONTSTYLE_ITALIC), DWORD(FONTSTYLE_BOLD));
    made->Release();
}

TEST_F(TextStyles, EditChangesTheStyleOnOkOnlyAndDropsItsWorkingCopy)
{
    const LONG heading = add("Heading", 24.0f);
    // Taken before any editing, as the list that the table must return to after each pass.
    const std::vector<LONG> before = ids();
    struct Case {
        int button;
        float size;
    };
    // Cancel comes first because it expects the original 24; after the OK pass the style stays at
    // 48.
    for (const Case& c : {Case{IDCANCEL, 24.0f}, Case{IDOK, 48.0f}}) {
        SCOPED_TRACE(c.button);
        CTextStylesDlg dlg(nullptr);
        runModal(dlg, [&](CDialog& d) {
            onNextPopup(d.m_hWnd, [&](HWND sheet) {
                HWND fonts = page(sheet, 1);
                pick(fonts, kSize, find(fonts, kSize, "48"));
                ::PostMessageA(sheet, WM_COMMAND, WPARAM(c.button), 0);
            });
            ::SendMessageA(item(d, kEdit), BM_CLICK, 0, 0);
            drain();
            // The outer dialog ends with OK in both passes, so it is the sheet's button alone that
            // decides about the change.
            d.PostMessage(WM_COMMAND, IDOK);
        });
        IMorFontStyle* style = font(heading);
        ASSERT_NE(style, nullptr);
        EXPECT_FLOAT_EQ(style->GetSize(), c.size);
        style->Release();
        // The ids must match in number and order: the edited style keeps its id, and no extra
        // style remains, even an unnamed one.
        EXPECT_EQ(ids(), before);
        EXPECT_EQ(names(), std::vector<std::string>{"Heading"});
    }
}

// Beta is based on Alpha, and Gamma stands alone. Alpha may take neither itself nor Beta as its
// parent, since Alpha to Beta to Alpha would be a loop; Beta may take Alpha or Gamma.
TEST_F(TextStyles, TheParentListOffersNoLoopAndShowsTheParent)
{
    const LONG a = add("Alpha", 12.0f);
    const LONG b = add("Beta", 12.0f, a);
    add("Gamma", 12.0f);
    struct Case {
        LONG id;
        const char* name;
        std::vector<std::string> offered;
        std::string shown;
    };
    const Case cases[] = {
        {a, "Alpha", {"(no style)", "Gamma"}, "(no style)"},
        {b, "Beta", {"(no style)", "Alpha", "Gamma"}, "Alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IMorFontStyle* style = font(c.id);
        ASSERT_NE(style, nullptr);
        CTextStyleNewSheet sheet(2182, nullptr);
        sheet.Setup(FALSE, TRUE, style, c.id, c.name);
        std::vector<std::string> offered;
        std::string shown;
        // The lists are copied out while the sheet is open, as its controls are gone afterwards.
        runSheet(sheet, [&](HWND s) {
            HWND combo = ::GetDlgItem(page(s, 0), kParent);
            offered = comboItems(combo);
            shown = text(combo);
            if (c.id == b) EXPECT_TRUE(screenshot(s, "text_style_style_page"));
            ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
        });
        // Released only after the sheet has finished, because Setup was given this pointer.
        style->Release();
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(TextStyles, SizesOffTheListShowAsTextAndTheParagraphPageFollowsItsRadios)
{
    struct Case {
        float size;
        const char* shown;
        bool listed;
    };
    for (const Case& c : {Case{10.5f, "10.5", false}, Case{12.0f, "12", true}}) {
        SCOPED_TRACE(c.shown);
        const LONG id = add("Sized", c.size);
        IMorFontStyle* style = font(id);
        ASSERT_NE(style, nullptr);
        CTextStyleNewSheet sheet(2182, nullptr);
        sheet.Setup(FALSE, TRUE, style, id, "Sized");
        std::string shown;
        // -2 can't come from CB_GETCURSEL, whose answer for no selection is -1, so a callback that
        // never ran would fail the check.
        int selected = -2, listedAt = -1;
        std::vector<int> pages;
        runSheet(sheet, [&](HWND s) {
            HWND fonts = page(s, 1);
            shown = text(::GetDlgItem(fonts, kSize));
            selected = int(::SendMessageA(::GetDlgItem(fonts, kSize), CB_GETCURSEL, 0, 0));
            listedAt = find(fonts, kSize, c.shown);
            EXPECT_GE(int(::SendMessageA(::GetDlgItem(fonts, kFontCombo), CB_GETCURSEL, 0, 0)), 0);
            HWND styles = page(s, 0);
            // The tabs are counted at the start, after the radio button without a paragraph and
            // after the one with it, giving 3, 2 and 3.
            pages.push_back(tabs(s));
            ::SendMessageA(::GetDlgItem(styles, kWithout), BM_CLICK, 0, 0);
            drain();
            pages.push_back(tabs(s));
            ::SendMessageA(::GetDlgItem(styles, kWith), BM_CLICK, 0, 0);
            drain();
            pages.push_back(tabs(s));
            if (!c.listed) {
                page(s, 2);
                EXPECT_TRUE(screenshot(s, "text_style_paragraph_page"));
            }
            ::PostMessageA(s, WM_COMMAND, IDCANCEL, 0);
        });
        style->Release();
        EXPECT_EQ(shown, c.shown);
        // 10.5 has no entry, so nothing is selected and only the text shows it. 12 must be
        // selected at the very index where the search finds it.
        EXPECT_EQ(selected, c.listed ? listedAt : -1);
        EXPECT_EQ(pages, (std::vector<int>{3, 2, 3}));
        // Takes the style out again, so the next pass can add its own "Sized".
        m_table->ReleaseStyle(id);
    }
}
