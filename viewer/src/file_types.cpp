// The file-type page, its registrations and the desktop defaults, and the
// preferences sheet that holds it with the plug-in page.
#include "file_types.h"

#include "app_services.h"
#include "libraries.h"
#include "res/resource.h"

#include "kbl32c.h"
#include "mfc/atomic_file.h"
#include "win/guid.h"
#include "win/module.h"
#include "win/registry.h"
#include "win/xdg.h"

#include <QMimeDatabase>
#include <QStandardPaths>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace kpv {

namespace {

// {4B628653-9E1B-11D1-B53A-00A02479EE49}
const CLSID kDocumentClass = {0x4B628653, 0x9E1B, 0x11D1, {0xB5, 0x3A, 0x00, 0xA0, 0x24, 0x79, 0xEE, 0x49}};
// {7B793D32-DB64-11D0-8720-0020AF158EA5}
const CLSID kQuickViewClass = {0x7B793D32, 0xDB64, 0x11D0, {0x87, 0x20, 0x00, 0x20, 0xAF, 0x15, 0x8E, 0xA5}};
// {7B793D34-DB64-11D0-8720-0020AF158EA5}
const CLSID kShellExtClass = {0x7B793D34, 0xDB64, 0x11D0, {0x87, 0x20, 0x00, 0x20, 0xAF, 0x15, 0x8E, 0xA5}};

// The viewer, quick view and shell extension names also serve as key names under SOFTWARE\KAVREN.
// UnregisterShellExtension finds its key by the same text, so a changed name would leave keys
// written earlier behind.
constexpr const char* kViewerName = "Kavren Viewer 4";
constexpr const char* kDocumentName = "Kavren Viewer Document";
constexpr const char* kQuickViewName = "Kavren FileViewer 4";
constexpr const char* kShellExtName = "Kavren Explorer Extensions 4";
// Holds, per extension, the desktop entry that TakeDesktopDefault replaced, for
// ReleaseDesktopDefault to put back.
constexpr const char* kDesktopSection = "Preferences\\Desktop";

std::string upper(std::string s)
{
    // toupper is undefined for negative values, so a char above 127 must pass through unsigned
    // char.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The carriage return is trimmed too, since getline leaves it at the end of lines that close with
// CR LF. A blank string gives an empty one.
std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The default value of HKEY_LOCAL_MACHINE\Software\<key>, at most 255
// characters; def when there is none. Below Software, "Classes" is the class
// registry itself, as the class root is the view of it.
std::pair<HKEY, std::string> machineKey(const std::string& key)
{
    // The prefix is matched without regard to case: "Classes\.bmp" and "CLASSES\.bmp" both give
    // HKEY_CLASSES_ROOT with ".bmp". Any other key stays under Software in the machine root.
    if (key.size() > 8 && strncasecmp(key.c_str(), "Classes\\", 8) == 0) return {HKEY_CLASSES_ROOT, key.substr(8)};
    return {HKEY_LOCAL_MACHINE, "Software\\" + key};
}

// An existing but empty value comes back as "", not as def, so callers pass a word such as "error"
// to tell a missing key from an empty one.
std::string loadMachineDefault(const std::string& key, const char* def)
{
    const auto [root, path] = machineKey(key);
    HKEY h = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return def;
    char buffer[256] = {};
    // One byte is held back for the terminator. A value that does not fit makes the query fail,
    // and def is returned instead of a cut text.
    DWORD type = 0, size = sizeof buffer - 1;
    const LSTATUS st = ::RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(h);
    if (st != ERROR_SUCCESS || type != REG_SZ) return def;
    // Registry strings may be stored without their closing null, so one is set at the length the
    // query reported.
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = 0;
    return buffer;
}

// Failure is silent: when the key cannot be made, the earlier value stays and the caller is not
// told.
void saveMachineDefault(const std::string& key, const std::string& value)
{
    const auto [root, path] = machineKey(key);
    HKEY h = nullptr;
    if (::RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h,
                          nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    ::RegCloseKey(h);
}

// The registration rows, written straight into the class registry (each
// helper false at the first key or value it cannot write).
bool setValue(HKEY root, const std::string& key, const char* name, const std::string& value)
{
    // A null name writes the key's default value; setDefault relies on that. The key is created
    // along with missing parents.
    HKEY h = nullptr;
    if (::RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h,
                          nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = ::RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     DWORD(value.size() + 1)) == ERROR_SUCCESS;
    ::RegCloseKey(h);
    return ok;
}

bool setDefault(const std::string& key, const std::string& value)
{
    return setValue(HKEY_CLASSES_ROOT, key, nullptr, value);
}

// Neither answer is examined, so removing a key that does not exist is not an error.
void removeKey(HKEY root, const std::string& key)
{
    ::RegDeleteTreeA(root, key.c_str());
    ::RegDeleteKeyA(root, key.c_str());
}

std::string classText(const CLSID& clsid)
{
    // The text takes 38 characters, braces and hyphens included, and a terminator, so 40 bytes are
    // enough.
    char text[40] = {};
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(clsid.Data1),
                  clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1], clsid.Data4[2], clsid.Data4[3],
                  clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
    return text;
}

// An in-process server of apartment threading, replacing what was there.
bool registerServer(const CLSID& clsid, const std::string& path, const std::string& description)
{
    const std::string key = "CLSID\\" + classText(clsid);
    // The key must be written before its values can be read as a server, and the chain stops at
    // the first failure; what was written by then stays.
    return setDefault(key, description) && setDefault(key + "\\InprocServer32", path) &&
           setValue(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", "Apartment");
}

// The suite's component key: the path as default value and as "Path".
bool registerComponent(const std::string& name, const std::string& path)
{
    const std::string key = "SOFTWARE\\KAVREN\\" + name;
    return setValue(HKEY_LOCAL_MACHINE, key, nullptr, path) && setValue(HKEY_LOCAL_MACHINE, key, "Path", path);
}

// Writes the class text as the default of keys such as "*\shellex\ContextMenuHandlers\KAVRENMenu".
// The array length is deduced, so a root added to a list needs no count to be changed.
template <size_t N>
bool registerHandler(const char* const (&roots)[N], const char* kind, const char* name, const CLSID& clsid)
{
    for (const char* root : roots)
        if (!setDefault(std::string(root) + "\\shellex\\" + kind + "\\" + name, classText(clsid))) return false;
    return true;
}

// Finds the keys by building the same names as registerHandler, so it needs the same roots, kind
// and name.
template <size_t N>
void removeHandler(const char* const (&roots)[N], const char* kind, const char* name)
{
    for (const char* root : roots) removeKey(HKEY_CLASSES_ROOT, std::string(root) + "\\shellex\\" + kind + "\\" + name);
}

// Registering and unregistering share these lists. Taking a root out of one would leave handlers
// already registered under it in place.
const char* const kMenuRoots[] = {"*", "drive", "directory", "folder"};
const char* const kCopyHookRoots[] = {"*", "directory"};
const char* const kSheetRoots[] = {"*"};

// ".jpg" and "jpg" both become " JPG". List items begin with this text, and findItem uses it to
// get from a table entry back to its item.
std::string itemPrefix(const char* extension)
{
    return " " + upper(extension[0] == '.' ? extension + 1 : extension);
}

// Empty when there is no configuration folder; the two callers that change defaults test for this
// before they read or write.
std::string mimeAppsPath()
{
    const std::string config = kvXdgConfigHome();
    return config.empty() ? std::string() : config + "/mimeapps.list";
}

// A file that cannot be opened reads as empty text, which the functions below take as a list
// without any default.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// An unchanged text counts as success without touching the file. The folder is created for the
// user alone if it is missing; mkdir's failure on an existing folder does not matter, because
// opening the file decides.
BOOL writeMimeApps(const std::string& text, const std::string& next)
{
    if (next == text) return TRUE;
    ::mkdir(kvXdgConfigHome().c_str(), 0700);
    CAtomicFile file;
    if (!file.Open(mimeAppsPath())) return FALSE;
    file.Write(next.data(), UINT(next.size()));
    return file.Commit() == 0;
}

// Needs at least one character before ".desktop", so "a.desktop" with its 9 characters is the
// shortest accepted. Characters such as ";", "=", "/" and line breaks are refused, since they
// would alter the row the id is written into.
bool isDesktopId(const std::string& id)
{
    if (id.size() < 9 || id.size() > 255 || id.compare(id.size() - 8, 8, ".desktop") != 0) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

} // namespace

// ---- registrations ------------------------------------------------------------------------------------------

void RegisterViewerDocumentType(const std::string& folder)
{
    // The folder must end with a slash, because file names are appended directly; OnOK passes it
    // that way.
    const std::string path = folder + "kviewer";
    const std::string qpath = folder + "kqview40.dll";
    const std::string clsid = classText(kDocumentClass);
    const std::string classKey = std::string("CLSID\\") + clsid;
    // The quotes keep a path with spaces together as one argument.
    const std::string quoted = " \"%1\"";
    const std::pair<std::string, std::string> rows[] = {
        {std::string(kViewerProgId), kDocumentName},
        {std::string(kViewerProgId) + "\\DefaultIcon", upper(path + ",0")},
        {std::string(kViewerProgId) + "\\shell\\open\\command", upper(path + quoted)},
        {std::string(kViewerProgId) + "\\shell\\print\\command", upper(path + " /p" + quoted)},
        {std::string(kViewerProgId) + "\\shell\\printto\\command", upper(path + " /pt \"%1\" \"%2\" \"%3\" \"%4\"")},
        {std::string(kViewerProgId) + "\\CLSID", clsid},
        {classKey, kDocumentName},
        {classKey + "\\ProgID", kViewerProgId},
        {classKey + "\\InprocHandler32", "ole32.dll"},
        {classKey + "\\LocalServer32", path},
        {classKey + "\\DefaultIcon", upper(path + ",0")},
    };
    // The lambda limits what a failure stops: a return inside ends the document type's rows, and
    // the quick view registration below still runs.
    [&] {
        // The program serves its class from its own process (LocalServer32
        // below): an in-process row naming it would make the class look
        // like a library no client can load.
        if (!setDefault(classKey, kViewerName)) return;
        if (!registerComponent(kViewerName, path)) return;
        if (!setDefault(".KPV", kViewerProgId)) return;
        // These rows come after the first write to the class key, so its default value ends up as
        // kDocumentName instead of kViewerName.
        for (const auto& [key, value] : rows)
            if (!setDefault(key, value)) return;
    }();

    static const char* const quick[][2] = {
        {"gif", "giffile"},
        {"bmp", "Windows Bitmap Graphics File"},
        {"dib", "Windows Bitmap Graphics File (DIB)"},
        {"rle", "Bitmap files (RunLengthEncoding)"},
        {"pcx", "PCX Image File"},
        {"wpg", "WPG Image File"},
        {"ico", "Icon"},
        {"mac", "MAC Image File"},
        {"tga", "TGA Image File"},
        {"jpg", "JPEG Image File"},
        {"jpeg", "JPEG Image File"},
        {"tif", "TIFF Image File"},
        {"tiff", "TIFF Image File"},
        {"png", "PNG Image File"},
        {"bmi", "BMI Image File"},
        {"pcd", "PCD Image File"},
    };
    // From here on a failure ends the whole function, leaving the rows written so far.
    if (!registerServer(kQuickViewClass, qpath, kQuickViewName)) return;
    if (!registerComponent(kQuickViewName, qpath)) return;
    for (const auto& q : quick) {
        // For "gif" the key "QuickView\.gif" gets the description as its default, and a subkey
        // named by the class id gets the viewer's name.
        const std::string key = std::string("QuickView\\.") + q[0];
        if (!setDefault(key, q[1]) || !setDefault(key + "\\" + classText(kQuickViewClass), kQuickViewName)) return;
    }
}

// Each step runs whatever the one before it answered, so one key that cannot be written does not
// hold back the rest.
void RegisterShellExtension(const std::string& folder)
{
    const std::string spath = folder + "kshellx40.dll";
    registerServer(kShellExtClass, spath, kShellExtName);
    registerHandler(kMenuRoots, "ContextMenuHandlers", "KAVRENMenu", kShellExtClass);
    registerHandler(kCopyHookRoots, "CopyHookHandlers", "KAVRENCopyHook", kShellExtClass);
    registerHandler(kSheetRoots, "PropertySheetHandlers", "KAVRENPages", kShellExtClass);
    registerComponent(kShellExtName, spath);
}

// Undoes RegisterShellExtension key by key. Once the class key is gone, the page shows its shell
// extension box unchecked.
void UnregisterShellExtension()
{
    removeKey(HKEY_CLASSES_ROOT, "CLSID\\" + classText(kShellExtClass));
    removeHandler(kMenuRoots, "ContextMenuHandlers", "KAVRENMenu");
    removeHandler(kCopyHookRoots, "CopyHookHandlers", "KAVRENCopyHook");
    removeHandler(kSheetRoots, "PropertySheetHandlers", "KAVRENPages");
    removeKey(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\KAVREN\\") + kShellExtName);
}

// ---- desktop defaults ---------------------------------------------------------------------------------------

bool IsValidMimeType(const std::string& mime)
{
    // Requires exactly one slash with text on both sides: "image/png" passes, "image/" and
    // "image/a/b" do not.
    const size_t slash = mime.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= mime.size() || mime.size() > 255) return false;
    if (mime.find('/', slash + 1) != std::string::npos) return false;
    auto nameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$&-^_.+", c) != nullptr;
    };
    // Each half must also begin with a letter or digit, so "image/+x" fails. Refusing "=" and ";"
    // matters because the type becomes the left side of a "type=entry;" row.
    for (size_t i = 0; i < mime.size(); ++i)
        if (i != slash &&
            (!nameChar(mime[i]) || ((i == 0 || i == slash + 1) && !std::isalnum(static_cast<unsigned char>(mime[i])))))
            return false;
    return true;
}

std::string MimeTypeOfExtension(const std::string& extension)
{
    if (extension.size() < 2 || extension[0] != '.') return {};
    // The name before the extension is a dummy: matching goes by extension alone, so no file has
    // to exist. ".png" gives "image/png".
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QString::fromStdString("x" + extension), QMimeDatabase::MatchExtension);
    // For an unknown extension Qt answers with its general default type. Taking that would make
    // the viewer the default for unrelated files, so it counts as none.
    if (!type.isValid() || type.isDefault()) return {};
    const std::string name = type.name().toStdString();
    return IsValidMimeType(name) ? name : std::string();
}

// Answers from the first matching row inside the [Default Applications] section; rows for the same
// type in other sections are ignored.
std::string MimeAppsDefault(const std::string& text, const std::string& mime)
{
    std::istringstream in(text);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (!t.empty() && t[0] == '[') {
            inSection = t == "[Default Applications]";
            continue;
        }
        const size_t eq = t.find('=');
        if (!inSection || eq == std::string::npos || trim(t.substr(0, eq)) != mime) continue;
        const std::string value = trim(t.substr(eq + 1));
        // The value may list several entries and the first is the default: "a.desktop;b.desktop;"
        // gives "a.desktop". Without a semicolon, find answers npos and the whole value is used.
        return trim(value.substr(0, value.find(';')));
    }
    return {};
}

