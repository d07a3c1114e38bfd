// The Clip Art page and its thumbnail window.
#include "galleries/clipart_page.h"

#include "galleries/gallery_bars.h"
#include "galleries/name_style_dlg.h"
#include "galleries/style_drag.h"
#include "thumbcache/thumb_block.h"

#include "kbl32c.h"
#include "kmf/interfaces/document.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "kvl32c.h"
#include "mfc/app.h"
#include "shell/draw_helpers.h"
#include "win/com.h"
#include "win/kernel.h"
#include "win/shell.h"
#include "win/shell_files.h"

#include "style_page_parts.h"

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

// Shows the clip art files of one folder as thumbnails and inserts, renames, deletes or drags
// them, with a page for picking the folder. The page creates the window, whose WM_CREATE reads the
// importable extensions that SetFolder filters by, so a folder can be listed only after that. A
// picture is made when its cell is painted: DrawThumbnail asks the in-memory shelf, then
// LoadClipartThumbnail, which tries the thumbnail cache before decoding the file. Pictures are
// bare KBL handles owned by their items and must be deleted explicitly.
IMPLEMENT_DYNCREATE(CClipartsPage, CPropertyPage)

namespace {

namespace fs = std::filesystem;

IMorView* (*g_activeView)() = nullptr;
// A thumbnail is being made: the vector library's import pumps messages while
// it works, and a paint that arrives then must not start another load.
bool g_loadingThumbnail = false;

constexpr int kFolderEdit = 1293, kBrowseButton = 1292, kViewPlace = 1294;
constexpr UINT kBrowseBitmap = 1010, kClipartMenu = 1865;
constexpr UINT kCmdDelete = 20090, kCmdInsert = 20091, kCmdRename = 20092, kCmdSmall = 20093, kCmdMedium = 20094,
               kCmdLarge = 20095, kCmdDetails = 20096;
constexpr UINT kBrowseTitle = 1914, kCacheCreateFailed = 1917, kCacheOpenFailed = 2087, kRenameCaption = 1969;
constexpr int kThumbWidth = 80, kThumbHeight = 60;
// The cache's capacity per entry: an 80 x 60 palette picture with its header.
constexpr int kBlockBytes = 11000;

struct SizeMode {
    int side, gap;
};
// Cell side and gap by size mode: 0 is the detail list, 1 to 3 are the small, medium and large
// grids. Modes 0 and 3 share the side 36, so changing between them keeps the pictures.
constexpr SizeMode kModes[4] = {{36, 4}, {22, 3}, {29, 3}, {36, 4}};

IUnknown* activeDocument()
{
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown))) return nullptr;
    return document;
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Gives the form that SetFolder joins file names to: forward slashes, with one at the end.
// "C:\art" becomes "C:/art/", and an empty folder becomes "/".
std::string withSlash(std::string folder)
{
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The list that SHFileOperation takes: the path and a second NUL.
std::string doubleNul(const std::string& path)
{
    std::string list = path;
    list.push_back('\0');
    return list;
}

bool askNameDialog(CWnd* owner, std::string* name)
{
    CNameStyleDlg dlg(owner, name->c_str(), kRenameCaption);
    if (dlg.DoModal() != IDOK) return false;
    *name = static_cast<const char*>(dlg.m_strName);
    return true;
}

std::unique_ptr<CPropertyPage> makeClipartPage(UINT, UINT)
{
    return std::make_unique<CClipartsPage>();
}

} // namespace

// Held in a variable so that the rename prompt can be replaced; while it is null, RenameItem does
// nothing.
bool (*CClipartGalleryView::s_askName)(CWnd* owner, std::string* name) = askNameDialog;

void SetClipartViewSource(IMorView* (*activeView)())
{
    g_activeView = activeView;
}

