// The menu bar of a window at the keyboard: Alt and a title's letter opens
// that title's popup; a letter that several titles share only highlights
// the first of them, the same letter again the next, and Enter or Down
// opens the highlighted one (Left and Right move, Escape lets go).
#include "menu_bar_keys.h"
#include "qt_widget.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace kvuser {

namespace {

QChar mnemonicOfText(const QString& t)
{
    for (qsizetype i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != QLatin1Char('&')) continue;
        if (t[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return t[i + 1].toLower();
    }
    return QChar();
}

class KvMenuBar : public QMenuBar {
public:
    explicit KvMenuBar(QWidget* parent) : QMenuBar(parent) {}

    // The titles of letter ch, in the bar's order.
    QList<QAction*> titlesOf(QChar ch) const
    {
        QList<QAction*> found;
        for (QAction* a : actions())
            if (!a->isSeparator() && a->isVisible() && mnemonicOfText(a->text()) == ch.toLower()) found.push_back(a);
        return found;
    }

    void letter(QChar ch)
    {
        const QList<QAction*> titles = titlesOf(ch);
        if (titles.isEmpty()) {
            MessageBeep(0);
            return;
        }
        if (titles.size() == 1) {
            open(titles.first());
            return;
        }
        const qsizetype at = titles.indexOf(highlighted_);
        highlight(titles.at(at < 0 ? 0 : (at + 1) % titles.size()));
    }

    void highlight(QAction* a)
    {
        highlighted_ = a;
        setProperty("kvKeyHighlight", a ? a->text() : QString());
        if (a && QApplication::focusWidget() != this) setFocus(Qt::MenuBarFocusReason);
        update();
    }

protected:
    bool event(QEvent* e) override
    {
        // While a title is highlighted its keys are the bar's.
        if (e->type() == QEvent::ShortcutOverride && highlighted_) {
            e->accept();
            return true;
        }
        return QMenuBar::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!highlighted_) {
            if (!activeAction()) {
                // The bar kept the focus by mistake: the key is the window's.
                release();
                e->ignore();
                return;
            }
            QMenuBar::keyPressEvent(e);
            return;
        }
        switch (e->key()) {
        case Qt::Key_Alt:
        case Qt::Key_Shift:
        case Qt::Key_Control: return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
        case Qt::Key_Up: open(highlighted_); return;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            QList<QAction*> titles;
            for (QAction* a : actions())
                if (!a->isSeparator() && a->isVisible()) titles.push_back(a);
            const qsizetype n = titles.size(), at = titles.indexOf(highlighted_);
            if (n && at >= 0) highlight(titles.at((at + (e->key() == Qt::Key_Right ? 1 : n - 1)) % n));
            return;
        }
        case Qt::Key_Escape: release(); return;
        default: break;
        }
        const QString text = e->text();
        if (text.size() == 1 && text[0].isLetterOrNumber()) {
            letter(text[0]);
            return;
        }
        release();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        if (!highlighted_) QMenuBar::keyReleaseEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QMenuBar::focusOutEvent(e);
        if (highlighted_) {
            highlighted_ = nullptr;
            setProperty("kvKeyHighlight", QString());
            update();
        }
    }
    void paintEvent(QPaintEvent* e) override
    {
        QMenuBar::paintEvent(e);
        if (!highlighted_ || activeAction()) return;
        QPainter p(this);
        QStyleOptionMenuItem opt;
        initStyleOption(&opt, highlighted_);
        opt.rect = actionGeometry(highlighted_);
        opt.state |= QStyle::State_Selected | QStyle::State_Sunken | QStyle::State_HasFocus;
        opt.menuItemType = QStyleOptionMenuItem::Normal;
        style()->drawControl(QStyle::CE_MenuBarItem, &opt, &p, this);
    }

private:
    QAction* highlighted_ = nullptr;

    void open(QAction* a)
    {
        // The focus goes back to the window that had it; the popup takes the keyboard.
        release();
        setActiveAction(a);
        // Opened from the keyboard, the popup has its first item highlighted.
        if (QMenu* m = a->menu(); m && m->isVisible() && !m->activeAction())
            for (QAction* item : m->actions())
                if (!item->isSeparator() && item->isEnabled() && item->isVisible()) {
                    m->setActiveAction(item);
                    break;
                }
    }

    void release()
    {
        highlighted_ = nullptr;
        setProperty("kvKeyHighlight", QString());
        update();
        if (QApplication::focusWidget() != this) return;
        if (HWND f = GetFocus()) widgetSetFocus(f);
        if (QApplication::focusWidget() == this) clearFocus();
    }
};

} // namespace

QMenuBar* newMenuBarWidget(QWidget* frame)
{
    return new KvMenuBar(frame);
}

bool menuBarLetter(QMenuBar* bar, QChar ch)
{
    auto* kb = dynamic_cast<KvMenuBar*>(bar);
    if (!kb) return false;
    if (ch.isNull()) {
        // Alt alone or F10: the first title is highlighted, not opened.
        for (QAction* a : kb->actions())
            if (!a->isSeparator() && a->isVisible()) {
                kb->highlight(a);
                break;
            }
        return true;
    }
    kb->letter(ch);
    return true;
}

} // namespace kvuser
