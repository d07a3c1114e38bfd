// A multiple-document program with two document kinds: untitled numbering,
// titles, the Window popup's child list, menus and accelerators that follow
// the active child, cascading, tiling, maximising, the keyboard's child
// commands and the child frames' minimum size.
#include "mdi_ids.h"
#include "mdi_test_app.h"
#include "mfc/mdi.h"
#include "mfc/testing.h"
#include "win/controls.h"
#include "mfc_test_util.h"
#include "win/gdi.h"

#include "win/user_qt.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

// Rectangles in failures as their four sides.
void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

using mditest::app;

// Opening checks just that the path exists; the content is not read, so a test can put whatever
// text it likes in a file. NoteDoc has no such override and keeps CDocument's own opening.
class PictureDoc : public CDocument {
    DECLARE_DYNCREATE(PictureDoc)
public:
    // A picture file opens when it is there.
    BOOL OnOpenDocument(LPCSTR path) override { return std::filesystem::exists(path); }
};
IMPLEMENT_DYNCREATE(PictureDoc, CDocument)

class NoteDoc : public CDocument {
    DECLARE_DYNCREATE(NoteDoc)
};
IMPLEMENT_DYNCREATE(NoteDoc, CDocument)

// Each kind paints its own colour and its document's title.
class KindView : public CView {
public:
    // Fills the whole client rectangle first and writes the title over it, so the order of the two
    // calls matters. The brush is made for this one paint and deleted right after its use, which
    // keeps repeated painting from piling up GDI objects.
    void OnDraw(HDC dc) override
    {
        CRect rc;
        GetClientRect(&rc);
        HBRUSH b = ::CreateSolidBrush(colour());
        ::FillRect(dc, &rc, b);
        ::DeleteObject(b);
        // A view can be painted while it has no document; then the colour alone is drawn.
        if (GetDocument()) ::TextOutA(dc, 8, 8, GetDocument()->GetTitle(), GetDocument()->GetTitle().GetLength());
    }
    // Pure, so KindView cannot be created by itself. It also declares no runtime class or message
    // map, which is why the views derived from it name CView as their base in the macros below.
    virtual COLORREF colour() const = 0;
    // Every view's activations in order: its frame and whether it became active.
    static inline std::vector<std::pair<HWND, bool>> activations;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override
    {
        // Recorded before the base class runs, so activations that the base call might set off in
        // turn would come later in the list. The list is shared by the views of both kinds and is
        // not emptied here: a test that reads it must clear it first. A view without a parent
        // frame is entered with a null handle.
        activations.emplace_back(GetParentFrame() ? GetParentFrame()->m_hWnd : nullptr, bActivate != FALSE);
        CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    }
};