// Gives the file's modification time in 100 ns steps since 1601, or 0 when the file can't be
// opened or queried. One second after the start of 1970 gives 116444736010000000.
ThumbTime GetFileTimeKey(const char* path)
{
    if (!path) return 0;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) return 0;
    constexpr ThumbTime kUnixEpoch = 116444736000000000LL; // 1970 in 100 ns steps since 1601
    return kUnixEpoch + static_cast<ThumbTime>(st.st_mtim.tv_sec) * 10000000LL + st.st_mtim.tv_nsec / 100;
}

// Returns a new image that the caller must delete, or 0. The thumbnail cache is tried first, then
// KBL's formats, then KVL's. A nested call, made while a load pumps messages, gives 0 at once.
short LoadClipartThumbnail(const char* path)
{
    if (!path || std::strlen(path) <= 2 || g_loadingThumbnail) return 0;
    // The destructor clears the flag on each of the returns below, so no exit leaves later loads
    // blocked.
    struct Loading {
        Loading() { g_loadingThumbnail = true; }
        ~Loading() { g_loadingThumbnail = false; }
    } loading;
    // The same key as the file dialogs' previews: the full path and size, so
    // same-named files of two folders keep their own entries.
    std::string key;
    ThumbTime unused = 0;
    const bool keyed = ThumbCacheKeyOf(path, &key, &unused);
    const ThumbTime time = GetFileTimeKey(path);
    std::vector<uint8_t> block(kBlockBytes, 0);
    int size = 0;
    if (keyed && ThumbCacheRead(key.c_str(), time, block.data(), kBlockBytes, &size))
        if (short image = ThumbFromBlock(block.data(), size_t(size))) return image;

    int code = KBLGetFormatFile(path);
    if (code == 0) code = KVLGetFormatFile(path);
    if (code == 0) return 0;
    short image = 0;
    bool store = false;
    if (code >= 1 && code <= 999) {
        FileInfoRecord info{};
        if (!KBLGetInfoFile(path, &info)) return 0;
        // Only pictures slow to decode are worth an entry.
        store = info.dataBytes > ThumbCacheGetSizeLimit() && info.fileSize > 6000;
        image = KBLLoadImagePreviewOffset(nullptr, path, 0, kThumbWidth, kThumbHeight, nullptr);
    } else if (code >= 1001 && code <= 1999) {
        store = true;
        image = KVLLoadImagePreviewOffset(path, 0, kThumbWidth, kThumbHeight, 0);
    }
    // At 24 bits an 80 x 60 picture needs 14400 bytes, more than the 11000 of a block; at 8 bits
    // its pixels take 4800. If the conversion fails, the picture is still returned as it was
    // decoded.
    if (image && store && KBLbpp(image) > 8) {
        const short eight = KBLCreateImage8from24(image);
        if (eight) {
            KBLDeleteImage(image);
            image = eight;
        }
    }
    // Native drawings carry previews of their own.
    if (image && store && keyed && code != 1030 && code != 1040 && code != 1041 &&
        ThumbToBlock(image, block.data(), block.size(), &size))
        ThumbCacheWrite(key.c_str(), time, block.data(), size);
    return image;
}

// Refuses an empty name, more than 255 bytes, a leading dot and two dots in a row, so ".art" and
// "a..b" fail before IsValidFileName is asked.
BOOL IsValidClipartName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name[0] == '.' || name.find("..") != std::string::npos) return FALSE;
    return IsValidFileName(CString(name.c_str())) ? TRUE : FALSE;
}

// Looks for the shipped folder one level above the program's folder, then two: for a program in
// /opt/app/bin it tries below /opt/app, then below /opt. With neither there it falls back to the
// program's own folder, and to "/" when the module path is missing or cut off.
std::string DefaultClipartFolder()
{
    char module[4096] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, module, sizeof module);
    if (n == 0 || n >= sizeof module) return "/";
    std::string program = module;
    for (char& c : program)
        if (c == '\\') c = '/';
    const fs::path folder = fs::path(program).parent_path();
    const fs::path shipped = fs::path("share") / "kavren" / "clipart";
    std::error_code error;
    for (const fs::path& up : {folder / "..", folder / ".." / ".."})
        if (fs::is_directory(up / shipped, error)) return withSlash(fs::weakly_canonical(up / shipped, error).string());
    return withSlash(folder.string());
}

