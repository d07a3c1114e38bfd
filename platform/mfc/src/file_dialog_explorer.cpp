// The explorer-mode file dialog: the suite's own dialog of a file list, a
// name edit and a type combo, with the caller's child dialog below them. The
// child dialog is the CFileDialog object's window; it hears of the dialog's
// life through CDN_* notifications and asks it through CDM_* messages.
#include "code_dialog_template.h"

#include "mfc/filedlg.h"
#include "mfc/testing.h"
#include "win/user_qt.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <fnmatch.h>
#include <string>
#include <vector>

namespace {

// The test driver shared by kvSetExplorerDialogDriver, init and parentProc. While it is empty,
// init posts no kDriveMessage and the dialog runs for the user alone.
KvExplorerDialogDriver& driver()
{
    static KvExplorerDialogDriver d;
    return d;
}

// Posted once the dialog is up, so that a test driver runs inside its loop.
constexpr UINT kDriveMessage = WM_APP + 0x3F1;

// The standard controls, in pixels of the dialog's client area.
constexpr int kMargin = 8;
constexpr int kListTop = 36;
constexpr int kListWidth = 440;
constexpr int kListHeight = 230;
constexpr int kLabelWidth = 84;
constexpr int kRowHeight = 24;
constexpr int kButtonWidth = 84;
constexpr int kStdWidth = kMargin + kListWidth + kMargin;
// Comes to 338: the list's top at 36, its height of 230, a gap of 8, two rows of 30 and 4 at the
// bottom. placeChild moves the template's controls down by this amount, so a change here shifts
// them too.
constexpr int kStdHeight = kListTop + kListHeight + 8 + 2 * (kRowHeight + 6) + 4;

std::string windowText(HWND h)
{
    // The reported length may exceed the real one, so the buffer is sized by it plus the
    // terminator and then cut back to the first null character.
    int n = ::GetWindowTextLengthA(h);
    std::string s(size_t(std::max(n, 0)) + 1, '\0');
    ::GetWindowTextA(h, s.data(), n + 1);
    s.resize(std::strlen(s.c_str()));
    return s;
}

std::string trim(std::string s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

// Just * and ? count here. ok() uses this to tell a typed pattern from a file name, so a name with
// square brackets is still taken as a file.
bool hasWildcards(const std::string& s)
{
    return s.find_first_of("*?") != std::string::npos;
}

// A pattern list "a;b;c" against a name: case-insensitive, "*.*" and "*"
// match every name (with or without an extension).
bool matches(const std::string& patterns, const std::string& name)
{
    size_t start = 0;
    // With "*.cpp;*.h" the first pass ends at the semicolon, position 5, and start becomes 6; the
    // second ends at 9 and start becomes 10, past the length, which stops the loop. Blank parts
    // between semicolons match nothing.
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        std::string p = trim(patterns.substr(start, end - start));
        if (p == "*.*" || p == "*") return true;
        // FNM_PERIOD makes a leading dot need an explicit match, so "*.txt" leaves out ".txt". The
        // two catch-all patterns return before this and do show such names.
        if (!p.empty() && ::fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Copies text into (size bytes at buffer) as the CDM_ queries answer.
LRESULT answerText(const std::string& text, WPARAM size, LPARAM buffer)
{
    // The answer is the size needed with its terminator, whether or not the text was copied:
    // "/tmp" gives 5. A caller can thus ask with a null buffer first, and a buffer that is too
    // short is left untouched rather than filled in part.
    const LRESULT need = LRESULT(text.size() + 1);
    auto* out = reinterpret_cast<char*>(buffer);
    if (out && size >= text.size() + 1) std::memcpy(out, text.c_str(), text.size() + 1);
    return need;
}

// Quoted names of a multiple selection: "a" "b"; an unquoted text is one name.
std::vector<std::string> splitNames(const std::string& text)
{
    std::vector<std::string> names;
    if (text.find('"') == std::string::npos) {
        if (!text.empty()) names.push_back(text);
        return names;
    }
    // Takes what stands between pairs of quotes and skips whatever lies between the pairs. A
    // missing closing quote lets the name run to the end of the text, and an empty pair adds
    // nothing.
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('"', i);
        if (open == std::string::npos) break;
        size_t close = text.find('"', open + 1);
        if (close == std::string::npos) close = text.size();
        std::string name = text.substr(open + 1, close - open - 1);
        if (!name.empty()) names.push_back(name);
        i = close + 1;
    }
    return names;
}

} // namespace

void kvSetExplorerDialogDriver(KvExplorerDialogDriver d)
{
    driver() = std::move(d);
}

// The state of one run of the dialog. RunExplorer keeps it on its stack, and both window
// procedures reach it through DWLP_USER. parentProc turns messages into calls here: navigate
// changes the folder and refills the controls, ok() turns the name box into a result, and notify
// tells the child. ofn points at the CFileDialog's own m_ofn, so the filter index and the chosen
// paths land directly in the caller's object.
struct KvExplorerDialog {
    struct Entry {
        std::string name;
        bool dir = false;
        long long size = 0;
        QDateTime modified;
    };

    CFileDialog* fd = nullptr;
    OPENFILENAMEA* ofn = nullptr;
    HWND dlg = nullptr;
    HWND child = nullptr;
    // Set by navigate alone, as a cleaned absolute path; join, the folder combo and store build on
    // that form.
    std::string folder;
    std::string typedSpec; // a pattern typed into the name box replaces the type's
    // Kept without its leading dot, because withDefaultExtension adds one.
    std::string defExt;
    // List rows carry an index into this vector, so it must change together with the list.
    // fillList rebuilds both, and Entry pointers taken earlier are dead afterwards.
    std::vector<Entry> entries;
    // Holds back CDN_FOLDERCHANGE while init is still navigating to the start folder; init sends
    // that notification itself once the child is there.
    bool initDone = false;
    // True while fillList rebuilds the rows, so that selection changes caused by the rebuild are
    // ignored.
    bool filling = false;
    bool tooSmall = false;
    // Lets the kDriveMessage handler see that a result has been given already, so it does not
    // cancel over it.
    bool ended = false;

    void end(INT_PTR result)
    {
        ended = true;
        ::EndDialog(dlg, result);
    }

    static KvExplorerDialog* of(HWND h)
    {
        return reinterpret_cast<KvExplorerDialog*>(::GetWindowLongPtrA(h, DWLP_USER));
    }
    HWND item(int id) const { return ::GetDlgItem(dlg, id); }
    bool multi() const { return (ofn->Flags & OFN_ALLOWMULTISELECT) != 0; }

    std::string currentPatterns() const
    {
        if (!typedSpec.empty()) return typedSpec;
        const auto& filters = fd->GetFilters();
        if (filters.empty()) return "*";
        // nFilterIndex counts from 1. With three filters, 0 and 1 both pick the first, and 5 is
        // pulled back to the third.
        int index = std::clamp(int(ofn->nFilterIndex) - 1, 0, int(filters.size()) - 1);
        return filters[size_t(index)].second.str();
    }

    // An absolute name ignores the current folder. Cleaning the path resolves dots, which is how
    // the ".." row works: folder "/a/b" with ".." becomes "/a". It also removes the doubled slash
    // that appears when the folder is "/".
    std::string join(const std::string& name) const
    {
        if (!name.empty() && name[0] == '/') return QDir::cleanPath(QString::fromStdString(name)).toStdString();
        return QDir::cleanPath(QString::fromStdString(folder + "/" + name)).toStdString();
    }

    // The path of the name box now (what CDM_GETFILEPATH answers).
    std::string currentPath() const
    {
        std::vector<std::string> names = splitNames(trim(windowText(item(edt1))));
        // An empty box answers with the folder itself, and several quoted names answer with the
        // first.
        if (names.empty()) return folder;
        return join(names.front());
    }

    // Sends WM_NOTIFY to the child and returns what it left in DWLP_MSGRESULT. The slot is zeroed
    // first, so a handler that sets nothing reads as 0 and not as the answer to an earlier
    // notification. The window is tested again afterwards because a handler may destroy it.
    // Without a child the answer is 0, which ok() takes as consent.
    LRESULT notify(UINT code)
    {
        if (!child || !::IsWindow(child)) return 0;
        OFNOTIFYA n{};
        n.hdr.hwndFrom = dlg;
        n.hdr.idFrom = 0;
        n.hdr.code = code;
        n.lpOFN = ofn;
        ::SetWindowLongPtrA(child, DWLP_MSGRESULT, 0);
        ::SendMessageA(child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
        return ::IsWindow(child) ? ::GetWindowLongPtrA(child, DWLP_MSGRESULT) : 0;
    }

    void createControls()
    {
        HFONT font = reinterpret_cast<HFONT>(::SendMessageA(dlg, WM_GETFONT, 0, 0));
        HINSTANCE inst = AfxGetInstanceHandle();
        // For a child window the menu argument of CreateWindowEx carries the control's id, which
        // item() and the WM_COMMAND cases rely on.
        auto make = [&](DWORD ex, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
            HWND c = ::CreateWindowExA(ex, cls, text, style | WS_CHILD | WS_VISIBLE, x, y, w, h, dlg,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), inst, nullptr);
            if (c && font) ::SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            return c;
        };
        const int editX = kMargin + kLabelWidth;
        // Gives 440 - 84 - 84 - 8 = 264, so the edit spans 92 to 356 and leaves 8 pixels before
        // the button at 364.
        const int editW = kListWidth - kLabelWidth - kButtonWidth - 8;
        const int buttonX = kMargin + kListWidth - kButtonWidth;
        // Creation order is also tab order, and a label's mnemonic moves the focus to the next
        // control that can take it. Each label must therefore be made just before its own control.
        make(0, "Static", "Look &in:", SS_LEFT, kMargin, 11, kLabelWidth - 4, 18, stc4);
        make(0, "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, editX, 6, kListWidth - kLabelWidth, 240,
             cmb2);
        DWORD listStyle = LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP;
        if (!multi()) listStyle |= LVS_SINGLESEL;
        HWND list =
            make(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", listStyle, kMargin, kListTop, kListWidth, kListHeight, lst1);
        if (list) {
            ::SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
            const char* heads[] = {"Name", "Size", "Modified"};
            const int widths[] = {240, 80, 116};
            for (int i = 0; i < 3; ++i) {
                LVCOLUMNA col{};
                col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
                col.fmt = i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
                col.cx = widths[i];
                col.pszText = const_cast<char*>(heads[i]);
                col.iSubItem = i;
                ::SendMessageA(list, LVM_INSERTCOLUMNA, WPARAM(i), reinterpret_cast<LPARAM>(&col));
            }
        }
        const int row1 = kListTop + kListHeight + 8;
        const int row2 = row1 + kRowHeight + 6;
        make(0, "Static", "File &name:", SS_LEFT, kMargin, row1 + 4, kLabelWidth - 4, 18, stc3);
        make(WS_EX_CLIENTEDGE, "Edit", "", ES_AUTOHSCROLL | WS_TABSTOP, editX, row1, editW, kRowHeight - 2, edt1);
        make(0, "Button", fd->m_bOpenFileDialog ? "&Open" : "&Save", BS_DEFPUSHBUTTON | WS_TABSTOP, buttonX, row1,
             kButtonWidth, kRowHeight, IDOK);
        make(0, "Static", "Files of &type:", SS_LEFT, kMargin, row2 + 4, kLabelWidth - 4, 18, stc2);
        make(0, "ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, editX, row2, editW, 240, cmb1);
        make(0, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, buttonX, row2, kButtonWidth, kRowHeight, IDCANCEL);
        HWND ro = make(0, "Button", "Open as &read-only", BS_AUTOCHECKBOX | WS_TABSTOP, editX, row2 + kRowHeight + 4,
                       editW, 18, chx1);
        // The suite never offers read-only opening.
        if (ro) ::ShowWindow(ro, SW_HIDE);
        ::SendMessageA(dlg, DM_SETDEFID, IDOK, 0);
    }

    void fillTypes()
    {
        HWND combo = item(cmb1);
        for (const auto& [name, patterns] : fd->GetFilters()) {
            std::string shown = name.str();
            ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        }
        const int count = int(fd->GetFilters().size());
        if (count > 0) {
            int index = std::clamp(int(ofn->nFilterIndex) - 1, 0, count - 1);
            // The clamped index is written back, so the caller's structure names the filter that
            // is shown even if it came in as 0 or too large. With no filters it is left as it was.
            ofn->nFilterIndex = DWORD(index + 1);
            ::SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0);
        }
    }

    void fillFolders()
    {
        HWND combo = item(cmb2);
        ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
        std::vector<std::string> chain;
        QDir d(QString::fromStdString(folder));
        // Climbs from the current folder to the root, then reverses: "/home/a" is listed as "/",
        // "/home", "/home/a", with the last one selected. The items are full paths, since
        // parentProc reads the chosen text back and navigates to it. CB_SETCURSEL sends no
        // CBN_SELCHANGE, so this does not start another navigation.
        while (true) {
            chain.push_back(d.absolutePath().toStdString());
            if (d.isRoot() || !d.cdUp()) break;
        }
        std::reverse(chain.begin(), chain.end());
        for (const auto& f : chain) ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
        ::SendMessageA(combo, CB_SETCURSEL, WPARAM(chain.size() - 1), 0);
    }

    void fillList()
    {
        entries.clear();
        QDir d(QString::fromStdString(folder));
        const std::string patterns = currentPatterns();
        const auto infos = d.entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot,
                                           QDir::DirsFirst | QDir::Name | QDir::IgnoreCase);
        // The parent row comes first and is left out at the root. Folders skip the pattern test
        // below, so the user can still move around under a narrow filter.
        if (!d.isRoot()) entries.push_back({"..", true, 0, {}});
        for (const QFileInfo& fi : infos) {
            const std::string name = fi.fileName().toStdString();
            if (fi.isDir()) {
                entries.push_back({name, true, 0, fi.lastModified()});
            } else if (matches(patterns, name)) {
                entries.push_back({name, false, fi.size(), fi.lastModified()});
            }
        }
        HWND list = item(lst1);
        // Deleting and inserting rows can raise LVN_ITEMCHANGED; without this guard
        // selectionChanged would notify the child from a half-built list.
        filling = true;
        ::SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            LVITEMA it{};
            it.mask = LVIF_TEXT | LVIF_PARAM;
            it.iItem = int(i);
            // The slash is put on the label alone. Entry::name stays plain because join makes
            // paths from it.
            std::string label = e.dir && e.name != ".." ? e.name + "/" : e.name;
            it.pszText = label.data();
            // The index travels with the row, so entryOfRow does not depend on the row's position.
            it.lParam = LPARAM(i);
            const int row = int(::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
            // Sizes from 1024 bytes are rounded up to whole KB: 1024 shows "1 KB" and 1025 shows
            // "2 KB".
            std::string size = e.dir           ? std::string("Folder")
                               : e.size < 1024 ? std::to_string(e.size) + " B"
                                               : std::to_string((e.size + 1023) / 1024) + " KB";
            std::string when = e.modified.isValid()
                                   ? e.modified.toString(QStringLiteral("yyyy-MM-dd hh:mm")).toStdString()
                                   : std::string();
            LVITEMA sub{};
            sub.iSubItem = 1;
            sub.pszText = size.data();
            ::SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&sub));
            sub.iSubItem = 2;
            sub.pszText = when.data();
            ::SendMessageA(list, LVM_SETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&sub));
        }
        filling = false;
    }

    // False when the folder cannot be listed (the dialog stays where it was).
    bool navigate(const std::string& to)
    {
        QFileInfo fi(QString::fromStdString(to));
        // The test comes before any change, so a refusal leaves the folder and both lists as they
        // were. An empty path fails here as well, which init relies on for its fallbacks.
        if (!fi.isDir() || !fi.isReadable()) return false;
        // Must be set before the two fills, which both read it. A pattern in typedSpec is kept
        // across folders; choosing a type clears it.
        folder = QDir::cleanPath(fi.absoluteFilePath()).toStdString();
        fillFolders();
        fillList();
        if (initDone) notify(CDN_FOLDERCHANGE);
        return true;
    }

    // Returns null when the row does not exist or its index is out of range. The pointer lasts
    // until the next fillList.
    const Entry* entryOfRow(int row) const
    {
        LVITEMA it{};
        it.mask = LVIF_PARAM;
        it.iItem = row;
        if (!::SendMessageA(item(lst1), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return nullptr;
        size_t i = size_t(it.lParam);
        return i < entries.size() ? &entries[i] : nullptr;
    }

    std::vector<const Entry*> selected() const
    {
        std::vector<const Entry*> out;
        HWND list = item(lst1);
        // Starting from -1 makes the search begin at the top row; each hit is the start of the
        // next search, and -1 as the answer ends the loop.
        for (int row = -1; (row = int(::SendMessageA(list, LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED))) >= 0;)
            if (const Entry* e = entryOfRow(row)) out.push_back(e);
        return out;
    }

    void selectionChanged()
    {
        if (filling) return;
        std::vector<std::string> files;
        for (const Entry* e : selected())
            if (!e->dir) files.push_back(e->name);
        // A selection of folders alone leaves the name box untouched, so a typed name survives.
        // One file is written bare, while several are quoted and separated by blanks, the form
        // splitNames reads back. The box is filled before CDN_SELCHANGE goes out, so a child that
        // asks for the path in its handler gets the new one.
        if (!files.empty()) {
            std::string text;
            if (files.size() == 1) {
                text = files.front();
            } else {
                for (const auto& f : files) text += (text.empty() ? "\"" : " \"") + f + "\"";
            }
            ::SetWindowTextA(item(edt1), text.c_str());
        }
        notify(CDN_SELCHANGE);
    }

    void activate(int row)
    {
        const Entry* e = entryOfRow(row);
        if (!e) return;
        if (e->dir) {
            // navigate rebuilds entries when it succeeds, so e must not be used after this call.
            navigate(join(e->name));
            return;
        }
        ::SetWindowTextA(item(edt1), e->name.c_str());
        ok();
    }

    // Returns false in every case, so checkOne can hand its result straight back. The focus goes
    // to the name box for a correction.
    bool refuse(const std::string& text)
    {
        ::MessageBoxA(dlg, text.c_str(), windowText(dlg).c_str(), MB_OK | MB_ICONEXCLAMATION);
        ::SetFocus(item(edt1));
        return false;
    }

    // A name with its default extension when it has none.
    std::string withDefaultExtension(const std::string& path) const
    {
        if (defExt.empty()) return path;
        const size_t slash = path.rfind('/');
        const size_t dot = path.rfind('.');
        // A dot counts when it stands after the last slash. With "txt" as the default, "/a.b/c"
        // becomes "/a.b/c.txt", while "/a/.profile" stays as it is because its leading dot counts
        // too.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
        // Opening takes the name as typed when that file exists.
        if (fd->m_bOpenFileDialog && QFileInfo::exists(QString::fromStdString(path))) return path;
        return path + "." + defExt;
    }

    // Decides whether ok() may go on with one path. A missing parent folder is refused for opening
    // and saving alike; a missing file matters just for opening with OFN_FILEMUSTEXIST, and an
    // existing one just for saving with OFN_OVERWRITEPROMPT. A false result leaves the dialog
    // open.
    bool checkOne(const std::string& path)
    {
        QFileInfo fi(QString::fromStdString(path));
        if (!QFileInfo(fi.absolutePath()).isDir())
            return refuse(path + "\nThe folder does not exist.\nCheck the name and try again.");
        if (fd->m_bOpenFileDialog && (ofn->Flags & OFN_FILEMUSTEXIST) && !fi.exists())
            return refuse(path + "\nFile not found.\nCheck the file name and try again.");
        if (!fd->m_bOpenFileDialog && fi.exists() && (ofn->Flags & OFN_OVERWRITEPROMPT)) {
            std::string q = path + " already exists.\nDo you want to replace it?";
            if (::MessageBoxA(dlg, q.c_str(), windowText(dlg).c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
                return false;
        }
        return true;
    }

    // The result into the caller's buffer; false (and tooSmall) when it does not fit.
    bool store(const std::vector<std::string>& paths)
    {
        std::string block;
        WORD offset = 0, extension = 0;
        if (paths.size() == 1) {
            // For "/a/b.txt" the name offset is 3, the extension offset 5, and the block takes 10
            // bytes with its two null characters. Without a dot in the name the extension offset
            // points at the terminator.
            block = paths.front();
            const size_t slash = block.rfind('/');
            const size_t dot = block.rfind('.');
            offset = WORD(slash == std::string::npos ? 0 : slash + 1);
            extension = WORD(dot != std::string::npos && dot > slash ? dot + 1 : block.size());
            block += '\0';
        } else {
            // Several files are stored as the folder, then the bare names, each ended by a null
            // character, with one more at the end. Files a and b in "/d" take 8 bytes and the name
            // offset is 3. GetNextPathName knows this form by the null character just before that
            // offset.
            block = folder + '\0';
            offset = WORD(folder.size() + 1);
            extension = 0;
            for (const auto& p : paths) block += p.substr(p.rfind('/') + 1) + '\0';
        }
        block += '\0';
        // The size is compared before the copy, so a block that does not fit leaves the caller's
        // buffer and offsets unchanged.
        if (!ofn->lpstrFile || block.size() > ofn->nMaxFile) {
            tooSmall = true;
            return false;
        }
        std::memcpy(ofn->lpstrFile, block.data(), block.size());
        ofn->nFileOffset = offset;
        ofn->nFileExtension = extension;
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0 && paths.size() == 1) {
            // The offset is where the bare name starts in the single path. A title longer than its
            // buffer is cut off and still terminated.
            std::string title = paths.front().substr(offset);
            std::snprintf(ofn->lpstrFileTitle, ofn->nMaxFileTitle, "%s", title.c_str());
        }
        return true;
    }

    // Handles the default button and the activation of a file. Text that names a folder or a
    // pattern changes the view and keeps the dialog open; other text goes through extension,
    // checks, store and CDN_FILEOK, in that order, before the dialog ends.
    void ok()
    {
        std::string text = trim(windowText(item(edt1)));
        if (text.empty()) {
            // With an empty name box the button enters the first selected folder, or does nothing
            // if no folder is selected.
            for (const Entry* e : selected())
                if (e->dir) {
                    navigate(join(e->name));
                    return;
                }
            return;
        }
        std::vector<std::string> names = multi() ? splitNames(text) : std::vector<std::string>{text};
        if (names.size() == 1) {
            const std::string& name = names.front();
            if (hasWildcards(name) && name.find('/') == std::string::npos) {
                // A pattern without a slash becomes the list's filter in place of the chosen type,
                // until another type is picked.
                typedSpec = name;
                fillList();
                return;
            }
            const std::string path = join(name);
            if (QFileInfo(QString::fromStdString(path)).isDir()) {
                if (navigate(path)) ::SetWindowTextA(item(edt1), "");
                return;
            }
        }
        std::vector<std::string> paths;
        // The names are checked one by one before anything is stored, so a refusal halfway leaves
        // the caller's buffer unwritten.
        for (const auto& n : names) {
            std::string p = withDefaultExtension(join(n));
            if (!checkOne(p)) return;
            paths.push_back(p);
        }
        if (paths.empty()) return;
        tooSmall = false;
        // The result is stored before CDN_FILEOK is sent, so the child's handler can already read
        // the chosen paths from the structure. When they do not fit, the dialog ends as cancelled
        // and the child is not asked.
        if (!store(paths)) {
            end(IDCANCEL);
            return;
        }
        if (notify(CDN_FILEOK)) return; // the child keeps the dialog open
        end(IDOK);
    }

    // Makes the child cover the whole client area, behind the standard controls, and fits the
    // dialog around it. A child of 500 by 60 becomes 500 by 398; a narrow one is widened to the
    // 456 pixels the standard controls need.
    void placeChild()
    {
        RECT rc{};
        ::GetWindowRect(child, &rc);
        const int childW = rc.right - rc.left, childH = rc.bottom - rc.top;
        // The template's controls go below the standard ones.
        for (HWND c = ::GetWindow(child, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            // GetWindowRect answers in screen coordinates while SetWindowPos wants those of the
            // child's client area, hence the conversion. Keeping the z-order leaves the sibling
            // chain intact while the loop walks it.
            RECT r{};
            ::GetWindowRect(c, &r);
            POINT p{r.left, r.top};
            ::ScreenToClient(child, &p);
            ::SetWindowPos(c, nullptr, p.x, p.y + kStdHeight, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        const int w = std::max(kStdWidth, childW);
        const int h = kStdHeight + childH;
        ::SetWindowPos(child, HWND_BOTTOM, 0, 0, w, h, SWP_NOACTIVATE);
        resizeDialog(w, h);
    }

    void resizeDialog(int w, int h)
    {
        // w and h are the client size. AdjustWindowRectEx adds frame and caption, which can make
        // left and top negative, so the outer size is taken as a difference.
        RECT rc{0, 0, w, h};
        ::AdjustWindowRectEx(&rc, DWORD(::GetWindowLongA(dlg, GWL_STYLE)), FALSE,
                             DWORD(::GetWindowLongA(dlg, GWL_EXSTYLE)));
        ::SetWindowPos(dlg, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void centre()
    {
        RECT rc{};
        ::GetWindowRect(dlg, &rc);
        RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
        HWND owner = ::GetWindow(dlg, GW_OWNER);
        // Centres over a visible owner, otherwise over the screen.
        if (owner && ::IsWindowVisible(owner)) ::GetWindowRect(owner, &area);
        // The top edge is held at 0 or below it, so a dialog taller than a small owner near the
        // top of the screen keeps its caption in reach.
        const int w = rc.right - rc.left, h = rc.bottom - rc.top;
        ::SetWindowPos(dlg, nullptr, area.left + (area.right - area.left - w) / 2,
                       std::max(0L, long(area.top + (area.bottom - area.top - h) / 2)), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    BOOL init()
    {
        if (ofn->lpstrTitle && *ofn->lpstrTitle)
            ::SetWindowTextA(dlg, ofn->lpstrTitle);
        else
            ::SetWindowTextA(dlg, fd->m_bOpenFileDialog ? "Open" : "Save As");
        // The controls must exist before the types, folders and name are filled in, since those
        // steps look them up by id.
        createControls();
        resizeDialog(kStdWidth, kStdHeight);
        if (ofn->lpstrDefExt) defExt = ofn->lpstrDefExt[0] == '.' ? ofn->lpstrDefExt + 1 : ofn->lpstrDefExt;
        fillTypes();

        std::string initial = ofn->lpstrFile ? ofn->lpstrFile : "";
        std::string start = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
        // The caller's initial folder comes first; without one, the folder of an absolute initial
        // file name is used.
        if (start.empty() && !initial.empty() && initial[0] == '/')
            start = QFileInfo(QString::fromStdString(initial)).absolutePath().toStdString();
        // An empty or unreadable start folder falls back to the current directory, and then to the
        // root.
        if (!navigate(start) && !navigate(QDir::currentPath().toStdString())) navigate("/");
        if (!initial.empty()) {
            std::string name = initial[0] == '/' ? initial.substr(initial.rfind('/') + 1) : initial;
            ::SetWindowTextA(item(edt1), name.c_str());
        }

        // The child can enlarge the dialog, so centring has to wait until it has been made.
        if (ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLEHOOK)) createChild();
        centre();
        // Set after the start navigation. The three calls below then give the child its first
        // notifications in a fixed order, with the controls already filled.
        initDone = true;
        notify(CDN_INITDONE);
        notify(CDN_FOLDERCHANGE);
        notify(CDN_SELCHANGE);
        if (driver()) ::PostMessageA(dlg, kDriveMessage, 0, 0);
        ::SetFocus(item(edt1));
        // FALSE tells the dialog manager that the focus was set here and must not be moved to the
        // first control.
        return FALSE;
    }

    void createChild();
};

namespace {

// The child dialog's procedure: at WM_INITDIALOG the layout is made and the
// file dialog object takes the window over, then the caller's hook sees
// every message the object leaves.
INT_PTR CALLBACK childProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* ex = reinterpret_cast<KvExplorerDialog*>(lParam);
        ex->child = h;
        ::SetWindowLongPtrA(h, DWLP_USER, reinterpret_cast<LONG_PTR>(ex));
        // The layout is done before the object takes the window over, so OnInitDialog finds the
        // controls at their final places.
        ex->placeChild();
        CFileDialog* fd = ex->fd;
        if (!fd->m_hWnd && !fd->SubclassWindow(h)) return FALSE;
        BOOL r = fd->OnInitDialog();
        // The hook expects the OPENFILENAME structure in lParam at this message, not the dialog
        // object that was passed to this procedure.
        if (ex->ofn->lpfnHook) ex->ofn->lpfnHook(h, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(ex->ofn));
        return r;
    }
    auto* ex = KvExplorerDialog::of(h);
    if (ex && ex->ofn->lpfnHook) return INT_PTR(ex->ofn->lpfnHook(h, message, wParam, lParam));
    return FALSE;
}

INT_PTR CALLBACK parentProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* ex = reinterpret_cast<KvExplorerDialog*>(lParam);
        ex->dlg = h;
        ::SetWindowLongPtrA(h, DWLP_USER, reinterpret_cast<LONG_PTR>(ex));
        return ex->init();
    }
    KvExplorerDialog* ex = KvExplorerDialog::of(h);
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG has stored the object.
    if (!ex) return FALSE;
    // A dialog procedure's return value says merely that the message was handled. The real result
    // has to go through DWLP_MSGRESULT, or the sender of a CDM_* message would get TRUE in place
    // of a length.
    auto answer = [h](LRESULT r) {
        ::SetWindowLongPtrA(h, DWLP_MSGRESULT, r);
        return TRUE;
    };
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDOK && code == BN_CLICKED) {
            ex->ok();
            return TRUE;
        }
        if (id == IDCANCEL && code == BN_CLICKED) {
            ex->end(IDCANCEL);
            return TRUE;
        }
        if (id == cmb1 && code == CBN_SELCHANGE) {
            int sel = int(::SendMessageA(ex->item(cmb1), CB_GETCURSEL, 0, 0));
            // The combo counts from 0 and nFilterIndex from 1.
            if (sel >= 0) ex->ofn->nFilterIndex = DWORD(sel + 1);
            // Must be cleared before the refill, since currentPatterns prefers a typed pattern
            // over the chosen type.
            ex->typedSpec.clear();
            ex->fillList();
            ex->notify(CDN_TYPECHANGE);
            return TRUE;
        }
        if (id == cmb2 && code == CBN_SELCHANGE) {
            int sel = int(::SendMessageA(ex->item(cmb2), CB_GETCURSEL, 0, 0));
            int n = sel >= 0 ? int(::SendMessageA(ex->item(cmb2), CB_GETLBTEXTLEN, WPARAM(sel), 0)) : -1;
            if (n >= 0) {
                std::string f(size_t(n) + 1, '\0');
                ::SendMessageA(ex->item(cmb2), CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(f.data()));
                f.resize(std::strlen(f.c_str()));
                // Picking the folder already shown does not refill the list or notify the child.
                if (f != ex->folder) ex->navigate(f);
            }
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (!hdr || hdr->idFrom != UINT_PTR(lst1)) return FALSE;
        if (hdr->code == LVN_ITEMCHANGED) {
            auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
            // The list reports focus changes through the same notification. Comparing the old and
            // new selection bits lets through just the items that were selected or deselected.
            if ((nm->uChanged & LVIF_STATE) && ((nm->uNewState ^ nm->uOldState) & LVIS_SELECTED))
                ex->selectionChanged();
            return TRUE;
        }
        if (hdr->code == LVN_ITEMACTIVATE) {
            ex->activate(reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem);
            return TRUE;
        }
        return FALSE;
    }
    case CDM_GETFILEPATH: return answer(answerText(ex->currentPath(), wParam, lParam));
    case CDM_GETFOLDERPATH: return answer(answerText(ex->folder, wParam, lParam));
    case CDM_GETSPEC: return answer(answerText(trim(windowText(ex->item(edt1))), wParam, lParam));
    case CDM_SETCONTROLTEXT: ::SetDlgItemTextA(h, int(wParam), reinterpret_cast<LPCSTR>(lParam)); return answer(0);
    case CDM_HIDECONTROL:
        if (HWND c = ex->item(int(wParam))) ::ShowWindow(c, SW_HIDE);
        return answer(0);
    case CDM_SETDEFEXT: {
        const char* e = reinterpret_cast<LPCSTR>(lParam);
        // A null pointer clears the default extension, and a leading dot is dropped as in init.
        ex->defExt = e ? (e[0] == '.' ? e + 1 : e) : "";
        return answer(0);
    }
    case kDriveMessage:
        if (driver()) {
            // Runs inside the dialog's loop; whatever it leaves open is cancelled.
            KvExplorerDialogDriver d = driver();
            // The call goes through a local copy, so the running driver stays alive even if it
            // installs another one through kvSetExplorerDialogDriver.
            d(h);
            if (!ex->ended && ::IsWindow(h)) ex->end(IDCANCEL);
        }
        return TRUE;
    default: return FALSE;
    }
}

// A dialog template in memory with no controls. The three zero words after the header stand for no
// menu, the standard dialog class and an empty title, and templates must start on a 4-byte
// boundary.
struct alignas(4) EmptyChildTemplate {
    DLGTEMPLATE head{WS_CHILD | WS_VISIBLE | DS_CONTROL | WS_CLIPSIBLINGS, 0, 0, 0, 0, 0, 0};
    WORD menu = 0, cls = 0, title = 0;
};

} // namespace

void KvExplorerDialog::createChild()
{
    HWND c = nullptr;
    // Without a named template, as when the caller sets just a hook, an empty child still gives
    // the hook and the CFileDialog object a window. childProc runs its WM_INITDIALOG inside these
    // calls, so the child member is set and the layout made by the time they return.
    if ((ofn->Flags & OFN_ENABLETEMPLATE) && ofn->lpTemplateName) {
        HINSTANCE inst = ofn->hInstance ? ofn->hInstance : AfxGetResourceHandle();
        c = ::CreateDialogParamA(inst, ofn->lpTemplateName, dlg, childProc, reinterpret_cast<LPARAM>(this));
    } else {
        static const EmptyChildTemplate empty{};
        c = ::CreateDialogIndirectParamA(AfxGetInstanceHandle(), &empty.head, dlg, childProc,
                                         reinterpret_cast<LPARAM>(this));
    }
    if (c) ::ShowWindow(c, SW_SHOW);
}

INT_PTR CFileDialog::RunExplorer(HWND owner)
{
    kvfx::CodeDialogTemplate t{};
    t.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_CLIPCHILDREN;
    // A provisional size; init replaces it once the controls are made.
    t.head.cx = 300;
    t.head.cy = 200;
    KvExplorerDialog ex;
    ex.fd = this;
    ex.ofn = &m_ofn;
    INT_PTR r =
        ::DialogBoxIndirectParamA(AfxGetInstanceHandle(), &t.head, owner, parentProc, reinterpret_cast<LPARAM>(&ex));
    // The child went with the dialog; the object lets its handle go.
    if (m_hWnd) {
        m_pfnSuper = nullptr;
        Detach();
    }
    // Results other than IDOK, including a failure to create the dialog, count as cancelled.
    return r == IDOK ? IDOK : IDCANCEL;
}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* n = reinterpret_cast<OFNOTIFYA*>(lParam);
    // Just notifications from the explorer dialog, the parent of this window, are handled here;
    // those from the template's own controls go to CDialog.
    if (!(m_ofn.Flags & OFN_EXPLORER) || !n || n->hdr.hwndFrom != ::GetParent(m_hWnd))
        return CDialog::OnNotify(wParam, lParam, pResult);
    switch (n->hdr.code) {
    case CDN_INITDONE: OnInitDone(); break;
    case CDN_SELCHANGE: OnFileNameChange(); break;
    case CDN_FOLDERCHANGE: OnFolderChange(); break;
    case CDN_TYPECHANGE: OnTypeChange(); break;
    case CDN_FILEOK: {
        // A nonzero answer keeps the dialog open. It is put into DWLP_MSGRESULT because
        // KvExplorerDialog::notify reads the child's reply from there.
        const LRESULT keep = OnFileNameOK() ? 1 : 0;
        ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, keep);
        *pResult = keep;
        return TRUE;
    }
    default: return CDialog::OnNotify(wParam, lParam, pResult);
    }
    *pResult = 0;
    return TRUE;
}