// Copies the text line by line without the type's default rows, then adds one row for entry; an
// empty entry just removes. Comments, other sections and other types keep their order.
std::string SetMimeAppsDefault(const std::string& text, const std::string& mime, const std::string& entry)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    int sectionAt = -1;
    bool inSection = false;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (!t.empty() && t[0] == '[') {
            inSection = t == "[Default Applications]";
            // The header has not been pushed yet, so the present size is the index it is about to
            // get. Rows dropped later lie behind it and do not shift it.
            if (inSection && sectionAt < 0) sectionAt = int(out.size());
        } else if (inSection) {
            const size_t eq = t.find('=');
            // Duplicates go too, in each section of that name, so no older row can compete with
            // the new one.
            if (eq != std::string::npos && trim(t.substr(0, eq)) == mime) continue;
        }
        out.push_back(line);
    }
    if (!entry.empty()) {
        const std::string row = mime + "=" + entry + ";";
        if (sectionAt < 0) {
            // A blank line sets the new section apart, unless the text is empty or already ends
            // with one.
            if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
            out.push_back("[Default Applications]");
            out.push_back(row);
        } else {
            // The new row goes directly below the first section header, where MimeAppsDefault
            // meets it first.
            out.insert(out.begin() + sectionAt + 1, row);
        }
    }
    std::string result;
    // Each line gets a newline, so a text that lacked the last one gains it.
    for (const std::string& l : out) result += l + "\n";
    return result;
}

