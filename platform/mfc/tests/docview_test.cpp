// A small framework program: a frame with menu, toolbar (a combo box in a
// separator) and status panes over a document and its view. Commands route
// view, document, frame, application; update handlers set menu checks,
// radio marks, texts, toolbar buttons and status panes.
#include "mfc/testing.h"
#include "mfc_test_util.h"
#include "win/gdi.h"
#include "win/gdi_text.h"

#include <QColor>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using mfctest::app;

namespace {

// Holds a file as one byte string and counts the commands that reach it. The framework creates it
// through its runtime class, so it needs a default constructor.
class PicDoc : public CDocument {
    DECLARE_DYNCREATE(PicDoc)
public:
    std::string content;
    int docHits = 0;
    BOOL OnNewDocument() override
    {
        // The base version calls DeleteContents, so "new" has to be assigned after it or it would
        // be cleared again. Tests use that text to tell a fresh document from an emptied one.
        if (!CDocument::OnNewDocument()) return FALSE;
        content = "new";
        return TRUE;
    }
    BOOL OnOpenDocument(LPCSTR path) override
    {
        std::ifstream in(path, std::ios::binary);
        // The file is opened before anything is cleared, so a missing file returns FALSE with the
        // old content still in place.
        if (!in) return FALSE;
        DeleteContents();
        std::stringstream ss;
        ss << in.rdbuf();
        // Read in binary through a string stream, so line ends and zero bytes arrive unchanged.
        content = ss.str();
        return TRUE;
    }
    BOOL OnSaveDocument(LPCSTR path) override
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        // Flushing here brings out a write error while it can still be reported; a stream that
        // failed to open ends here too. The modified flag is cleared only after the bytes are
        // handed over, so a failed save leaves the document marked as changed.
        if (!out.flush()) return FALSE;
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    void DeleteContents() override { content.clear(); }
    void OnTestDoc() { ++docHits; }
    void OnTestChainDoc() { ++docHits; }

protected:
    DECLARE_MESSAGE_MAP()
};

// The runtime class lets the document template create a PicDoc without naming the type.
// ID_TEST_CHAIN is mapped here as well as in the view, so that a test can see which of the two
// handlers wins.
IMPLEMENT_DYNCREATE(PicDoc, CDocument)
BEGIN_MESSAGE_MAP(PicDoc, CDocument)
ON_COMMAND(ID_TEST_DOC, OnTestDoc)
ON_COMMAND(ID_TEST_CHAIN, OnTestChainDoc)
END_MESSAGE_MAP()

class PicView : public CView {
    DECLARE_DYNCREATE(PicView)
public:
    int viewHits = 0;
    // Runs from 1 to 3, one step for each of the consecutive commands ID_ZOOM_1 to ID_ZOOM_3.
    int zoom = 1;
    bool grid = false;
    // Read by OnUpdateZoom alone; OnZoom does not check it, so only the update step keeps a
    // disabled ID_ZOOM_3 from running.
    bool zoom3Allowed = false;
    // The cast is unchecked and holds because the template pairs PicView with PicDoc. A null
    // document stays null, which OnDraw tests for.
    PicDoc* doc() const { return static_cast<PicDoc*>(GetDocument()); }
    void OnDraw(HDC dc) override
    {
        CRect rc;
        GetClientRect(&rc);
        HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
        ::FillRect(dc, &rc, white);
        ::DeleteObject(white);
        if (grid) {
            HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(160, 190, 230));
            // The previous pen is kept so that it can be selected back before the new one is
            // deleted; a GDI object must not be deleted while a device context still holds it.
            HGDIOBJ old = ::SelectObject(dc, pen);
            for (int x = 0; x < rc.right; x += 16) ::MoveToEx(dc, x, 0, nullptr), ::LineTo(dc, x, rc.bottom);
            for (int y = 0; y < rc.bottom; y += 16) ::MoveToEx(dc, 0, y, nullptr), ::LineTo(dc, rc.right, y);
            ::SelectObject(dc, old);
            ::DeleteObject(pen);
        }
        HBRUSH red = ::CreateSolidBrush(RGB(200, 40, 40));
        // Zoom 2 gives a mark from (20, 20) to (100, 80). The point (30, 30) lies inside at every
        // zoom, and the text starts at 30 + 30 * 2 = 90, ten pixels below the mark.
        CRect mark(20, 20, 20 + 40 * zoom, 20 + 30 * zoom);
        ::FillRect(dc, &mark, red);
        ::DeleteObject(red);
        // The length is passed explicitly, so the text need not end at its first zero byte.
        if (doc()) ::TextOutA(dc, 20, 30 + 30 * zoom, doc()->content.c_str(), int(doc()->content.size()));
    }
    void OnTestChain() { ++viewHits; }
    // Static, so the count can still be read after the view is destroyed, as the test of the
    // message loop does.
    static inline int gridCommands = 0;
    void OnGrid()
    {
        ++gridCommands;
        grid = !grid;
        Invalidate();
    }
    void OnUpdateGrid(CCmdUI* ui) { ui->SetCheck(grid ? 1 : 0); }
    // Relies on the ids being consecutive: ID_ZOOM_3 - ID_ZOOM_1 + 1 = 3.
    void OnZoom(UINT id) { zoom = int(id - ID_ZOOM_1) + 1; }
    void OnUpdateZoom(CCmdUI* ui)
    {
        // Called once for each id in the range. At zoom 2 the comparison holds for ID_ZOOM_2
        // alone, so the other two lose their mark in the same pass.
        ui->SetRadio(ui->m_nID == UINT(ID_ZOOM_1 + zoom - 1));
        if (ui->m_nID == ID_ZOOM_3) ui->Enable(zoom3Allowed);
    }
    void OnUpdateText(CCmdUI* ui) { ui->SetText("Text from view"); }
    void OnUpdateIndicatorZoom(CCmdUI* ui)
    {
        char buf[32];
        // The zoom digit is followed by two literal zeros, so zoom 2 reads "Zoom 200%".
        std::snprintf(buf, sizeof buf, "Zoom %d00%%", zoom);
        ui->SetText(buf);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(PicView, CView)
BEGIN_MESSAGE_MAP(PicView, CView)
ON_COMMAND(ID_TEST_CHAIN, OnTestChain)
ON_COMMAND(ID_GRID, OnGrid)
ON_UPDATE_COMMAND_UI(ID_GRID, OnUpdateGrid)
ON_COMMAND_RANGE(ID_ZOOM_1, ID_ZOOM_3, OnZoom)
ON_UPDATE_COMMAND_UI_RANGE(ID_ZOOM_1, ID_ZOOM_3, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(ID_TEST_TEXT, OnUpdateText)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_ZOOM, OnUpdateIndicatorZoom)
END_MESSAGE_MAP()

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_ZOOM, ID_INDICATOR_POS};
// Position of the combo's separator among the toolbar's buttons, separators included. It must
// agree with the toolbar resource, since OnCreate overwrites whatever button stands there.
constexpr int kComboIndex = 5;

// Owns its bars and the combo as members, so their C++ objects live as long as the frame object.
// OnCreate builds their windows in an order where each step uses the one before.
class PicFrame : public CFrameWnd {
    DECLARE_DYNCREATE(PicFrame)
public:
    CToolBar toolbar;
    CStatusBar status;
    CWnd combo;
    int OnCreate(LPCREATESTRUCTA cs)
    {
        // Returning -1 from a WM_CREATE handler makes the creation of the window fail, so each
        // failed step below ends the same way.
        if (CFrameWnd::OnCreate(cs) == -1) return -1;
        if (!toolbar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS) ||
            !toolbar.LoadToolBar(IDR_MAINFRAME))
            return -1;
        // The zoom box sits over a separator as wide as itself.
        toolbar.SetButtonInfo(kComboIndex, ID_ZOOM_COMBO, TBBS_SEPARATOR, 90);
        CRect r;
        // Asked only after SetButtonInfo has set the width to 90, because the combo takes its left
        // edge and width from this rectangle.
        toolbar.GetItemRect(kComboIndex, &r);
        // The height given to a drop-down combo box includes its opened list, so the rectangle is
        // made taller than the toolbar button.
        r.bottom = r.top + 120;
        // The toolbar is the parent, so the rectangle from GetItemRect is already in the right
        // coordinates.
        if (!combo.Create("ComboBox", "", WS_VISIBLE | CBS_DROPDOWNLIST, r, &toolbar, ID_ZOOM_COMBO)) return -1;
        for (const char* z : {"100%", "200%", "300%"}) combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(z));
        // Entry 0 is "100%", which matches the view's starting zoom of 1.
        combo.SendMessage(CB_SETCURSEL, 0);
        // The count must equal the number of entries in kIndicators. The first, ID_SEPARATOR,
        // becomes the stretching pane that shows prompts.
        if (!status.Create(this) || !status.SetIndicators(kIndicators, 3)) return -1;
        EnableDocking(CBRS_ALIGN_ANY);
        // Both the frame and the bar must allow docking before DockControlBar is called.
        toolbar.EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&toolbar);
        return 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(PicFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(PicFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

class Program : public ::testing::Test {
protected:
    // The application object outlives each test, so its counters and answers are reset first. The
    // document, frame and view are then made by the framework's own File New path, not by hand.
    void SetUp() override
    {
        app().appHits = 0;
        app().promptAnswer.clear();
        // Creates the recent file list with room for four names; tests read its first entry.
        app().LoadStdProfileSettings(4);
        tmpl = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(PicDoc), RUNTIME_CLASS(PicFrame),
                                      RUNTIME_CLASS(PicView));
        app().AddDocTemplate(tmpl);
        // With a single template registered there is nothing to choose from: the template creates
        // the document, the frame and the view, and the frame becomes the main window.
        app().OnFileNew();
        frame = static_cast<PicFrame*>(app().m_pMainWnd);
        // A fatal failure here keeps the test body from running with null pointers; TearDown still
        // runs.
        ASSERT_TRUE(frame);
        frame->MoveWindow(0, 0, 520, 340);
        view = static_cast<PicView*>(frame->GetActiveView());
        ASSERT_TRUE(view);
        doc = view->doc();
        ASSERT_TRUE(doc);
        mfctest::drain();
    }
    void TearDown() override
    {
        // Asks the template instead of using the doc member, because a test may already have
        // closed the document.
        if (CDocument* d = tmpl->GetFirstDocument()) {
            // Without this, closing a changed document would ask whether to save it.
            d->SetModifiedFlag(FALSE);
            app().CloseAllDocuments(FALSE);
        }
        if (app().m_pMainWnd) app().m_pMainWnd->DestroyWindow();
        // The list holds a plain pointer to the template, so it is emptied before the template is
        // deleted.
        app().m_templates.clear();
        delete tmpl;
        mfctest::drain();
        MSG quit;
        // Destroying the main window can leave a WM_QUIT in the queue, which would end the message
        // loop of a later test at once.
        while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
        CWnd::DeleteTempMap();
    }
    // Sent, not posted, so the handler has finished when this returns. The zero high word and zero
    // lParam make it look like a menu choice.
    void command(UINT id) { frame->SendMessage(WM_COMMAND, id, 0); }
    // Looks through the submenus as well. An id that is not found gives UINT(-1), with every flag
    // set, so a check for a set flag passes even then.
    UINT menuState(UINT id) { return ::GetMenuState(frame->GetMenu(), id, MF_BYCOMMAND); }
    HMENU popup(int i) { return ::GetSubMenu(frame->GetMenu(), i); }
    void initPopup(int i)
    {
        // Stands in for the user opening the popup, which is when the frame runs the update
        // handlers of its items. menuState shows the new state only after this.
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup(i)), MAKELPARAM(i, 0));
    }
    CRect childRect(HWND h)
    {
        // Screen coordinates are turned into the frame's client coordinates, so the edges of
        // different children can be compared directly. The count 2 covers the rectangle's two
        // corners.
        CRect r;
        ::GetWindowRect(h, &r);
        ::MapWindowPoints(nullptr, frame->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    CSingleDocTemplate* tmpl = nullptr;
    PicFrame* frame = nullptr;
    PicView* view = nullptr;
    PicDoc* doc = nullptr;
};

} // namespace

