// Convert Object: the classes that read an embedded object's data and the
// dialog that offers them (the item's conversion is COleClientItem::ConvertTo).
#include "code_dialog_template.h"

#include "mfc/oledlgs.h"
#include "mfc/testing.h"
#include "win/controls.h"
#include "win/guid.h"
#include "win/registry.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

// Lets the user pick another registered class for an embedded object, then hands the choice to the
// item. DoModal gathers the candidate classes from the registry, runs a dialog whose controls are
// built in code, and leaves the outcome in m_clsidChosen and m_nSelection. DoConvert acts on that
// outcome, so it belongs after DoModal. Entry 0 is the object's own class throughout, and list box
// positions equal positions in m_entries. An installed driver can operate the dialog in place of a
// user.
IMPLEMENT_DYNAMIC(COleConvertDialog, CDialog)

namespace {

// Holds the one driver shared by all convert dialogs; while it is empty, the dialog waits for the
// user.
KvConvertDialogDriver& convertDriver()
{
    static KvConvertDialogDriver d;
    return d;
}

constexpr UINT kConvertDrive = WM_APP + 0x3F4;
constexpr int kConvertCurrent = 100, kConvertList = 101, kConvertResult = 102;

// A text value of HKCR\key, empty when missing or not text. Registry values
// are outside input: at most 1,024 bytes are taken.
std::string classesValue(const std::string& key, const char* name = nullptr)
{
    HKEY h = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return {};
    // The buffer has one byte more than the query may fill, leaving room for a terminator, since
    // registry text need not be stored with one. A value over 1,024 bytes makes the query fail and
    // so reads as missing, not as a cut-off string.
    char buf[1025] = {};
    DWORD size = sizeof buf - 1, type = 0;
    const LSTATUS rc = ::RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    ::RegCloseKey(h);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    buf[std::min<DWORD>(size, sizeof buf - 1)] = 0;
    return buf;
}

std::string lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The formats of a comma-separated list, trimmed and without case.
void addFormats(const std::string& list, std::set<std::string>& out)
{
    size_t at = 0;
    // Using <= lets the last piece, even an empty one, take its turn; blank pieces are skipped. "
    // Foo, ,BAR" adds "foo" and "bar", and an empty list adds nothing.
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string f = list.substr(at, end - at);
        const size_t a = f.find_first_not_of(" \t"), b = f.find_last_not_of(" \t");
        if (a != std::string::npos) out.insert(lower(f.substr(a, b - a + 1)));
        at = end + 1;
    }
}

std::string classKey(REFCLSID clsid)
{
    return "CLSID\\" + kvGuidToString(clsid);
}

// What an object of the class is stored as: its ProgID and its read-write formats.
std::set<std::string> formatsOf(REFCLSID clsid)
{
    // Both sources go into one lower-case set, so readsAny can compare by plain equality. An empty
    // result means that no other class can be matched.
    std::set<std::string> formats;
    const std::string key = classKey(clsid);
    if (std::string progId = classesValue(key + "\\ProgID"); !progId.empty()) formats.insert(lower(progId));
    addFormats(classesValue(key + "\\Conversion\\Readwritable\\Main"), formats);
    return formats;
}

// True when at least one format the class lists as readable or read-writable is among the given
// ones. With formats {"pic.1", "dib"}, a class that lists "DIB, Text" matches through "dib".
bool readsAny(REFCLSID clsid, const std::set<std::string>& formats)
{
    std::set<std::string> read;
    const std::string key = classKey(clsid);
    addFormats(classesValue(key + "\\Conversion\\Readable\\Main"), read);
    addFormats(classesValue(key + "\\Conversion\\Readwritable\\Main"), read);
    return std::any_of(read.begin(), read.end(), [&](const std::string& f) { return formats.count(f) != 0; });
}

} // namespace

void kvSetConvertDialogDriver(KvConvertDialogDriver driver)
{
    convertDriver() = std::move(driver);
}

// Falls back from the class's registered name to its ProgID and then to the GUID text, so even an
// unregistered class has something to show.
CString COleConvertDialog::UserTypeOf(REFCLSID clsid)
{
    const std::string key = classKey(clsid);
    std::string name = classesValue(key);
    if (name.empty()) name = classesValue(key + "\\ProgID");
    if (name.empty()) name = kvGuidToString(clsid);
    return CString(name.c_str());
}

