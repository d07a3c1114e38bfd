// Menus: the menu objects and their editing by command and by position,
// loading from templates, menu bars (shown by a QMenuBar above the client
// area) and system menus.
#include "menu_internal.h"
#include "defproc.h"
#include "menu_bar_keys.h"
#include "menus.h"
#include "nonclient.h"
#include "pump.h"
#include "user_state.h"
#include "window_state.h"

#include "win/resource_readers.h"
#include "win/errors.h"
#include "win/resource.h"

#include <QMenu>
#include <QMenuBar>

#include <cstring>

namespace kvuser {

MenuState& menus()
{
    static MenuState* s = new MenuState;
    return *s;
}

// Needs menus().mx held. The shared pointer keeps the menu object alive even after its handle has
// been erased from the table, which destroyMenuLocked relies on.
MenuPtr findMenuLocked(HMENU h)
{
    auto& m = menus().table;
    auto it = m.find(h);
    return it == m.end() ? nullptr : it->second;
}

// The lock is released on return, so the caller must take menus().mx again before touching the
// items of the menu it gets.
MenuPtr findMenu(HMENU h)
{
    std::lock_guard lk(menus().mx);
    auto m = findMenuLocked(h);
    if (!m) setError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

// Leaves the last error alone, unlike findMenu; SetMenu sets its own. Another thread may destroy
// the menu as soon as the answer is given.
bool menuValid(HMENU m)
{
    std::lock_guard lk(menus().mx);
    return findMenuLocked(m) != nullptr;
}

// Handles come from a counter that moves on by 4, not from addresses, so the handle of a destroyed
// menu misses in the table instead of reaching a newer menu.
HMENU newMenuLocked(bool popup)
{
    auto& s = menus();
    auto m = std::make_shared<Menu>();
    m->handle = reinterpret_cast<HMENU>(s.next);
    s.next += 4;
    m->popup = popup;
    s.table[m->handle] = m;
    return m->handle;
}

// Hands out a copy, so callers can walk the items and call Qt without the lock. An unknown handle
// gives an empty list and system false. Submenu handles in the copy may be dead by the time they
// are used.
std::vector<MenuItem> menuItemsOf(HMENU h, bool* system)
{
    std::lock_guard lk(menus().mx);
    auto m = findMenuLocked(h);
    if (system) *system = m && m->system;
    return m ? m->items : std::vector<MenuItem>{};
}

// Changes just the fields named in fMask, so the same code fills a new item and edits a live one.
// For an item already in a menu the caller must hold menus().mx. MIIM_FTYPE and MIIM_STRING are
// applied after MIIM_TYPE and win when given together.
void applyItemInfo(MenuItem& it, const MENUITEMINFOA& mi)
{
    UINT mask = mi.fMask;
    if (mask & MIIM_TYPE) {
        it.type = mi.fType;
        // Under MIIM_TYPE the meaning of dwTypeData hangs on fType: a bitmap handle, ignored for
        // separators and owner-drawn items, otherwise a string, with null stored as empty text.
        if (mi.fType & MFT_BITMAP)
            it.bitmap = reinterpret_cast<HBITMAP>(mi.dwTypeData);
        else if (!(mi.fType & (MFT_SEPARATOR | MFT_OWNERDRAW)))
            it.text = mi.dwTypeData ? mi.dwTypeData : "";
    }
    // The bitmap bit stays as the item had it, and the remaining bits come from the caller. An
    // item of type MFT_BITMAP (4) given MFT_SEPARATOR (0x800) ends up as 0x804.
    if (mask & MIIM_FTYPE) it.type = (it.type & MFT_BITMAP) | (mi.fType & ~MFT_BITMAP);
    if (mask & MIIM_STRING) it.text = mi.dwTypeData ? mi.dwTypeData : "";
    if (mask & MIIM_STATE) it.state = mi.fState;
    if (mask & MIIM_ID) it.id = mi.wID;
    if (mask & MIIM_SUBMENU) it.sub = mi.hSubMenu;
    if (mask & MIIM_CHECKMARKS) {
        it.checked = mi.hbmpChecked;
        it.unchecked = mi.hbmpUnchecked;
    }
    if (mask & MIIM_DATA) it.data = mi.dwItemData;
    // The shorter structure ends just before hbmpItem, so reading the field there would run past
    // the caller's memory.
    if ((mask & MIIM_BITMAP) && mi.cbSize == sizeof(MENUITEMINFOA)) it.bitmap = mi.hbmpItem;
}

// The item (by command: searched in submenus too, depth first), and the menu that holds it.
MenuItem* locateLocked(HMENU h, UINT pos, UINT flags, MenuPtr* holder, int* index, int depth)
{
    auto m = findMenuLocked(h);
    if (!m || depth > 32) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (pos >= m->items.size()) return nullptr;
        if (holder) *holder = m;
        if (index) *index = static_cast<int>(pos);
        return &m->items[pos];
    }
    // A popup whose own id matches is just remembered, since an item inside a submenu or a plain
    // item further on takes precedence. With id 7 on a popup at index 0 and on a plain item at
    // index 2, index 2 is the answer; without the plain item it is index 0.
    MenuItem* fallback = nullptr;
    int fallbackIndex = -1;
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        if (it.sub) {
            if (it.id == pos && !fallback) {
                fallback = &it;
                fallbackIndex = static_cast<int>(i);
            }
            if (MenuItem* r = locateLocked(it.sub, pos, flags, holder, index, depth + 1)) return r;
        } else if (it.id == pos) {
            if (holder) *holder = m;
            if (index) *index = static_cast<int>(i);
            return &it;
        }
    }
    if (fallback) {
        if (holder) *holder = m;
        if (index) *index = fallbackIndex;
    }
    return fallback;
}