BOOL TakeDesktopDefault(const std::string& extension)
{
    const std::string mime = MimeTypeOfExtension(extension);
    if (mime.empty() || mimeAppsPath().empty()) return FALSE;
    const std::string text = readFile(mimeAppsPath());
    const std::string current = MimeAppsDefault(text, mime);
    // Returning here protects the saved entry: storing the current default again would replace the
    // earlier program with the viewer itself.
    if (current == kViewerDesktopEntry) return TRUE;
    // An empty string is stored when there was no default, and releasing the type then simply
    // removes the row. The save comes before the write so that the old choice is on record by
    // then.
    SaveAppRegString(kDesktopSection, extension.c_str(), current.c_str());
    return writeMimeApps(text, SetMimeAppsDefault(text, mime, kViewerDesktopEntry));
}

BOOL ReleaseDesktopDefault(const std::string& extension)
{
    const std::string mime = MimeTypeOfExtension(extension);
    if (mime.empty() || mimeAppsPath().empty()) return FALSE;
    const std::string text = readFile(mimeAppsPath());
    if (MimeAppsDefault(text, mime) != kViewerDesktopEntry) return TRUE; // another program's choice stays
    std::string kept = LoadAppRegString(kDesktopSection, extension.c_str(), "");
    // The stored text is checked before it goes into the file. An unusable id, or the viewer's
    // own, becomes empty, which removes the row instead of naming another program.
    if (!isDesktopId(kept) || kept == kViewerDesktopEntry) kept.clear();
    return writeMimeApps(text, SetMimeAppsDefault(text, mime, kept));
}