// The class given by the caller, or else the object's own, becomes the preselected list entry. The
// item may be null here; DoModal checks it before use.
COleConvertDialog::COleConvertDialog(COleClientItem* pItem, DWORD dwFlags, CLSID* pClassID, CWnd* pParentWnd)
    : m_pItem(pItem), m_dwFlags(dwFlags)
{
    m_pParentWnd = pParentWnd;
    if (pClassID)
        m_clsidChosen = *pClassID;
    else if (pItem && pItem->m_lpObject)
        m_clsidChosen = pItem->GetClassID();
}

// Needs an item with an object, which DoModal ensures. The own class goes in first and stays out
// of the sort, because index 0 later means "no conversion". Early returns leave just that entry,
// so m_entries is never empty afterwards.
void COleConvertDialog::collectEntries()
{
    m_entries.clear();
    const CLSID own = m_pItem->GetClassID();
    m_entries.push_back({own, UserTypeOf(own)});
    const std::set<std::string> formats = formatsOf(own);
    if (formats.empty()) return;
    HKEY classes = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes) != ERROR_SUCCESS) return;
    std::vector<Entry> others;
    char name[128];
    for (DWORD i = 0;; ++i) {
        // Reset on every pass, because the call overwrites len with the length of the name it
        // returned.
        DWORD len = sizeof name;
        const LSTATUS rc = ::RegEnumKeyExA(classes, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue; // a name too long for a class id
        CLSID clsid{};
        if (!kvGuidFromStringA(name, &clsid) || clsid == own) continue;
        // Only classes an in-process server makes can take the object over.
        if (classesValue(classKey(clsid) + "\\InprocServer32").empty() || !readsAny(clsid, formats)) continue;
        others.push_back({clsid, UserTypeOf(clsid)});
    }
    ::RegCloseKey(classes);
    std::sort(others.begin(), others.end(), [](const Entry& a, const Entry& b) { return a.name.str() < b.name.str(); });
    m_entries.insert(m_entries.end(), others.begin(), others.end());
}

// Ties one run of the dialog to its window. It lives on DoModal's stack, which is long enough
// because the modal call returns only once the dialog has ended.
struct KvConvertRun {
    COleConvertDialog* dialog;
    bool ended = false;