// Destroys the menu and its submenus. The handle is erased before the submenus are visited, so a
// menu that contains itself is not found the second time and the recursion ends; the local pointer
// keeps the items alive during the loop.
static void destroyMenuLocked(HMENU h, int depth)
{
    auto m = findMenuLocked(h);
    if (!m || depth > 32) return;
    menus().table.erase(h);
    for (auto& it : m->items)
        if (it.sub) destroyMenuLocked(it.sub, depth + 1);
}

// An item from the Append/Insert/Modify arguments.
static bool itemFromFlags(UINT flags, UINT_PTR idNew, LPCSTR text, MenuItem& it)
{
    // Only the type bits are kept here; MF_POPUP is expressed by the submenu handle, and
    // MF_BYPOSITION belongs to the lookup.
    it.type = flags & (MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_SEPARATOR | MF_HELP);
    // Either MF_GRAYED or MF_DISABLED turns into the full MFS_GRAYED, so an item added as merely
    // disabled counts as grayed too.
    it.state = ((flags & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0) | (flags & MF_CHECKED) | (flags & MF_HILITE) |
               (flags & MF_DEFAULT);
    it.sub = nullptr;
    it.text.clear();
    it.bitmap = nullptr;
    if (flags & MF_POPUP) {
        it.sub = reinterpret_cast<HMENU>(idNew);
        // The caller must hold menus().mx for this lookup. False means the submenu does not exist;
        // the caller sets the error and drops the half-filled item.
        if (!findMenuLocked(it.sub)) return false;
        // A popup's id is the low 32 bits of its submenu handle, so a search by command can find
        // the popup through that value.
        it.id = static_cast<UINT>(idNew);
    } else {
        it.id = static_cast<UINT>(idNew);
    }
    // The text argument is a bitmap handle, the owner's data or a string, depending on the flags.
    // A plain item with null text becomes a separator.
    if (flags & MF_BITMAP)
        it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
    else if (flags & MF_OWNERDRAW)
        it.data = reinterpret_cast<ULONG_PTR>(text);
    else if (!(flags & MF_SEPARATOR) && text)
        it.text = text;
    else if (!(flags & MF_SEPARATOR) && !text)
        it.type |= MF_SEPARATOR;
    return true;
}

// Menus changed: the menu bars follow on the GUI loop (syncMenuBarWidget).
static void refreshBars()
{
    // The handles are gathered under the lock and the widgets synchronised after it is released,
    // because the path back through syncMenuBarWidget calls GetMenu, which takes st().mx again.
    std::vector<HWND> bars;
    {
        std::lock_guard lk(st().mx);
        // For a parentless window id holds the menu handle. No test is made of which menu changed,
        // so every window with a menu and a widget is brought up to date.
        for (auto& [h, w] : st().windows)
            if (!w->destroyed && !w->parent && w->id && w->widget) bars.push_back(h);
    }
    for (HWND h : bars) widgetSyncNonClient(h);
}

// Call this with neither lock held: on the GUI thread the refresh runs at once and takes both
// st().mx and menus().mx. Other threads return immediately and the bars follow later.
static void scheduleBarRefresh()
{
    if (onGuiThread())
        refreshBars();
    else
        postToGuiLoop([] { refreshBars(); });
}

// Builds one level and calls itself for popups. The lock is taken for short steps only, since the
// nested call takes it as well.
static HMENU buildLevel(const std::vector<readers::MenuTemplateItem>& items, bool popup)
{
    HMENU h;
    {
        std::lock_guard lk(menus().mx);
        h = newMenuLocked(popup);
    }
    for (auto& t : items) {
        MenuItem it;
        it.type = t.type;
        it.state = t.state;
        it.id = t.id;
        it.text = t.text;
        if (t.popup) {
            it.sub = buildLevel(t.children, true);
            // A template popup without an id gets the low 32 bits of its handle, the same id
            // AppendMenuA would give it.
            if (!it.id) it.id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(it.sub));
        }
        // The lock was dropped since the menu was made, so it is looked up again by handle; if it
        // has been destroyed meanwhile, the item is dropped.
        std::lock_guard lk(menus().mx);
        if (auto m = findMenuLocked(h)) m->items.push_back(std::move(it));
    }
    return h;
}

