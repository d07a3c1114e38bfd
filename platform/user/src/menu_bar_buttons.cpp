// The buttons a maximised MDI child puts on its frame's menu bar.
#include "menu_bar_buttons.h"

#include "caption.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace kvuser {

namespace {

// Builds a small row of tool buttons for the menu items whose bitmap is one of the system's menu
// bar handles and sets it as the bar's top right corner widget. buttonLook decides which items
// count, both for isMenuBarButton and for the building loop. The corner carries a fixed object
// name, by which clearMenuBarButtons tells it from a corner widget set by other code.
const char* const kCornerName = "kvMenuBarButtons";
const QSize kButtonSize(20, 18);

// The caption button each stands for, and its name.
bool buttonLook(HBITMAP b, int* hit, const char** name)
{
    // The _D handles get the same look as the plain ones; setMenuBarButtons shows the difference
    // by disabling the button.
    if (b == HBMMENU_MBAR_MINIMIZE || b == HBMMENU_MBAR_MINIMIZE_D) {
        *hit = HTMINBUTTON;
        *name = "Minimize";
    } else if (b == HBMMENU_MBAR_RESTORE) {
        *hit = HTMAXBUTTON;
        *name = "Restore";
    } else if (b == HBMMENU_MBAR_CLOSE || b == HBMMENU_MBAR_CLOSE_D) {
        *hit = HTCLOSE;
        *name = "Close";
    } else {
        return false;
    }
    return true;
}

// The same pictures as the caption's buttons.
QIcon buttonIcon(int hit, const QColor& ink)
{
    QPixmap pm(16, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawCaptionGlyph(p, QRect(0, 0, 16, 14), hit, true, ink);
    return QIcon(pm);
}

} // namespace

bool isMenuBarButton(const MenuItem& item)
{
    int hit;
    const char* name;
    return (item.type & MF_BITMAP) && buttonLook(item.bitmap, &hit, &name);
}

void setMenuBarButtons(QMenuBar* bar, const std::vector<MenuItem>& items, const std::function<void(UINT)>& choose)
{
    // The old row goes first, so a call with no items just removes the buttons.
    clearMenuBarButtons(bar);
    if (items.empty()) return;
    // Made whole before it is set: the bar sizes its corner when it is set.
    auto* corner = new QWidget(bar);
    corner->setObjectName(kCornerName);
    auto* row = new QHBoxLayout(corner);
    row->setContentsMargins(0, 0, 2, 0);
    row->setSpacing(0);
    for (const MenuItem& item : items) {
        int hit;
        const char* name;
        if (!buttonLook(item.bitmap, &hit, &name)) continue;
        auto* b = new QToolButton(corner);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(buttonIcon(hit, bar->palette().color(QPalette::ButtonText)));
        b->setIconSize(QSize(16, 14));
        b->setFixedSize(kButtonSize);
        b->setAccessibleName(QString::fromLatin1(name));
        b->setToolTip(QString::fromLatin1(name));
        b->setEnabled(!(item.state & (MF_GRAYED | MF_DISABLED)) && item.bitmap != HBMMENU_MBAR_MINIMIZE_D &&
                      item.bitmap != HBMMENU_MBAR_CLOSE_D);
        // The id is copied because the click comes long after the items vector may be gone.
        UINT id = item.id;
        QObject::connect(b, &QToolButton::clicked, bar, [choose, id] { choose(id); });
        row->addWidget(b);
    }
    // Three buttons give 3 * 20 + 2 = 62 pixels, the 2 being the row's right margin.
    corner->setFixedSize(row->count() * kButtonSize.width() + 2, kButtonSize.height());
    bar->setCornerWidget(corner, Qt::TopRightCorner);
    corner->show();
}

void clearMenuBarButtons(QMenuBar* bar)
{
    QWidget* corner = bar->cornerWidget(Qt::TopRightCorner);
    if (!corner || corner->objectName() != QLatin1String(kCornerName)) return;
    bar->setCornerWidget(nullptr, Qt::TopRightCorner);
    corner->hide();
    // Deferred, so the row outlives a signal of its own buttons that may still be running.
    corner->deleteLater();
}

} // namespace kvuser
