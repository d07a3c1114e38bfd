// The style presets: the collection kept in preset order, the files behind
// it, the window that shows, drags and takes them, and the Styles page.
#include "galleries/presets.h"

#include "galleries/name_style_dlg.h"
#include "galleries/style_apply.h"
#include "galleries/style_pages.h"

#include "controls/fill_preview.h"
#include "controls/style_previews.h"
#include "kbl32c.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "shell/draw_helpers.h"
#include "win/kernel.h"

#include "style_page_parts.h"

#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

// Loads style files from one folder into a linked list, shows them in a gallery and keeps files
// and list in step. The list is sorted by kind first, so each kind forms one block, and the
// counters per kind turn an index in a filtered view into a list position. Menu commands and
// double clicks run through RunCommand on m_nContextItem, while drops and newly created styles run
// through addStyle. Adding, editing, renaming and deleting touch the file first and change the
// list only when that has worked. The page creates the view, which learns its folder in WM_CREATE,
// then loads the presets and sets the filter last.
IMPLEMENT_DYNCREATE(CPresetPage, CPropertyPage)

namespace {

// Set through SetPresetsFolderSource before the view's window is created, since WM_CREATE asks for
// the folder. File names are appended directly, so the folder must end with a slash. With no
// source the folder is empty and nothing is loaded.
std::string (*g_presetsFolder)() = nullptr;

constexpr UINT kPresetsTemplate = 1790;
constexpr int kShowCombo = 1356, kViewPlace = 1358, kPageFrame = 1357;
constexpr UINT kPresetsMenu = 1870;
constexpr UINT kCmdApply = 20110, kCmdEdit = 20111, kCmdNewFill = 20112, kCmdNewPen = 20113, kCmdNewShadow = 20114,
               kCmdNewTransparency = 20115, kCmdDelete = 20116, kCmdRename = 20117, kCmdSmall = 20118,
               kCmdNormal = 20119, kCmdLarge = 20120, kCmdDetails = 20121;
constexpr UINT kBadName = 2170;
// With the extension such a name takes 204 bytes, which stays below the usual limit of 255 for a
// file name.
constexpr size_t kMaxNameBytes = 200;

// Cell side and gap of the preview sizes 0-3 (0 is the Details rows).
struct CellSize {
    int side, gap;
};
constexpr CellSize kCells[4] = {{36, 4}, {22, 3}, {29, 3}, {36, 4}};

// These numbers fix the order of the blocks in the list and equal the show types. ToListIndex adds
// the counters in the same order, so a change here must be made there as well.
int groupOf(int kind)
{
    switch (kind) {
    case STYLEVALUE_FILL: return 1;
    case STYLEVALUE_PEN: return 2;
    case STYLEVALUE_TRANSPARENCY: return 3;
    default: return 4;
    }
}

// Types 3 and 4 trade places in the sort order: type 3 ranks 4 and type 4 ranks 3. A type outside
// the table ranks as its own number.
int shadowRank(int type)
{
    static constexpr int kRank[5] = {0, 1, 2, 4, 3};
    return type >= 0 && type <= 4 ? kRank[type] : type;
}

// The caller owns the copy and must free it through deleteValue with the same kind, because the
// void pointer does not carry its type. Fills and transparencies share one class.
void* copyValue(int kind, const void* value)
{
    switch (kind) {
    case STYLEVALUE_FILL:
    case STYLEVALUE_TRANSPARENCY: return new CFillValue(*static_cast<const CFillValue*>(value));
    case STYLEVALUE_PEN: return new CLineValue(*static_cast<const CLineValue*>(value));
    case STYLEVALUE_SHADOW: return new CShadowValue(*static_cast<const CShadowValue*>(value));
    default: return nullptr;
    }
}

void deleteValue(int kind, void* value)
{
    switch (kind) {
    case STYLEVALUE_FILL:
    case STYLEVALUE_TRANSPARENCY: delete static_cast<CFillValue*>(value); break;
    case STYLEVALUE_PEN: delete static_cast<CLineValue*>(value); break;
    case STYLEVALUE_SHADOW: delete static_cast<CShadowValue*>(value); break;
    default: break;
    }
}

// Pointers and the image handle are reset after release. The item's kind must still match its
// value here, as it decides which destructor runs.
void clearItem(PresetItem& item)
{
    delete[] item.name;
    item.name = nullptr;
    if (item.thumbnail) KBLDeleteImage(item.thumbnail);
    item.thumbnail = 0;
    deleteValue(item.kind, item.value);
    item.value = nullptr;
}

// Copies the terminating zero too. The result is released with delete[], as clearItem and rename
// do.
char* duplicate(const std::string& s)
{
    char* copy = new char[s.size() + 1];
    std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

int saveValue(int kind, const std::string& path, void* value)
{
    switch (kind) {
    case STYLEVALUE_FILL: return SaveFillStyleFile(path.c_str(), static_cast<CFillValue*>(value));
    case STYLEVALUE_TRANSPARENCY: return SaveTransparencyStyleFile(path.c_str(), static_cast<CFillValue*>(value));
    case STYLEVALUE_PEN: return SavePenStyleFile(path.c_str(), static_cast<CLineValue*>(value));
    case STYLEVALUE_SHADOW: return SaveShadowStyleFile(path.c_str(), static_cast<CShadowValue*>(value));
    default: return 0;
    }
}

BOOL fileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The kind's dialog on a copy of value: TRUE on OK.
BOOL editValue(int kind, CWnd* owner, void* value)
{
    // A dialog hook that is not set counts as cancelled, so callers see FALSE and leave their data
    // alone.
    const GalleryPageDialogs& d = GalleryDialogs();
    switch (kind) {
    case STYLEVALUE_FILL: return d.editFill && d.editFill(owner, static_cast<CFillValue*>(value), TRUE);
    case STYLEVALUE_TRANSPARENCY:
        return d.editFill && d.editFill(AfxGetMainWnd(), static_cast<CFillValue*>(value), FALSE);
    case STYLEVALUE_PEN: {
        // The pen dialog reports combo positions as well; a preset has no combos, so they are
        // dropped.
        int lineType = 0, start = 0, end = 0;
        return d.editPen && d.editPen(AfxGetMainWnd(), static_cast<CLineValue*>(value), &lineType, &start, &end);
    }
    case STYLEVALUE_SHADOW: return d.editShadow && d.editShadow(AfxGetMainWnd(), static_cast<CShadowValue*>(value));
    default: return FALSE;
    }
}

// A stored value from 0 to maximum; anything else gives def.
int storedInRange(const std::string& key, const char* name, int def, int maximum)
{
    const int v = LoadRegInt(key.c_str(), name, def, INT_MIN, INT_MAX, 0);
    // A value out of range is replaced, not clamped: with default 2 and maximum 3 a stored 7 gives
    // 2.
    return v >= 0 && v <= maximum ? v : def;
}

std::unique_ptr<CPropertyPage> makePresetPage(UINT, UINT)
{
    return std::make_unique<CPresetPage>();
}

} // namespace

void SetPresetsFolderSource(std::string (*folder)())
{
    g_presetsFolder = folder;
}

// Answers 1 if a belongs before b and 0 otherwise, equal items included; it is not a three-way
// result like strcmp. Group decides first, then type, then name. Pens have no type step, so two
// pens named A and B compare by name alone. Other kinds need a value that is not null.
int ComparePresetItems(const PresetItem* a, const PresetItem* b)
{
    const int ga = groupOf(a->kind), gb = groupOf(b->kind);
    if (ga != gb) return ga < gb ? 1 : 0;
    if (ga != 2) {
        int ta = 0, tb = 0;
        if (ga == 4) {
            ta = shadowRank(static_cast<const CShadowValue*>(a->value)->m_nType);
            tb = shadowRank(static_cast<const CShadowValue*>(b->value)->m_nType);
        } else {
            ta = static_cast<const CFillValue*>(a->value)->m_nType;
            tb = static_cast<const CFillValue*>(b->value)->m_nType;
        }
        if (ta != tb) return ta < tb ? 1 : 0;
    }
    return ::lstrcmpA(a->name ? a->name : "", b->name ? b->name : "") < 0 ? 1 : 0;
}

// The name becomes part of a path, so a leading dot and any double dot are refused on top of the
// general file name check. Thus a..b fails although it has no separator.
BOOL IsValidPresetName(const char* name)
{
    if (!name || !*name || name[0] == '.') return FALSE;
    const size_t n = std::strlen(name);
    if (n > kMaxNameBytes) return FALSE;
    if (std::strstr(name, "..")) return FALSE;
    return IsValidFileName(CString(name)) ? TRUE : FALSE;
}

// ---- the drop target ----

DWORD CPresetsDropTarget::GetDropEffect(POINTL*, DWORD)
{
    // While the view drags one of its own presets it refuses the drop, or letting go over the
    // gallery would add the same preset a second time.
    return m_pOwner && m_pOwner->m_bDraggingPreset ? DROPEFFECT_NONE : DROPEFFECT_COPY;
}

int CPresetsDropTarget::OnDropFill(CFillValue* fill, POINTL*, const char*)
{
    // The drag flag is tested again at the drop itself. The answer is 1 even when the drop is
    // ignored.
    if (m_pOwner && !m_pOwner->m_bDraggingPreset && fill) m_pOwner->AddFillStyle(fill);
    return 1;
}

int CPresetsDropTarget::OnDropTransparency(CFillValue* fill, POINTL*, const char*)
{
    if (m_pOwner && !m_pOwner->m_bDraggingPreset && fill) m_pOwner->AddTransparencyStyle(fill);
    return 1;
}

int CPresetsDropTarget::OnDropPen(CLineValue* pen, POINTL*, const char*)
{
    if (m_pOwner && !m_pOwner->m_bDraggingPreset && pen) m_pOwner->AddPenStyle(pen);
    return 1;
}

int CPresetsDropTarget::OnDropShadow(CShadowValue* shadow, POINTL*, const char*)
{
    if (m_pOwner && !m_pOwner->m_bDraggingPreset && shadow) m_pOwner->AddShadowStyle(shadow);
    return 1;
}

// ---- the collection ----

CPresetsGalleryView::CPresetsGalleryView() : m_dropTarget(this)
{
    // The drop target is a member of the view, so its lifetime must not depend on the reference
    // count. The view's own reference keeps the count above zero when others let go of theirs.
    m_dropTarget.AddRef();
    m_nCount = 0;
    m_nSelected = 0;
    // Outside 0-3 the stored size would index the cell table: Normal then.
    SetPreviewSize(storedInRange(m_strRegKey, "ItemSize", 2, 3));
}

CPresetsGalleryView::~CPresetsGalleryView()
{
    SaveRegInt(m_strRegKey.c_str(), "ItemSize", m_nPreviewSize, 0);
    FreePresets();
}

// Size 0 gives the rows with names and the other sizes a grid. Only the measures change here; the
// caller refreshes the window.
void CPresetsGalleryView::SetPreviewSize(int size)
{
    if (size < 0 || size > 3) size = 2;
    m_nPreviewSize = size;
    m_bGrid = size != 0;
    m_nItemWidth = m_nItemHeight = kCells[size].side;
    m_nHGap = m_nVGap = kCells[size].gap;
}

// Returns a reference so that callers can count up and down in place. Any kind other than the
// first three counts as a shadow.
int& CPresetsGalleryView::counterOf(int kind)
{
    switch (kind) {
    case STYLEVALUE_FILL: return m_nFills;
    case STYLEVALUE_PEN: return m_nPens;
    case STYLEVALUE_TRANSPARENCY: return m_nTransparencies;
    default: return m_nShadows;
    }
}

// The argument is the show type, which is also the item number in the page's combo; 0 stands for
// all styles.
int CPresetsGalleryView::countOf(int showType) const
{
    switch (showType) {
    case 1: return m_nFills;
    case 2: return m_nPens;
    case 3: return m_nTransparencies;
    case 4: return m_nShadows;
    default: return m_nTotal;
    }
}

// Skips the blocks in front of the shown kind. With 5 fills and 3 pens, the transparency shown at
// index 2 is list entry 2 + 5 + 3 = 10. This holds only while the list is sorted and the counters
// agree with it.
int CPresetsGalleryView::ToListIndex(int shown) const
{
    switch (m_nShowType) {
    case 2: return shown + m_nFills;
    case 3: return shown + m_nFills + m_nPens;
    case 4: return shown + m_nFills + m_nPens + m_nTransparencies;
    default: return shown;
    }
}

// Walks from the head, so the cost grows with the position. A negative index or one past the end
// gives null.
CPresetsGalleryView::Node* CPresetsGalleryView::nodeAt(int listIndex) const
{
    if (listIndex < 0) return nullptr;
    Node* n = m_pHead;
    for (int i = 0; n && i < listIndex; ++i) n = n->next;
    return n;
}

PresetItem* CPresetsGalleryView::ItemAt(int shown) const
{
    // The check against m_nCount keeps a filtered index inside its block. With 3 pens shown, index
    // 3 gives null even if a transparency follows in the list.
    if (shown < 0 || shown >= m_nCount) return nullptr;
    Node* n = nodeAt(ToListIndex(shown));
    return n ? &n->item : nullptr;
}

// Puts the node before the first item that must come after it, so one that compares equal goes
// behind its equals. The node must arrive with null links, because the branch for the end of the
// list does not set next.
void CPresetsGalleryView::insert(Node* node)
{
    Node* before = m_pHead;
    while (before && !ComparePresetItems(&node->item, &before->item)) before = before->next;
    if (!before) {
        node->prev = m_pTail;
        if (m_pTail) m_pTail->next = node;
        m_pTail = node;
        if (!m_pHead) m_pHead = node;
        return;
    }
    node->next = before;
    node->prev = before->prev;
    if (before->prev)
        before->prev->next = node;
    else
        m_pHead = node;
    before->prev = node;
}

// Resets the counters but does not empty the list, so the list must be empty on entry;
// ReloadPresets frees it first. Every loaded file raises m_nCount whatever the filter is, so a
// caller with a filter has to run SetShowType afterwards.
void CPresetsGalleryView::LoadPresets()
{
    m_nTotal = m_nFills = m_nPens = m_nTransparencies = m_nShadows = 0;
    m_nCount = 0;
    if (!m_strFolder.empty())
        if (DIR* dir = ::opendir(m_strFolder.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                // A file called just .kms has no name left and is skipped. The comparison is
                // case-sensitive, so A.KMS is skipped too.
                if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".kms") != 0) continue;
                const std::string path = m_strFolder + name;
                struct stat st {};
                if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
                AddPresetFile(path);
            }
            ::closedir(dir);
        }
    if (m_nCount > 0) m_nSelected = 0;
    if (m_hWnd) Refresh();
}