class PictureView : public KindView {
    DECLARE_DYNCREATE(PictureView)
public:
    // Static because the template creates the views and a test has no object of its own to ask.
    // The counts therefore add up over several views and tests, and a test sets them to zero
    // before it counts.
    static inline int commands = 0;
    COLORREF colour() const override { return RGB(200, 220, 250); }
    static inline int selectAlls = 0, deletes = 0;
    void OnPictureCmd() { ++commands; }
    void OnSelectAll() { ++selectAlls; }
    void OnDelete() { ++deletes; }

protected:
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(PictureView, CView)
BEGIN_MESSAGE_MAP(PictureView, CView)
ON_COMMAND(ID_PICTURE_CMD, OnPictureCmd)
ON_COMMAND(ID_PICTURE_SELECT_ALL, OnSelectAll)
ON_COMMAND(ID_PICTURE_DELETE, OnDelete)
END_MESSAGE_MAP()

class NoteView : public KindView {
    DECLARE_DYNCREATE(NoteView)
public:
    static inline int commands = 0;
    COLORREF colour() const override { return RGB(250, 240, 190); }
    void OnNoteCmd() { ++commands; }

protected:
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(NoteView, CView)
BEGIN_MESSAGE_MAP(NoteView, CView)
ON_COMMAND(ID_NOTE_CMD, OnNoteCmd)
END_MESSAGE_MAP()

class ChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(ChildFrame)
public:
    void OnGetMinMaxInfo(MINMAXINFO* mmi)
    {
        // Set before the base class is called, so CMDIChildWnd sees this minimum and has the last
        // word on it. The tiling and edge-dragging tests count on these 150 x 150 pixels; changing
        // them means changing the expected rectangles there.
        mmi->ptMinTrackSize = {150, 150};
        CMDIChildWnd::OnGetMinMaxInfo(mmi);
    }

protected:
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(ChildFrame, CMDIChildWnd)
BEGIN_MESSAGE_MAP(ChildFrame, CMDIChildWnd)
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

std::string textOf(HWND h)
{
    // Zeroed, so a call that writes nothing yields an empty string instead of stray bytes. Longer
    // titles are cut to 255 characters.
    char buf[256] = {};
    ::GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

// Asks by position and not by command, because the popups of a menu bar have no command of their
// own to be found by.
std::string menuText(HMENU m, int pos)
{
    char buf[128] = {};
    ::GetMenuStringA(m, UINT(pos), buf, sizeof buf, MF_BYPOSITION);
    return buf;
}

// The two templates are made once for the suite and stay registered with the program, while the
// main frame is opened and closed around each test. What a test leaves in a template, such as its
// untitled count, has to be reset in SetUp.
class Mdi : public ::testing::Test {
protected:
    static inline CMultiDocTemplate* pictures = nullptr;
    static inline CMultiDocTemplate* notes = nullptr;
    CMDIFrameWnd* frame = nullptr;

    static void SetUpTestSuite()
    {
        // Called before the templates are made, so the program object is there when they are built
        // and added.
        app();
        pictures = new CMultiDocTemplate(IDR_PICTURE, RUNTIME_CLASS(PictureDoc), RUNTIME_CLASS(ChildFrame),
                                         RUNTIME_CLASS(PictureView));
        notes =
            new CMultiDocTemplate(IDR_NOTE, RUNTIME_CLASS(NoteDoc), RUNTIME_CLASS(ChildFrame), RUNTIME_CLASS(NoteView));
        app().AddDocTemplate(pictures);
        app().AddDocTemplate(notes);
    }

    void SetUp() override
    {
        // The templates outlive the tests, so their counters would run on. Starting at zero makes
        // the first untitled document of a test Picture1 or Note1, whichever tests ran before it.
        pictures->m_nUntitledCount = notes->m_nUntitledCount = 0;
        frame = mditest::openMainFrame();
        // A fatal failure here keeps the test's body from running with a null frame.
        ASSERT_TRUE(frame);
    }

    void TearDown() override { mditest::closeMainFrame(frame); }

    HWND client() const { return frame->m_hWndMDIClient; }
    // Null when no child is open, so callers can compare the result with nullptr after the last
    // close.
    HWND active() const
    {
        CMDIChildWnd* c = frame->MDIGetActive();
        return c ? c->m_hWnd : nullptr;
    }
    // A null path asks the template for a new untitled document. The queue is drained before the
    // active child is read, and the handle returned is the new child's only because opening a
    // document activates its frame.
    HWND open(CMultiDocTemplate* t)
    {
        CDocument* d = t->OpenDocumentFile(nullptr);
        EXPECT_TRUE(d);
        mfctest::drain();
        return active();
    }
    // The child's rectangle in the client's coordinates.
    CRect placeOf(HWND child) const
    {
        // The rectangle is passed as two points, its top-left and bottom-right corners, which
        // relies on the four sides lying in memory in that order. A null source window means
        // screen coordinates.
        CRect r;
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, client(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    CRect clientArea() const
    {
        CRect r;
        ::GetClientRect(client(), &r);
        return r;
    }
    // The child list of the Window popup as the person opening it sees it;
    // the checked entry is marked with a star.
    std::vector<std::string> windowList()
    {
        HMENU bar = frame->GetMenu();
        HMENU popup = frame->GetWindowMenuPopup(bar);
        std::vector<std::string> out;
        if (!popup) return out;
        // Sent by hand because no menu is really opened: this message is the frame's cue to bring
        // the popup up to date, and without it the list and its check mark could be those of an
        // earlier state.
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
        for (int i = 0, n = ::GetMenuItemCount(popup); i < n; ++i) {
            UINT id = ::GetMenuItemID(popup, i);
            // Ids below the first child's belong to the popup's fixed commands and separators. A
            // submenu reports -1, which as an unsigned number is the largest id and would pass the
            // first comparison, so it is excluded separately.
            if (id < AFX_IDM_FIRST_MDICHILD || id == UINT(-1)) continue;
            bool checked = (::GetMenuState(popup, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0;
            // The ampersand of the mnemonic is kept, so a checked third child reads "*&3 Note1".
            out.push_back((checked ? "*" : "") + menuText(popup, i));
        }
        return out;
    }
    std::vector<std::string> menuBar()
    {
        std::vector<std::string> out;
        HMENU bar = frame->GetMenu();
        for (int i = 0, n = ::GetMenuItemCount(bar); i < n; ++i) out.push_back(menuText(bar, i));
        return out;
    }
    // A key pressed in the active child's view with Ctrl (and Shift) held, through the program's message filter.
    void press(UINT vk, bool shift = false)
    {
        // Accelerators look at the thread's key state as well as at the message, so Ctrl and Shift
        // are set there before the key is sent. Shift is written in both cases, so one left down
        // earlier cannot leak in.
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(keys);
        CMDIChildWnd* c = frame->MDIGetActive();
        // Without an active child, or with one that has no view, the key goes to the main frame.
        HWND target = c && c->GetActiveView() ? c->GetActiveView()->m_hWnd : frame->m_hWnd;
        MSG m{};
        m.hwnd = target;
        m.message = WM_KEYDOWN;
        m.wParam = vk;
        // A repeat count of one: a single press.
        m.lParam = 1;
        // The same order as in a message loop: the filter sees the key first, and a message it
        // takes as an accelerator must not be dispatched as well, or the key would act twice.
        if (!app().PreTranslateMessage(&m)) {
            ::TranslateMessage(&m);
            ::DispatchMessageA(&m);
        }
        // Both keys are let go before the queue is drained, so messages handled there and later
        // presses do not see Ctrl still held.
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        ::SetKeyboardState(keys);
        mfctest::drain();
    }
};

TEST_F(Mdi, UntitledDocumentsAreNumberedPerKindAndTitleTheFrame)
{
    // Opened in this order the children become numbers 1 to 3 of the window list, while the
    // untitled counts run separately: the third child is Note1, not Note3.
    HWND p1 = open(pictures);
    HWND p2 = open(pictures);
    HWND n1 = open(notes);
    EXPECT_EQ(textOf(p1), "Picture1");
    EXPECT_EQ(textOf(p2), "Picture2");
    EXPECT_EQ(textOf(n1), "Note1");
    EXPECT_EQ(textOf(frame->m_hWnd), "MDI Test - Note1");
    EXPECT_EQ(windowList(), (std::vector<std::string>{"&1 Picture1", "&2 Picture2", "*&3 Note1"}));
    // Numbers are not reused after a close.
    frame->MDIGetActive()->GetActiveDocument()->OnCloseDocument();
    mfctest::drain();
    // The note template's count stays at 1 when Note1 closes, so the next one is 2.
    EXPECT_EQ(textOf(open(notes)), "Note2");
}

// The active view has the keyboard whenever its frames are given it: a
// document just opened, the main frame or the child frame focused (as a
// program focuses its main window), activated, or left by a closed menu.
TEST_F(Mdi, TheActiveViewTakesTheFocusItsFramesAreGiven)
{
    // A button of the frame's bars that takes the keyboard while the
    // document's frame settles gives it up to the view.
    HWND button = ::CreateWindowExA(0, "Button", "bar", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 70, 0, 40, 20,
                                    frame->m_hWnd, nullptr, nullptr, nullptr);
    // Opened through the template directly and not with open(), because open() drains the queue.
    // The button has to take the focus while the work that opening has queued is still pending.
    ASSERT_TRUE(pictures->OpenDocumentFile(nullptr));
    ::SetFocus(button);
    mfctest::drain();
    CMDIChildWnd* child = frame->MDIGetActive();
    ASSERT_TRUE(child && child->GetActiveView());
    const HWND view = child->GetActiveView()->m_hWnd;
    EXPECT_EQ(::GetFocus(), view) << "a document opened";
    // Ways in which a frame, the client or nothing at all ends up with the focus. The functions
    // capture the windows by reference and run one at a time in the loop below.
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"the main frame focused", [&] { ::SetFocus(frame->m_hWnd); }},
        {"the child frame focused", [&] { ::SetFocus(child->m_hWnd); }},
        {"the client area focused", [&] { ::SetFocus(client()); }},
        {"the main frame activated",
         [&] {
             ::SetFocus(nullptr);
             frame->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
         }},
        {"a menu closed with the focus on the frame",
         [&] {
             ::SetFocus(frame->m_hWnd);
             frame->SendMessage(WM_EXITMENULOOP, FALSE, 0);
         }},
        {"a menu closed with the focus on a bar's button",
         [&] {
             ::SetFocus(button);
             frame->SendMessage(WM_EXITMENULOOP, FALSE, 0);
         }},
        {"a menu closed with the focus nowhere",
         [&] {
             ::SetFocus(nullptr);
             frame->SendMessage(WM_EXITMENULOOP, FALSE, 0);
         }},
    };
    for (const auto& c : cases) {
        ::SetFocus(nullptr);
        // The focus is taken away first and the queue emptied, so the view cannot pass a case
        // merely by still having the focus from the one before.
        mfctest::drain();
        c.act();
        mfctest::drain();
        EXPECT_EQ(::GetFocus(), view) << c.what;
    }
    // A field of a bar that had the keyboard keeps it when a menu closes.
    HWND field =
        ::CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 60, 20, frame->m_hWnd, nullptr, nullptr, nullptr);
    ::SetFocus(field);
    // The counterpart of the button cases above: the same message moves the focus off a button but
    // has to leave it in an edit field, where the user may be in the middle of typing.
    frame->SendMessage(WM_EXITMENULOOP, FALSE, 0);
    EXPECT_EQ(::GetFocus(), field);
    ::DestroyWindow(field);
    ::DestroyWindow(button);
}

// A file that is open already, named again in any spelling (or minimised),
// is not opened a second time: its window comes forward.
TEST_F(Mdi, OpeningAFileAlreadyOpenBringsItsWindowForward)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test programs that run at the same time out of each other's
    // files.
    const std::string dir = ::testing::TempDir() + "kv-open-twice-" + std::to_string(::getpid());
    fs::create_directories(dir);
    const std::string a = dir + "/a.pic", b = dir + "/b.pic", link = dir + "/link.pic";
    for (const std::string& f : {a, b}) std::ofstream(f) << "picture";
    std::error_code ec;
    // create_symlink throws when the name is taken, so a link left in the folder is removed first.
    // The error code form reports a failure without throwing.
    fs::remove(link, ec);
    fs::create_symlink(a, link);
    CDocument* docA = app().OpenDocumentFile(a.c_str());
    ASSERT_TRUE(docA);
    mfctest::drain();
    const HWND childA = active();
    CDocument* docB = app().OpenDocumentFile(b.c_str());
    ASSERT_TRUE(docB);
    // Two different files must give two documents; otherwise the comparisons with docA below would
    // prove nothing.
    ASSERT_NE(docB, docA);
    mfctest::drain();
    const HWND childB = active();
    ASSERT_NE(childB, childA);
    const struct {
        const char* what;
        std::string name;
        bool minimised;
    } cases[] = {
        {"the same name", a, false},
        {"with a dot folder", dir + "/./a.pic", false},
        {"through a link", link, false},
        {"while its window is an icon", a, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The other child is brought forward first, so that finding childA active afterwards can
        // only come from the open call. The assertion before that call checks that minimising
        // childA has not changed which one is active.
        frame->MDIActivate(CWnd::FromHandle(childB));
        if (c.minimised) ::ShowWindow(childA, SW_MINIMIZE);
        mfctest::drain();
        ASSERT_EQ(active(), childB);
        // The same document object has to come back, not merely one with an equal path.
        EXPECT_EQ(app().OpenDocumentFile(c.name.c_str()), docA);
        mfctest::drain();
        EXPECT_EQ(active(), childA);
        EXPECT_FALSE(::IsIconic(childA));
        // Still two, a.pic and b.pic, however often a.pic was named.
        EXPECT_EQ(pictures->GetDocuments().size(), 2u) << "no second document";
    }
    fs::remove_all(dir, ec);
}

TEST_F(Mdi, MenusAndAcceleratorsFollowTheActiveChildsTemplate)
{
    EXPECT_EQ(frame->GetMenu(), frame->m_hMenuDefault);
    // Ctrl+G is in the accelerators of both kinds but runs a different command in each, so the two
    // counters tell which table translated the key. The counts go to picture 1, then note 1 with
    // picture unchanged, then picture 2.
    PictureView::commands = NoteView::commands = 0;
    HWND p = open(pictures);
    EXPECT_EQ(menuBar(), (std::vector<std::string>{"&File", "&Picture", "&Window"}));
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "mdi_menu_picture"));
    press('G');
    EXPECT_EQ(PictureView::commands, 1);
    open(notes);
    EXPECT_EQ(menuBar(), (std::vector<std::string>{"&File", "&Note", "&Window"}));
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "mdi_menu_note"));
    press('G');
    EXPECT_EQ(NoteView::commands, 1);
    EXPECT_EQ(PictureView::commands, 1);
    frame->MDIActivate(CWnd::FromHandle(p));
    // Read without draining the queue: the menu has to be switched by the time MDIActivate
    // returns.
    EXPECT_EQ(menuBar(), (std::vector<std::string>{"&File", "&Picture", "&Window"}));
    press('G');
    EXPECT_EQ(PictureView::commands, 2);
    // With no child the frame's own menu comes back.
    app().CloseAllDocuments(FALSE);
    mfctest::drain();
    EXPECT_EQ(frame->GetMenu(), frame->m_hMenuDefault);
    EXPECT_EQ(textOf(frame->m_hWnd), "MDI Test");
}

