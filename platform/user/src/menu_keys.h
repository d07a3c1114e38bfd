// The keys a menu's own loop takes (menu_keys.cpp).
#pragma once

class QWidget;

namespace kvuser {

// The key states follow the keys pressed and released while popup has the
// keyboard, which never reach a window's queue.
void followKeysOf(QWidget* popup);

} // namespace kvuser