void CPresetsGalleryView::AddPresetFile(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cuts at the last dot only, so Red.v2.kms becomes Red.v2.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos) name.resize(dot);
    StyleValue value{};
    // The reader is bounded and refuses what is not a style file.
    if (!LoadStyleFile(path.c_str(), &value)) return;
    if (value.kind == STYLEVALUE_FILL || value.kind == STYLEVALUE_TRANSPARENCY || value.kind == STYLEVALUE_PEN ||
        value.kind == STYLEVALUE_SHADOW) {
        auto* node = new Node;
        node->item.name = duplicate(name);
        node->item.kind = value.kind;
        // The list needs its own copy, because FreeStyleValue below releases the object the reader
        // made.
        node->item.value = copyValue(value.kind, value.object);
        insert(node);
        ++counterOf(value.kind);
        ++m_nTotal;
        ++m_nCount;
    }
    FreeStyleValue(&value);
}

// The counters and m_nCount are left as they were, so a caller that goes on using the view must
// reset them.
void CPresetsGalleryView::FreePresets()
{
    for (Node* n = m_pHead; n;) {
        Node* next = n->next;
        clearItem(n->item);
        delete n;
        n = next;
    }
    m_pHead = m_pTail = nullptr;
}

void CPresetsGalleryView::ReloadPresets()
{
    m_strFolder = g_presetsFolder ? g_presetsFolder() : std::string();
    FreePresets();
    m_nCount = 0;
    m_nSelected = -1;
    // The filter goes back to all styles, which matches LoadPresets counting every kind into
    // m_nCount.
    SetShowType(0);
    LoadPresets();
}

