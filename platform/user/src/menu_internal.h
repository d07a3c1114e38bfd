// Menu objects of the window layer, shared by the editing calls (menu.cpp)
// and the Qt side that shows and tracks them (menu_track.cpp).
#pragma once

#include "win/user.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QMenu;
class QMenuBar;

namespace kvuser {

struct MenuItem {
    UINT type = MFT_STRING; // MFT_* bits
    UINT state = 0;         // MFS_* bits
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
    HBITMAP bitmap = nullptr;
    HBITMAP checked = nullptr;
    HBITMAP unchecked = nullptr;
    ULONG_PTR data = 0;
};

struct Menu {
    HMENU handle = nullptr;
    bool popup = false;
    bool system = false;
    std::vector<MenuItem> items;
};
using MenuPtr = std::shared_ptr<Menu>;

// Menus live in their own table under their own lock, taken after the
// window lock when both are needed.
struct MenuState {
    std::mutex mx;
    std::unordered_map<HMENU, MenuPtr> table;
    ULONG_PTR next = 0x50000;
};
MenuState& menus();
MenuPtr findMenuLocked(HMENU h);
MenuPtr findMenu(HMENU h); // sets ERROR_INVALID_MENU_HANDLE
HMENU newMenuLocked(bool popup);
MenuItem* locateLocked(HMENU h, UINT pos, UINT flags, MenuPtr* holder, int* index, int depth);
HMENU menuFromTemplate(const void* data, size_t size);
void applyItemInfo(MenuItem& it, const MENUITEMINFOA& mi);

// A snapshot of a menu's items for showing it.
std::vector<MenuItem> menuItemsOf(HMENU h, bool* system = nullptr);

// The Qt side.
void fillMenuBar(QMenuBar* bar, HWND owner, HMENU menu);
// The texts and states of the bar's items, in place (the same items as it shows).
void updateMenuBar(QMenuBar* bar, const std::vector<MenuItem>& items);
// Whether one of the bar's popups is opening (its WM_INITMENUPOPUP runs) or open.
bool menuBarBusy(QMenuBar* bar);
// The modal popup of TrackPopupMenuEx; system: the window's system menu
// (its commands come as WM_SYSCOMMAND).
BOOL trackMenu(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude, bool system);

} // namespace kvuser
