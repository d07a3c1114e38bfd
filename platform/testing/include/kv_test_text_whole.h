// Whether a single-line edit shows its text whole, as a person reads it:
// moving the caret from the text's end to its start scrolls nothing.
#pragma once

#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include "win/user_qt.h"

namespace kvtest {

inline bool ShowsTextWhole(HWND edit)
{
    QWidget* w = kvWidgetOfWindow(edit);
    QLineEdit* line = w ? qobject_cast<QLineEdit*>(w) : nullptr;
    if (w && !line) line = w->findChild<QLineEdit*>();
    if (!line) return false;
    line->setCursorPosition(int(line->text().size()));
    const QImage end = line->grab().toImage();
    line->setCursorPosition(0);
    return line->grab().toImage() == end;
}

} // namespace kvtest