// An unknown filter becomes 0, all styles. The number of items shown is taken from the counters,
// so these must be up to date before the call. The selection is cleared because its index belonged
// to the old filter; repainting is left to the caller.
void CPresetsGalleryView::SetShowType(int k)
{
    if (k < 0 || k > 4) k = 0;
    m_nShowType = k;
    m_nCount = countOf(k);
    // Keeps the page's combo in step when the filter changes from inside the view. Setting a combo
    // from code sends no CBN_SELCHANGE, so this does not come back here.
    if (m_hWnd)
        if (auto* page = dynamic_cast<CPresetPage*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd))))
            page->SelectShowType(k);
    m_nSelected = -1;
}

// Asks until a name can be used or the user cancels, which gives an empty string. For a rename the
// file has already been moved when the name comes back; for a new style the name is merely free
// and the caller still has to write the file.
std::string CPresetsGalleryView::AskStyleName(const std::string& proposal, BOOL forRename, const std::string& oldName)
{
    std::string start = proposal;
    for (;;) {
        CNameStyleDlg dlg(this, start.c_str());
        if (dlg.DoModal() != IDOK) return std::string();
        const std::string name = static_cast<const char*>(dlg.m_strName);
        if (IsValidPresetName(name.c_str())) {
            const std::string target = m_strFolder + name + ".kms";
            if (forRename) {
                // MoveFileA fails if the target exists, so the move itself serves as the test for
                // a name already taken.
                if (::MoveFileA((m_strFolder + oldName + ".kms").c_str(), target.c_str())) return name;
            } else if (!fileExists(target)) {
                return name;
            }
        }
        AfxMessageBox(kBadName, MB_OK);
        // Adding asks again with its proposal, renaming with the name entered.
        if (forRename) start = name;
    }
}

