// The view's page and layer commands driven through their dialogs: where
// Add Pages puts the new pages and which page the view then shows, Delete
// Pages over a range, Go to Page on the master page, and New Layer and
// Delete Layer with the layer combo of the property bar.
#include "drawing_env.h"

#include "main_frame.h"

#include "kmf/document/kw_doc.h"

using namespace kdrawtest;

namespace {

// Needs a document with at least one view, since front() of an empty list is undefined. The result
// is null when the first view is of another class.
CExeView* pageView(CDocument* doc)
{
    return dynamic_cast<CExeView*>(doc->GetViews().front());
}

// The drawing's pages, read without the sanitizer's dynamic type check
// (the core exports its members, not its type information).
__attribute__((no_sanitize("vptr"))) int pageCountOf(CExeDoc* doc)
{
    return doc->m_pKWDoc->GetPageCount();
}

// Page numbers start at 1; numberOf goes the other way, from a page to its current number.
__attribute__((no_sanitize("vptr"))) CStdNode* pageOf(CExeDoc* doc, int index)
{
    return doc->m_pKWDoc->GetPage(index);
}

__attribute__((no_sanitize("vptr"))) int numberOf(CExeDoc* doc, CStdNode* page)
{
    return doc->m_pKWDoc->GetPageNum(page);
}

// A drawing of count pages showing page current.
__attribute__((no_sanitize("vptr"))) CExeDoc* drawingOfPages(int count, int current)
{
    CExeDoc* doc = newDrawing();
    if (!doc) return nullptr;
    CKWDoc* kw = doc->m_pKWDoc;
    while (kw->GetPageCount() < count) kw->AddPage(kw->GetLastPage(), TRUE);
    // The starting page is set straight on the core's view, so the setup does not depend on the
    // page commands under test.
    pageView(doc)->CoreView()->SetCurrentPage(current);
    drain();
    return doc;
}

// The node pointers identify the pages while their numbers change, so a list taken before a
// command shows afterwards which pages are old and where they went. Page n is at index n - 1.
std::vector<CStdNode*> pagesOf(CExeDoc* doc)
{
    std::vector<CStdNode*> pages;
    for (int i = 1; i <= pageCountOf(doc); ++i) pages.push_back(pageOf(doc, i));
    return pages;
}

// Sends the command directly to the view, not through the main window. A test that expects a
// dialog has to call whenDialogShows first, because the command is what opens it.
void viewCommand(CExeView* view, UINT id)
{
    view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    pumpFor(50);
}

struct LayerProbe : CCmdUI {
    // Three outcomes are kept apart: -1 when no update handler called Enable, 0 for greyed, 1 for
    // enabled.
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

int layerEntry(CExeView* view, UINT id)
{
    LayerProbe p;
    p.m_nID = id;
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &p, nullptr);
    return p.enabled;
}

// Counts from the core's layer range, and also gives the active layer when asked. On failure
// active is left untouched, so callers set it to a value that is no layer beforehand.
int layerCount(CExeDoc* doc, int* active = nullptr)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorVirtualLayers* layers = nullptr;
    // These starting values make a failed query count as no layers: -1 - 0 + 1 = 0. A range of 0
    // to 6 would give 7.
    int first = 0, last = -1;
    if (core && core->GetVirtualLayers(&layers) == S_OK && layers) {
        layers->GetLayerRange(&first, &last);
        if (active) layers->GetActiveLayer(active);
        layers->Release();
    }
    if (core) core->Release();
    return last - first + 1;
}

} // namespace

