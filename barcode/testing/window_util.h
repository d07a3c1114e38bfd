// Helpers of the window tests of the bar-code dialogs: the resource library,
// a bounded pump, synthetic keys and mouse clicks, message-box answers and
// screenshots into the build tree.
#pragma once

#include "mfc/app.h"
#include "mfc/dialog.h"
#include "win/gdi.h"
#include "win/dib.h"
#include "win/module.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bcuiwin {

// The application object, the resource library, the string loader, the
// preview class and a private registry, once per program.
void Setup();
HINSTANCE Resources();

// The colours of the bitmap selected into a memory DC, read in one go: a
// GetPixel per pixel costs a handle lookup each, which made counting a
// preview's pixels the bulk of the tests that do.
struct DcPixels {
    int width = 0, height = 0;
    std::vector<COLORREF> colours; // row by row from the top
    explicit DcPixels(HDC dc)
    {
        HBITMAP bitmap = static_cast<HBITMAP>(::GetCurrentObject(dc, OBJ_BITMAP));
        BITMAP size{};
        if (!bitmap || !::GetObjectA(bitmap, sizeof size, &size) || size.bmWidth <= 0 || size.bmHeight <= 0) return;
        BITMAPINFO info = kvGdiTopDownDibInfo(size.bmWidth, size.bmHeight);
        std::vector<RGBQUAD> quads(static_cast<size_t>(size.bmWidth) * static_cast<size_t>(size.bmHeight));
        if (::GetDIBits(dc, bitmap, 0, static_cast<UINT>(size.bmHeight), quads.data(), &info, DIB_RGB_COLORS) !=
            size.bmHeight)
            return;
        width = size.bmWidth;
        height = size.bmHeight;
        colours.reserve(quads.size());
        for (const RGBQUAD& q : quads) colours.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
    }
    // CLR_INVALID outside the bitmap, as GetPixel answers.
    COLORREF At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
        return colours[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

inline void Drain()
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The Qt widget of a control: the first widget inside its window's widget.
template <class T = QWidget>
T* QtOf(HWND h)
{
    QWidget* frame = kvWidgetOfWindow(h);
    if (!frame) return nullptr;
    for (QObject* c : frame->children())
        if (auto* w = qobject_cast<T*>(c)) return w;
    return frame->findChild<T*>();
}

inline void Key(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mods = {})
{
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &up);
    Drain();
}

inline int KeyOf(char c)
{
    if (c >= 'a' && c <= 'z') return Qt::Key_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') return Qt::Key_A + (c - 'A');
    if (c >= '0' && c <= '9') return Qt::Key_0 + (c - '0');
    if (c == '\r') return Qt::Key_Return;
    return static_cast<unsigned char>(c);
}

// Types into the control's widget, key by key.
inline void Type(HWND control, const std::string& s)
{
    ::SetFocus(control);
    Drain();
    QWidget* w = QtOf(control);
    if (!w) w = kvWidgetOfWindow(control);
    ASSERT_NE(w, nullptr);
    for (char c : s) Key(w, KeyOf(c), QString(QChar(c)));
}

// Types text into the control's widget as a person's keyboard gives it: a
// key for each letter (é, ü, ß, Ω, Ж as the layouts that have them deliver
// them: the capital's key code and the letter as text), and what an input
// method composes (the CJK ideographs) as one commit.
inline void TypeLetters(HWND control, const QString& text)
{
    ::SetFocus(control);
    Drain();
    QWidget* w = QtOf(control);
    if (!w) w = kvWidgetOfWindow(control);
    ASSERT_NE(w, nullptr);
    QString composed;
    auto commit = [&] {
        if (composed.isEmpty()) return;
        QInputMethodEvent e;
        e.setCommitString(composed);
        QApplication::sendEvent(w, &e);
        composed.clear();
        Drain();
    };
    for (QChar c : text) {
        if (c.script() == QChar::Script_Han) {
            composed += c;
            continue;
        }
        commit();
        const int key = c.isLetter() ? c.toUpper().unicode() : c == ' ' ? int(Qt::Key_Space) : c.unicode();
        Key(w, key, QString(c));
    }
    commit();
}

inline void Click(HWND control)
{
    QWidget* w = kvWidgetOfWindow(control);
    ASSERT_NE(w, nullptr);
    QWidget* target = QtOf(control) ? QtOf(control) : w;
    const QPoint p(target->width() / 2, target->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), QPointF(target->mapToGlobal(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    Drain();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), QPointF(target->mapToGlobal(p)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    Drain();
}

inline std::string Text(HWND h)
{
    char buf[512] = {};
    ::GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

// Message boxes answered by a fixed reply; what they said is kept.
struct Answerer {
    explicit Answerer(int reply = IDOK) : m_reply(reply)
    {
        kvSetMessageBoxAnswerer([this](HWND, const char* text, const char* caption, UINT type) {
            texts.emplace_back(text ? text : "");
            captions.emplace_back(caption ? caption : "");
            types.push_back(type);
            return m_reply;
        });
    }
    ~Answerer() { kvSetMessageBoxAnswerer({}); }
    Answerer(const Answerer&) = delete;
    Answerer& operator=(const Answerer&) = delete;
    int m_reply;
    std::vector<std::string> texts, captions;
    std::vector<UINT> types;
};

inline QString ScreenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d;
}

inline bool Screenshot(HWND h, const std::string& name)
{
    QWidget* w = kvWidgetOfWindow(h);
    if (!w) return false;
    Drain();
    QImage img = w->grab().toImage();
    return img.save(ScreenshotDir() + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
}

// The resource string as the library holds it.
std::string Res(UINT id);

} // namespace bcuiwin
