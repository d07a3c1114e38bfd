// The explorer-mode file dialog: its list, types and folders, the child
// dialog below the standard controls with its notifications and queries,
// the checks of OK and the results in the caller's buffer.
#include "mfc/filedlg.h"
#include "mfc/testing.h"
#include "mfc_test_util.h"

#include <QApplication>
#include <QMouseEvent>

#include <filesystem>
#include <fstream>

using mfctest::app;

namespace {

// A dialog that writes down each of these callbacks by name as it arrives, so a test can compare
// their order afterwards. The driver lambdas run inside DoModal and read the same object by
// reference, which lets them look at the state while the windows still exist.
class Recorder : public CFileDialog {
public:
    using CFileDialog::CFileDialog;
    std::vector<std::string> events;
    std::vector<std::string> paths;
    // The folder reported at the latest folder change, empty until the first one.
    std::string folderSeen;
    // How many more times OnFileNameOK is to refuse the name.
    int refusals = 0;
    BOOL OnInitDialog() override
    {
        // The base class runs first, so "init" is logged only after its own initialisation.
        CFileDialog::OnInitDialog();
        events.push_back("init");
        return TRUE;
    }

protected:
    void OnInitDone() override { events.push_back("initdone"); }
    void OnFileNameChange() override
    {
        events.push_back("sel");
        // Asked during the notification itself, so this list has one entry for each "sel" event
        // and its last entry is the final selection.
        paths.push_back(GetPathName().str());
    }
    void OnFolderChange() override
    {
        events.push_back("folder");
        // This object is attached to the child window, so the folder query has to go to its
        // parent, the explorer dialog.
        char buf[1024] = {};
        ::SendMessageA(::GetParent(m_hWnd), CDM_GETFOLDERPATH, sizeof buf, reinterpret_cast<LPARAM>(buf));
        folderSeen = buf;
    }
    void OnTypeChange() override { events.push_back("type"); }
    BOOL OnFileNameOK() override
    {
        events.push_back("ok");
        // A nonzero return keeps the dialog open. With refusals at 1 the first call returns TRUE
        // and leaves 0, and the second returns FALSE and leaves -1, so later calls accept too.
        return refusals-- > 0;
    }
};

// Reads the labels of the first column through list view messages, in the order shown. Folders
// come back with a trailing slash, which is how the tests tell them from files.
std::vector<std::string> listed(HWND dlg)
{
    HWND list = ::GetDlgItem(dlg, lst1);
    std::vector<std::string> out;
    const int n = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // A fresh zeroed buffer for each row, so a read that fails gives an empty label and not
        // the previous row's.
        char buf[260] = {};
        LVITEMA it{};
        it.iSubItem = 0;
        it.pszText = buf;
        it.cchTextMax = sizeof buf;
        ::SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(i), reinterpret_cast<LPARAM>(&it));
        out.emplace_back(buf);
    }
    return out;
}

// The match is exact, including case and a folder's slash: "b.PIC" and "Sub/" are found where
// "b.pic" and "Sub" are not. Gives -1 when no row has the label.
int rowOf(HWND dlg, const std::string& label)
{
    auto names = listed(dlg);
    auto it = std::find(names.begin(), names.end(), label);
    return it == names.end() ? -1 : int(it - names.begin());
}

// Selects a row by its label, replacing the selection unless add is set. The old selection is
// cleared before the lookup, so an unknown label leaves nothing selected. The ASSERT returns from
// this helper only; the calling driver carries on.
void select(HWND dlg, const std::string& label, bool add = false)
{
    HWND list = ::GetDlgItem(dlg, lst1);
    LVITEMA it{};
    // Limits the change to the selected bit, so the focus and other states stay as they are.
    it.stateMask = LVIS_SELECTED;
    if (!add) {
        // Row -1 stands for all rows, so this one message deselects the whole list.
        it.state = 0;
        ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&it));
    }
    const int row = rowOf(dlg, label);
    ASSERT_GE(row, 0) << label;
    it.state = LVIS_SELECTED;
    ::SendMessageA(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&it));
}