bool ViewerDesktopEntryInstalled()
{
    // Searches the desktop's application folders; locate gives an empty path when the entry is in
    // none of them.
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, QString::fromLatin1(kViewerDesktopEntry))
                .isEmpty();
}

// ---- the list box -------------------------------------------------------------------------------------------

BOOL CFileTypeListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM) return CCheckListBox::OnChildNotify(message, wParam, lParam, pResult);
    auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    // An empty list sends item -1 when it gets the focus; there is no item to draw, and asking for
    // its text would fail.
    if (int(d->itemID) < 0) return TRUE;
    if (d->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const int index = int(d->itemID);
        const bool enabled = ::IsWindowEnabled(m_hWnd) && IsEnabled(index);
        // A disabled item is drawn without the highlight even when it is the selected one.
        const bool selected = enabled && (d->itemState & ODS_SELECTED);
        CRect rc(d->rcItem);
        ::FillRect(d->hDC, &rc, ::GetSysColorBrush(COLOR_WINDOW));
        CRect box = OnGetCheckPosition(rc);
        UINT st = DFCS_BUTTONCHECK;
        if (GetCheck(index) == BST_CHECKED) st |= DFCS_CHECKED;
        if (!enabled) st |= DFCS_INACTIVE;
        ::DrawFrameControl(d->hDC, &box, DFC_BUTTON, st);
        // The text's part of the item starts right of the check box.
        CRect item(box.right + 2, rc.top, rc.right, rc.bottom);
        if (selected) ::FillRect(d->hDC, &item, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        CString text;
        GetText(index, text);
        // The previous text colour and background mode are put back after drawing, since the
        // device context belongs to the list box.
        const COLORREF fg =
            ::SetTextColor(d->hDC, !enabled ? RGB(0x80, 0x80, 0x80)
                                            : ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const int mode = ::SetBkMode(d->hDC, TRANSPARENT);
        TEXTMETRICA tm{};
        ::GetTextMetricsA(d->hDC, &tm);
        // Centres the text vertically: an item 16 high with text 13 high starts 1 pixel down. Text
        // taller than the item starts at its top.
        const int y = item.top + std::max<int>(0, (item.Height() - tm.tmHeight) / 2);
        // One tab stop every 60 pixels from the item's left edge.
        const std::string all(text);
        const size_t tab = all.find('\t');
        const std::string first = all.substr(0, tab);
        ::TextOutA(d->hDC, item.left, y, first.c_str(), int(first.size()));
        if (tab != std::string::npos) {
            SIZE size{};
            ::GetTextExtentPoint32A(d->hDC, first.c_str(), int(first.size()), &size);
            // The description starts at the next tab stop after the extension: one 45 pixels wide
            // puts it at 60, one exactly 60 wide puts it at 120.
            const std::string rest = all.substr(tab + 1);
            ::TextOutA(d->hDC, item.left + (size.cx / 60 + 1) * 60, y, rest.c_str(), int(rest.size()));
        }
        ::SetBkMode(d->hDC, mode);
        ::SetTextColor(d->hDC, fg);
    }
    if ((d->itemAction & ODA_FOCUS) || (d->itemState & ODS_FOCUS)) {
        if (d->itemState & ODS_FOCUS) ::DrawFocusRect(d->hDC, &d->rcItem);
    }
    if (pResult) *pResult = TRUE;
    return TRUE;
}

// ---- the file-type page -------------------------------------------------------------------------------------

CFTRegPP::Entry CFTRegPP::s_table[kFileTypeTableSize];

CFTRegPP::CFTRegPP() : CPropertyPage(IDD_FILETYPE_PAGE) {}

void CFTRegPP::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FT_LIST, m_list);
    DDX_Check(pDX, IDC_FT_SHELLEXT, m_shellExtension);
}