// ---- the shelf ----

short CThumbShelf::Take(const std::string& key, ThumbTime time, int width, int height, COLORREF background)
{
    // The cell size is part of the slot, such as "key|36x36", so one file can have a picture for
    // each cell size.
    const std::string slot = key + '|' + std::to_string(width) + 'x' + std::to_string(height);
    const auto found = m_slots.find(slot);
    if (found == m_slots.end()) return 0;
    const auto at = found->second;
    if (at->time != time || at->background != background) {
        // The file was rewritten (or the colours changed): the old picture goes.
        m_nBytes -= at->bits.size();
        m_entries.erase(at);
        m_slots.erase(found);
        return 0;
    }
    const short image = KBLCreateImage(width, height, 24);
    if (!image) return 0;
    BYTE* bits = KBLGetBits(image);
    // The memcpy below copies the whole stored block, so the new image must have exactly that many
    // bytes.
    if (!bits || size_t(KBLGetScanBytes(image)) * size_t(height) != at->bits.size()) {
        KBLDeleteImage(image);
        return 0;
    }
    std::memcpy(bits, at->bits.data(), at->bits.size());
    // Moving the entry with splice keeps its iterator valid, so m_slots still points at it. The
    // front is the most recently used end; trim drops from the back.
    m_entries.splice(m_entries.begin(), m_entries, at);
    return image;
}

// Stores a copy of the pixels, so the caller keeps its image. Images that aren't 24 bits deep are
// passed over, because Take builds 24-bit ones. A slot already present is replaced, its bytes
// taken off m_nBytes first.
void CThumbShelf::Keep(const std::string& key, ThumbTime time, COLORREF background, short image)
{
    if (!image || KBLbpp(image) != 24) return;
    const int width = KBLWidth(image), height = KBLHeight(image);
    const BYTE* bits = KBLGetBits(image);
    if (!bits) return;
    const std::string slot = key + '|' + std::to_string(width) + 'x' + std::to_string(height);
    if (const auto found = m_slots.find(slot); found != m_slots.end()) {
        m_nBytes -= found->second->bits.size();
        m_entries.erase(found->second);
        m_slots.erase(found);
    }
    const size_t size = size_t(KBLGetScanBytes(image)) * size_t(height);
    m_entries.push_front(Entry{slot, time, background, width, height, std::vector<uint8_t>(bits, bits + size)});
    m_slots[slot] = m_entries.begin();
    m_nBytes += size;
    // An entry larger than the whole limit is dropped again here, after all the older ones.
    trim();
}

void CThumbShelf::Clear()
{
    m_entries.clear();
    m_slots.clear();
    m_nBytes = 0;
}

void CThumbShelf::SetLimit(size_t bytes)
{
    m_nLimit = bytes;
    trim();
}

// Relies on m_nBytes being the sum of the entries' pixel bytes. With a limit of 10000 and three
// entries of 3888, the total of 11664 is too much and the last one goes, leaving 7776.
void CThumbShelf::trim()
{
    while (m_nBytes > m_nLimit && !m_entries.empty()) {
        m_nBytes -= m_entries.back().bits.size();
        m_slots.erase(m_entries.back().slot);
        m_entries.pop_back();
    }
}

// ---- the window ----

