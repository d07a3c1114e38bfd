// The non-client menu bar's widget and its keyboard (menu_bar_keys.cpp).
#pragma once

#include <QChar>
#include <QMenuBar>

namespace kvuser {

QMenuBar* newMenuBarWidget(QWidget* frame);
// Alt and ch typed for the bar: the one title of that letter opens, several
// are highlighted in turn; a null ch opens the first title. False for a bar
// that is not the layer's.
bool menuBarLetter(QMenuBar* bar, QChar ch);

} // namespace kvuser
