// Helpers of the control tests: a dialog procedure that records what the
// dialog hears from its controls, Qt input delivered to a control's widget,
// and screenshots into the build tree.
#pragma once

#include "template_builder.h"
#include "test_util.h"

#include "win/commctrl.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace kvtest {

struct Note {
    UINT msg;
    int id;
    UINT code; // notification code (HIWORD of WM_COMMAND, NMHDR::code)
};

inline std::vector<Note>& notes()
{
    static std::vector<Note> v;
    return v;
}

// What a test dialog's procedure answers besides the recording.
inline std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)>& dialogHook()
{
    static std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> f;
    return f;
}

inline INT_PTR CALLBACK recDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND) notes().push_back({msg, LOWORD(wp), HIWORD(wp)});
    if (msg == WM_NOTIFY) {
        auto* nm = reinterpret_cast<NMHDR*>(lp);
        notes().push_back({msg, static_cast<int>(nm->idFrom), nm->code});
    }
    if (dialogHook()) return dialogHook()(h, msg, wp, lp);
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// The notifications of one control, in order.
inline std::vector<UINT> codesOf(int id, UINT msg = WM_COMMAND)
{
    std::vector<UINT> r;
    for (auto& n : notes())
        if (n.id == id && n.msg == msg) r.push_back(n.code);
    return r;
}

// The Qt widget of a control: the first widget inside its window's widget.
template <class T = QWidget>
T* qtOf(HWND h)
{
    QWidget* frame = kvWidgetOfWindow(h);
    if (!frame) return nullptr;
    for (QObject* c : frame->children())
        if (auto* w = qobject_cast<T*>(c)) return w;
    return frame->findChild<T*>();
}

inline void qtMouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b = Qt::LeftButton)
{
    Qt::MouseButtons held = (t == QEvent::MouseButtonRelease) ? Qt::NoButton : Qt::MouseButtons(b);
    if (t == QEvent::MouseMove) held = Qt::NoButton;
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), t == QEvent::MouseMove ? Qt::NoButton : b, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void qtClick(QWidget* w, QPoint p)
{
    qtMouse(w, QEvent::MouseButtonPress, p);
    drain();
    qtMouse(w, QEvent::MouseButtonRelease, p);
    drain();
}

inline void qtKey(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = {})
{
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &up);
    drain();
}

// The Qt key of a typed character.
inline int qtKeyOf(char c)
{
    if (c >= 'a' && c <= 'z') return Qt::Key_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') return Qt::Key_A + (c - 'A');
    if (c >= '0' && c <= '9') return Qt::Key_0 + (c - '0');
    if (c == '\r') return Qt::Key_Return;
    if (c == '\t') return Qt::Key_Tab;
    return static_cast<unsigned char>(c);
}

// Typing into whatever has Qt's focus.
inline void qtType(const std::string& s)
{
    for (char c : s) {
        QWidget* f = QApplication::focusWidget();
        if (!f) return;
        qtKey(f, qtKeyOf(c), QString(QChar(c)));
    }
}

// The folder of screenshots in the build tree (KV_SCREENSHOTS, else screenshots/ beside the tests).
inline QString screenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d;
}

inline bool screenshot(HWND h, const char* name)
{
    QWidget* w = kvWidgetOfWindow(h);
    if (!w) return false;
    drain();
    QImage img = w->grab().toImage();
    return img.save(screenshotDir() + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".png"));
}

// A modeless dialog from items, shown.
inline HWND makeDialog(const std::vector<DlgItem>& items, short cx = 200, short cy = 120,
                       unsigned style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)
{
    static std::vector<std::vector<unsigned char>> keep;
    keep.push_back(dialogTemplate(style, 10, 10, cx, cy, "Test", items));
    HWND d = CreateDialogIndirectParamA(nullptr, reinterpret_cast<const DLGTEMPLATE*>(keep.back().data()), nullptr,
                                        recDlgProc, 0);
    drain();
    return d;
}

} // namespace kvtest