// Takes a copy of value, so the caller keeps ownership of its own object. A null value or a kind
// that is not in the table is ignored.
void CPresetsGalleryView::addStyle(int kind, const void* value)
{
    static constexpr struct {
        int kind, showType;
        UINT label;
    } kKinds[] = {{STYLEVALUE_FILL, 1, 2113},
                  {STYLEVALUE_TRANSPARENCY, 3, 2116},
                  {STYLEVALUE_PEN, 2, 2114},
                  {STYLEVALUE_SHADOW, 4, 2115}};
    int showType = 0;
    UINT label = 0;
    for (const auto& k : kKinds)
        if (k.kind == kind) {
            showType = k.showType;
            label = k.label;
        }
    if (!value || !label) return;
    CString text;
    text.LoadString(label);
    // With 3 fills present the proposal ends in 4. It is only a starting text, since AskStyleName
    // checks whether the file exists.
    const std::string proposal =
        std::string(static_cast<const char*>(text)) + " " + std::to_string(counterOf(kind) + 1);
    const std::string name = AskStyleName(proposal, FALSE, std::string());
    if (name.empty()) return;
    void* copy = copyValue(kind, value);
    // The file is written before the list changes, so a failed save leaves nothing behind in the
    // gallery.
    if (!saveValue(kind, m_strFolder + name + ".kms", copy)) {
        deleteValue(kind, copy);
        return;
    }
    auto* node = new Node;
    node->item.name = duplicate(name);
    node->item.kind = kind;
    node->item.value = copy;
    insert(node);
    ++m_nTotal;
    ++counterOf(kind);
    // If the new style is visible under the present filter, one more item is shown. Otherwise the
    // filter moves to its kind: a fill dropped while pens are shown switches to fills, and
    // SetShowType takes the count from the counter raised just above.
    if (m_nShowType == showType || m_nShowType == 0)
        ++m_nCount;
    else
        SetShowType(showType);
    if (m_hWnd) Refresh();
}