// A real double click on the row's label.
void doubleClick(HWND dlg, const std::string& label)
{
    HWND list = ::GetDlgItem(dlg, lst1);
    const int row = rowOf(dlg, label);
    ASSERT_GE(row, 0) << label;
    RECT r{};
    // The message reads the wanted part of the row from the left field, then overwrites the whole
    // rectangle with the answer.
    r.left = LVIR_LABEL;
    ::SendMessageA(list, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    QWidget* w = kvWidgetOfWindow(list);
    ASSERT_NE(w, nullptr);
    // Just inside the label's left edge and halfway down the row: top 20 and bottom 36 would give
    // y 28.
    const QPointF p(r.left + 5, (r.top + r.bottom) / 2.0);
    const QPointF g = w->mapToGlobal(p);
    // Qt delivers the second press of a double click as MouseButtonDblClick, so the sequence has
    // one plain press but two releases.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, so a release reports none held.
        QMouseEvent e(t, p, g, Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    mfctest::drain();
}

// Sends the command a pressed button would send. SendMessage returns after the dialog has handled
// it, so callers can look at the result at once. No mouse is involved, and whether the button is
// enabled is not checked.
void click(HWND dlg, int id)
{
    ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg, id)));
}

// Replaces the whole text of the name box; the tests then click OK to have it acted on.
void type(HWND dlg, const char* text)
{
    ::SetDlgItemTextA(dlg, edt1, text);
}

// Gives a control's rectangle in the client coordinates of dlg, so that controls with different
// parents can be compared. The RECT is mapped as two points, hence the count of 2.
RECT rectIn(HWND dlg, HWND c)
{
    RECT r{};
    ::GetWindowRect(c, &r);
    ::MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Gives each test a freshly built folder tree and an empty result buffer, and takes the driver
// away afterwards.
class ExplorerDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        dir = mfctest::scratch() + "/explorer";
        // The tests compare whole listings, so a file left by an earlier run would break them.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir + "/Sub");
        std::filesystem::create_directories(dir + "/alpha");
        // The upper-case extension checks that *.pic ignores case, c.dat matches neither named
        // type, and inner.pic can be listed only after entering Sub.
        for (const char* f : {"b.PIC", "a.pic", "notes.txt", "c.dat", "Sub/inner.pic"})
            std::ofstream(dir + "/" + f) << "x";
    }
    void TearDown() override
    {
        // The drivers capture the test's locals by reference and must not outlive them.
        kvSetExplorerDialogDriver({});
        // GetDlgItem on a CWnd can create temporary wrapper objects; they are dropped here so that
        // none carries over into the next test.
        CWnd::DeleteTempMap();
    }
    std::string dir;
    char buffer[1024] = {};
};

// Pairs of label and patterns separated by bars and closed by two; a semicolon separates several
// patterns of one type.
const char kExplorerFilter[] = "Pictures|*.pic|Texts|*.txt;*.text|All|*.*||";

} // namespace