CClipartGalleryView::CClipartGalleryView()
{
    m_nCount = 0;
    m_nItemWidth = m_nItemHeight = 40;
    m_nHGap = m_nVGap = 4;
    m_nSelected = 0;
    const std::string cache = ThumbCacheGetPath();
    struct stat st {};
    // The cache is created only when it has a path and nothing exists there yet. The 11000 matches
    // kBlockBytes, the buffer that entries are read into. A failure shows a message and
    // construction goes on.
    if (!cache.empty() && ::stat(cache.c_str(), &st) != 0 && !ThumbCacheCreate(1000, 11000))
        AfxMessageBox(kCacheCreateFailed);
    if (!ThumbCacheIsOpen() && !ThumbCacheOpen()) AfxMessageBox(kCacheOpenFailed);
}

CClipartGalleryView::~CClipartGalleryView()
{
    if (m_nSizeMode != -1) SaveRegInt(m_strRegKey.c_str(), "ItemSize", m_nSizeMode, 0);
    ClearItems();
    ThumbCacheClose();
}

void CClipartGalleryView::readFormats()
{
    m_formats.clear();
    for (int i = 0, n = KBLCountImportFormats(); i < n; ++i) {
        KBLFORMAT record{};
        // Extensions have to come with their dot, because SetFolder compares them with the file
        // name from its last dot on. Formats without an extension are skipped.
        if (KBLEnumerateImportFormats(i, &record) && record.ext[0]) m_formats.emplace_back(record.ext);
    }
    for (int i = 0, n = KVLCountImportFormats(); i < n; ++i) {
        KVLFormatRecord record{};
        if (KVLEnumerateImportFormats(i, &record) && record.ext[0]) m_formats.emplace_back(record.ext);
    }
}

void CClipartGalleryView::SetSizeMode(int mode)
{
    m_nSizeMode = mode;
    // A mode outside the table, which the stored setting can hold, is remembered but changes no
    // cell sizes; contextMenu then marks no mode.
    if (mode < 0 || mode > 3) return;
    m_bGrid = mode != 0;
    if (m_nItemWidth != kModes[mode].side) ReleaseImages(); // pictures of the old cells
    m_nItemWidth = m_nItemHeight = kModes[mode].side;
    m_nHGap = m_nVGap = kModes[mode].gap;
}

void CClipartGalleryView::ReleaseImages()
{
    for (int i = 0; i < int(m_items.size()); ++i) ReleaseItem(i);
}

ClipartItem* CClipartGalleryView::ItemAt(int n)
{
    return n >= 0 && n < int(m_items.size()) ? &m_items[size_t(n)] : nullptr;
}

void CClipartGalleryView::ClearItems()
{
    for (ClipartItem& item : m_items)
        if (item.image) KBLDeleteImage(item.image);
    m_items.clear();
    m_nCount = 0;
}

void CClipartGalleryView::AddItem(const std::string& path)
{
    m_items.push_back(ClipartItem{path, 0});
    m_nCount = int(m_items.size());
}

// Lists the files directly in folder, in the order readdir gives them, and leaves nothing
// selected. A folder that can't be opened gives an empty list.
void CClipartGalleryView::SetFolder(const std::string& folder)
{
    if (m_formats.empty()) return;
    m_strFolder = withSlash(folder);
    const HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    ClearItems();
    m_nSelected = -1;
    if (DIR* dir = ::opendir(m_strFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string path = m_strFolder + entry->d_name;
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
            const char* dot = std::strrchr(entry->d_name, '.');
            if (!dot) continue;
            // The match ignores case, and the break adds a file once even when several formats
            // share its extension.
            for (const std::string& ext : m_formats)
                if (::strcasecmp(dot, ext.c_str()) == 0) {
                    AddItem(path);
                    break;
                }
        }
        ::closedir(dir);
    }
    if (m_hWnd) {
        UpdateLayout();
        RebuildTooltips();
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ::UpdateWindow(m_hWnd);
    }
    ::SetCursor(old);
}