void CPresetsGalleryView::AddFillStyle(const CFillValue* fill)
{
    addStyle(STYLEVALUE_FILL, fill);
}

void CPresetsGalleryView::AddTransparencyStyle(const CFillValue* fill)
{
    addStyle(STYLEVALUE_TRANSPARENCY, fill);
}

void CPresetsGalleryView::AddPenStyle(const CLineValue* pen)
{
    addStyle(STYLEVALUE_PEN, pen);
}

void CPresetsGalleryView::AddShadowStyle(const CShadowValue* shadow)
{
    addStyle(STYLEVALUE_SHADOW, shadow);
}

// ---- the commands ----

void CPresetsGalleryView::apply()
{
    // The item was stored by a double click or by the context menu before the command ran.
    PresetItem* item = ItemAt(m_nContextItem);
    if (!item) return;
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) return;
    switch (item->kind) {
    case STYLEVALUE_FILL: ApplyFillToSelection(document, static_cast<CFillValue*>(item->value)); break;
    case STYLEVALUE_TRANSPARENCY: ApplyTransparencyToSelection(document, static_cast<CFillValue*>(item->value)); break;
    case STYLEVALUE_PEN: ApplyPenToSelection(document, static_cast<CLineValue*>(item->value)); break;
    case STYLEVALUE_SHADOW: ApplyShadowToSelection(document, static_cast<CShadowValue*>(item->value)); break;
    default: break;
    }
    // The reference is held until the style has been applied, because the calls above use the
    // document.
    document->Release();
}

void CPresetsGalleryView::edit()
{
    PresetItem* item = ItemAt(m_nContextItem);
    if (!item) return;
    const std::string path = m_strFolder + item->name + ".kms";
    void* copy = copyValue(item->kind, item->value);
    bool changed = false;
    if (editValue(item->kind, this, copy) && saveValue(item->kind, path, copy)) {
        // After the swap copy points to the old value, so the one deleteValue below frees the
        // right object in either case: the old value after a save, the edited copy after a cancel
        // or a failed save.
        std::swap(item->value, copy);
        changed = true;
    }
    deleteValue(item->kind, copy);
    if (!changed) return;
    if (item->thumbnail) KBLDeleteImage(item->thumbnail);
    // A handle of 0 makes DrawItem render the thumbnail again from the new value.
    item->thumbnail = 0;
    if (m_hWnd) {
        const RECT r = GetItemRect(m_nContextItem);
        ::InvalidateRect(m_hWnd, &r, TRUE);
    }
}

void CPresetsGalleryView::rename()
{
    PresetItem* item = ItemAt(m_nContextItem);
    if (!item) return;
    const std::string old = item->name;
    // The file already has its new name when this returns, so what remains is to bring the item
    // and its tooltip into line.
    const std::string name = AskStyleName(old, TRUE, old);
    if (name.empty()) return;
    delete[] item->name;
    item->name = duplicate(name);
    if (m_hWnd) {
        RebuildTooltips();
        const RECT r = GetItemRect(m_nContextItem);
        ::InvalidateRect(m_hWnd, &r, TRUE);
    }
}

void CPresetsGalleryView::remove()
{
    if (m_nContextItem < 0 || m_nContextItem >= m_nCount) return;
    Node* node = nodeAt(ToListIndex(m_nContextItem));
    if (!node) return;
    // If the file cannot be deleted the item stays, so the gallery does not lose a preset that
    // would return at the next load.
    if (!::DeleteFileA((m_strFolder + node->item.name + ".kms").c_str())) return;
    if (node->prev)
        node->prev->next = node->next;
    else
        m_pHead = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_pTail = node->prev;
    // The counter is chosen by the node's kind, so this has to happen before the node is deleted.
    // All three counts must fall together, or ToListIndex would point into the wrong block.
    --counterOf(node->item.kind);
    --m_nTotal;
    --m_nCount;
    clearItem(node->item);
    delete node;
    // The selection moves up by one and stops at the first item: 3 becomes 2 and 0 stays 0.
    m_nSelected = m_nSelected <= 0 ? 0 : m_nSelected - 1;
    m_nContextItem = -1;
    if (m_hWnd) Refresh();
}

