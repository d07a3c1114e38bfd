// What the control tests share: the core started with its stock services,
// the resource library in use, the pinned fonts, a parent window that
// records what its controls tell it, Qt input to a control's widget, and
// screenshots into the build's screenshots folder.
#pragma once

#include "mfc/wnd.h"
#include "win/gdi.h"
#include "win/user.h"

#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <string>
#include <vector>

namespace ctltest {

// A message a control sent its parent.
struct Heard {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A visible top-level window that records WM_COMMAND, WM_NOTIFY and the
// controls' private messages (the colour a strip's pick points to is read
// during the call).
class Parent : public CWnd {
public:
    Parent();
    ~Parent() override;
    std::vector<Heard> heard;
    std::vector<COLORREF> picked;
    // The notification codes of WM_COMMAND from one control.
    std::vector<UINT> commands(int id) const;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

void Drain();
// The Qt widget that takes a control's input.
QWidget* InputWidget(HWND window);
void Mouse(HWND window, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Click(HWND window, QPoint at);
// A window's picture as it shows now.
QImage Grab(HWND window);
// A picture saved as "<name>.png" in the screenshots folder (scaled up).
bool Save(const QImage& image, const std::string& name, int scale = 1);
// Python's answer to a program on its standard input.
std::string Python(const std::string& program);
std::string Shell(const std::string& command);

// A 24-bit memory DC of a size, filled white.
struct Canvas {
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    COLORREF At(int x, int y) const { return ::GetPixel(dc, x, y); }
    QImage Image() const;
    HDC dc;
    HBITMAP bitmap, old;
    int w, h;
};

} // namespace ctltest