    static INT_PTR CALLBACK proc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto* self = reinterpret_cast<KvConvertRun*>(::GetWindowLongPtrA(h, DWLP_USER));
        switch (msg) {
        case WM_INITDIALOG: {
            // The pointer arrives only with this message. It is stored in the window so that later
            // messages find it again.
            self = reinterpret_cast<KvConvertRun*>(lp);
            ::SetWindowLongPtrA(h, DWLP_USER, lp);
            ::SetWindowTextA(h, "Convert");
            ::MoveWindow(h, 0, 0, 440, 270, FALSE);
            auto make = [h](const char* cls, const char* text, DWORD style, int x, int y, int w, int hh, int id) {
                return kvfx::addDialogChild(h, cls, text, style, x, y, w, hh, id);
            };
            COleConvertDialog* d = self->dialog;
            const std::string current = "Current type: " + d->m_entries.front().name.str();
            make("Static", current.c_str(), 0, 8, 8, 320, 18, kConvertCurrent);
            make("Static", "&Convert to:", 0, 8, 32, 200, 18, -1);
            // LBS_NOTIFY is needed for the selection and double-click messages handled below.
            // LBS_SORT must stay out, since it would break the match between list positions and
            // m_entries.
            HWND list =
                make("ListBox", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 8, 52, 320, 130, kConvertList);
            make("Static", "", 0, 8, 190, 320, 40, kConvertResult);
            make("Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 336, 52, 88, 26, IDOK);
            make("Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 336, 84, 88, 26, IDCANCEL);
            // Stays at 0, the current type, unless m_clsidChosen is among the entries.
            int chosen = 0;
            for (size_t i = 0; i < d->m_entries.size(); ++i) {
                ::SendMessageA(list, LB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(static_cast<const char*>(d->m_entries[i].name)));
                if (d->m_entries[i].clsid == d->m_clsidChosen) chosen = int(i);
            }
            ::SendMessageA(list, LB_SETCURSEL, WPARAM(chosen), 0);
            // Called directly because LB_SETCURSEL sends no LBN_SELCHANGE.
            self->showResult(h);
            // Posted rather than sent, so the driver starts from the message loop, after the
            // dialog has been set up.
            if (convertDriver()) ::PostMessageA(h, kConvertDrive, 0, 0);
            ::SetFocus(list);
            // FALSE keeps the focus just given to the list; TRUE would let the system choose a
            // control.
            return FALSE;
        }
        case WM_COMMAND: {
            const UINT id = LOWORD(wp);
            if (id == kConvertList && HIWORD(wp) == LBN_SELCHANGE) {
                self->showResult(h);
                return TRUE;
            }
            if (id == IDOK || (id == kConvertList && HIWORD(wp) == LBN_DBLCLK)) {
                const int i = self->selected(h);
                if (i < 0) return TRUE; // nothing chosen yet
                COleConvertDialog* d = self->dialog;
                d->m_clsidChosen = d->m_entries[size_t(i)].clsid;
                // Choosing the current type ends with IDOK too, but as noConversion, so DoConvert
                // then changes nothing.
                d->m_nSelection = i == 0 ? COleConvertDialog::noConversion : COleConvertDialog::convertItem;
                self->ended = true;
                ::EndDialog(h, IDOK);
                return TRUE;
            }
            if (id == IDCANCEL) {
                self->ended = true;
                ::EndDialog(h, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        case kConvertDrive:
            if (convertDriver()) {
                // The copy keeps the running driver alive even if it installs another one.
                KvConvertDialogDriver drive = convertDriver();
                drive(h);
                // A driver that leaves the dialog open gets a cancel, so the modal call still
                // returns. EndDialog does not destroy the window at once, so ended is what stops
                // this cancel from replacing a result already given.
                if (!self->ended && ::IsWindow(h)) ::EndDialog(h, IDCANCEL);
            }
            return TRUE;
        default: return FALSE;
        }
    }

    int selected(HWND h) const
    {
        const auto i = int(::SendMessageA(::GetDlgItem(h, kConvertList), LB_GETCURSEL, 0, 0));
        // LB_ERR, sent when nothing is selected, is negative and comes out as -1, as does an index
        // past the entries.
        return i >= 0 && i < int(dialog->m_entries.size()) ? i : -1;
    }

    void showResult(HWND h) const
    {
        const int i = selected(h);
        std::string text;
        const std::string current = dialog->m_entries.front().name.str();
        if (i == 0)
            text = "The selected " + current + " object stays as it is.";
        else if (i > 0)
            text = "Permanently changes the selected " + current + " object to a " +
                   dialog->m_entries[size_t(i)].name.str() + " object.";
        ::SetDlgItemTextA(h, kConvertResult, text.c_str());
    }
};

INT_PTR COleConvertDialog::DoModal()
{
    // Reset first, so a cancelled run, or one without an object, leaves DoConvert nothing to do
    // even if an earlier run chose a class.
    m_nSelection = noConversion;
    if (!m_pItem || !m_pItem->m_lpObject) return IDCANCEL;
    // Must come before the dialog opens, because its setup reads m_entries.front().
    collectEntries();
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!parent)
        if (CWnd* main = AfxGetMainWnd()) parent = main->m_hWnd;
    kvfx::CodeDialogTemplate t{};
    t.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.head.cx = 290;
    t.head.cy = 180;
    KvConvertRun run{this};
    return ::DialogBoxIndirectParamA(AfxGetInstanceHandle(), &t.head, parent, &KvConvertRun::proc,
                                     reinterpret_cast<LPARAM>(&run));
}

BOOL COleConvertDialog::DoConvert(COleClientItem* pItem)
{
    if (!pItem) return FALSE;
    // Keeping the current type counts as success; FALSE is left for a null item or a failed
    // conversion.
    if (m_nSelection != convertItem) return TRUE;
    return pItem->ConvertTo(m_clsidChosen);
}