// A key typed in a window as the person types it: through the program's
// message loop with its accelerators.
void typeIn(HWND h, int key, Qt::KeyboardModifiers mods, const QString& text = {})
{
    // Delivers the key to the Qt widget behind the window, unlike press(), which builds a Windows
    // message itself. This way the widget's own editing of the key is tested along with the
    // accelerators.
    QWidget* w = kvWidgetOfWindow(h);
    ASSERT_TRUE(w);
    // An editable combo box holds its text field as a child widget, and that field is what
    // receives the typing, so the event is sent there. A window whose widget is itself a line edit
    // is left as it is.
    if (auto* line = w->findChild<QLineEdit*>(); line && !qobject_cast<QLineEdit*>(w)) w = line;
    // The program's filter is installed for this one key and taken out again at the end. The only
    // early return lies above this line, so the filter is not left behind.
    kvSetGuiMessageFilter([](MSG* m) { return app().PreTranslateMessage(m) != FALSE; });
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &up);
    mfctest::drain();
    kvSetGuiMessageFilter({});
}

TEST_F(Mdi, AFocusedTextFieldKeepsItsEditingKeysFromTheAccelerators)
{
    open(pictures);
    CView* view = frame->MDIGetActive()->GetActiveView();
    ASSERT_TRUE(view);
    // The fields are children of the view, not of the frame, so a key they do not keep can reach
    // the commands of PictureView, whose counters are checked.
    HWND edit = ::CreateWindowExA(0, "Edit", "12.5 mm", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 4, 4, 120, 22,
                                  view->m_hWnd, nullptr, nullptr, nullptr);
    HWND combo = ::CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 4, 30, 120, 200,
                                   view->m_hWnd, nullptr, nullptr, nullptr);
    HWND list = ::CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 4, 56, 120, 200,
                                  view->m_hWnd, nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit && combo && list);
    // The order of the rows matters. Ctrl+A in the edit selects its text and the Delete of the
    // next row removes that selection, which is how the text comes to be empty after the loop. The
    // last row shows that a drop-down list has no text to edit, so Ctrl+A goes to the frame there.
    struct Case {
        const char* what;
        HWND to;
        int key;
        Qt::KeyboardModifiers mods;
        int selectAlls, deletes, commands; // the frame's commands the key runs
    } cases[] = {
        {"Ctrl+A in an edit", edit, Qt::Key_A, Qt::ControlModifier, 0, 0, 0},
        {"Delete in an edit", edit, Qt::Key_Delete, Qt::NoModifier, 0, 0, 0},
        {"Ctrl+A in an editable combo", combo, Qt::Key_A, Qt::ControlModifier, 0, 0, 0},
        {"Ctrl+G in an edit stays the frame's", edit, Qt::Key_G, Qt::ControlModifier, 0, 0, 1},
        {"Ctrl+A in a drop-down list", list, Qt::Key_A, Qt::ControlModifier, 1, 0, 0},
    };
    // By default the accelerators come first, also in a text field.
    ::SetFocus(edit);
    mfctest::drain();
    PictureView::selectAlls = 0;
    typeIn(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(PictureView::selectAlls, 1) << "the frame's Ctrl+A from an edit";
    // Keeping the keys is opt-in. The same Ctrl+A in the same edit counted one command just above
    // with the flag off, and has to count none in the first row with it on.
    frame->m_bFieldsKeepEditingKeys = TRUE;
    for (const Case& c : cases) {
        PictureView::selectAlls = PictureView::deletes = PictureView::commands = 0;
        ::SetFocus(c.to);
        mfctest::drain();
        typeIn(c.to, c.key, c.mods);
        EXPECT_EQ(PictureView::selectAlls, c.selectAlls) << c.what;
        EXPECT_EQ(PictureView::deletes, c.deletes) << c.what;
        EXPECT_EQ(PictureView::commands, c.commands) << c.what;
    }
    // The edit's own Ctrl+A selected its whole text and its Delete removed it.
    char text[32] = "?";
    ::GetWindowTextA(edit, text, int(sizeof text));
    // The field began as "12.5 mm". An empty text proves that the two keys reached the edit, not
    // just that the frame ignored them.
    EXPECT_STREQ(text, "");
    // Outside a text field the same keys are the frame's.
    PictureView::selectAlls = PictureView::deletes = 0;
    // press() addresses the view itself, so no text field is the target although the flag is still
    // on.
    press('A');
    EXPECT_EQ(PictureView::selectAlls, 1);
    // Built by hand because press() holds Ctrl and this accelerator is the plain Delete key. A
    // true result from the filter means the key was taken as a command, so it is not dispatched.
    MSG del{view->m_hWnd, WM_KEYDOWN, VK_DELETE, 1, 0, {}};
    EXPECT_TRUE(app().PreTranslateMessage(&del));
    EXPECT_EQ(PictureView::deletes, 1);
}