void CPresetsGalleryView::create(int kind)
{
    void* value = nullptr;
    switch (kind) {
    case STYLEVALUE_FILL: {
        auto* fill = new CFillValue;
        // A new fill starts as a run from white at position 0 to black at position 100.
        fill->InsertStop(CColor(RGB(255, 255, 255)), 0, FALSE);
        fill->InsertStop(CColor(RGB(0, 0, 0)), 100, FALSE);
        value = fill;
        break;
    }
    case STYLEVALUE_TRANSPARENCY: {
        auto* fill = new CFillValue;
        fill->m_Color = CColor(0x808080);
        value = fill;
        break;
    }
    case STYLEVALUE_PEN: value = new CLineValue; break;
    default: value = new CShadowValue; break;
    }
    // New presets are edited in dialogs owned by the main window.
    if (editValue(kind, AfxGetMainWnd(), value)) addStyle(kind, value);
    deleteValue(kind, value);
}

void CPresetsGalleryView::RunCommand(UINT id)
{
    switch (id) {
    case kCmdApply: apply(); break;
    case kCmdEdit: edit(); break;
    case kCmdRename: rename(); break;
    case kCmdDelete: remove(); break;
    case kCmdNewFill: create(STYLEVALUE_FILL); break;
    case kCmdNewPen: create(STYLEVALUE_PEN); break;
    case kCmdNewTransparency: create(STYLEVALUE_TRANSPARENCY); break;
    case kCmdNewShadow: create(STYLEVALUE_SHADOW); break;
    case kCmdSmall:
    case kCmdNormal:
    case kCmdLarge:
    case kCmdDetails:
        // The size commands are numbered in a row: kCmdNormal gives 20119 - 20118 + 1 = 2, while
        // Details stands for size 0. Changing the order of the ids would break this sum.
        SetPreviewSize(id == kCmdDetails ? 0 : int(id - kCmdSmall) + 1);
        if (m_hWnd) Refresh();
        break;
    default: break;
    }
}

void CPresetsGalleryView::contextMenu(CPoint client)
{
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kPresetsMenu));
    if (!menu) return;
    HMENU popup = ::GetSubMenu(menu, 0);
    if (!popup) {
        ::DestroyMenu(menu);
        return;
    }
    // The chosen command arrives later as a WM_COMMAND message, so the item under the pointer has
    // to be remembered in the view.
    m_nContextItem = HitTest(client.x, client.y);
    // On empty space the commands that need an item are greyed, while those for new styles and
    // sizes stay available.
    if (m_nContextItem < 0)
        for (UINT id : {kCmdApply, kCmdEdit, kCmdRename, kCmdDelete}) ::EnableMenuItem(popup, id, MF_GRAYED);
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) {
        for (UINT id : {kCmdApply, kCmdEdit}) ::EnableMenuItem(popup, id, MF_GRAYED);
    } else {
        document->Release();
    }
    ::SetMenuDefaultItem(popup, kCmdApply, FALSE);
    // Indexed by the preview size, which SetPreviewSize keeps within 0 to 3. The radio mark works
    // on the id range from kCmdSmall to kCmdDetails, so these ids must stay together.
    static constexpr UINT kSizeCommand[4] = {kCmdDetails, kCmdSmall, kCmdNormal, kCmdLarge};
    ::CheckMenuRadioItem(popup, kCmdSmall, kCmdDetails, kSizeCommand[m_nPreviewSize], MF_BYCOMMAND);
    POINT screen = client;
    ::ClientToScreen(m_hWnd, &screen);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

// ---- the window ----