int CFTRegPP::findItem(const std::string& prefix) const
{
    for (int i = 0, n = m_list.GetCount(); i < n; ++i) {
        CString text;
        m_list.GetText(i, text);
        // The character after the prefix must be a tab or the end, otherwise looking for " TIF"
        // could find the item of " TIFF".
        if (std::strncmp(text, prefix.c_str(), prefix.size()) == 0 &&
            (text[int(prefix.size())] == '\t' || text[int(prefix.size())] == 0))
            return i;
    }
    return -1;
}

void CFTRegPP::addFormat(const std::string& extension, const std::string& description)
{
    // The length limit leaves room for the terminator in the entry's fixed array; extensions
    // outside it are left off the page.
    if (extension.size() < 2 || extension.size() >= sizeof(Entry::extension) || extension[0] != '.') return;
    int at = -1;
    for (int i = 0; i < m_count; ++i)
        if (extension == s_table[i].extension) at = i;
    const std::string prefix = itemPrefix(extension.c_str());
    // An extension reported twice keeps its table slot, but its old list item goes, so the later
    // description replaces the earlier one.
    if (at >= 0) {
        const int old = findItem(prefix);
        if (old >= 0) m_list.DeleteString(UINT(old));
    }
    const std::string text = prefix + "\t" + trim(description);
    m_list.AddString(text.c_str());
    const int item = m_list.FindStringExact(-1, text.c_str());
    // A new entry uses slot m_count; the loops in OnInitDialog stop at kFileTypeTableSize, which
    // keeps this index inside the table.
    Entry& e = s_table[at >= 0 ? at : m_count];
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.extension, extension.c_str(), extension.size());
    std::string previous = LoadAppRegString("Preferences", extension.c_str(), "");
    const std::string current = loadMachineDefault("Classes\\" + extension, "error");
    // Decides what unchecking would give back. If the viewer holds the extension, that is the
    // class stored in the preferences; if another class such as "pngfile" holds it, that class.
    // With no class registered, the stored one is kept.
    if (current == kViewerProgId) {
        if (item >= 0) m_list.SetCheck(item, BST_CHECKED);
    } else if (current != "error") {
        previous = current;
    }
    // The entry was zeroed above and the last byte is never copied into, so a long name is cut but
    // still terminated.
    std::strncpy(e.previous, previous.c_str(), sizeof e.previous - 1);
    if (at < 0) ++m_count;
}