// Works on m_nSelected, while renaming and deleting work on m_nContextItem, the item under the
// last right click.
void CClipartGalleryView::InsertSelected()
{
    ClipartItem* item = ItemAt(m_nSelected);
    if (!item) return;
    IUnknown* document = activeDocument();
    if (!document) return;
    InsertFileIntoDocument(item->path.c_str(), document, g_activeView ? g_activeView() : nullptr);
    document->Release();
}

void CClipartGalleryView::RenameItem()
{
    ClipartItem* item = ItemAt(m_nContextItem);
    if (!item || !s_askName) return;
    // The prompt starts with the file name and its extension. Changing to an extension that no
    // import format has makes the file drop out of the list at the rescan.
    std::string name = fileNameOf(item->path);
    if (!s_askName(this, &name)) return;
    // The name is joined to the folder: it must stay a plain name inside it.
    if (!IsValidClipartName(name)) {
        ::MessageBeep(MB_ICONEXCLAMATION);
        return;
    }
    // The operation record holds bare pointers into these two strings, so they must live until the
    // call returns.
    const std::string from = doubleNul(item->path), to = doubleNul(folderOf(item->path) + name);
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_hWnd;
    op.wFunc = FO_RENAME;
    op.pFrom = from.c_str();
    op.pTo = to.c_str();
    op.fFlags = 0;
    // Reading the folder again clears m_items, so item must not be used after this call.
    if (::SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted) SetFolder(m_strFolder);
}

void CClipartGalleryView::DeleteItem()
{
    ClipartItem* item = ItemAt(m_nContextItem);
    if (!item) return;
    const std::string from = doubleNul(item->path);
    SHFILEOPSTRUCTA op{};
    op.hwnd = m_hWnd;
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = 0;
    if (::SHFileOperationA(&op) != 0 || op.fAnyOperationsAborted) return;
    if (item->image) KBLDeleteImage(item->image);
    m_items.erase(m_items.begin() + m_nContextItem);
    m_nCount = int(m_items.size());
    // The selection moves up by one, from 4 to 3 for example, while 0 and -1 become 0.
    m_nSelected = m_nSelected <= 0 ? 0 : m_nSelected - 1;
    m_nContextItem = -1;
    if (m_hWnd) Refresh();
}

void CClipartGalleryView::RunCommand(UINT id)
{
    switch (id) {
    case kCmdInsert: InsertSelected(); break;
    case kCmdRename: RenameItem(); break;
    case kCmdDelete: DeleteItem(); break;
    case kCmdSmall:
    case kCmdMedium:
    case kCmdLarge:
    case kCmdDetails:
        // kCmdDetails has the last id but is mode 0; the others count from 1, so kCmdMedium gives
        // 20094 - 20093 + 1 = 2.
        SetSizeMode(id == kCmdDetails ? 0 : int(id - kCmdSmall) + 1);
        if (m_hWnd) {
            UpdateLayout();
            ReleaseHiddenItems();
            RebuildTooltips();
            ::InvalidateRect(m_hWnd, nullptr, TRUE);
        }
        break;
    default: break;
    }
}

// The choice isn't returned here: TrackPopupMenu sends it to the window as WM_COMMAND, which
// OnWndMsg passes to RunCommand. m_nContextItem therefore has to keep its value after the menu
// closes, for RenameItem and DeleteItem.
void CClipartGalleryView::contextMenu(CPoint client)
{
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kClipartMenu));
    if (!menu) return;
    HMENU popup = ::GetSubMenu(menu, 0);
    if (!popup) {
        ::DestroyMenu(menu);
        return;
    }
    m_nContextItem = HitTest(client.x, client.y);
    if (m_nContextItem < 0)
        for (UINT id : {kCmdInsert, kCmdRename, kCmdDelete}) ::EnableMenuItem(popup, id, MF_GRAYED);
    else
        ::SetMenuDefaultItem(popup, kCmdInsert, FALSE);
    if (IUnknown* document = activeDocument())
        document->Release();
    else
        ::EnableMenuItem(popup, kCmdInsert, MF_GRAYED);
    static constexpr UINT kModeCommand[4] = {kCmdDetails, kCmdSmall, kCmdMedium, kCmdLarge};
    if (m_nSizeMode >= 0 && m_nSizeMode <= 3)
        ::CheckMenuRadioItem(popup, kCmdSmall, kCmdDetails, kModeCommand[m_nSizeMode], MF_BYCOMMAND);
    POINT screen = client;
    ::ClientToScreen(m_hWnd, &screen);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

