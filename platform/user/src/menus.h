// What the rest of the window layer asks of the menus (menu.cpp).
#pragma once

#include "win/user.h"
#include "window_state.h"

class QWidget;

namespace kvuser {

bool menuValid(HMENU m);
void syncMenuBarWidget(HWND h, QWidget* frame); // the QMenuBar of the window's menu
void destroyWindowMenus(Window& w);             // system menu copy, with the lock held
LRESULT defSysKeyMenu(HWND h, WPARAM key);      // SC_KEYMENU

} // namespace kvuser
