// BUTTON: push and default push buttons, check boxes (two and three states),
// radio buttons, their automatic forms, group boxes, bitmap and icon buttons,
// and owner-drawn buttons (WM_DRAWITEM).
#include "control.h"
#include "control_procs.h"
#include "icons.h"
#include "radio_group.h"

#include "../gdi_bridge.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <type_traits>

namespace kvuser {

namespace {

UINT typeOf(DWORD style)
{
    return style & BS_TYPEMASK;
}

bool isCheck(UINT t)
{
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}

bool isRadio(UINT t)
{
    return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
}

bool isPush(UINT t)
{
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_USERBUTTON || t == BS_PUSHBOX;
}

class ButtonControl;

// The text as the resource has it, mnemonic mark and all; the Alt shortcut
// Qt would make of the mark is dropped: the dialog manager and the window's
// menu bar own Alt and the letter.
void setButtonText(QAbstractButton* b, const QString& text)
{
    b->setText(text);
    b->setShortcut(QKeySequence());
}

// The Qt button decides nothing about its check state: the control does, as
// the Win32 button of its style would.
template <class Base>
class KvButton : public Base {
public:
    explicit KvButton(ButtonControl* c) : Base(nullptr), control(c) {}
    ButtonControl* control;

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* e) override;
    // BS_MULTILINE: Qt's check box and radio button keep their text on one
    // line; the label wraps at words inside the control, centred upright.
    void paintWrapped();
    // The whole control takes the click, as a Win32 button does.
    bool hitButton(const QPoint& p) const override { return this->rect().contains(p); }
};

class ButtonControl : public Control {
public:
    using Control::Control;

    int check = BST_UNCHECKED;
    HANDLE image = nullptr;
    UINT imageType = IMAGE_BITMAP;

    UINT type() const { return typeOf(style()); }

    QWidget* makeWidget() override
    {
        UINT t = type();
        DWORD s = style();
        QAbstractButton* b = nullptr;
        if (t == BS_GROUPBOX) {
            auto* g = new QGroupBox;
            g->setTitle(qstr(text()));
            g->setFlat(false);
            return g;
        }
        if (t == BS_OWNERDRAW || isPush(t) || (s & BS_PUSHLIKE)) {
            auto* p = new KvButton<QPushButton>(this);
            p->setAutoDefault(false);
            p->setDefault(t == BS_DEFPUSHBUTTON);
            p->setFlat((s & BS_FLAT) != 0);
            p->setCheckable((s & BS_PUSHLIKE) && (isCheck(t) || isRadio(t)));
            b = p;
        } else if (isRadio(t)) {
            auto* r = new KvButton<QRadioButton>(this);
            // Qt tells assistive technology a radio button from a check box
            // by its exclusivity; the exclusive group is the layer's own
            // (WS_GROUP), so the button stands in a group of one that
            // excludes nothing.
            auto* alone = new QButtonGroup(r);
            alone->setExclusive(false);
            alone->addButton(r);
            b = r;
        } else {
            auto* c = new KvButton<QCheckBox>(this);
            c->setTristate(t == BS_3STATE || t == BS_AUTO3STATE);
            b = c;
        }
        setButtonText(b, qstr(text()));
        if (s & BS_LEFTTEXT) b->setLayoutDirection(Qt::RightToLeft);
        QObject::connect(b, &QAbstractButton::clicked, b, [this] { clicked(); });
        QObject::connect(b, &QAbstractButton::pressed, b, [this] {
            if (style() & BS_NOTIFY) command(BN_HILITE);
        });
        QObject::connect(b, &QAbstractButton::released, b, [this] {
            if (style() & BS_NOTIFY) command(BN_UNHILITE);
        });
        return b;
    }

    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }

    bool paintTransparent() const override { return true; }
    bool mouseTransparent() const override { return type() == BS_GROUPBOX; }

    UINT dlgCode(const MSG*) override
    {
        UINT t = type();
        if (t == BS_GROUPBOX) return DLGC_STATIC;
        if (isRadio(t)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (isCheck(t)) return DLGC_BUTTON;
        if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (isPush(t)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON; // owner-drawn: never the default button's look
    }

    // The check state the Qt button shows, without notifications.
    void showCheck()
    {
        QAbstractButton* b = button();
        if (!b) return;
        QSignalBlocker block(b);
        if (auto* cb = qobject_cast<QCheckBox*>(b))
            cb->setCheckState(check == BST_CHECKED         ? Qt::Checked
                              : check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                           : Qt::Unchecked);
        else if (b->isCheckable() || qobject_cast<QRadioButton*>(b)) {
            b->setCheckable(true);
            b->setChecked(check == BST_CHECKED);
        }
    }

    void setCheck(int state)
    {
        UINT t = type();
        if (!isCheck(t) && !isRadio(t)) return;
        if (state == BST_INDETERMINATE && t != BS_3STATE && t != BS_AUTO3STATE) state = BST_CHECKED;
        check = state;
        // A checked radio button is where Tab enters its group.
        if (isRadio(t)) {
            DWORD s = style();
            DWORD ns = check ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP);
            if (ns != s) SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(ns));
        }
        showCheck();
    }