BOOL CClipartGalleryView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const CPoint point(short(LOWORD(lParam)), short(HIWORD(lParam)));
    switch (message) {
    case WM_CREATE: {
        const BOOL r = CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        SetSizeMode(LoadRegInt(m_strRegKey.c_str(), "ItemSize", 0, INT_MIN, INT_MAX, 0));
        readFormats();
        return r;
    }
    case WM_LBUTTONDBLCLK: RunCommand(kCmdInsert); break;
    case WM_RBUTTONDOWN:
        CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        contextMenu(point);
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_COMMAND:
        // A zero lParam marks a menu command and not a control's notification. The range test
        // relies on the ids 20090 to 20096 all belonging to this menu.
        if (lParam == 0 && LOWORD(wParam) >= kCmdDelete && LOWORD(wParam) <= kCmdDetails) {
            RunCommand(LOWORD(wParam));
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    default: break;
    }
    return CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// Returns a new 24-bit cell with the picture centred on the window colour and its proportions
// kept; the caller still owns image. For 80 x 60 in a 36 cell the ratio is 1.33, the height 36 /
// 1.33 = 27 and the top (36 - 27) / 2 = 4.5, rounded to 5, so rows 5 to 31 are filled.
short CClipartGalleryView::fitToCell(short image) const
{
    const short cell = KBLCreateImage(m_nItemWidth, m_nItemHeight, 24);
    if (!cell) return 0;
    KBLFillImageByRGBColor(cell, ::GetSysColor(COLOR_WINDOW));
    const short copy = KBLColorConvert(image, 24, 0, 0, FALSE, 0, nullptr);
    if (!copy) {
        KBLDeleteImage(cell);
        return 0;
    }
    const int w = KBLWidth(copy), h = KBLHeight(copy);
    int width = m_nItemWidth, height = m_nItemHeight, x = 0, y = 0;
    const float r = float(w) / float(h);
    if (w > h) {
        height = int(std::lround(m_nItemHeight / r));
        y = int(std::lround((m_nItemHeight - height) / 2.0));
    } else if (w < h) {
        width = int(std::lround(m_nItemWidth * r));
        x = int(std::lround((m_nItemWidth - width) / 2.0));
    }
    IPLDecimate2(copy, cell, RECT{x, y, x + width - 1, y + height - 1}, RECT{0, 0, w - 1, h - 1}, 3);
    KBLDeleteImage(copy);
    return cell;
}

// Makes the item's picture when it has none, fits it to the cell and draws it. A file that gives
// no picture gets a plain framed box; its image stays 0, so the next paint tries again.
void CClipartGalleryView::DrawThumbnail(HDC dc, ClipartItem& item, const RECT& square)
{
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    std::string key;
    ThumbTime time = 0;
    bool keyed = false;
    if (!item.image) {
        keyed = ThumbCacheKeyOf(item.path.c_str(), &key, &time);
        // Only fitted cells are kept on the shelf, so a picture from there needs no second
        // fitting.
        if (keyed && (item.image = m_shelf.Take(key, time, m_nItemWidth, m_nItemHeight, window))) item.fitted = true;
    }
    if (!item.image) {
        if (g_loadingThumbnail) {
            // A paint during another load: this cell is drawn once that load is done.
            m_bPaintAgain = TRUE;
            return;
        }
        item.image = LoadClipartThumbnail(item.path.c_str());
        item.fitted = false;
        // The load may have pumped paints that were turned away above; one repaint of the window
        // covers them all.
        if (m_bPaintAgain && m_hWnd) {
            m_bPaintAgain = FALSE;
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
        }
    }
    if (!item.image) {
        HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
        HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
        HGDIOBJ oldBrush = ::SelectObject(dc, face);
        ::Rectangle(dc, square.left, square.top, square.right, square.bottom);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(face);
        return;
    }
    if (!item.fitted || KBLWidth(item.image) != m_nItemWidth || KBLHeight(item.image) != m_nItemHeight) {
        // Fitted once, not at every paint: the picture stays as its cell shows it.
        const short cell = fitToCell(item.image);
        if (!cell) return;
        KBLDeleteImage(item.image);
        item.image = cell;
        item.fitted = true;
        // The key is known only when this call worked it out, so a picture left over from an
        // earlier paint is fitted without going on the shelf.
        if (keyed) m_shelf.Keep(key, time, window, cell);
    }
    KBLBitBlt(dc, square, item.image, square, 2, SRCCOPY, 0);
}

void CClipartGalleryView::DrawItem(HDC dc, int index, BOOL selected, BOOL erase)
{
    ClipartItem* item = ItemAt(index);
    if (!item) return;
    const RECT r = GetItemRect(index);
    RECT square = r;
    // Outside the grid the picture takes a square of the row's height at the left, and the name
    // gets the rest.
    if (!m_bGrid) square.right = square.left + (r.bottom - r.top);
    if (selected || erase) {
        const COLORREF frame = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        // Two one-pixel frames around the cell form the selection mark; drawn in the window colour
        // they wipe an old one.
        DrawFrameRect(dc, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1, PS_SOLID, 1, frame);
        DrawFrameRect(dc, r.left - 2, r.top - 2, r.right + 2, r.bottom + 2, PS_SOLID, 1, frame);
    }
    DrawThumbnail(dc, *item, square);
    if (m_bGrid) return;
    RECT text{square.right, r.top, r.right + 1, r.bottom + 1};
    DrawFilledRect(dc, &text, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
    ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(dc, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
    ::SetBkMode(dc, TRANSPARENT);
    CString name(fileNameOf(item->path).c_str());
    // The 6 covers the 5 pixel indent that TextOut uses and one pixel at the right.
    FitTextWithEllipsis(dc, name, text.right - text.left - 6);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, name, name.GetLength(), &size);
    const int y = text.top + int(std::lround((text.bottom - text.top - size.cy) / 2.0));
    ::TextOutA(dc, text.left + 5, y, name, name.GetLength());
    ::RestoreDC(dc, saved);
}

void CClipartGalleryView::ReleaseItem(int n)
{
    if (ClipartItem* item = ItemAt(n); item && item->image) {
        KBLDeleteImage(item->image);
        item->image = 0;
        item->fitted = false;
    }
}

std::string CClipartGalleryView::GetItemText(int n)
{
    ClipartItem* item = ItemAt(n);
    return item ? item->path : std::string();
}

void CClipartGalleryView::BeginDrag(int n)
{
    if (ClipartItem* item = ItemAt(n)) DragFile(item->path.c_str());
}

// ---- the page ----

CClipartsPage::CClipartsPage() : CPropertyPage(IDD)
{
    // The folder that the destructor saved under the same name is used again; the default applies
    // only when none is stored.
    m_strFolder = static_cast<const char*>(LoadRegString(m_strRegKey.c_str(), "path", "", 0));
    if (m_strFolder.empty()) m_strFolder = DefaultClipartFolder();
}

CClipartsPage::~CClipartsPage()
{
    SaveRegString(m_strRegKey.c_str(), "path", m_strFolder.c_str(), 0);
}

void CClipartsPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kFolderEdit, m_FolderEdit);
    DDX_Control(pDX, kBrowseButton, m_BrowseButton);
}