// The entry's state the frame's routing gives a command, as a menu shows it.
struct MenuState : CCmdUI {
    BOOL enabled = TRUE;
    // -1 stands for "SetCheck was not called", which sets an entry nobody answered for apart from
    // one that was explicitly unchecked with 0.
    int checked = -1;
    // The overrides store the answers in the object, so the routing can be asked about an entry
    // without a menu being open.
    void Enable(BOOL on) override { enabled = on; }
    void SetCheck(int n) override { checked = n; }
};

TEST_F(Mdi, TheStatusBarEntryOfAChildsMenuIsTheMainFramesBar)
{
    open(pictures);
    auto state = [&] {
        MenuState s;
        s.m_nID = ID_VIEW_STATUS_BAR;
        // TRUE disables a command for which no handler is found, so an entry that is still enabled
        // shows that some object on the frame's route answered.
        s.DoUpdate(frame, TRUE);
        return s;
    };
    // The bar is a local object, so its window is destroyed at the end of the test, while the
    // object and the frame both still exist.
    CStatusBar bar;
    ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM, AFX_IDW_STATUS_BAR));
    frame->RecalcLayout();
    mfctest::drain();
    // The child frame has none of its own: the main frame's bar answers.
    MenuState shown = state();
    EXPECT_TRUE(shown.enabled);
    EXPECT_EQ(shown.checked, 1);
    // The command toggles the bar, so one send takes it from shown and checked to hidden and
    // unchecked.
    frame->SendMessage(WM_COMMAND, ID_VIEW_STATUS_BAR);
    mfctest::drain();
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_EQ(state().checked, 0);
    bar.DestroyWindow();
}

TEST_F(Mdi, WindowCommandsCascadeAndTileTheChildren)
{
    open(pictures);
    open(notes);
    HWND top = open(pictures);
    const CRect area = clientArea();
    // One step is a caption plus a sizing border, enough to leave the caption of the child behind
    // in view. With a caption of 18 and a border of 4 the corners would be 0, 22 and 44.
    const int step = ::GetSystemMetrics(SM_CYCAPTION) + ::GetSystemMetrics(SM_CYFRAME);

    frame->SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
    mfctest::drain();
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "mdi_cascade"));
    // The active child is on top and last in the row; each one a step further.
    EXPECT_EQ(::GetWindow(client(), GW_CHILD), top);
    using Corner = std::pair<int, int>;
    // Collected from the top of the Z order down, so the active child, which was placed last,
    // comes first and the corners run from the largest offset to zero.
    std::vector<Corner> corners;
    for (HWND h = ::GetWindow(client(), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        corners.emplace_back(placeOf(h).left, placeOf(h).top);
    EXPECT_EQ(corners, (std::vector<Corner>{{2 * step, 2 * step}, {step, step}, {0, 0}}));

    // sameX says the children stand in one column and share their left side, sameY that they stand
    // in one row and share their top.
    struct Case {
        UINT command;
        const char* shot;
        CSize size; // of every child
        bool sameX, sameY;
    } cases[] = {
        {ID_WINDOW_TILE_HORZ, "mdi_tile_horizontal", {area.Width(), area.Height() / 3}, true, false},
        {ID_WINDOW_TILE_VERT, "mdi_tile_vertical", {area.Width() / 3, area.Height()}, false, true},
    };
    for (const Case& c : cases) {
        frame->SendMessage(WM_COMMAND, c.command);
        mfctest::drain();
        ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, c.shot));
        std::vector<CRect> rects;
        for (HWND h = ::GetWindow(client(), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) rects.push_back(placeOf(h));
        ASSERT_EQ(rects.size(), 3u);
        for (const CRect& r : rects) {
            // The division by three can leave a remainder that some child has to take up. In a
            // client 400 high the quotient is 133 and the heights can be 133, 133 and 134, so one
            // pixel of difference is allowed.
            EXPECT_NEAR(r.Width(), c.size.cx, 1) << c.shot;
            EXPECT_NEAR(r.Height(), c.size.cy, 1) << c.shot;
            if (c.sameX) EXPECT_EQ(r.left, 0) << c.shot;
            if (c.sameY) EXPECT_EQ(r.top, 0) << c.shot;
        }
        // The children cover the client without overlapping.
        int covered = 0;
        for (size_t i = 0; i < rects.size(); ++i) {
            covered += rects[i].Width() * rects[i].Height();
            // Starting at i + 1 compares a pair once and no child with itself.
            for (size_t j = i + 1; j < rects.size(); ++j) {
                RECT inter;
                EXPECT_FALSE(::IntersectRect(&inter, &rects[i], &rects[j])) << c.shot;
            }
        }
        // Together with the overlap check this rules out gaps: three rectangles that do not
        // overlap and whose areas add up to the client's leave nothing uncovered as long as they
        // lie inside it. The sum is exact, so the remainder allowed above must not be lost.
        EXPECT_EQ(covered, area.Width() * area.Height()) << c.shot;
    }
}

