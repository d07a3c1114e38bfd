// A shown menu has the keyboard: its keys go to the toolkit's popup, not to
// a window's queue. Without following them, a modifier released over the
// menu stays down for GetKeyState when the chosen command runs.
#include "menu_keys.h"
#include "qt_input.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace kvuser {

namespace {

class MenuKeyFollower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
            consumedKeyInput(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyRelease);
        return false;
    }
};

} // namespace

void followKeysOf(QWidget* popup)
{
    if (popup) popup->installEventFilter(new MenuKeyFollower(popup));
}

} // namespace kvuser