TEST_F(ExplorerDialog, ListsFoldersFirstFiltersByTypeAndHandsTheChildItsNotifications)
{
    Recorder dlg(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST,
                 kExplorerFilter);
    // The structure holds bare pointers, so the strings and the buffer must live until DoModal has
    // returned.
    dlg.m_ofn.lpstrInitialDir = dir.c_str();
    dlg.m_ofn.hInstance = mfctest::resources();
    dlg.m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_FILE_CHILD);
    dlg.m_ofn.lpstrFile = buffer;
    dlg.m_ofn.nMaxFile = sizeof buffer;
    std::vector<std::string> pictures, texts;
    std::string livePath, caption;
    bool childBelow = false, childIsObject = false;
    // The driver works on the open dialog from inside DoModal. What it sees is copied to locals,
    // since the windows are gone by the time the expectations run.
    kvSetExplorerDialogDriver([&](HWND h) {
        childIsObject = dlg.m_hWnd && ::GetParent(dlg.m_hWnd) == h && dlg.GetDlgItem(IDC_FILE_WIDE);
        // The template's controls lie below the standard ones, inside the dialog.
        RECT note = rectIn(h, ::GetDlgItem(dlg.m_hWnd, IDC_FILE_NOTE));
        RECT types = rectIn(h, ::GetDlgItem(h, cmb1));
        RECT client{};
        ::GetClientRect(h, &client);
        // A rectangle's bottom lies just outside it, so equal values mean that the controls touch
        // without overlapping.
        childBelow = note.top >= types.bottom && note.bottom <= client.bottom;
        // Taken before the type box is touched, so it shows the first type's files. CB_SETCURSEL
        // sends no notification of its own, which is why CBN_SELCHANGE is sent by hand after each
        // change.
        pictures = listed(h);
        ::SendMessageA(::GetDlgItem(h, cmb1), CB_SETCURSEL, 1, 0);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), LPARAM(::GetDlgItem(h, cmb1)));
        texts = listed(h);
        ::SendMessageA(::GetDlgItem(h, cmb1), CB_SETCURSEL, 0, 0);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), LPARAM(::GetDlgItem(h, cmb1)));
        select(h, "b.PIC");
        // Asked before OK, so this path comes from the live selection and not from the finished
        // result.
        livePath = dlg.GetPathName().str();
        char c[64] = {};
        ::GetWindowTextA(h, c, sizeof c);
        caption = c;
        mfctest::screenshot(h, "explorer_file_dialog");
        click(h, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(childIsObject);
    EXPECT_TRUE(childBelow);
    EXPECT_EQ(caption, "Open");
    // Folders come before files, each group sorted without regard to case. Plain byte order would
    // put "Sub/" ahead of "alpha/".
    EXPECT_EQ(pictures, (std::vector<std::string>{"..", "alpha/", "Sub/", "a.pic", "b.PIC"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"..", "alpha/", "Sub/", "notes.txt"}));
    EXPECT_EQ(livePath, dir + "/b.PIC");
    EXPECT_EQ(dlg.GetPathName().str(), dir + "/b.PIC");
    EXPECT_EQ(dlg.GetFileName().str(), "b.PIC");
    // The filter index counts from 1 while the combo box counts from 0, so going back to entry 0
    // gives 1.
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
    // Guards the range of three events taken from the front below.
    ASSERT_GE(dlg.events.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(dlg.events.begin(), dlg.events.begin() + 3),
              (std::vector<std::string>{"init", "initdone", "folder"}));
    EXPECT_EQ(std::count(dlg.events.begin(), dlg.events.end(), "type"), 2);
    EXPECT_EQ(dlg.events.back(), "ok");
    EXPECT_EQ(dlg.paths.back(), dir + "/b.PIC");
    // The object must no longer be attached to a window once the modal loop has ended.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(ExplorerDialog, NavigatesByDoubleClickTypedFolderAndAncestorsAndFiltersByATypedPattern)
{
    Recorder dlg(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_ENABLEHOOK, kExplorerFilter);
    dlg.m_ofn.lpstrInitialDir = dir.c_str();
    std::vector<std::string> inSub, inAlphaTyped, afterUp, pattern;
    std::string folderAfterClick;
    kvSetExplorerDialogDriver([&](HWND h) {
        doubleClick(h, "Sub/");
        inSub = listed(h);
        // The double click has already led to OnFolderChange, which stored the folder.
        folderAfterClick = dlg.folderSeen;
        doubleClick(h, "..");
        // The text names a folder, so OK enters it and the dialog stays open.
        type(h, "alpha");
        click(h, IDOK);
        inAlphaTyped = listed(h);
        // The folder combo lists the ancestors, the current folder last.
        HWND folders = ::GetDlgItem(h, cmb2);
        // With the current folder last, at n - 1, its parent is at n - 2: of five entries, index 3
        // is chosen.
        const int n = int(::SendMessageA(folders, CB_GETCOUNT, 0, 0));
        ::SendMessageA(folders, CB_SETCURSEL, WPARAM(n - 2), 0);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(cmb2, CBN_SELCHANGE), LPARAM(folders));
        afterUp = listed(h);
        // A typed pattern takes the place of the selected type's patterns. It matches c.dat
        // despite the case, and folders stay listed.
        type(h, "*.DAT");
        click(h, IDOK);
        pattern = listed(h);
        click(h, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(inSub, (std::vector<std::string>{"..", "inner.pic"}));
    EXPECT_EQ(folderAfterClick, dir + "/Sub");
    EXPECT_EQ(inAlphaTyped, (std::vector<std::string>{".."}));
    EXPECT_EQ(afterUp, (std::vector<std::string>{"..", "alpha/", "Sub/", "a.pic", "b.PIC"}));
    EXPECT_EQ(pattern, (std::vector<std::string>{"..", "alpha/", "Sub/", "c.dat"}));
}

TEST_F(ExplorerDialog, MultipleSelectionComesBackAsFolderAndNames)
{
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, kExplorerFilter);
    dlg.m_ofn.lpstrInitialDir = dir.c_str();
    dlg.m_ofn.lpstrFile = buffer;
    dlg.m_ofn.nMaxFile = sizeof buffer;
    std::string edit;
    kvSetExplorerDialogDriver([&](HWND h) {
        select(h, "a.pic");
        // Adds to the selection, where the call before it started a new one.
        select(h, "b.PIC", true);
        char e[256] = {};
        ::GetDlgItemTextA(h, edt1, e, sizeof e);
        edit = e;
        click(h, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(edit, "\"a.pic\" \"b.PIC\"");
    // With several names the buffer holds the folder, then each name, all separated by nulls.
    // Reading it as one C string therefore stops after the folder.
    EXPECT_EQ(std::string(buffer), dir);
    std::vector<std::string> names;
    // Each call joins the folder with the next name and moves pos on; pos becomes null after the
    // last name.
    for (POSITION pos = dlg.GetStartPosition(); pos;) names.push_back(dlg.GetNextPathName(pos).str());
    EXPECT_EQ(names, (std::vector<std::string>{dir + "/a.pic", dir + "/b.PIC"}));
}

TEST_F(ExplorerDialog, OkChecksTheNameBeforeTheDialogEnds)
{
    struct Case {
        const char* what;
        BOOL open;
        DWORD flags;
        const char* defExt;
        const char* typed;
        // Matters only in the cases that expect a message box.
        int reply;     // the message box's answer
        int refusals;  // OnFileNameOK keeps the dialog open this often
        size_t buffer; // the caller's buffer size
        INT_PTR result;
        // Compared only when the result is IDOK, so the cancelled cases leave it empty.
        const char* path; // below dir, the result's
        size_t boxes;
    };
    // Two rows show the default extension from both sides: "c.dat" already has an extension and
    // keeps it despite "pic", while "new" becomes "new.pic". The overwrite rows differ only in the
    // answer, which decides between IDCANCEL and IDOK.
    const Case cases[] = {
        {"missing file to open", TRUE, OFN_FILEMUSTEXIST, nullptr, "gone.pic", IDOK, 0, 1024, IDCANCEL, "", 1},
        {"missing file allowed", TRUE, 0, nullptr, "gone.pic", IDOK, 0, 1024, IDOK, "gone.pic", 0},
        {"open takes the name as typed", TRUE, OFN_FILEMUSTEXIST, "pic", "c.dat", IDOK, 0, 1024, IDOK, "c.dat", 0},
        {"default extension", FALSE, 0, "pic", "new", IDOK, 0, 1024, IDOK, "new.pic", 0},
        {"overwrite refused", FALSE, OFN_OVERWRITEPROMPT, nullptr, "a.pic", IDNO, 0, 1024, IDCANCEL, "", 1},
        {"overwrite accepted", FALSE, OFN_OVERWRITEPROMPT, nullptr, "a.pic", IDYES, 0, 1024, IDOK, "a.pic", 1},
        {"no prompt asked", FALSE, 0, nullptr, "a.pic", IDNO, 0, 1024, IDOK, "a.pic", 0},
        {"missing folder", FALSE, 0, nullptr, "nowhere/x.pic", IDOK, 0, 1024, IDCANCEL, "", 1},
        {"child refuses once", TRUE, 0, nullptr, "a.pic", IDOK, 1, 1024, IDOK, "a.pic", 0},
        {"buffer too small", TRUE, 0, nullptr, "a.pic", IDOK, 0, 8, IDCANCEL, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder dlg(c.open, c.defExt, nullptr, OFN_EXPLORER | OFN_ENABLEHOOK | c.flags, kExplorerFilter);
        dlg.m_ofn.lpstrInitialDir = dir.c_str();
        // A zeroed buffer of the case's own size; 8 bytes cannot hold the full path of a.pic.
        std::vector<char> buf(c.buffer, '\0');
        dlg.m_ofn.lpstrFile = buf.data();
        dlg.m_ofn.nMaxFile = DWORD(buf.size());
        dlg.refusals = c.refusals;
        int oks = 0;
        mfctest::Answerer boxes(c.reply);
        kvSetExplorerDialogDriver([&](HWND h) {
            type(h, c.typed);
            // A refused name leaves the dialog open for another try.
            for (int i = 0; i < 2 && ::IsWindowVisible(h); ++i) {
                click(h, IDOK);
                ++oks;
                // Without an expected refusal one click is enough. A second one on a rejected name
                // would bring up another message box and spoil the count.
                if (c.refusals == 0) break;
            }
        });
        // A rejected name leaves the dialog open when the driver returns, and DoModal then answers
        // IDCANCEL.
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(boxes.texts.size(), c.boxes);
        if (c.result == IDOK) {
            EXPECT_EQ(std::string(buf.data()), dir + "/" + c.path);
        }
        if (c.refusals) {
            // One call that refuses and one that accepts.
            EXPECT_EQ(std::count(dlg.events.begin(), dlg.events.end(), "ok"), 2);
        }
    }
}

TEST_F(ExplorerDialog, ChildQueriesSetTextsAndHideControls)
{
    // The joined path is a temporary that dies with this statement, so the dialog has to keep its
    // own copy of the name.
    Recorder dlg(FALSE, nullptr, (dir + "/start.pic").c_str(), OFN_EXPLORER | OFN_ENABLEHOOK, kExplorerFilter);
    std::string typedName, path, label;
    bool hidden = false;
    kvSetExplorerDialogDriver([&](HWND h) {
        char buf[512] = {};
        ::SendMessageA(h, CDM_GETSPEC, sizeof buf, reinterpret_cast<LPARAM>(buf));
        typedName = buf;
        // Too small a buffer gets nothing, the answer says what it needs.
        char tiny[4] = {'z', 0, 0, 0};
        // The 'z' shows whether the buffer was written to, while the return value gives the size
        // required.
        const LRESULT need = ::SendMessageA(h, CDM_GETFILEPATH, sizeof tiny, reinterpret_cast<LPARAM>(tiny));
        // Joined into one string so that a single comparison covers both the untouched buffer and
        // the size.
        path = std::string(tiny) + "|" + std::to_string(need);
        dlg.SetControlText(stc3, "Name:");
        ::GetDlgItemTextA(h, stc3, buf, sizeof buf);
        label = buf;
        dlg.HideControl(cmb1);
        hidden = !::IsWindowVisible(::GetDlgItem(h, cmb1));
    });
    // The driver neither accepts nor cancels, which counts as a cancel.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(typedName, "start.pic");
    // "/start.pic" has 10 characters, and the terminating null makes 11.
    EXPECT_EQ(path, "z|" + std::to_string(dir.size() + 11));
    EXPECT_EQ(label, "Name:");
    EXPECT_TRUE(hidden);
}