TEST_F(Mdi, AMaximisedChildHandsItsStateToTheNextAndFollowsTheClientsSize)
{
    HWND a = open(pictures);
    HWND b = open(notes);
    frame->MDIMaximize(CWnd::FromHandle(b));
    BOOL maximized = FALSE;
    frame->MDIGetActive(&maximized);
    EXPECT_TRUE(maximized);
    // A maximised child fills the client exactly, with no border reaching outside it.
    EXPECT_EQ(placeOf(b), clientArea());
    frame->MDIActivate(CWnd::FromHandle(a));
    // The state belongs to the active position rather than to one child: activating a maximises it
    // and b gives the state up.
    EXPECT_TRUE(::IsZoomed(a));
    EXPECT_FALSE(::IsZoomed(b));
    // A child that comes up while one is maximised comes up maximised.
    HWND c = open(pictures);
    EXPECT_TRUE(::IsZoomed(c));
    EXPECT_FALSE(::IsZoomed(a));
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "mdi_maximised"));
    frame->MoveWindow(0, 0, 700, 500);
    mfctest::drain();
    // The child is not told about the new size by the test; it has to follow when the frame
    // resizes the client.
    EXPECT_EQ(placeOf(c), clientArea());
    // Closing it maximises the one that takes its place.
    ::SendMessageA(c, WM_SYSCOMMAND, SC_CLOSE, 0);
    mfctest::drain();
    // The child that was active before c is a, since it was activated after b. So a comes up, not
    // b, and takes the maximised state with it.
    EXPECT_EQ(active(), a);
    EXPECT_TRUE(::IsZoomed(a));
    frame->MDIRestore(CWnd::FromHandle(a));
    EXPECT_FALSE(::IsZoomed(a));
}

TEST_F(Mdi, CtrlF6VisitsEveryChildAndCtrlF4ClosesTheActiveOne)
{
    HWND a = open(pictures);
    HWND b = open(notes);
    HWND c = open(pictures);
    // With c active, three presses go from c to b, to a and back to c, so the ring closes after as
    // many steps as there are children. With Shift it runs the other way, from c straight to a,
    // and one more plain press returns from a to c.
    std::vector<HWND> seen;
    for (int i = 0; i < 3; ++i) {
        press(VK_F6);
        seen.push_back(active());
    }
    EXPECT_EQ(seen, (std::vector<HWND>{b, a, c}));
    press(VK_F6, true);
    EXPECT_EQ(active(), a);
    press(VK_F6);
    EXPECT_EQ(active(), c);
    // Closing the active child activates the one active before it.
    frame->MDIActivate(CWnd::FromHandle(b));
    // Activating b and then c makes b the last one active before c, whatever the key presses above
    // have left as the order.
    frame->MDIActivate(CWnd::FromHandle(c));
    press(VK_F4);
    EXPECT_FALSE(::IsWindow(c));
    EXPECT_EQ(active(), b);
    // The closed child's entry is gone and the rest keep their places, with the check mark on the
    // child that took over.
    EXPECT_EQ(windowList(), (std::vector<std::string>{"&1 Picture1", "*&2 Note1"}));
    EXPECT_EQ(textOf(frame->m_hWnd), "MDI Test - Note1");
}

// A closing active child hears its deactivation before the next one is
// activated, and so does the last one: its view lets go of what it holds
// for the active view.
TEST_F(Mdi, AClosingActiveChildsViewIsDeactivatedBeforeItGoes)
{
    HWND a = open(pictures);
    HWND b = open(notes);
    // The second row depends on the first: closing b must activate a before a can be closed as the
    // active child. The last close hears just its own deactivation, because there is nothing left
    // to activate.
    const struct {
        HWND closing;
        std::vector<std::pair<HWND, bool>> heard;
    } cases[] = {{b, {{b, false}, {a, true}}}, {a, {{a, false}}}};
    for (const auto& k : cases) {
        ASSERT_EQ(active(), k.closing);
        // Opening the children was recorded too, so the list is emptied right before the close.
        KindView::activations.clear();
        ::SendMessageA(k.closing, WM_SYSCOMMAND, SC_CLOSE, 0);
        mfctest::drain();
        EXPECT_FALSE(::IsWindow(k.closing));
        // The frame handles are compared as plain values, since the closed window no longer
        // exists. That its handle was recorded at all shows that the view still had its frame when
        // it was deactivated.
        EXPECT_EQ(KindView::activations, k.heard) << "closing " << (k.closing == a ? "a" : "b");
    }
    EXPECT_EQ(active(), nullptr);
}

TEST_F(Mdi, TheWindowListActivatesItsChildrenAndOffersMoreAfterNine)
{
    for (int i = 0; i < 10; ++i) open(pictures);
    std::vector<std::string> list = windowList();
    // Ten children give ten entries, but not one for each: nine children and then the entry for
    // the dialog, so Picture10 is not listed by name.
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list[0], "&1 Picture1");
    EXPECT_EQ(list[8], "&9 Picture9");
    EXPECT_EQ(list[9], "&More Windows...");
    // Child entries count up from the first id, so adding 1 chooses the second child.
    frame->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD + 1);
    mfctest::drain();
    EXPECT_EQ(textOf(active()), "Picture2");
    EXPECT_EQ(windowList()[1], "*&2 Picture2");
    // More Windows... lists all ten with the active one selected; OK activates the chosen one.
    struct Case {
        bool accept;
        const char* active;
    } cases[] = {{true, "Picture10"}, {false, "Picture2"}};
    for (const Case& c : cases) {
        // Children carry their list ids as control ids in the client, so the second one can be
        // looked up like a dialog item. Activating it before both rows gives the cancelled one a
        // known state to keep.
        frame->MDIActivate(CWnd::FromHandle(::GetDlgItem(client(), AFX_IDM_FIRST_MDICHILD + 1)));
        std::vector<std::string> listed;
        int selected = -1;
        // The driver works the dialog while the command that opened it is still running. It
        // captures local variables by reference, so it is removed as soon as the command returns.
        kvSetSelectWindowDriver([&](HWND dlg) {
            HWND list = ::GetDlgItem(dlg, 100);
            for (int i = 0, n = int(::SendMessageA(list, LB_GETCOUNT, 0, 0)); i < n; ++i) {
                char t[64] = {};
                ::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(t));
                listed.emplace_back(t);
            }
            // Read before the selection is changed below, so it is the dialog's own choice: index
            // 1, the active Picture2. The driver then selects index 9, the tenth child, and either
            // accepts or cancels.
            selected = int(::SendMessageA(list, LB_GETCURSEL, 0, 0));
            mfctest::screenshot(dlg, "mdi_select_window");
            ::SendMessageA(list, LB_SETCURSEL, 9, 0);
            ::SendMessageA(dlg, WM_COMMAND, c.accept ? IDOK : IDCANCEL, 0);
        });
        // The id after the nine listed children belongs to the entry that opens the dialog.
        frame->SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD + 9);
        kvSetSelectWindowDriver({});
        mfctest::drain();
        ASSERT_EQ(listed.size(), 10u);
        EXPECT_EQ(listed[9], "Picture10");
        EXPECT_EQ(selected, 1);
        EXPECT_EQ(textOf(active()), c.active);
    }
}