// FALSE accepts the chosen files and lets the dialog close.
BOOL CFileDialog::OnFileNameOK()
{
    return FALSE;
}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnTypeChange() {}
void CFileDialog::OnInitDone() {}

void CFileDialog::SetControlText(int nID, LPCSTR lpsz)
{
    // The object's window is the child, while the standard controls belong to its parent, so the
    // request is sent there. Without a window the call does nothing; HideControl and SetDefExt
    // work the same way.
    if (m_hWnd) ::SendMessageA(::GetParent(m_hWnd), CDM_SETCONTROLTEXT, WPARAM(nID), reinterpret_cast<LPARAM>(lpsz));
}

void CFileDialog::HideControl(int nID)
{
    if (m_hWnd) ::SendMessageA(::GetParent(m_hWnd), CDM_HIDECONTROL, WPARAM(nID), 0);
}

void CFileDialog::SetDefExt(LPCSTR lpsz)
{
    if (m_hWnd) ::SendMessageA(::GetParent(m_hWnd), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(lpsz));
}

POSITION CFileDialog::GetStartPosition() const
{
    // A position is 1 + the offset of the next name in the buffer.
    return m_ofn.lpstrFile && *m_ofn.lpstrFile ? reinterpret_cast<POSITION>(uintptr_t(1)) : nullptr;
}

CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    const char* buf = m_ofn.lpstrFile;
    // For a null position this wraps around, but the test on the next line returns before the
    // value is used.
    const size_t at = reinterpret_cast<uintptr_t>(pos) - 1;
    if (!buf || !pos) return CString();
    // In a block of several files a null character ends the folder just before the first name. A
    // single path has a slash there, even when multiple selection was allowed.
    const bool several =
        (m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_ofn.nFileOffset > 0 && buf[m_ofn.nFileOffset - 1] == '\0';
    if (!several) {
        pos = nullptr;
        return CString(buf);
    }
    // Offset 0 stands for the start and is turned into the first name. For "/d" with a and b, the
    // first call reads a at 3, finds b at 5 and sets the position to 6; the second reads b, meets
    // the final null character at 7 and sets the position to null.
    size_t name = at == 0 ? m_ofn.nFileOffset : at;
    std::string folder(buf);
    std::string file(buf + name);
    const size_t next = name + file.size() + 1;
    pos = buf[next] ? reinterpret_cast<POSITION>(uintptr_t(next + 1)) : nullptr;
    // The root already ends in a slash, so none is added to it.
    return CString((folder == "/" ? folder : folder + "/") + file);
}