BOOL CPresetsGalleryView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The casts to short keep the sign, so a point left of or above the window stays negative. The
    // value has a meaning only for the mouse messages below.
    const CPoint point(short(LOWORD(lParam)), short(HIWORD(lParam)));
    switch (message) {
    case WM_CREATE: {
        const BOOL r = CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        // Registration needs the window handle, so it follows the base class's handling of
        // WM_CREATE.
        m_dropTarget.Register(m_hWnd, STYLEVALUE_FILL | STYLEVALUE_TRANSPARENCY | STYLEVALUE_PEN | STYLEVALUE_SHADOW);
        m_strFolder = g_presetsFolder ? g_presetsFolder() : std::string();
        return r;
    }
    // The target is withdrawn here because the window handle is still valid at this point.
    case WM_DESTROY: m_dropTarget.Revoke(); break;
    case WM_LBUTTONDBLCLK:
        if (const int hit = HitTest(point.x, point.y); hit >= 0) {
            m_nContextItem = hit;
            RunCommand(kCmdApply);
        }
        break;
    case WM_RBUTTONDOWN: {
        // The base class handles the click before the menu opens. The case then returns, so that
        // the base does not get the same message twice.
        CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
        contextMenu(point);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    case WM_COMMAND:
        // A zero lParam marks a command from a menu and not from a control. The range test relies
        // on the command ids running without a gap from kCmdApply to kCmdDetails.
        if (lParam == 0 && LOWORD(wParam) >= kCmdApply && LOWORD(wParam) <= kCmdDetails) {
            RunCommand(LOWORD(wParam));
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    default: break;
    }
    return CGalleryListWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// Side in pixels of the square in which DrawItem renders a thumbnail once, before scaling it to
// the cell. Values without a fill, pen or shadow use 36, and so does a pen whose two pattern words
// are both zero.
int CPresetsGalleryView::RenderSizeOf(const PresetItem& item)
{
    switch (item.kind) {
    case STYLEVALUE_FILL: return 36;
    case STYLEVALUE_TRANSPARENCY: return static_cast<CFillValue*>(item.value)->m_nType == FILL_NONE ? 36 : 100;
    case STYLEVALUE_PEN: {
        const auto* pen = static_cast<CLineValue*>(item.value);
        return pen->m_bNoPen || (pen->m_dwPattern1 == 0 && pen->m_dwPattern2 == 0) ? 36 : 114;
    }
    default: return static_cast<CShadowValue*>(item.value)->m_nType == SHADOWVALUE_NONE ? 36 : 45;
    }
}

void CPresetsGalleryView::DrawItem(HDC dc, int index, BOOL selected, BOOL erase)
{
    const RECT r = GetItemRect(index);
    RECT t = r;
    // In the rows the thumbnail is a square at the left with the height of the row; the rest of
    // the row holds the name.
    if (!m_bGrid) t.right = t.left + (r.bottom - r.top);
    if (selected || erase) {
        // The mark consists of two frames, one and two pixels outside the cell, inside the gap
        // between cells. Drawing them in the window colour removes an earlier mark.
        const COLORREF frame = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        DrawFrameRect(dc, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1, PS_SOLID, 1, frame);
        DrawFrameRect(dc, r.left - 2, r.top - 2, r.right + 2, r.bottom + 2, PS_SOLID, 1, frame);
    }
    PresetItem* item = ItemAt(index);
    if (!item) return;
    // Rendering happens once per preset and the image is kept in the item, so later paints and
    // other cell sizes only scale it.
    if (!item->thumbnail) {
        const int s = RenderSizeOf(*item);
        const short image = KBLCreateImage(s, s, 24);
        HDC memory = ::CreateCompatibleDC(dc);
        if (image && memory) {
            HGDIOBJ old = ::SelectObject(memory, KBLGetBitmap(image));
            RECT area{0, 0, s, s};
            switch (item->kind) {
            case STYLEVALUE_FILL: DrawFillValuePreview(memory, area, static_cast<CFillValue*>(item->value)); break;
            case STYLEVALUE_TRANSPARENCY:
                DrawTransparencyPreview(memory, area, static_cast<CFillValue*>(item->value));
                break;
            case STYLEVALUE_PEN: DrawLinePreview(memory, area, static_cast<CLineValue*>(item->value)); break;
            default: DrawShadowPreview(memory, area, static_cast<CShadowValue*>(item->value)); break;
            }
            ::SelectObject(memory, old);
            // From here on the item owns the image and clearItem or edit releases it. If there was
            // no memory DC, the image is deleted instead and the next paint tries again.
            item->thumbnail = image;
        } else if (image) {
            KBLDeleteImage(image);
        }
        if (memory) ::DeleteDC(memory);
    }
    const int cw = t.right - t.left, ch = t.bottom - t.top;
    if (item->thumbnail && cw > 0 && ch > 0) {
        const short scaled = KBLCreateImage(cw, ch, 24);
        IPLDecimate(item->thumbnail, scaled, cw, cw, 3);
        KBLBitBlt(dc, t, scaled, t, 2, SRCCOPY, 1);
        KBLDeleteImage(scaled);
    }
    DrawFrameRect(dc, t.left, t.top, t.right, t.bottom, PS_SOLID, 1, RGB(0, 0, 0));
    if (m_bGrid) return;
    RECT text{t.right, r.top, r.right + 1, r.bottom + 1};
    DrawFilledRect(dc, &text, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Saving the DC lets one RestoreDC undo the clip region, font, colour and mode. Otherwise the
    // clip would also cut off the items drawn after this one.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
    ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(dc, selected ? RGB(255, 255, 255) : RGB(0, 0, 0));
    ::SetBkMode(dc, TRANSPARENT);
    CString name(item->name);
    // The 6 pixels are the inset of 5 used when the text is drawn plus one at the right edge.
    FitTextWithEllipsis(dc, name, text.right - text.left - 6);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, name, name.GetLength(), &size);
    // Centres the text and rounds halves up: a height of 36 and text of 13 give 11.5, which
    // becomes 12.
    const int y = text.top + int((text.bottom - text.top - size.cy) / 2.0 + 0.5);
    ::TextOutA(dc, text.left + 5, y, name, name.GetLength());
    ::RestoreDC(dc, saved);
}

std::string CPresetsGalleryView::GetItemText(int index)
{
    PresetItem* item = ItemAt(index);
    return item && item->name ? item->name : std::string();
}

void CPresetsGalleryView::BeginDrag(int n)
{
    PresetItem* item = ItemAt(n);
    if (!item) return;
    // The flag is set only around the drag call, and the drop target reads it to refuse the view's
    // own presets.
    m_bDraggingPreset = TRUE;
    switch (item->kind) {
    case STYLEVALUE_FILL: DragFillStyle(static_cast<CFillValue*>(item->value), 10, item->name); break;
    case STYLEVALUE_TRANSPARENCY: DragFillStyle(static_cast<CFillValue*>(item->value), 11, item->name); break;
    case STYLEVALUE_PEN: DragPenStyle(static_cast<CLineValue*>(item->value), item->name); break;
    default: DragShadowStyle(static_cast<CShadowValue*>(item->value), item->name); break;
    }
    m_bDraggingPreset = FALSE;
}

// ---- the page ----

CPresetPage::CPresetPage() : CPropertyPage(kPresetsTemplate) {}
CPresetPage::~CPresetPage() = default;

void CPresetPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kShowCombo, m_ShowCombo);
}