TEST_F(Mdi, ANewWindowOnADocumentNumbersItsFramesUntilOneIsLeft)
{
    HWND first = open(pictures);
    frame->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    mfctest::drain();
    HWND second = active();
    ASSERT_NE(second, first);
    // The number after the colon appears on the first frame too once a second one shows the same
    // document, and goes again when one frame is left.
    EXPECT_EQ(textOf(first), "Picture1:1");
    EXPECT_EQ(textOf(second), "Picture1:2");
    EXPECT_EQ(textOf(frame->m_hWnd), "MDI Test - Picture1:2");
    // Closing one of them keeps the document.
    press(VK_F4);
    EXPECT_FALSE(::IsWindow(second));
    // Asserted to be exactly one document, so the second close below really is the one that ends
    // it.
    ASSERT_EQ(pictures->GetDocuments().size(), 1u);
    EXPECT_EQ(textOf(first), "Picture1");
    EXPECT_EQ(textOf(frame->m_hWnd), "MDI Test - Picture1");
    // The last one takes the document with it.
    press(VK_F4);
    EXPECT_TRUE(pictures->GetDocuments().empty());
    EXPECT_EQ(frame->GetMenu(), frame->m_hMenuDefault);
}

TEST_F(Mdi, TilingNeverMakesAChildSmallerThanItsMinimumTrackingSize)
{
    frame->MoveWindow(0, 0, 340, 280);
    mfctest::drain();
    for (int i = 0; i < 4; ++i) open(notes);
    // Makes sure the case is a real one: four children tiled in two rows would have to be lower
    // than 150. If larger system metrics or a larger frame left more room, the checks below would
    // pass without testing the limit.
    ASSERT_LT(clientArea().Height() / 2, 150); // two rows would be lower than allowed
    frame->MDITile(MDITILE_VERTICAL);
    for (HWND h = ::GetWindow(client(), GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // When the room does not suffice the children keep 150 x 150 and may overlap or reach past
        // the client, instead of shrinking to fit.
        EXPECT_GE(placeOf(h).Width(), 150);
        EXPECT_GE(placeOf(h).Height(), 150);
    }
}

} // namespace

namespace {

TEST_F(Mdi, ArrangeIconsLinesUpTheMinimisedChildrenAlongTheBottom)
{
    HWND a = open(pictures);
    HWND b = open(notes);
    HWND c = open(pictures);
    ::ShowWindow(a, SW_MINIMIZE);
    ::ShowWindow(c, SW_MINIMIZE);
    frame->SendMessage(WM_COMMAND, ID_WINDOW_ARRANGE);
    const CRect area = clientArea();
    const int cx = ::GetSystemMetrics(SM_CXMINIMIZED), cy = ::GetSystemMetrics(SM_CYMINIMIZED);
    ASSERT_GT(cx, 0);
    ASSERT_GT(cy, 0);
    // Icons are lined up from the left in slots one icon wide, with their lower side on the
    // client's. With icons of 160 x 24 in a client 400 high, a would be at (0, 376, 160, 400) and
    // c at (160, 376, 320, 400). The child that is not minimised takes no slot.
    EXPECT_EQ(placeOf(a), CRect(0, area.bottom - cy, cx, area.bottom));
    EXPECT_EQ(placeOf(c), CRect(cx, area.bottom - cy, 2 * cx, area.bottom));
    // Tiling leaves the icons where they are and gives the rest the client.
    frame->SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ);
    // As the one child that is not minimised, b gets the whole client, including the strip where
    // the icons stand.
    EXPECT_EQ(placeOf(b), area);
    EXPECT_EQ(placeOf(a), CRect(0, area.bottom - cy, cx, area.bottom));
}

TEST_F(Mdi, APressInAnInactiveChildsViewActivatesIt)
{
    HWND a = open(pictures);
    open(notes);
    // Tiled side by side, so that the inactive child's view is not hidden under the active one and
    // can be clicked.
    frame->SendMessage(WM_COMMAND, ID_WINDOW_TILE_VERT);
    mfctest::drain();
    // The permanent lookup returns the object created for the window, not a temporary wrapper, so
    // the downcast can find the real child frame and its view.
    auto* child = DYNAMIC_DOWNCAST(CMDIChildWnd, CWnd::FromHandlePermanent(a));
    ASSERT_TRUE(child && child->GetActiveView());
    mfctest::click(child->GetActiveView()->m_hWnd, QPoint(20, 40));
    EXPECT_EQ(active(), a);
    EXPECT_EQ(menuBar(), (std::vector<std::string>{"&File", "&Picture", "&Window"}));
    EXPECT_EQ(textOf(frame->m_hWnd), "MDI Test - Picture1");
}

