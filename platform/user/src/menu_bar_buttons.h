// A maximised MDI child's minimise, restore and close buttons at the right of
// its frame's menu bar: items of the bar drawn by the system
// (menu_bar_buttons.cpp).
#pragma once

#include "menu_internal.h"

#include <functional>
#include <vector>

class QMenuBar;

namespace kvuser {

bool isMenuBarButton(const MenuItem& item);
// The items' buttons in the bar's right corner, each choosing its command.
void setMenuBarButtons(QMenuBar* bar, const std::vector<MenuItem>& items, const std::function<void(UINT)>& choose);
void clearMenuBarButtons(QMenuBar* bar);

} // namespace kvuser