// In the first case three pages go in after page 2 of five: the new ones become 3, 4 and 5, the
// view shows 3, and old page 3 moves to 6. In the last case two pages follow the third, so the
// view shows 4 and old page 3 stays where it was.
TEST(PageCommands, AddPagesPutsTheNewPagesWhereAskedAndShowsTheFirstOfThem)
{
    frame();
    const struct {
        int pages, current, count, position;
        int shown;          // the page the view shows after
        int oldPage, nowAt; // an old page and where it went
    } cases[] = {
        {5, 2, 3, 0, 3, 3, 6}, // after the active page
        {3, 1, 2, 1, 1, 1, 3}, // before it
        {3, 2, 2, 2, 1, 1, 3}, // to the beginning
        {3, 2, 2, 3, 4, 3, 3}, // to the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " on page " + std::to_string(c.current));
        CExeDoc* doc = drawingOfPages(c.pages, c.current);
        ASSERT_NE(doc, nullptr);
        CExeView* view = pageView(doc);
        const std::vector<CStdNode*> before = pagesOf(doc);
        bool shown = false;
        // The position is the index of the choice in the dialog's combo box. OK is posted and not
        // sent, so this callback returns before the dialog starts to close.
        whenDialogShows("Add Pages", [&](HWND dialog) {
            shown = true;
            ::SetWindowTextA(::GetDlgItem(dialog, 1511), std::to_string(c.count).c_str());
            ::SendMessageA(::GetDlgItem(dialog, 1512), CB_SETCURSEL, WPARAM(c.position), 0);
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        viewCommand(view, 20180);
        // Without this check a dialog that never opened would show up only as puzzling page counts
        // further down.
        ASSERT_TRUE(shown);
        EXPECT_EQ(pageCountOf(doc), c.pages + c.count);
        EXPECT_EQ(view->GetCurrentPage(), c.shown);
        EXPECT_EQ(numberOf(doc, before[size_t(c.oldPage - 1)]), c.nowAt);
        // Looks up the page now shown by its pointer among the old pages; zero matches means the
        // view went to a new page and not to an old one that took that number.
        const std::vector<CStdNode*> after = pagesOf(doc);
        EXPECT_EQ(std::count(before.begin(), before.end(), after[size_t(c.shown - 1)]), 0) << "a new page is shown";
        closeDocument(doc);
    }
}

// Deleting 2-4 of five pages leaves two. Deleting 1-5 asks for all of them, yet one page remains.
TEST(PageCommands, DeletePagesTakesARangeAndTheCoreKeepsTheLastPage)
{
    frame();
    const struct {
        int first, last, left;
    } cases[] = {{2, 4, 2}, {1, 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        CExeDoc* doc = drawingOfPages(5, 1);
        ASSERT_NE(doc, nullptr);
        const std::vector<CStdNode*> before = pagesOf(doc);
        whenDialogShows("Delete Pages", [&](HWND dialog) {
            ::SetWindowTextA(::GetDlgItem(dialog, 1513), std::to_string(c.first).c_str());
            ::SetWindowTextA(::GetDlgItem(dialog, 1514), std::to_string(c.last).c_str());
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        viewCommand(pageView(doc), 20181);
        EXPECT_EQ(pageCountOf(doc), c.left);
        // With two pages left the survivors must be old pages 1 and 5. For the full range only the
        // count is checked, not which page was kept.
        if (c.left == 2) {
            EXPECT_EQ(pageOf(doc, 1), before[0]);
            EXPECT_EQ(pageOf(doc, 2), before[4]);
        }
        closeDocument(doc);
    }
}

// The number 3 is typed in both passes. The first goes from page 1 to 3; the second starts on 3
// with the master page chosen and must end on 0, the master page's number, so each pass needs a
// real change of page.
TEST(PageCommands, GoToPageShowsTheNumberOrTheMasterPageWhateverIsTyped)
{
    frame();
    CExeDoc* doc = drawingOfPages(4, 1);
    ASSERT_NE(doc, nullptr);
    CExeView* view = pageView(doc);
    for (bool master : {false, true}) {
        whenDialogShows("Go to Page", [&](HWND dialog) {
            if (master) ::SendMessageA(::GetDlgItem(dialog, 1516), BM_CLICK, 0, 0);
            ::SetWindowTextA(::GetDlgItem(dialog, 1515), "3");
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        viewCommand(view, 20182);
        EXPECT_EQ(view->GetCurrentPage(), master ? 0 : 3);
    }
    closeDocument(doc);
}

// The steps build on one another: two layers are added, a third is cancelled, and then the second
// is deleted, first answering No and then Yes.
TEST(LayerCommands, NewLayerProposesNumberedNamesAndDeleteLayerAsksFirst)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = pageView(doc);
    // The core's layer count is measured and not assumed, and later counts are compared as start
    // plus what was added. The combo's count is checked separately, beginning at 1.
    const int start = layerCount(doc);
    ASSERT_EQ(frame().LayerCombo()->GetCount(), 1) << "a new drawing has one layer";
    EXPECT_EQ(layerEntry(view, 20146), 0) << "the only layer cannot go";
    for (int n = 1; n <= 2; ++n) {
        std::string proposed;
        whenDialogShows("Layer Properties", [&](HWND dialog) {
            char text[64] = {};
            ::GetWindowTextA(::GetDlgItem(dialog, 1405), text, int(sizeof text));
            proposed = text;
            ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        viewCommand(view, 20147);
        EXPECT_EQ(proposed, "Layer " + std::to_string(n));
        // The layers are numbered from 0, so the drawing's first layer is 0 and the nth new one is
        // expected to be n.
        int active = -1;
        EXPECT_EQ(layerCount(doc, &active), start + n);
        EXPECT_EQ(frame().LayerCombo()->GetCount(), 1 + n);
        EXPECT_EQ(active, n) << "the new layer is the active one, above the one chosen";
    }
    // Cancel adds nothing, but the next proposal is still Layer 3.
    whenDialogShows("Layer Properties", [](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    viewCommand(view, 20147);
    EXPECT_EQ(layerCount(doc), start + 2);
    pumpFor(50);
    // The same entry was greyed with a single layer; with three in the combo it must be enabled
    // before deletion is tried.
    ASSERT_EQ(layerEntry(view, 20146), 1);
    // No comes first because Yes removes the layer the question is about. After No the combo still
    // has 3 entries, after Yes it has 2.
    for (int answer : {IDNO, IDYES}) {
        // A new object for each answer keeps the texts apart, so exactly one message is expected
        // each time.
        Messages messages(answer);
        viewCommand(view, 20146);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], "Do you really want to delete the layer 'Layer 2'\nand all objects on it?");
        EXPECT_EQ(layerCount(doc), answer == IDYES ? start + 1 : start + 2);
        pumpFor(50);
        EXPECT_EQ(frame().LayerCombo()->GetCount(), answer == IDYES ? 2 : 3);
    }
    screenshot(frame().m_hWnd, "layer-commands");
    closeDocument(doc);
}