TEST_F(Mdi, TheClientMakesAndDestroysChildrenByItsMessages)
{
    HWND framed = open(pictures);
    // A child of a plain window class, without a framework frame, document or view. Position is
    // left to the client and the size is fixed at 200 x 120. The structure is a local, which
    // suffices because SendMessageA returns after the window has been made.
    MDICREATESTRUCTA mcs{"Static", "Plain", nullptr, CW_USEDEFAULT, CW_USEDEFAULT, 200, 120, WS_VISIBLE, 0};
    auto plain = reinterpret_cast<HWND>(::SendMessageA(client(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    ASSERT_TRUE(plain);
    EXPECT_EQ(::GetParent(plain), client());
    // The style was not asked for in the structure; the client adds it to the children it creates.
    EXPECT_TRUE(::GetWindowLongA(plain, GWL_EXSTYLE) & WS_EX_MDICHILD);
    EXPECT_EQ(reinterpret_cast<HWND>(::SendMessageA(client(), WM_MDIGETACTIVE, 0, 0)), plain);
    EXPECT_EQ(placeOf(plain).Width(), 200);
    // A window that is none of the framework's frames leaves the frame its own menu.
    EXPECT_EQ(frame->GetMenu(), frame->m_hMenuDefault);
    ::SendMessageA(client(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(plain), 0);
    EXPECT_FALSE(::IsWindow(plain));
    EXPECT_EQ(active(), framed);
    // Destroying the plain child leaves no entry behind, and the framework's child is active and
    // checked again.
    EXPECT_EQ(windowList(), (std::vector<std::string>{"*&1 Picture1"}));
}

TEST_F(Mdi, TheTemplateLoadsTheMenusOfItsOleRoles)
{
    // A template of its own, not added to the program, so the shared pair is left unchanged. The
    // two existing menu resources serve for the other roles: position 1, the popup after File,
    // reads Note or Picture and so tells which resource was loaded for which role.
    CMultiDocTemplate t(IDR_PICTURE, RUNTIME_CLASS(PictureDoc), RUNTIME_CLASS(ChildFrame), RUNTIME_CLASS(PictureView));
    t.SetContainerInfo(IDR_NOTE);
    t.SetServerInfo(IDR_NOTE, IDR_PICTURE, RUNTIME_CLASS(ChildFrame), RUNTIME_CLASS(NoteView));
    ASSERT_TRUE(t.m_hMenuInPlace);
    EXPECT_EQ(menuText(t.m_hMenuInPlace, 1), "&Note");
    ASSERT_TRUE(t.m_hMenuInPlaceServer);
    EXPECT_EQ(menuText(t.m_hMenuInPlaceServer, 1), "&Picture");
    EXPECT_TRUE(t.m_hAccelEmbedding);
    EXPECT_EQ(t.m_pOleFrameClass, RUNTIME_CLASS(ChildFrame));
    EXPECT_EQ(t.m_pOleViewClass, RUNTIME_CLASS(NoteView));
}

// ---- the child frames' captions -------------------------------------------------------------------

// A mouse event at a screen point, delivered to a window's widget as Qt would.
void mouseAt(HWND h, QEvent::Type type, POINT screen, Qt::MouseButtons held)
{
    QWidget* w = kvWidgetOfWindow(h);
    // The window may be gone when a queued event arrives, for example after its close button has
    // done its work; the event is then dropped.
    if (!w) return;
    CRect wr;
    ::GetWindowRect(h, &wr);
    // Measured from the outer corner of the window, border and caption included, because the
    // widget covers the frame as well as the client area.
    QPoint local(screen.x - wr.left, screen.y - wr.top);
    // In Qt a move names no button as its cause; the buttons that are down are passed separately
    // in held.
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A press on a child's frame, two moves and a release (or Escape), the later
// ones delivered while the layer's move or size loop runs.
void dragFrom(HWND h, POINT from, POINT to, bool escape = false)
{
    // The press at the end may not return until the drag is over, since the move or size loop runs
    // inside it. The rest of the drag is therefore queued beforehand. Each step queues the next
    // one when it runs, which keeps moves and release in order. The points are captured by value.
    // A drag from x 100 to 140 passes through 120.
    POINT mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    QTimer::singleShot(0, [=] {
        mouseAt(h, QEvent::MouseMove, mid, Qt::LeftButton);
        QTimer::singleShot(0, [=] {
            mouseAt(h, QEvent::MouseMove, to, Qt::LeftButton);
            QTimer::singleShot(0, [=] {
                // With Escape no release follows: the key alone has to end the loop.
                if (escape)
                    ::PostMessageA(h, WM_KEYDOWN, VK_ESCAPE, 1);
                else
                    mouseAt(h, QEvent::MouseButtonRelease, to, Qt::NoButton);
            });
        });
    });
    mouseAt(h, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mfctest::drain();
}

// Turns a point counted from the window's outer corner, not from its client area, into screen
// coordinates, so captions and borders can be addressed with small positive numbers.
POINT screenOfWindowPoint(HWND h, int x, int y)
{
    CRect wr;
    ::GetWindowRect(h, &wr);
    return {wr.left + x, wr.top + y};
}

// A pixel of a child frame as it draws itself, whatever covers it.
QColor pixelOf(HWND child, int x, int y)
{
    // Pending activations and repaints are finished first, so the picture shows the present state.
    // A window without a widget gives an invalid colour.
    mfctest::drain();
    QWidget* w = kvWidgetOfWindow(child);
    return w ? w->grab().toImage().pixelColor(x, y) : QColor();
}

QColor sysColor(int index)
{
    COLORREF c = ::GetSysColor(index);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Within a step of the caption's gradient.
bool near(const QColor& a, const QColor& b)
{
    // The channels are compared one by one, because a difference in one must not be balanced by
    // another.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

TEST_F(Mdi, ChildFramesHaveACaptionThatShowsWhichOneIsActive)
{
    HWND a = open(pictures);
    HWND b = open(notes);
    frame->MDICascade();
    mfctest::drain();
    const int border = ::GetSystemMetrics(SM_CXFRAME), caption = ::GetSystemMetrics(SM_CYCAPTION);
    // The client area starts below the frame's border and caption.
    CRect wr, cr;
    ::GetWindowRect(b, &wr);
    ::GetClientRect(b, &cr);
    POINT org{0, 0};
    ::ClientToScreen(b, &org);
    // The sunken edge is part of the frame only when the style asks for it. With a border of 4, a
    // caption of 18 and an edge of 2 the client would start 24 pixels down.
    const int edge = (::GetWindowLongA(b, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? ::GetSystemMetrics(SM_CXEDGE) : 0;
    EXPECT_EQ(org.y - wr.top, border + caption + edge);
    // The calculation in the other direction: the client's size, grown by the window's own styles,
    // must give back the size of the window. Code that sizes a child by its client area relies on
    // the two agreeing.
    CRect adjusted(0, 0, cr.Width(), cr.Height());
    ::AdjustWindowRectEx(&adjusted, DWORD(::GetWindowLongA(b, GWL_STYLE)), FALSE,
                         DWORD(::GetWindowLongA(b, GWL_EXSTYLE)));
    EXPECT_EQ(adjusted.Width(), wr.Width());
    EXPECT_EQ(adjusted.Height(), wr.Height());
    // Active and inactive colours where the caption starts.
    EXPECT_TRUE(near(pixelOf(b, border, border), sysColor(COLOR_ACTIVECAPTION)));
    // The pixel is the first one inside the border, where the gradient has hardly begun, so it can
    // be compared with the plain system colour.
    EXPECT_TRUE(near(pixelOf(a, border, border), sysColor(COLOR_INACTIVECAPTION)));
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "mdi_captions"));
    frame->MDIActivate(CWnd::FromHandle(a));
    EXPECT_TRUE(near(pixelOf(a, border, border), sysColor(COLOR_ACTIVECAPTION)));
    EXPECT_TRUE(near(pixelOf(b, border, border), sysColor(COLOR_INACTIVECAPTION)));
}

TEST_F(Mdi, TheCaptionAndEdgesAnswerTheirHitTestCodes)
{
    HWND a = open(pictures);
    frame->MDIRestore(CWnd::FromHandle(a));
    ::SetWindowPos(a, nullptr, 10, 10, 300, 200, SWP_NOZORDER);
    // The points below are for a window of 300 x 200. The caption's buttons are counted from the
    // right border: with a border of 4, close is hit at x 286, maximise at 268 and minimise at
    // 252. The corner rows at 5 check that a corner reaches further along the edge than its
    // outermost pixels.
    const int b = ::GetSystemMetrics(SM_CXFRAME), cap = ::GetSystemMetrics(SM_CYCAPTION);
    struct Case {
        int x, y;
        LRESULT hit;
    } cases[] = {
        {150, b + cap / 2, HTCAPTION},
        {b + 4, b + cap / 2, HTSYSMENU},
        {300 - b - 10, b + cap / 2, HTCLOSE},
        {300 - b - 28, b + cap / 2, HTMAXBUTTON},
        {300 - b - 44, b + cap / 2, HTMINBUTTON},
        {1, 100, HTLEFT},
        {298, 100, HTRIGHT},
        {150, 1, HTTOP},
        {150, 198, HTBOTTOM},
        {1, 1, HTTOPLEFT},
        {298, 198, HTBOTTOMRIGHT},
        {5, 198, HTBOTTOMLEFT},
        {298, 5, HTTOPRIGHT},
        {150, 100, HTCLIENT},
    };
    for (const Case& c : cases) {
        POINT s = screenOfWindowPoint(a, c.x, c.y);
        // The hit test takes screen coordinates, packed as two 16-bit halves, so the window's own
        // points are converted first.
        EXPECT_EQ(::SendMessageA(a, WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y)), c.hit) << c.x << "," << c.y;
    }
}

TEST_F(Mdi, DraggingTheCaptionMovesAChildAndDraggingAnEdgeSizesIt)
{
    HWND a = open(pictures);
    HWND b = open(notes);
    ::SetWindowPos(a, nullptr, 10, 10, 300, 220, SWP_NOZORDER);
    ::SetWindowPos(b, nullptr, 60, 60, 300, 220, SWP_NOZORDER);
    mfctest::drain();
    const int border = ::GetSystemMetrics(SM_CXFRAME), cap = ::GetSystemMetrics(SM_CYCAPTION);
    // A press on the inactive one's caption activates it, then moves it.
    POINT from = screenOfWindowPoint(a, 100, border + cap / 2);
    dragFrom(a, from, POINT{from.x + 40, from.y + 30});
    EXPECT_EQ(active(), a);
    // The window began at (10, 10, 310, 230), and a drag by 40 and 30 shifts both corners by as
    // much without changing the size.
    EXPECT_EQ(placeOf(a), CRect(50, 40, 350, 260));
    // Escape puts it back where the drag began.
    from = screenOfWindowPoint(a, 100, border + cap / 2);
    // The moves have already shifted the window when Escape comes, so the old rectangle must be
    // restored, not just left alone.
    dragFrom(a, from, POINT{from.x + 70, from.y + 5}, true);
    EXPECT_EQ(placeOf(a), CRect(50, 40, 350, 260));
    // The bottom-right corner sizes both ways; never below the frame's minimum (150 x 150).
    from = screenOfWindowPoint(a, 298, 218);
    dragFrom(a, from, POINT{from.x + 25, from.y + 35});
    // Only the right and lower sides follow the corner: 350 + 25 and 260 + 35.
    EXPECT_EQ(placeOf(a), CRect(50, 40, 375, 295));
    from = screenOfWindowPoint(a, 1, 100);
    dragFrom(a, from, POINT{from.x + 400, from.y});
    // The left side stops when the width is down to 150, at 375 - 150 = 225, and the right side
    // stays. Without the limit the drag by 400 would carry the left side past the right one.
    EXPECT_EQ(placeOf(a), CRect(225, 40, 375, 295));
    // The pointer counts only inside the client: the caption stays reachable.
    from = screenOfWindowPoint(a, 60, border + cap / 2);
    CRect area = clientArea();
    POINT origin{0, 0};
    ::ClientToScreen(client(), &origin);
    dragFrom(a, from, POINT{origin.x - 500, origin.y - 500});
    CRect moved = placeOf(a);
    // The pointer is held at the client's top-left corner, and the point by which the caption was
    // grabbed ends up there. The window itself therefore lies 60 pixels left of the client, with
    // that point still in reach.
    EXPECT_EQ(moved.left + 60, area.left);
    EXPECT_EQ(moved.top + border + cap / 2, area.top);
}

TEST_F(Mdi, CaptionButtonsMaximiseRestoreAndCloseTheirChild)
{
    HWND a = open(pictures);
    HWND b = open(notes);
    ::SetWindowPos(b, nullptr, 20, 20, 300, 220, SWP_NOZORDER);
    mfctest::drain();
    const int border = ::GetSystemMetrics(SM_CXFRAME), cap = ::GetSystemMetrics(SM_CYCAPTION);
    // A release away from the button does nothing.
    POINT maxButton = screenOfWindowPoint(b, 300 - border - 28, border + cap / 2);
    // A button acts on the release and only if the pointer is still over it. The next drag begins
    // and ends on the same point, which makes it a plain click.
    dragFrom(b, maxButton, POINT{maxButton.x + 60, maxButton.y + 60});
    EXPECT_FALSE(::IsZoomed(b));
    dragFrom(b, maxButton, maxButton);
    ASSERT_TRUE(::IsZoomed(b));
    EXPECT_EQ(placeOf(b), clientArea());
    // Maximised it shows no caption; its buttons sit on the frame's menu bar.
    CRect wr, cr;
    ::GetWindowRect(b, &wr);
    ::GetClientRect(b, &cr);
    // A few pixels of border may remain, but far less than the height of a caption.
    EXPECT_LE(wr.Height() - cr.Height(), 4);
    // The buttons are the entries of the bar drawn as bitmaps, and they are collected from left to
    // right, so their order is checked as well.
    std::vector<UINT> buttons;
    HMENU bar = frame->GetMenu();
    for (int i = 0, n = ::GetMenuItemCount(bar); i < n; ++i)
        if (::GetMenuState(bar, UINT(i), MF_BYPOSITION) & MF_BITMAP) buttons.push_back(::GetMenuItemID(bar, i));
    EXPECT_EQ(buttons, (std::vector<UINT>{SC_MINIMIZE, SC_RESTORE, SC_CLOSE}));
    EXPECT_EQ(menuBar().front(), "&File"); // the template's popups keep their places
    mfctest::drain();
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "mdi_maximised_buttons"));
    // The bar's Restore button, clicked.
    QWidget* fw = kvWidgetOfWindow(frame->m_hWnd);
    ASSERT_TRUE(fw);
    QToolButton* restore = nullptr;
    // Found by its accessible name among the frame's tool buttons. Hidden ones are passed over,
    // since a button that is not shown could not be clicked by the user.
    for (QToolButton* t : fw->findChildren<QToolButton*>())
        if (t->accessibleName() == QStringLiteral("Restore") && t->isVisible()) restore = t;
    ASSERT_TRUE(restore);
    restore->click();
    mfctest::drain();
    EXPECT_FALSE(::IsZoomed(b));
    buttons.clear();
    // The handle is asked for again rather than reused, so the check reads the bar the frame has
    // after the restore.
    bar = frame->GetMenu();
    for (int i = 0, n = ::GetMenuItemCount(bar); i < n; ++i)
        if (::GetMenuState(bar, UINT(i), MF_BYPOSITION) & MF_BITMAP) buttons.push_back(::GetMenuItemID(bar, i));
    EXPECT_TRUE(buttons.empty());
    // A double click on the caption maximises too.
    POINT title = screenOfWindowPoint(b, 80, border + cap / 2);
    QWidget* bw = kvWidgetOfWindow(b);
    mouseAt(b, QEvent::MouseButtonPress, title, Qt::LeftButton);
    mouseAt(b, QEvent::MouseButtonRelease, title, Qt::NoButton);
    {
        CRect r;
        ::GetWindowRect(b, &r);
        QPoint local(title.x - r.left, title.y - r.top);
        // Qt sends a double click in place of the second press, after a full first press and
        // release, so the sequence is press, release, double click, release.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(local), QPointF(bw->mapToGlobal(local)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bw, &dbl);
        mouseAt(b, QEvent::MouseButtonRelease, title, Qt::NoButton);
    }
    mfctest::drain();
    EXPECT_TRUE(::IsZoomed(b));
    // Restored first, so that the size set next applies to a normal window and the close button
    // can be found from a width of 300.
    frame->MDIRestore(CWnd::FromHandle(b));
    mfctest::drain();
    // The close button closes its child and its document.
    ::SetWindowPos(b, nullptr, 20, 20, 300, 220, SWP_NOZORDER);
    POINT closeButton = screenOfWindowPoint(b, 300 - border - 10, border + cap / 2);
    dragFrom(b, closeButton, closeButton);
    // The release has run the whole close, and the child opened before it is active again.
    EXPECT_FALSE(::IsWindow(b));
    EXPECT_EQ(active(), a);
}

} // namespace