BOOL CClipartsPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_View.Create(nullptr, "SymbolGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER, stylepage::placeOf(this, kViewPlace),
                  this, 0xFFFF);
    if (HWND place = ::GetDlgItem(m_hWnd, kViewPlace)) ::ShowWindow(place, SW_HIDE);
    m_BrowseButton.LoadBitmaps(kBrowseBitmap, stylepage::kBitmapMask);
    m_FolderEdit.EnableWindow(FALSE);
    m_FolderEdit.SetWindowText(m_strFolder.c_str());
    m_View.SetFolder(m_strFolder);
    layout();
    return TRUE;
}

BOOL CClipartsPage::OnSetActive()
{
    UpdateBarTitle(this);
    const BOOL r = CPropertyPage::OnSetActive();
    // The bar sizes the page that is active when it is sized.
    FitPageToTabs(this);
    return r;
}

void CClipartsPage::ShowFolder(const std::string& folder)
{
    m_strFolder = folder;
    if (m_FolderEdit.m_hWnd) {
        m_FolderEdit.SetWindowText(m_strFolder.c_str());
        // Paints the new path at once, before the folder scan that could delay it.
        m_FolderEdit.UpdateWindow();
    }
    m_View.SetFolder(m_strFolder);
}

// Preselects the current folder when the dialog starts; shows the selected
// folder's path as status text.
int CALLBACK CClipartsPage::BrowseFolderCallback(HWND dialog, UINT message, LPARAM lParam, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data)
        ::SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
    else if (message == BFFM_SELCHANGED) {
        char path[4096] = {};
        if (::SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path))
            ::SendMessageA(dialog, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
    }
    return 0;
}