TEST_F(Program, ACommandReachesTheFirstHandlerOfTheChain)
{
    // Expected hits for each command. A command that went on after its first handler would show as
    // a second non-zero counter.
    struct Case {
        UINT id;
        int view, doc, app;
    } cases[] = {
        {ID_TEST_CHAIN, 1, 0, 0}, // view, document and application all handle it
        {ID_TEST_DOC, 0, 1, 0},
        {ID_TEST_APP, 0, 0, 1},
        {ID_TEST_NONE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so that every count belongs to one command alone.
        view->viewHits = doc->docHits = app().appHits = 0;
        command(c.id);
        EXPECT_EQ(view->viewHits, c.view) << c.id;
        EXPECT_EQ(doc->docHits, c.doc) << c.id;
        EXPECT_EQ(app().appHits, c.app) << c.id;
    }
    // Without an active view the document is out of the chain too.
    frame->SetActiveView(nullptr, FALSE);
    view->viewHits = doc->docHits = app().appHits = 0;
    command(ID_TEST_CHAIN);
    EXPECT_EQ(view->viewHits + doc->docHits, 0);
    // The frame has no handler for ID_TEST_CHAIN, so the command goes past it to the application.
    EXPECT_EQ(app().appHits, 1);
}

TEST_F(Program, MenuUpdatesSetChecksRadioMarksTextsAndGreyUnhandledCommands)
{
    // The fields are set directly, so the menu still shows its old state until the popup is
    // initialised.
    view->grid = true;
    view->zoom = 2;
    initPopup(1);
    EXPECT_TRUE(menuState(ID_GRID) & MF_CHECKED);
    EXPECT_TRUE(menuState(ID_ZOOM_2) & MF_CHECKED);
    EXPECT_FALSE(menuState(ID_ZOOM_1) & MF_CHECKED);
    // zoom3Allowed is still false, so OnUpdateZoom disables this one item while the marks are set
    // as usual.
    EXPECT_TRUE(menuState(ID_ZOOM_3) & MF_GRAYED);
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE;
    // MF_CHECKED is set for check marks and radio marks alike; only the item type tells them
    // apart.
    ASSERT_TRUE(::GetMenuItemInfoA(frame->GetMenu(), ID_ZOOM_2, FALSE, &mi));
    EXPECT_TRUE(mi.fType & MFT_RADIOCHECK);
    // The bars' menu items show whether the bars are visible.
    EXPECT_TRUE(menuState(ID_VIEW_TOOLBAR) & MF_CHECKED);
    EXPECT_TRUE(menuState(ID_VIEW_STATUS_BAR) & MF_CHECKED);

    initPopup(2);
    EXPECT_TRUE(menuState(ID_TEST_NONE) & MF_GRAYED);
    // It has a command handler but no update handler, and that is enough to keep it enabled.
    EXPECT_FALSE(menuState(ID_TEST_CHAIN) & MF_GRAYED);
    char text[64] = {};
    ::GetMenuStringA(frame->GetMenu(), ID_TEST_TEXT, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Text from view");

    // A command its update disables does not run from the menu.
    command(ID_ZOOM_3);
    // OnZoom would have set 3 without asking, so an unchanged 2 shows that the command was stopped
    // before its handler.
    EXPECT_EQ(view->zoom, 2);
    view->zoom3Allowed = true;
    command(ID_ZOOM_3);
    EXPECT_EQ(view->zoom, 3);
}

TEST_F(Program, IdleUpdatesToolbarButtonsAndStatusPanes)
{
    view->grid = true;
    view->zoom = 2;
    // A count of 0 is the first idle step, in which the framework updates the bars. No message
    // loop is needed for it.
    app().OnIdle(0);
    HWND tb = frame->toolbar.m_hWnd;
    EXPECT_TRUE(::SendMessageA(tb, TB_ISBUTTONCHECKED, ID_GRID, 0));
    EXPECT_FALSE(::SendMessageA(tb, TB_ISBUTTONCHECKED, ID_ZOOM_1, 0));
    EXPECT_FALSE(::SendMessageA(tb, TB_ISBUTTONENABLED, ID_TEST_NONE, 0));
    EXPECT_TRUE(::SendMessageA(tb, TB_ISBUTTONENABLED, ID_FILE_NEW, 0));
    EXPECT_EQ(frame->status.GetPaneText(1), "Zoom 200%");
    char text[64] = {};
    ::SendMessageA(frame->status.m_hWnd, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(text));
    // The text is read from the control itself as well, so the bar object and its window must
    // agree.
    EXPECT_STREQ(text, "Zoom 200%");
    view->grid = false;
    view->zoom = 1;
    // A second pass with the opposite values shows that marks are taken away as well as set.
    app().OnIdle(0);
    EXPECT_FALSE(::SendMessageA(tb, TB_ISBUTTONCHECKED, ID_GRID, 0));
    EXPECT_TRUE(::SendMessageA(tb, TB_ISBUTTONCHECKED, ID_ZOOM_1, 0));
    EXPECT_EQ(frame->status.GetPaneText(1), "Zoom 100%");

    // Prompts go to the first pane.
    frame->SendMessage(WM_SETMESSAGESTRING, ID_TEST_CHAIN);
    EXPECT_EQ(frame->status.GetPaneText(0), "Runs the command chain");
    // The idle message id puts the resting text back in place of the prompt.
    frame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    EXPECT_EQ(frame->status.GetPaneText(0), "Ready");
    EXPECT_EQ(frame->GetMessageBar(), &frame->status);
}

TEST_F(Program, BarsLayOutAroundTheViewAndTheComboSitsInItsSeparator)
{
    CToolBar& tb = frame->toolbar;
    EXPECT_EQ(tb.CommandToIndex(ID_ZOOM_COMBO), kComboIndex);
    // An ordinary separator keeps the id ID_SEPARATOR; the one at kComboIndex was given the
    // combo's id and can therefore be found by command.
    EXPECT_EQ(tb.GetItemID(2), UINT(ID_SEPARATOR));
    CRect sep;
    tb.GetItemRect(kComboIndex, &sep);
    EXPECT_EQ(sep.Width(), 90);
    CRect combo;
    frame->combo.GetWindowRect(&combo);
    ::MapWindowPoints(nullptr, tb.m_hWnd, reinterpret_cast<POINT*>(&combo), 2);
    EXPECT_EQ(combo.left, sep.left);
    EXPECT_EQ(combo.Width(), 90);

    // All three rectangles are in the frame's client coordinates, so touching bars and view must
    // have equal edges, with neither gap nor overlap.
    CRect client, tbr = childRect(tb.m_hWnd), sbr = childRect(frame->status.m_hWnd), vr = childRect(view->m_hWnd);
    frame->GetClientRect(&client);
    EXPECT_EQ(tbr.top, 0);
    EXPECT_EQ(vr.top, tbr.bottom);
    EXPECT_EQ(vr.bottom, sbr.top);
    EXPECT_EQ(sbr.bottom, client.bottom);
    EXPECT_EQ(vr.Width(), client.Width());
    // The stretching pane takes what the fixed ones leave.
    CRect pane0, pane2;
    frame->status.GetItemRect(0, &pane0);
    frame->status.GetItemRect(2, &pane2);
    EXPECT_GT(pane0.Width(), pane2.Width());
    // GetItemRect answers in the status bar's own coordinates, hence the comparison with its width
    // and not its right edge. The 30 pixels leave room at the end of the bar.
    EXPECT_GE(pane2.right, sbr.Width() - 30);

    // Deleting a button; docking on the left; hiding by the menu command.
    int count = tb.GetCount();
    EXPECT_TRUE(tb.DeleteButton(tb.CommandToIndex(ID_TEST_NONE)));
    EXPECT_EQ(tb.GetCount(), count - 1);
    EXPECT_EQ(tb.CommandToIndex(ID_TEST_NONE), -1);
    frame->DockControlBar(&tb, AFX_IDW_DOCKBAR_LEFT);
    // The earlier rectangles are out of date once the bar has moved. With no bar left at the top,
    // the view starts at 0.
    tbr = childRect(tb.m_hWnd), vr = childRect(view->m_hWnd);
    EXPECT_EQ(tbr.left, 0);
    EXPECT_EQ(vr.left, tbr.right);
    EXPECT_EQ(vr.top, 0);
    command(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(tb.IsWindowVisible());
    // Hiding the bar must also lay the frame out again, so that the view takes over the freed
    // space.
    EXPECT_EQ(childRect(view->m_hWnd).left, 0);
    initPopup(1);
    EXPECT_FALSE(menuState(ID_VIEW_TOOLBAR) & MF_CHECKED);
}

// A frame placed while hidden, as a program places its first window before
// showing it, shows its bars in their places at once, with no resize after.
TEST_F(Program, BarsTakeTheirPlacesWhileTheFrameIsHidden)
{
    frame->ShowWindow(SW_HIDE);
    frame->MoveWindow(10, 10, 600, 400);
    // IsVisible looks at the bar's own style. IsWindowVisible would be false here, because the
    // parent frame is hidden.
    EXPECT_TRUE(frame->toolbar.IsVisible());
    initPopup(1);
    EXPECT_TRUE(menuState(ID_VIEW_TOOLBAR) & MF_CHECKED);
    // Shows the frame without a new size, so the places checked below must come from the move made
    // while it was hidden.
    frame->ShowWindow(SW_SHOWNORMAL);
    mfctest::drain();
    CRect client, tbr = childRect(frame->toolbar.m_hWnd), sbr = childRect(frame->status.m_hWnd),
                  vr = childRect(view->m_hWnd);
    frame->GetClientRect(&client);
    EXPECT_EQ(tbr.top, 0);
    EXPECT_GT(tbr.Height(), 0);
    EXPECT_EQ(tbr.Width(), client.Width());
    EXPECT_EQ(vr.top, tbr.bottom);
    EXPECT_EQ(vr.bottom, sbr.top);
    EXPECT_EQ(sbr.bottom, client.bottom);
    EXPECT_GT(sbr.Height(), 0);
}

// What a view shows is laid out from its size (a picture centred in it), so
// a view that shrinks is painted again whole, not only where it grew.
TEST_F(Program, AViewThatShrinksIsPaintedAgainWhole)
{
    frame->MoveWindow(10, 10, 600, 400);
    frame->ShowWindow(SW_SHOWNORMAL);
    mfctest::drain();
    ::ValidateRect(view->m_hWnd, nullptr);
    // Painting was finished and the view validated just before, so any update region found below
    // comes from this shrink of 100 pixels each way.
    frame->MoveWindow(10, 10, 500, 300);
    CRect client, update;
    view->GetClientRect(&client);
    ASSERT_FALSE(client.IsRectEmpty());
    // Asked before any message is processed, since painting would empty the region. FALSE leaves
    // the background alone.
    ASSERT_TRUE(::GetUpdateRect(view->m_hWnd, &update, FALSE));
    EXPECT_EQ(update, client);
}

TEST_F(Program, BarStateRoundTripsThroughTheProfile)
{
    // Decides where the profile calls of this test read and write.
    app().SetRegistryKey("KavrenTest");
    frame->DockControlBar(&frame->toolbar, AFX_IDW_DOCKBAR_RIGHT);
    frame->ShowControlBar(&frame->status, FALSE, FALSE);
    frame->SaveBarState("Bars");
    // Both bars are put into the opposite of the saved state, so the checks pass only if
    // LoadBarState really restores it.
    frame->DockControlBar(&frame->toolbar, AFX_IDW_DOCKBAR_TOP);
    frame->ShowControlBar(&frame->status, TRUE, FALSE);
    frame->LoadBarState("Bars");
    EXPECT_EQ(frame->toolbar.GetBarStyle() & CBRS_ALIGN_ANY, CBRS_ALIGN_RIGHT);
    EXPECT_FALSE(frame->status.IsWindowVisible());
    EXPECT_TRUE(frame->toolbar.IsWindowVisible());
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(childRect(frame->toolbar.m_hWnd).right, client.right);

    // A damaged entry leaves its bar as it is.
    CString key;
    // Builds the status bar's key from its id, so that the loop can overwrite that one entry.
    key.Format("Bar%u", UINT(AFX_IDW_STATUS_BAR));
    for (const char* bad : {"1 X 0", "7 T 0", "garbage", "1 T 0 extra", ""}) {
        app().WriteProfileString("Bars", key, bad);
        // Set again for each damaged text, so that one round cannot hide the effect of another.
        frame->ShowControlBar(&frame->status, FALSE, FALSE);
        frame->LoadBarState("Bars");
        EXPECT_FALSE(frame->status.IsWindowVisible()) << bad;
        // The side is checked as well as the visibility, because an entry applied only in part
        // could move the bar without showing it.
        EXPECT_EQ(frame->status.GetBarStyle() & CBRS_ALIGN_ANY, CBRS_ALIGN_BOTTOM) << bad;
    }
}

// A program that hides its first frame to place it (the show command
// SW_HIDE) shows it itself; every later document, opened, pasted or dropped,
// keeps the frame on screen.
class HiddenStart : public Program {
protected:
    void SetUp() override
    {
        // Must come before Program::SetUp, which creates and shows the first frame with this
        // command.
        app().m_nCmdShow = SW_HIDE;
        Program::SetUp();
    }
    void TearDown() override
    {
        Program::TearDown();
        // The application object is shared, so the normal show command is put back for the tests
        // that follow.
        app().m_nCmdShow = SW_SHOWNORMAL;
    }
};

TEST_F(HiddenStart, LaterDocumentsKeepTheFrameOnScreen)
{
    EXPECT_FALSE(frame->IsWindowVisible());
    frame->ShowWindow(SW_SHOW);
    std::string a = mfctest::scratch() + "/shown.pic";
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before it is opened below.
    std::ofstream(a) << "alpha";
    ASSERT_EQ(app().OpenDocumentFile(a.c_str()), doc);
    EXPECT_TRUE(frame->IsWindowVisible());
    app().OnFileNew();
    EXPECT_TRUE(frame->IsWindowVisible());
    // A frame turned into an icon comes back with the next document, as it
    // does when a file is opened from the desktop.
    frame->ShowWindow(SW_MINIMIZE);
    ASSERT_EQ(app().OpenDocumentFile(a.c_str()), doc);
    EXPECT_TRUE(frame->IsWindowVisible());
    // A minimised window still counts as visible, so this check is the one that shows it was
    // restored.
    EXPECT_FALSE(::IsIconic(frame->m_hWnd));
}

TEST_F(Program, OpeningSavingAndClosingFollowTheDocumentRules)
{
    namespace fs = std::filesystem;
    std::string dir = mfctest::scratch() + "/docs";
    fs::create_directories(dir);
    std::string a = dir + "/a.pic";
    std::ofstream(a) << "alpha";

    ASSERT_EQ(app().OpenDocumentFile(a.c_str()), doc); // the one document is reused
    EXPECT_EQ(doc->content, "alpha");
    EXPECT_EQ(doc->GetPathName(), a.c_str());
    EXPECT_EQ(doc->GetTitle(), "a.pic");
    CString title;
    frame->GetWindowText(title);
    EXPECT_EQ(title, "Picture Test - a.pic");
    ASSERT_TRUE(app().m_pRecentFileList);
    EXPECT_EQ((*app().m_pRecentFileList)[0], a.c_str());

    // Each row is one answer to the save question. A result of FALSE means that the caller must
    // give up what it was about to do; "no" gives TRUE although nothing is written.
    struct Case {
        const char* name;
        bool modified;
        int reply;
        const char* prompt; // the file dialog's answer, null: cancelled
        BOOL result;
        bool saved;
    } cases[] = {
        {"unmodified", false, IDYES, nullptr, TRUE, false},
        {"no", true, IDNO, nullptr, TRUE, false},
        {"cancel", true, IDCANCEL, nullptr, FALSE, false},
        {"yes", true, IDYES, nullptr, TRUE, true},
    };
    for (const Case& c : cases) {
        // The "yes" row writes to the file, so it is put back for each row.
        std::ofstream(a, std::ios::trunc) << "alpha";
        doc->content = "changed";
        doc->SetModifiedFlag(c.modified);
        mfctest::Answerer answers(c.reply);
        EXPECT_EQ(doc->SaveModified(), c.result) << c.name;
        // An unmodified document must not ask at all; its row holds IDYES only to show that the
        // reply goes unused.
        EXPECT_EQ(answers.texts.size(), c.modified ? 1u : 0u) << c.name;
        if (c.modified) {
            EXPECT_EQ(answers.texts[0], "Save changes to a.pic?") << c.name;
            EXPECT_EQ(answers.captions[0], "Picture Test") << c.name;
        }
        // Looks at the file on disk, because the return value alone cannot tell "yes" from "no".
        std::ifstream in(a);
        std::string now((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(now, c.saved ? "changed" : "alpha") << c.name;
    }

    // A new document has no name: Yes asks for one; a cancelled dialog keeps it.
    command(ID_FILE_NEW);
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    EXPECT_EQ(doc->GetTitle(), "Untitled");
    doc->SetModifiedFlag(TRUE);
    {
        mfctest::Answerer answers(IDYES);
        app().prompts = 0;
        // promptAnswer is still empty from SetUp, which counts as a cancelled file dialog: one
        // prompt, no file, and the document stays modified.
        EXPECT_FALSE(doc->SaveModified());
        EXPECT_EQ(app().prompts, 1);
        std::string b = dir + "/b.pic";
        app().promptAnswer = b;
        EXPECT_TRUE(doc->SaveModified());
        EXPECT_TRUE(fs::exists(b));
        EXPECT_EQ(doc->GetPathName(), b.c_str());
        // The flag was cleared by PicDoc::OnSaveDocument after its write succeeded.
        EXPECT_FALSE(doc->IsModified());
    }

    // A file that does not open leaves the document empty, not half-replaced.
    {
        mfctest::Answerer answers(IDNO);
        EXPECT_EQ(app().OpenDocumentFile((dir + "/missing.pic").c_str()), nullptr);
        EXPECT_EQ(tmpl->GetFirstDocument(), doc);
        // The document was named b.pic a moment ago, so an empty path shows that the failed open
        // dropped the old name too.
        EXPECT_TRUE(doc->GetPathName().IsEmpty());
        EXPECT_EQ(doc->content, "new");
        EXPECT_EQ(doc->GetTitle(), "Untitled");
    }
}

TEST_F(Program, SendMailHandsACopyToTheMailHelperByArgv)
{
    std::string path = mfctest::scratch() + "/mail-source.pic";
    std::ofstream(path) << "saved";
    ASSERT_TRUE(app().OpenDocumentFile(path.c_str()));
    // Memory and disk now differ, so the text of the attachment tells which of them was sent.
    doc->content = "unsaved edit";
    doc->SetModifiedFlag(TRUE);
    std::vector<std::string> argv;
    std::string copied;
    // Takes the place of starting a process. The attachment is read inside the hook, so the test
    // does not depend on the copy outliving the command.
    kvSetSpawnHook([&](const std::vector<std::string>& a) {
        argv = a;
        std::ifstream in(a.back());
        copied.assign(std::istreambuf_iterator<char>(in), {});
        return TRUE;
    });
    command(ID_FILE_SEND_MAIL);
    // The hook refers to local variables, so it is removed before they go out of scope.
    kvSetSpawnHook({});
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[0], "xdg-email");
    EXPECT_EQ(argv[1], "--attach");
    EXPECT_EQ(std::filesystem::path(argv[2]).filename(), "mail-source.pic");
    // The same file name in another place: the recipient sees the document's name, while the
    // helper gets a copy.
    EXPECT_NE(argv[2], path);
    EXPECT_EQ(copied, "unsaved edit");
    // The document keeps its own file, name and changes.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetPathName(), path.c_str());
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "saved");

    // A helper that fails is reported, not taken for success.
    kvSetSpawnHook([](const std::vector<std::string>&) { return FALSE; });
    mfctest::Answerer answers(IDOK);
    command(ID_FILE_SEND_MAIL);
    kvSetSpawnHook({});
    EXPECT_EQ(answers.texts.size(), 1u);
}

TEST_F(Program, RunServesMessagesAcceleratorsAndIdleUntilTheFrameCloses)
{
    view->zoom = 2;
    frame->status.SetPaneText(1, "");
    // Ctrl+G is the grid's accelerator.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // The high bit marks a key as held down. Posting WM_KEYDOWN for G does not press Ctrl, so the
    // accelerator needs it in the key state.
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    PicView::gridCommands = 0;
    // Posted messages are served in order, so the close comes last and the loop handles the key
    // and the command first.
    view->PostMessage(WM_KEYDOWN, 'G', 1);
    frame->PostMessage(WM_COMMAND, ID_TEST_APP);
    frame->PostMessage(WM_CLOSE);
    // Closing the frame destroys the document, so the pointer is dropped before the loop runs.
    doc = nullptr;
    int code = app().Run();
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app().appHits, 1);
    EXPECT_EQ(PicView::gridCommands, 1);
    // The main window and the document are both gone by now, which is why TearDown tests for each
    // before using it.
    EXPECT_EQ(app().m_pMainWnd, nullptr);
    EXPECT_EQ(tmpl->GetFirstDocument(), nullptr);
}

TEST_F(Program, Screenshot)
{
    view->grid = true;
    view->zoom = 2;
    doc->content = "Picture document";
    frame->status.SetPaneText(0, "Ready");
    app().OnIdle(0);
    view->Invalidate();
    mfctest::drain();
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "framework_frame"));
    // The view painted itself: its red mark is in its surface.
    const QImage* surface = kvWindowSurface(view->m_hWnd);
    ASSERT_TRUE(surface);
    // At zoom 2 the mark covers (20, 20) to (100, 80). It is painted after the grid, so no grid
    // line can show at this point.
    EXPECT_EQ(QColor(surface->pixel(30, 30)), QColor(200, 40, 40));
}