// The whole template is parsed before any menu is created, so bad data leaves nothing behind in
// the table. The outermost level is made as a bar menu, the nested ones as popups.
HMENU menuFromTemplate(const void* data, size_t size)
{
    auto t = readers::readMenuTemplate(data, size);
    if (!t) {
        setError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return buildLevel(t->items, false);
}

// Call without any lock held: the public calls used here take menus().mx themselves, and on the
// GUI thread their bar refresh takes st().mx too.
static HMENU standardSystemMenu()
{
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    SetMenuDefaultItem(m, SC_CLOSE, FALSE);
    std::lock_guard lk(menus().mx);
    // The mark is what menuItemsOf reports through its system argument.
    if (auto mm = findMenuLocked(m)) mm->system = true;
    return m;
}

// Runs with st().mx held, so it uses destroyMenuLocked directly: DestroyMenu would refresh the
// bars and take st().mx a second time. The window's own menu, held in id, is not touched.
void destroyWindowMenus(Window& w)
{
    HMENU sys = w.sysMenu;
    w.sysMenu = nullptr;
    if (!sys) return;
    std::lock_guard lk(menus().mx);
    destroyMenuLocked(sys, 0);
}

// ---- the menu bar widget -----------------------------------------------------------------------

// The shape of a bar's menu: which items it has, separators and submenus
// included. Texts and states change the bar's actions in place; only a new
// shape builds the bar anew.
static QString barShape(HMENU hm, const std::vector<MenuItem>& items)
{
    // The menu handle comes first, so swapping in another menu with identical items still counts
    // as a new shape. A menu 0x50 holding one popup with submenu 0x54 and id 84 gives
    // "50|0:54:84".
    QString shape = QString::number(reinterpret_cast<ULONG_PTR>(hm), 16);
    for (const MenuItem& it : items)
        shape += QStringLiteral("|%1:%2:%3")
                     .arg(it.type & MF_SEPARATOR)
                     .arg(reinterpret_cast<ULONG_PTR>(it.sub), 0, 16)
                     .arg(it.id);
    return shape;
}

void syncMenuBarWidget(HWND h, QWidget* barWidget)
{
    auto* bar = qobject_cast<QMenuBar*>(barWidget);
    if (!bar) return;
    // A window without a menu gives null, hence no items and the shape "0", which empties a bar
    // that was filled before.
    HMENU hm = GetMenu(h);
    const std::vector<MenuItem> items = menuItemsOf(hm);
    const QString shape = barShape(hm, items);
    // A bar that was never filled has no kvShape and yields an empty string, which matches no
    // shape, so the first call goes on to fill it.
    if (bar->property("kvShape").toString() == shape) {
        updateMenuBar(bar, items);
        return;
    }
    // A popup of the bar that is opening or open keeps its menu: the bar
    // follows when the menu loop ends.
    if (menuBarBusy(bar)) return;
    // Recorded only when the bar is really rebuilt. After the early return for a busy bar the old
    // shape remains, so the next call still sees the difference.
    bar->setProperty("kvShape", shape);
    fillMenuBar(bar, h, hm);
}

// Works on the root window, so a key pressed in a child reaches the menus of its frame. Space
// opens the system menu at the window's top left corner; another key is passed to the menu bar as
// a letter, and key 0 as a null character.
LRESULT defSysKeyMenu(HWND h, WPARAM key)
{
    HWND top = GetAncestor(h, GA_ROOT);
    if (key == ' ') {
        HMENU sys = GetSystemMenu(top, FALSE);
        RECT r{};
        GetWindowRect(top, &r);
        trackMenu(sys, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.top, top, nullptr, true);
        return 0;
    }
    QWidget* frame = kvWidgetOfWindow(top);
    if (!frame) return 0;
    // The search stops at direct children, so the bar of a window nested inside this one is not
    // picked up by mistake.
    auto* bar = frame->findChild<QMenuBar*>("kvNcMenuBar", Qt::FindDirectChildrenOnly);
    if (!bar) return 0;
    if (bar->actions().isEmpty()) return 0;
    menuBarLetter(bar, key ? QChar(static_cast<char16_t>(key)) : QChar());
    return 0;
}

} // namespace kvuser

