// The Qt side of a control window: a real Qt widget fills the window's
// widget and answers the control's messages.
//
// Input reaches Qt the Win32 way: the Qt events of the widget become the
// window's input messages (queued, so message loops, dialog navigation,
// accelerators and subclass procedures see them first), and the event is
// handed back to the widget only when the message reaches the control's own
// procedure. A subclass that does not pass a message on keeps Qt from seeing
// it. Characters come as WM_CHAR and are inserted then, so a subclass may
// change or drop them.
#pragma once

#include "qt_input.h"
#include "win/commctrl.h"

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>

namespace kvuser {

class Control {
public:
    explicit Control(HWND h) : hwnd(h) {}
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const HWND hwnd;

    // The class's messages; what it does not handle goes to handleDefault.
    virtual LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) { return handleDefault(msg, wp, lp); }
    // Common handling: fonts, text, painting, input given back to Qt, focus.
    LRESULT handleDefault(UINT msg, WPARAM wp, LPARAM lp);

    // Makes the Qt widget (GUI thread, at creation). The widget is the view
    // and, where Qt keeps it (text of an edit), the state.
    virtual QWidget* makeWidget() = 0;
    virtual UINT dlgCode(const MSG*) { return 0; }
    // Transparent controls (group boxes, statics) let what lies below show
    // through and, without SS_NOTIFY, the mouse pass to the parent.
    virtual bool paintTransparent() const { return false; }
    virtual bool mouseTransparent() const { return false; }
    virtual void onFocus(bool /*gained*/) {}
    virtual void onText() {}
    virtual void onStyle() {}
    virtual void onFont() {}
    // A character (UTF-8 bytes of one code point) that reached the default handling.
    virtual void onChar(const std::string& text);
    // The control's size changed.
    virtual void onResize() {}

    QWidget* widget() const { return root_.data(); }
    void create();
    void attach(QWidget* frame);
    void layout();

    // ---- for the classes ----
    HWND parent() const;
    UINT id() const;
    DWORD style() const;
    DWORD exStyle() const;
    std::string text() const;
    bool subclassed() const;
    void command(WORD code) const;              // WM_COMMAND to the parent
    LRESULT notify(NMHDR& nm, UINT code) const; // WM_NOTIFY to the parent
    LRESULT notifyCode(UINT code) const;
    HFONT font() const { return font_; }
    // The font of owner drawing and text measuring: the control's, else DEFAULT_GUI_FONT.
    HFONT drawFont() const;
    // WM_DRAWITEM to the parent into an image of rc's size; false when the
    // parent drew nothing (the image stays as given).
    bool ownerDraw(UINT ctlType, UINT itemId, UINT action, UINT state, const RECT& rc, ULONG_PTR data,
                   QImage& image) const;
    // Replays the kept Qt event of an input message; true when there was one.
    bool replay(UINT msg, WPARAM wp, LPARAM lp);
    // Forgets the kept Qt event of an input message the control handles itself.
    void discard(UINT msg, WPARAM wp, LPARAM lp);
    // The Qt object a kept input event was meant for (null when none is kept).
    QObject* keptTarget(UINT msg, WPARAM wp, LPARAM lp) const;
    // Sends a Qt event to the widget as if it came from Qt (no round trip).
    static bool sendDirect(QObject* target, QEvent* e);
    bool inMessageDefault() const { return defaultDepth_ > 0; }

    // ---- the event bridge ----
    struct Pending {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
    };
    std::deque<Pending> pending;
    void keep(const PostedInput& posted, QObject* target, const QEvent* e);
    void watch(QObject* o);

protected:
    QPointer<QWidget> root_;
    HFONT font_ = nullptr;
    int defaultDepth_ = 0;
    std::string charBuffer_; // the bytes of a character that WM_CHAR brings one by one
};

// Inside SurfaceWidget's paint: the DC released there must not ask for another.
bool paintingFromQt(HWND h);

Control* controlOf(HWND h);
// The same, held: a control whose window is destroyed while it handles a
// message of its own stays alive until the handling returns.
std::shared_ptr<Control> sharedControlOf(HWND h);

// Registers the standard and common control classes, the dialog class and
// the property sheet's (once).
void ensureSystemClasses();

// The window procedure of a control class: the Control object lives from
// WM_NCCREATE to WM_NCDESTROY.
template <class T>
LRESULT CALLBACK controlProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// A Qt widget drawn from the control window's backing image (owner drawing,
// WM_PAINT of a subclass).
class SurfaceWidget : public QWidget {
public:
    explicit SurfaceWidget(HWND h) : hwnd(h) {}
    HWND hwnd;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Installs the Qt side of a control on a window being created.
bool installControl(HWND h, std::shared_ptr<Control> c);
void removeControl(HWND h);

template <class T>
LRESULT CALLBACK controlProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE) {
        auto control = std::make_shared<T>(h);
        if (!installControl(h, control)) return FALSE;
        // DefWindowProcA stores the title after the widget was made: a title
        // from CreateWindowEx or a template reaches the widget here.
        LRESULT r = DefWindowProcA(h, msg, wp, lp);
        if (r) control->onText();
        return r;
    }
    const std::shared_ptr<Control> held = sharedControlOf(h);
    Control* c = held.get();
    if (!c) return DefWindowProcA(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        LRESULT r = c->handle(msg, wp, lp);
        removeControl(h);
        return r;
    }
    return c->handle(msg, wp, lp);
}

// UTF-8 byte offsets and QString positions of the same text.
int byteOffsetOf(const QString& s, int pos);
int positionOfByte(const QString& s, int byteOffset);
QString qstr(const std::string& s);
std::string utf8(const QString& s);

} // namespace kvuser