TEST_F(Program, TheShellCommandOpensTheNamedFileOrFails)
{
    std::string path = mfctest::scratch() + "/shell.pic";
    std::ofstream(path) << "from the shell";
    struct Case {
        std::vector<std::string> args;
        BOOL result;
        const char* content;
    } cases[] = {
        {{path}, TRUE, "from the shell"},
        {{mfctest::scratch() + "/absent.pic"}, FALSE, "new"},
        {{"/Embedding"}, TRUE, "new"},
    };
    for (const Case& c : cases) {
        doc->content = "new";
        std::vector<char*> argv{const_cast<char*>("prog")};
        // The reference matters: the pointers lead into the strings of the table, where a copy
        // would be gone after each turn.
        for (auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        app().SetCommandLine(int(argv.size()), argv.data());
        CCommandLineInfo info;
        app().ParseCommandLine(info);
        EXPECT_EQ(app().ProcessShellCommand(info), c.result) << c.args[0];
        // For the absent file the text stays "new" because PicDoc::OnOpenDocument returns before
        // it clears anything.
        EXPECT_EQ(doc->content, c.content) << c.args[0];
    }
    // The application must not keep pointers into the table, which ends with this test.
    app().SetCommandLine(0, nullptr);
}

TEST_F(Program, DialogControlsFollowTheUpdateHandlers)
{
    // The view's handlers decide for controls with command ids, as for menu items.
    CWnd panel;
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "panel", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
    CWnd grid, none, text;
    ASSERT_TRUE(grid.Create("Button", "Grid", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(0, 0, 80, 20), &panel, ID_GRID));
    ASSERT_TRUE(none.Create("Edit", "", WS_VISIBLE, CRect(0, 30, 80, 50), &panel, ID_TEST_NONE));
    ASSERT_TRUE(text.Create("Static", "", WS_VISIBLE, CRect(0, 60, 80, 80), &panel, ID_TEST_TEXT));
    view->grid = true;
    // The frame is the target, so the updates reach its active view. TRUE disables controls whose
    // command has no handler.
    panel.UpdateDialogControls(frame, TRUE);
    EXPECT_EQ(grid.SendMessage(BM_GETCHECK), BST_CHECKED);
    EXPECT_FALSE(none.IsWindowEnabled()); // nobody handles it
    CString shown;
    text.GetWindowText(shown);
    EXPECT_EQ(shown, "Text from view");
    // Destroys the children with their parent while all four CWnd objects still exist.
    panel.DestroyWindow();
}

TEST_F(Program, FilesDroppedOnTheFrameOpenAsDocuments)
{
    // The space and the non-ASCII letter check that the name survives the way through the URL and
    // back into a narrow string.
    std::string path = mfctest::scratch() + "/dropped ä.pic";
    std::ofstream(path) << "dropped";
    // Only the frame accepts files, although the events below are sent to the view's widget.
    frame->DragAcceptFiles();
    frame->ShowWindow(SW_SHOW);
    mfctest::drain();
    QWidget* w = kvWidgetOfWindow(view->m_hWnd);
    ASSERT_TRUE(w);
    QMimeData mime;
    // The second URL names no local file. The checks at the end expect the dropped file to remain
    // the open document and the newest recent entry.
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path)), QUrl(QStringLiteral("https://example.org/x"))});
    // Dropped on the view: the frame takes it, as the nearest window that accepts files.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    // A drop follows only an accepted enter, so the rest makes no sense if this fails.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    mfctest::drain();
    EXPECT_EQ(doc->content, "dropped");
    EXPECT_EQ(doc->GetPathName(), path.c_str());
    ASSERT_TRUE(app().m_pRecentFileList);
    EXPECT_EQ((*app().m_pRecentFileList)[0], path.c_str());
}