BOOL CFTRegPP::OnInitDialog()
{
    // The base call performs the first data exchange, which attaches m_list to its control;
    // addFormat needs the list after that.
    CPropertyPage::OnInitDialog();
    const std::string shell = loadMachineDefault("CLASSES\\CLSID\\" + classText(kShellExtClass), "err");
    // The box reflects the registry, not a setting: it is checked when the extension's class key
    // has a non-empty default value.
    m_shellExtension = !(shell == "err" || shell.empty());

    m_count = 0;
    const int bitmaps = KBLCountImportFormats();
    for (int i = 0; i < bitmaps && m_count < kFileTypeTableSize; ++i) {
        KBLFORMAT f{};
        if (!KBLEnumerateImportFormats(i, &f)) continue;
        // Both fields are fixed arrays, so their last byte is forced to null before they are used
        // as strings.
        f.ext[sizeof f.ext - 1] = 0;
        f.name[sizeof f.name - 1] = 0;
        addFormat(f.ext, f.name);
    }
    // Vector formats follow the bitmap formats, so for an extension both libraries report, the
    // vector library's description is the one shown.
    const int vectors = Vectors().CountImportFormats();
    for (int i = 0; i < vectors && m_count < kFileTypeTableSize; ++i) {
        std::string ext, name;
        if (Vectors().EnumerateImportFormat(i, ext, name)) addFormat(ext, name);
    }
    UpdateData(FALSE);
    RunDialogHook(*this);
    return TRUE;
}