void CClipartsPage::OnBrowse()
{
    CString title;
    title.LoadString(kBrowseTitle);
    BROWSEINFOA info{};
    info.hwndOwner = m_hWnd;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    info.lpfn = BrowseFolderCallback;
    // BrowseFolderCallback gets this pointer as its data, so m_strFolder must not change while the
    // dialog is open.
    info.lParam = reinterpret_cast<LPARAM>(m_strFolder.c_str());
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderA(&info);
    if (!chosen) return;
    char path[4096] = {};
    // An item without a file system path leaves the folder as it is. The ID list belongs to the
    // caller and is freed in either case.
    if (::SHGetPathFromIDListA(chosen, path)) ShowFolder(path);
    ::CoTaskMemFree(chosen);
}

BOOL CClipartsPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kBrowseButton && HIWORD(wParam) == BN_CLICKED) {
        OnBrowse();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// Fits the three controls to the page. With a client area of 200 x 300 and a button 24 wide, the
// edit box becomes 168 wide, the list 199 x 267, and the button goes to x = 175. WM_SIZE can
// arrive before the controls exist, hence the first test.
void CClipartsPage::layout()
{
    if (!m_FolderEdit.m_hWnd || !m_View.m_hWnd || !m_BrowseButton.m_hWnd) return;
    CRect client, button, edit;
    GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0) return;
    m_BrowseButton.GetWindowRect(&button);
    m_FolderEdit.GetWindowRect(&edit);
    ::SetWindowPos(m_FolderEdit.m_hWnd, nullptr, 0, 0, client.Width() - button.Width() - 8, 20,
                   SWP_NOMOVE | SWP_NOZORDER);
    ::SetWindowPos(m_View.m_hWnd, nullptr, 0, 0, client.Width() - 1, client.Height() - 20 - 13,
                   SWP_NOMOVE | SWP_NOZORDER);
    ::SetWindowPos(m_BrowseButton.m_hWnd, nullptr, client.right - button.Width() - 1, 3, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
}

BOOL CClipartsPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_SIZE && LOWORD(lParam) && HIWORD(lParam)) layout();
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

void RegisterClipartPageClass()
{
    SetGalleryPageClass(14, makeClipartPage);
}