    // What a click does to the check state, as the automatic styles say.
    void advance()
    {
        switch (type()) {
        case BS_AUTOCHECKBOX: setCheck(check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
        case BS_AUTO3STATE:
            setCheck(check == BST_UNCHECKED ? BST_CHECKED : check == BST_CHECKED ? BST_INDETERMINATE : BST_UNCHECKED);
            break;
        case BS_AUTORADIOBUTTON: {
            for (HWND other : radioGroupOf(hwnd))
                if (other != hwnd) {
                    DWORD os = static_cast<DWORD>(GetWindowLongA(other, GWL_STYLE));
                    if ((os & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
                }
            setCheck(BST_CHECKED);
            break;
        }
        default: showCheck(); break;
        }
    }

    void clicked() { command(BN_CLICKED); }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case BM_GETCHECK: return check;
        case BM_SETCHECK: setCheck(static_cast<int>(wp)); return 0;
        case BM_GETSTATE: {
            QAbstractButton* b = button();
            LRESULT r = check;
            if (b && b->isDown()) r |= BST_PUSHED;
            if (GetFocus() == hwnd) r |= BST_FOCUS;
            return r;
        }
        case BM_SETSTATE:
            if (QAbstractButton* b = button()) b->setDown(wp != 0);
            return 0;
        case BM_SETSTYLE: {
            DWORD s = style();
            DWORD ns = (s & ~0xFFFFu) | (static_cast<DWORD>(wp) & 0xFFFFu);
            if (ns != s) SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(ns));
            if (auto* p = qobject_cast<QPushButton*>(widget())) p->setDefault(typeOf(ns) == BS_DEFPUSHBUTTON);
            if (LOWORD(lp) && widget()) widget()->update();
            return 0;
        }
        case BM_CLICK:
            if (!IsWindowEnabled(hwnd) || type() == BS_GROUPBOX) return 0;
            if (QAbstractButton* b = button()) {
                b->click();
            } else {
                advance();
                clicked();
            }
            return 0;
        case BM_SETIMAGE: {
            HANDLE old = image;
            imageType = static_cast<UINT>(wp);
            image = reinterpret_cast<HANDLE>(lp);
            showImage();
            return reinterpret_cast<LRESULT>(old);
        }
        case BM_GETIMAGE: return static_cast<UINT>(wp) == imageType ? reinterpret_cast<LRESULT>(image) : 0;
        case WM_LBUTTONDBLCLK: {
            // The second press of a double click presses the button as the first did.
            bool had = replay(msg, wp, lp);
            UINT t = type();
            if (isRadio(t) || t == BS_OWNERDRAW || (style() & BS_NOTIFY)) command(BN_DBLCLK);
            (void)had;
            return 0;
        }
        case WM_ENABLE:
            if (!wp && (style() & BS_NOTIFY)) command(BN_DISABLE);
            return 0;
        default: return handleDefault(msg, wp, lp);
        }
    }

    void onText() override
    {
        if (auto* g = qobject_cast<QGroupBox*>(widget()))
            g->setTitle(qstr(text()));
        else if (QAbstractButton* b = button())
            setButtonText(b, qstr(text()));
    }

    void onStyle() override
    {
        if (auto* p = qobject_cast<QPushButton*>(widget())) p->setDefault(type() == BS_DEFPUSHBUTTON);
    }

    void onFocus(bool gained) override
    {
        if (style() & BS_NOTIFY) command(gained ? BN_SETFOCUS : BN_KILLFOCUS);
        if (type() == BS_OWNERDRAW && widget()) widget()->update();
    }

    void showImage()
    {
        QAbstractButton* b = button();
        if (!b) return;
        QImage img;
        if (image && imageType == IMAGE_BITMAP) img = imageOfBitmap(static_cast<HBITMAP>(image));
        if (image && (imageType == IMAGE_ICON || imageType == IMAGE_CURSOR)) img = iconImage(static_cast<HICON>(image));
        if (img.isNull()) {
            b->setIcon(QIcon());
            setButtonText(b, qstr(text()));
            return;
        }
        b->setIcon(QIcon(QPixmap::fromImage(img)));
        b->setIconSize(img.size());
        if (style() & (BS_BITMAP | BS_ICON)) setButtonText(b, QString());
    }

    // Owner drawing: the parent paints the whole button into its image.
    bool paintOwnerDrawn(QWidget* w, QPaintEvent*)
    {
        if (type() != BS_OWNERDRAW) return false;
        auto* b = qobject_cast<QAbstractButton*>(w);
        QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(sysColor(COLOR_3DFACE));
        UINT state = 0;
        if (b && b->isDown()) state |= ODS_SELECTED;
        if (GetFocus() == hwnd) state |= ODS_FOCUS;
        if (!IsWindowEnabled(hwnd)) state |= ODS_DISABLED;
        if (check == BST_CHECKED) state |= ODS_CHECKED;
        RECT rc{0, 0, w->width(), w->height()};
        ownerDraw(ODT_BUTTON, 0, ODA_DRAWENTIRE, state, rc, 0, img);
        QPainter p(w);
        p.drawImage(0, 0, img);
        return true;
    }
};

template <class Base>
void KvButton<Base>::nextCheckState()
{
    control->advance();
}

template <class Base>
void KvButton<Base>::paintEvent(QPaintEvent* e)
{
    if (control->paintOwnerDrawn(this, e)) return;
    if constexpr (!std::is_same_v<Base, QPushButton>) {
        if (control->style() & BS_MULTILINE) {
            paintWrapped();
            return;
        }
    }
    Base::paintEvent(e);
}

template <class Base>
void KvButton<Base>::paintWrapped()
{
    constexpr bool radio = std::is_same_v<Base, QRadioButton>;
    QStylePainter p(this);
    QStyleOptionButton option;
    this->initStyleOption(&option);
    const QString label = option.text;
    option.text.clear();
    p.drawControl(radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, option);
    option.text = label;
    const QRect room = this->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, this);
    p.setPen(option.palette.color(this->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, label);
}

} // namespace

LRESULT CALLBACK buttonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<ButtonControl>(h, msg, wp, lp);
}

} // namespace kvuser