using namespace kvuser;

// In the editing calls below, an inner scope ends the lock before scheduleBarRefresh, which takes
// the same lock again. Keep that order when adding a call. Arguments are checked before the menu
// is changed, so a refused handle or structure leaves the items as they were.
KV_EXTERN_C
{
    HMENU WINAPI CreateMenu()
    {
        std::lock_guard lk(menus().mx);
        return newMenuLocked(false);
    }

    HMENU WINAPI CreatePopupMenu()
    {
        std::lock_guard lk(menus().mx);
        return newMenuLocked(true);
    }

    BOOL WINAPI DestroyMenu(HMENU h)
    {
        {
            std::lock_guard lk(menus().mx);
            if (!findMenuLocked(h)) {
                setError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            destroyMenuLocked(h, 0);
        }
        scheduleBarRefresh();
        return TRUE;
    }

    BOOL WINAPI IsMenu(HMENU h)
    {
        return menuValid(h);
    }

    HMENU WINAPI LoadMenuIndirectA(const void* tmpl)
    {
        if (!tmpl) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A template of the program's own: its end is where its last item is.
        return menuFromTemplate(tmpl, 1u << 24);
    }

    HMENU WINAPI LoadMenuA(HINSTANCE inst, LPCSTR name)
    {
        // A missing resource returns null with the last error left as the resource calls set it.
        // The resource's size bounds the template reader.
        HRSRC r = FindResourceA(inst, name, RT_MENU);
        if (!r) return nullptr;
        HGLOBAL g = LoadResource(inst, r);
        DWORD size = SizeofResource(inst, r);
        if (!g) return nullptr;
        return menuFromTemplate(LockResource(g), size);
    }

    BOOL WINAPI InsertMenuA(HMENU h, UINT pos, UINT flags, UINT_PTR idNew, LPCSTR text)
    {
        {
            std::lock_guard lk(menus().mx);
            auto m = findMenuLocked(h);
            if (!m) {
                setError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            MenuItem it;
            if (!itemFromFlags(flags, idNew, text, it)) {
                setError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            MenuPtr holder = m;
            size_t at = m->items.size();
            // A position past the end appends: in a menu of three items, 1 inserts before the
            // second item and 9 gives index 3, the end.
            if (flags & MF_BYPOSITION) {
                if (pos < m->items.size()) at = pos;
            } else if (pos != static_cast<UINT>(-1)) {
                // By command the new item goes before the one found, which may lie in a submenu;
                // holder then names that submenu. When the id is not found, holder and at keep
                // their presets and the item is appended to h itself.
                int index = -1;
                if (locateLocked(h, pos, MF_BYCOMMAND, &holder, &index, 0)) at = static_cast<size_t>(index);
            }
            holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
        }
        scheduleBarRefresh();
        return TRUE;
    }

    BOOL WINAPI AppendMenuA(HMENU h, UINT flags, UINT_PTR idNew, LPCSTR text)
    {
        // The largest UINT is beyond any item count, so InsertMenuA's positional branch always
        // falls back to appending.
        return InsertMenuA(h, static_cast<UINT>(-1), (flags & ~MF_BYPOSITION) | MF_BYPOSITION, idNew, text);
    }

    BOOL WINAPI ModifyMenuA(HMENU h, UINT pos, UINT flags, UINT_PTR idNew, LPCSTR text)
    {
        {
            std::lock_guard lk(menus().mx);
            // The same flags word says how to find the item and what the new one looks like.
            MenuItem* it = locateLocked(h, pos, flags, nullptr, nullptr, 0);
            if (!it) {
                setError(findMenuLocked(h) ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            // The replacement is built apart from the live item, so an invalid submenu leaves the
            // old item whole.
            MenuItem n;
            if (!itemFromFlags(flags, idNew, text, n)) {
                setError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            // A popup replaced by something else is destroyed, as Win32 does.
            if (it->sub && it->sub != n.sub) destroyMenuLocked(it->sub, 0);
            // Item data survives unless the new item is owner-drawn and brings its own. The check
            // mark bitmaps are carried over as well; type, state, id, text and submenu are
            // replaced.
            n.data = (flags & MF_OWNERDRAW) ? n.data : it->data;
            n.checked = it->checked;
            n.unchecked = it->unchecked;
            *it = std::move(n);
        }
        scheduleBarRefresh();
        return TRUE;
    }

    static BOOL removeItem(HMENU h, UINT pos, UINT flags, bool destroy)
    {
        {
            std::lock_guard lk(menus().mx);
            MenuPtr holder;
            int index = -1;
            // index counts within holder, which may be a submenu of h, so the erase below must go
            // through holder.
            MenuItem* it = locateLocked(h, pos, flags, &holder, &index, 0);
            if (!it) {
                setError(findMenuLocked(h) ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            // Must come before the erase, after which the item pointer is no longer valid.
            if (destroy && it->sub) destroyMenuLocked(it->sub, 0);
            holder->items.erase(holder->items.begin() + index);
        }
        scheduleBarRefresh();
        return TRUE;
    }

    BOOL WINAPI DeleteMenu(HMENU h, UINT pos, UINT flags)
    {
        return removeItem(h, pos, flags, true);
    }

    BOOL WINAPI RemoveMenu(HMENU h, UINT pos, UINT flags)
    {
        // A submenu of the removed item stays in the table, so its handle can be attached
        // elsewhere or destroyed by the caller.
        return removeItem(h, pos, flags, false);
    }

    BOOL WINAPI InsertMenuItemA(HMENU h, UINT item, BOOL byPos, LPCMENUITEMINFOA mi)
    {
        // Two structure sizes are accepted: the full one and the one that ends before hbmpItem.
        // applyItemInfo uses the size to decide whether that field may be read.
        if (!mi || (mi->cbSize != sizeof(MENUITEMINFOA) && mi->cbSize != offsetof(MENUITEMINFOA, hbmpItem))) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        {
            std::lock_guard lk(menus().mx);
            auto m = findMenuLocked(h);
            if (!m) {
                setError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            MenuItem it;
            applyItemInfo(it, *mi);
            // Checked before the insertion, so no item is linked to a submenu that does not exist.
            if (it.sub && !findMenuLocked(it.sub)) {
                setError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            MenuPtr holder = m;
            size_t at = m->items.size();
            // Placement follows InsertMenuA: before the item found, or at the end of h when there
            // is none.
            if (byPos) {
                if (item < m->items.size()) at = item;
            } else {
                int index = -1;
                if (locateLocked(h, item, MF_BYCOMMAND, &holder, &index, 0)) at = static_cast<size_t>(index);
            }
            holder->items.insert(holder->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
        }
        scheduleBarRefresh();
        return TRUE;
    }

    BOOL WINAPI SetMenuItemInfoA(HMENU h, UINT item, BOOL byPos, LPCMENUITEMINFOA mi)
    {
        if (!mi || (mi->cbSize != sizeof(MENUITEMINFOA) && mi->cbSize != offsetof(MENUITEMINFOA, hbmpItem))) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        {
            std::lock_guard lk(menus().mx);
            MenuItem* it = locateLocked(h, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, nullptr, nullptr, 0);
            if (!it) {
                setError(findMenuLocked(h) ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            // applyItemInfo writes straight into the live item, so the submenu has to be checked
            // first. A null hSubMenu detaches the old submenu, which is not destroyed here, unlike
            // in ModifyMenuA.
            if ((mi->fMask & MIIM_SUBMENU) && mi->hSubMenu && !findMenuLocked(mi->hSubMenu)) {
                setError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            applyItemInfo(*it, *mi);
        }
        scheduleBarRefresh();
        return TRUE;
    }

    BOOL WINAPI GetMenuItemInfoA(HMENU h, UINT item, BOOL byPos, LPMENUITEMINFOA mi)
    {
        if (!mi || (mi->cbSize != sizeof(MENUITEMINFOA) && mi->cbSize != offsetof(MENUITEMINFOA, hbmpItem))) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::lock_guard lk(menus().mx);
        MenuItem* it = locateLocked(h, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND, nullptr, nullptr, 0);
        if (!it) {
            setError(findMenuLocked(h) ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        UINT mask = mi->fMask;
        if (mask & (MIIM_TYPE | MIIM_FTYPE)) mi->fType = it->type & ~MF_POPUP;
        if (mask & MIIM_STATE) mi->fState = it->state;
        if (mask & MIIM_ID) mi->wID = it->id;
        if (mask & MIIM_SUBMENU) mi->hSubMenu = it->sub;
        if (mask & MIIM_CHECKMARKS) {
            mi->hbmpChecked = it->checked;
            mi->hbmpUnchecked = it->unchecked;
        }
        if (mask & MIIM_DATA) mi->dwItemData = it->data;
        if ((mask & MIIM_BITMAP) && mi->cbSize == sizeof(MENUITEMINFOA)) mi->hbmpItem = it->bitmap;
        // MIIM_TYPE asks for text only when the item is a text item; for a bitmap item dwTypeData
        // receives the bitmap handle instead.
        bool wantsText =
            (mask & MIIM_STRING) || ((mask & MIIM_TYPE) && !(it->type & (MF_BITMAP | MF_SEPARATOR | MF_OWNERDRAW)));
        if ((mask & MIIM_TYPE) && (it->type & MF_BITMAP)) mi->dwTypeData = reinterpret_cast<LPSTR>(it->bitmap);
        // cch is both input and output. For "&Move", a null buffer or a cch of 0 sets cch to 5,
        // the length without a terminator; otherwise it becomes the number of bytes copied.
        if (wantsText) {
            if (it->type & (MF_SEPARATOR | MF_OWNERDRAW)) {
                mi->cch = 0;
            } else if (!mi->dwTypeData || mi->cch == 0) {
                mi->cch = static_cast<UINT>(it->text.size());
            } else {
                mi->cch = static_cast<UINT>(copyText(it->text, mi->dwTypeData, mi->cch));
            }
        }
        return TRUE;
    }

    DWORD WINAPI CheckMenuItem(HMENU h, UINT id, UINT check)
    {
        DWORD prev;
        {
            std::lock_guard lk(menus().mx);
            // The check argument carries both the lookup mode and the new state. The result is the
            // old MF_CHECKED bit, so 0 means unchecked, while -1 means the item was not found.
            MenuItem* it = locateLocked(h, id, check, nullptr, nullptr, 0);
            if (!it) return static_cast<DWORD>(-1);
            prev = it->state & MF_CHECKED;
            it->state = (it->state & ~MF_CHECKED) | (check & MF_CHECKED);
        }
        scheduleBarRefresh();
        return prev;
    }

    BOOL WINAPI CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags)
    {
        {
            std::lock_guard lk(menus().mx);
            MenuPtr holder;
            int a = -1, b = -1, c = -1;
            if (flags & MF_BYPOSITION) {
                // By position the range lies in h itself and must satisfy first <= check <= last <
                // item count.
                holder = findMenuLocked(h);
                if (!holder || first > last || last >= holder->items.size() || check < first || check > last)
                    return FALSE;
                a = static_cast<int>(first);
                b = static_cast<int>(last);
                c = static_cast<int>(check);
            } else {
                // By command the three items may sit in a submenu, but all in the same one. The
                // ids need not be in menu order: found at indexes 4 and 2, they give the range 2
                // to 4.
                MenuPtr hb, hc;
                if (!locateLocked(h, first, MF_BYCOMMAND, &holder, &a, 0) ||
                    !locateLocked(h, last, MF_BYCOMMAND, &hb, &b, 0) ||
                    !locateLocked(h, check, MF_BYCOMMAND, &hc, &c, 0) || hb != holder || hc != holder)
                    return FALSE;
                if (a > b) std::swap(a, b);
                if (c < a || c > b) return FALSE;
            }
            for (int i = a; i <= b; ++i) {
                MenuItem& it = holder->items[static_cast<size_t>(i)];
                if (i == c) {
                    it.state |= MF_CHECKED;
                    // Only the chosen item gains the radio mark type; the others lose their check
                    // and keep the type they had.
                    it.type |= MFT_RADIOCHECK;
                } else {
                    it.state &= ~MF_CHECKED;
                }
            }
        }
        scheduleBarRefresh();
        return TRUE;
    }

    BOOL WINAPI EnableMenuItem(HMENU h, UINT id, UINT enable)
    {
        BOOL prev;
        {
            std::lock_guard lk(menus().mx);
            MenuItem* it = locateLocked(h, id, enable, nullptr, nullptr, 0);
            if (!it) return -1;
            // Returns the earlier disabled bits, so 0 means the item was enabled and not that the
            // call failed; a missing item gives -1. MF_ENABLED is 0 and clears both bits.
            prev = static_cast<BOOL>(it->state & (MF_GRAYED | MF_DISABLED));
            it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
        }
        scheduleBarRefresh();
        return prev;
    }

    BOOL WINAPI SetMenuDefaultItem(HMENU h, UINT item, UINT byPos)
    {
        {
            std::lock_guard lk(menus().mx);
            auto m = findMenuLocked(h);
            if (!m) {
                setError(ERROR_INVALID_MENU_HANDLE);
                return FALSE;
            }
            // An item of -1 means no default and counts as found, so the loop just clears the flag
            // everywhere.
            bool found = item == static_cast<UINT>(-1);
            for (size_t i = 0; i < m->items.size(); ++i) {
                MenuItem& it = m->items[i];
                // By id, popups are skipped and submenus are not searched. The same pass clears
                // the flag on the items that do not match, so the old default is gone even when
                // FALSE is returned.
                bool hit = item != static_cast<UINT>(-1) && (byPos ? i == item : (!it.sub && it.id == item));
                if (hit) found = true;
                it.state = hit ? (it.state | MFS_DEFAULT) : (it.state & ~MFS_DEFAULT);
            }
            if (!found) return FALSE;
        }
        scheduleBarRefresh();
        return TRUE;
    }

    UINT WINAPI GetMenuDefaultItem(HMENU h, UINT byPos, UINT gmdi)
    {
        std::lock_guard lk(menus().mx);
        auto m = findMenuLocked(h);
        // Each turn handles one menu level, and the limit ends the walk if submenus form a loop.
        for (int depth = 0; m && depth < 32; ++depth) {
            int found = -1;
            for (size_t i = 0; i < m->items.size(); ++i)
                if (m->items[i].state & MFS_DEFAULT) found = static_cast<int>(i);
            if (found < 0) return static_cast<UINT>(-1);
            MenuItem& it = m->items[static_cast<size_t>(found)];
            if ((it.state & MFS_GRAYED) && !(gmdi & GMDI_USEDISABLED)) return static_cast<UINT>(-1);
            if (it.sub && (gmdi & GMDI_GOINTOPOPUPS)) {
                auto sub = findMenuLocked(it.sub);
                bool any = false;
                // A default popup is entered only if its submenu has a default of its own;
                // otherwise the popup itself is the answer.
                if (sub)
                    for (auto& s : sub->items) any = any || (s.state & MFS_DEFAULT);
                if (any) {
                    m = sub;
                    continue;
                }
            }
            // The position counts within the menu reached. If a default popup at 0 has its third
            // item as default, the result is 2 with GMDI_GOINTOPOPUPS and 0 without.
            return byPos ? static_cast<UINT>(found) : it.id;
        }
        return static_cast<UINT>(-1);
    }

    UINT WINAPI GetMenuState(HMENU h, UINT id, UINT flags)
    {
        std::lock_guard lk(menus().mx);
        MenuItem* it = locateLocked(h, id, flags, nullptr, nullptr, 0);
        if (!it) return static_cast<UINT>(-1);
        if (it->sub) {
            auto sub = findMenuLocked(it->sub);
            UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
            // For a popup the item count sits above the low byte, so flags are cut to 8 bits to
            // keep them out of it. Five items and no other flags give 0x510.
            return (count << 8) | MF_POPUP | ((it->state | it->type) & 0xFF & ~MF_POPUP);
        }
        return it->state | it->type;
    }

    int WINAPI GetMenuItemCount(HMENU h)
    {
        std::lock_guard lk(menus().mx);
        auto m = findMenuLocked(h);
        if (!m) {
            setError(ERROR_INVALID_MENU_HANDLE);
            return -1;
        }
        return static_cast<int>(m->items.size());
    }

    UINT WINAPI GetMenuItemID(HMENU h, int pos)
    {
        std::lock_guard lk(menus().mx);
        auto m = findMenuLocked(h);
        if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return static_cast<UINT>(-1);
        const MenuItem& it = m->items[static_cast<size_t>(pos)];
        // A popup answers -1, just like a position out of range.
        return it.sub ? static_cast<UINT>(-1) : it.id;
    }

    HMENU WINAPI GetSubMenu(HMENU h, int pos)
    {
        std::lock_guard lk(menus().mx);
        auto m = findMenuLocked(h);
        if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return nullptr;
        return m->items[static_cast<size_t>(pos)].sub;
    }

    int WINAPI GetMenuStringA(HMENU h, UINT id, LPSTR buf, int max, UINT flags)
    {
        std::lock_guard lk(menus().mx);
        MenuItem* it = locateLocked(h, id, flags, nullptr, nullptr, 0);
        if (!it) return 0;
        // Items without text return 0 and leave an empty string in the buffer, so the caller does
        // not read old contents.
        if (it->type & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) {
            if (buf && max > 0) buf[0] = 0;
            return 0;
        }
        // Without a buffer the result is the text's length, not counting a terminator.
        if (!buf || max <= 0) return static_cast<int>(it->text.size());
        return copyText(it->text, buf, static_cast<size_t>(max));
    }

    BOOL WINAPI SetMenuItemBitmaps(HMENU h, UINT pos, UINT flags, HBITMAP unchecked, HBITMAP checked)
    {
        std::lock_guard lk(menus().mx);
        MenuItem* it = locateLocked(h, pos, flags, nullptr, nullptr, 0);
        if (!it) return FALSE;
        // Just the handles are stored; destroying the menu does not free the bitmaps.
        it->unchecked = unchecked;
        it->checked = checked;
        return TRUE;
    }

    LONG WINAPI GetMenuCheckMarkDimensions()
    {
        return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
    }

    BOOL WINAPI HiliteMenuItem(HWND, HMENU h, UINT id, UINT hilite)
    {
        std::lock_guard lk(menus().mx);
        MenuItem* it = locateLocked(h, id, hilite, nullptr, nullptr, 0);
        if (!it) return FALSE;
        it->state = (it->state & ~MF_HILITE) | (hilite & MF_HILITE);
        return TRUE;
    }

    HMENU WINAPI GetMenu(HWND h)
    {
        std::lock_guard lk(st().mx);
        auto w = findValidLocked(h);
        // A child window's id is its control id, so it must not be handed out as a menu handle.
        if (!w || w->parent || !w->id) return nullptr;
        return reinterpret_cast<HMENU>(w->id);
    }

    BOOL WINAPI SetMenu(HWND h, HMENU m)
    {
        // Validated before st().mx is taken, so this function never nests the two locks.
        if (m && !menuValid(m)) {
            setError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return FALSE;
            if (w->parent) {
                setError(ERROR_CHILD_WINDOW_MENU);
                return FALSE;
            }
            // The previous menu is not destroyed; it stays in the table under its handle.
            w->id = reinterpret_cast<LONG_PTR>(m);
        }
        // The client area gives up the menu bar's height, or takes it back.
        if (!recalcNonClient(h)) widgetSyncNonClient(h);
        return TRUE;
    }

    BOOL WINAPI DrawMenuBar(HWND h)
    {
        // Fails for an unknown window, with the error set by getWindow. The posted call carries
        // the handle rather than a pointer, as the window may be gone when it runs.
        if (!getWindow(h)) return FALSE;
        if (onGuiThread())
            widgetSyncNonClient(h);
        else
            postToGuiLoop([h] { widgetSyncNonClient(h); });
        return TRUE;
    }

    HMENU WINAPI GetSystemMenu(HWND h, BOOL revert)
    {
        HMENU old = nullptr;
        {
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return nullptr;
            if (revert) {
                // Reverting only detaches the copy here. It is destroyed below, once st().mx is
                // free, and the next call without revert builds a new one.
                old = w->sysMenu;
                w->sysMenu = nullptr;
            } else if (w->sysMenu) {
                return w->sysMenu;
            }
        }
        if (revert) {
            if (old) DestroyMenu(old);
            return nullptr;
        }
        HMENU m = standardSystemMenu();
        std::lock_guard lk(st().mx);
        // The lock was released while the menu was built, so the window may have gone or another
        // thread may have stored a menu. In the latter case that menu wins and the new one is
        // destroyed, so callers share one handle.
        auto w = findLocked(h);
        if (!w) return nullptr;
        if (w->sysMenu) {
            std::lock_guard mk(menus().mx);
            destroyMenuLocked(m, 0);
            return w->sysMenu;
        }
        w->sysMenu = m;
        return m;
    }
}