BOOL CPresetPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_View.Create(nullptr, "PresetsGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER,
                  stylepage::placeOf(this, kViewPlace), this, 0xFFFF);
    // The window takes the placeholder's place; its etched frame would cross it.
    // The page's frame control only measures the page for its bar: it is not seen.
    for (int id : {kViewPlace, kPageFrame})
        if (HWND place = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(place, SW_HIDE);
    // A stored filter outside 0-4 would index the counters: all styles then.
    const int showType = storedInRange(m_strRegKey, "ShowType", 0, 4);
    // The combo's item numbers are the show types, so the stored number can select the item
    // directly.
    m_ShowCombo.SetCurSel(showType);
    m_View.LoadPresets();
    // Must follow the load, which counts every kind. With 5 fills, 3 pens and a stored filter of
    // 2, loading leaves 8 items to show and this call brings them down to 3.
    m_View.SetShowType(showType);
    layout();
    m_View.Refresh();
    return TRUE;
}

BOOL CPresetPage::OnSetActive()
{
    UpdateBarTitle(this);
    const BOOL r = CPropertyPage::OnSetActive();
    // The bar sizes the page that is active when it is sized.
    FitPageToTabs(this);
    return r;
}

// Called by the view when it changes its own filter. It only moves the combo's selection and does
// not filter again.
void CPresetPage::SelectShowType(int k)
{
    if (m_ShowCombo.m_hWnd) m_ShowCombo.SetCurSel(k);
}

BOOL CPresetPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kShowCombo) {
        // If nothing is selected GetCurSel gives -1, which SetShowType turns into 0, all styles.
        m_View.SetShowType(m_ShowCombo.GetCurSel());
        m_View.Refresh();
        stylepage::focusMain();
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void CPresetPage::layout()
{
    // WM_SIZE can arrive before the child windows exist, so the layout waits until both are there.
    if (!m_ShowCombo.m_hWnd || !m_View.m_hWnd) return;
    {
        CRect client, combo;
        GetClientRect(&client);
        // This rectangle is in screen coordinates and is converted to the page's before use. The
        // combo then reaches the right edge: a page 200 wide with the combo at 60 gives a width of
        // 140.
        m_ShowCombo.GetWindowRect(&combo);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&combo), 2);
        CRect comboClient;
        // The combo's height is also taken off the view's: a page 300 high and a combo of 20 leave
        // 300 - 20 - 7 = 273. Both windows keep their position; only their sizes change.
        m_ShowCombo.GetClientRect(&comboClient);
        ::SetWindowPos(m_ShowCombo.m_hWnd, nullptr, 0, 0, client.right - combo.left, comboClient.Height(),
                       SWP_NOMOVE | SWP_NOZORDER);
        ::SetWindowPos(m_View.m_hWnd, nullptr, 0, 0, client.Width(), client.Height() - comboClient.Height() - 7,
                       SWP_NOMOVE | SWP_NOZORDER);
    }
}

BOOL CPresetPage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_SIZE) layout();
    // A parent gets WM_DESTROY before its children are destroyed, so the combo can still be asked
    // for its selection.
    if (message == WM_DESTROY && m_ShowCombo.m_hWnd)
        SaveRegInt(m_strRegKey.c_str(), "ShowType", m_ShowCombo.GetCurSel(), 0);
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

// Null until the page has been created together with its view's window, so callers must test the
// result.
CPresetsGalleryView* PresetsView()
{
    auto* page = dynamic_cast<CPresetPage*>(GetGalleryWindow(13));
    return page && page->m_View.m_hWnd ? &page->m_View : nullptr;
}

void RegisterPresetPageClass()
{
    // The 13 is the same page number that PresetsView looks up; the two have to be changed
    // together.
    SetGalleryPageClass(13, makePresetPage);
}