BOOL CFTRegPP::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDC_FT_CHECK_ALL || LOWORD(wParam) == IDC_FT_UNCHECK_ALL)) {
        const int check = LOWORD(wParam) == IDC_FT_CHECK_ALL ? BST_CHECKED : BST_UNCHECKED;
        // This changes just the marks in the list; registry and desktop defaults wait for OnOK.
        for (int i = 0, n = m_list.GetCount(); i < n; ++i) m_list.SetCheck(i, check);
        m_list.Invalidate();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void CFTRegPP::OnOK()
{
    // Brings the shell extension box into m_shellExtension, which is tested at the end of this
    // method.
    UpdateData(TRUE);
    const std::string folder = std::string(kvModuleFolder()) + "/";
    // The document type is registered when its key is missing; an existing registration is left as
    // it is.
    if (loadMachineDefault(std::string("Classes\\") + kViewerProgId, "error") == "error")
        RegisterViewerDocumentType(folder);
    // Extensions share MIME types (.jpg and .jpeg): an unchecked one gives up
    // no type that a checked one takes.
    std::set<std::string> taken;
    // A full pass of its own, because an unchecked extension may stand in the table before the
    // checked one that shares its type.
    for (int i = 0; i < m_count; ++i) {
        const int item = findItem(itemPrefix(s_table[i].extension));
        if (item >= 0 && m_list.GetCheck(item) == BST_CHECKED) taken.insert(MimeTypeOfExtension(s_table[i].extension));
    }
    // Run from a build, the viewer has no desktop entry: the desktop's
    // defaults are left alone and the person is told why.
    const bool desktop = ViewerDesktopEntryInstalled();
    if (!desktop && !taken.empty()) ShowMessage(MB_ICONINFORMATION, IDS_NO_DESKTOP_ENTRY);
    for (int i = 0; i < m_count; ++i) {
        const Entry& e = s_table[i];
        const int item = findItem(itemPrefix(e.extension));
        // Without a list item there is no choice to apply, so the extension's registration stays
        // untouched.
        if (item < 0) continue;
        const std::string key = std::string("Classes\\") + e.extension;
        if (m_list.GetCheck(item) == BST_CHECKED) {
            saveMachineDefault(key, kViewerProgId);
            // Kept for a later session: when the page opens again, the class names the viewer, and
            // addFormat can learn the earlier one from this value alone.
            SaveAppRegString("Preferences", e.extension, e.previous);
            if (desktop) TakeDesktopDefault(e.extension);
        } else {
            // For an extension another program held, this writes back the class read when the page
            // opened.
            saveMachineDefault(key, e.previous);
            // With .jpg checked and .jpeg not, taken holds "image/jpeg": .jpeg gets its old class
            // back, but the desktop default stays with the viewer.
            if (desktop && !taken.count(MimeTypeOfExtension(e.extension))) ReleaseDesktopDefault(e.extension);
        }
    }
    if (m_shellExtension)
        RegisterShellExtension(folder);
    else
        UnregisterShellExtension();
    CPropertyPage::OnOK();
}

// ---- the sheet ----------------------------------------------------------------------------------------------

// The plug-in page, index 0, opens first whichever page the caller names:
// both commands that open the sheet ask for the plug-ins.
CSetupPropertySheet::CSetupPropertySheet(CWnd* parent, int)
    : CPropertySheet(LoadText(IDS_PREFERENCES_CAPTION), parent, 0), m_plugIns(&m_plugInsChanged)
{
    // The order sets the page index; the plug-in page must be added first to be the page 0 that
    // the constructor opens with.
    AddPage(&m_plugIns);
    AddPage(&m_fileTypes);
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
}

BOOL CSetupPropertySheet::OnInitDialog()
{
    CPropertySheet::OnInitDialog();
    // The button exists once the base class has set up the sheet, so it is looked up afterwards;
    // if there is none, nothing is done.
    if (HWND apply = ::GetDlgItem(m_hWnd, 12321)) ::ShowWindow(apply, SW_HIDE);
    return TRUE;
}

} // namespace kpv
