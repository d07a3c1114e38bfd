// STATIC: text, icons, bitmaps, rectangles, frames and etched lines, owner
// drawing, and SS_NOTIFY clicks. It paints the Win32 way, through WM_PAINT
// into the window's image, so a subclass may paint it itself.
#include "control.h"
#include "control_procs.h"
#include "icons.h"
#include "user_state.h"
#include "window_state.h"

#include "../gdi_bridge.h"

#include <QPainter>

namespace kvuser {

namespace {

// Draws a static control according to its style. WM_CREATE and the STM_ messages fill image and
// imageType through setImage, which fits the window to the picture and asks for a repaint.
// WM_PAINT clears the window's surface and hands the client area to paint(), which chooses text,
// picture, rectangle, frame, line or owner drawing. Style bits are read at each use, so a changed
// style takes effect with the next paint.
class StaticControl : public Control {
public:
    using Control::Control;

    HANDLE image = nullptr;
    // Says how the image handle is to be read: as a bitmap for IMAGE_BITMAP, otherwise as an icon.
    // The two must change together.
    UINT imageType = IMAGE_BITMAP;

    // The mask separates the kind from flags such as SS_NOTIFY that share the style word.
    UINT type() const { return style() & SS_TYPEMASK; }

    QWidget* makeWidget() override
    {
        auto* w = new SurfaceWidget(hwnd);
        // Qt must not fill the area itself, or the parent could not show through where nothing is
        // painted.
        w->setAttribute(Qt::WA_NoSystemBackground);
        w->setFocusPolicy(Qt::NoFocus);
        return w;
    }

    bool paintTransparent() const override { return true; }
    // Clicks matter only with SS_NOTIFY; without it the mouse passes through.
    bool mouseTransparent() const override { return !(style() & SS_NOTIFY); }
    UINT dlgCode(const MSG*) override { return DLGC_STATIC; }

    void onText() override
    {
        if (widget()) {
            QString t = qstr(text());
            // The ampersand marks the access key and is not part of the spoken name: "&Name"
            // becomes "Name".
            t.remove(QLatin1Char('&'));
            widget()->setAccessibleName(t);
            widget()->update();
        }
    }

    void fitToImage()
    {
        // Both styles keep the size the control was given: one centres the picture in it, the
        // other has a fixed size.
        if (style() & (SS_CENTERIMAGE | SS_REALSIZECONTROL)) return;
        QImage img = imageType == IMAGE_BITMAP ? imageOfBitmap(static_cast<HBITMAP>(image))
                                               : iconImage(static_cast<HICON>(image));
        // With no usable picture the window keeps its size instead of shrinking to nothing.
        if (img.isNull()) return;
        SetWindowPos(hwnd, nullptr, 0, 0, img.width(), img.height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Returns the handle it replaces and destroys neither of them, so ownership stays with the
    // callers.
    HANDLE setImage(UINT t, HANDLE h)
    {
        HANDLE old = image;
        imageType = t;
        image = h;
        // Runs after both fields are stored, since it reads the new image and its type.
        fitToImage();
        InvalidateRect(hwnd, nullptr, TRUE);
        return old;
    }

    void paint(HDC dc, const RECT& rc)
    {
        UINT t = type();
        // The parent may choose the background brush and also set colours on dc for the text drawn
        // later. Without a brush the dialog face colour is used.
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessageA(parent(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
        if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
        switch (t) {
        case SS_BLACKRECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
        case SS_GRAYRECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_3DSHADOW)); break;
        case SS_WHITERECT: FillRect(dc, &rc, GetSysColorBrush(COLOR_3DHILIGHT)); break;
        case SS_BLACKFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
        case SS_GRAYFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_3DSHADOW)); break;
        case SS_WHITEFRAME: FrameRect(dc, &rc, GetSysColorBrush(COLOR_3DHILIGHT)); break;
        case SS_ETCHEDHORZ: {
            // DrawEdge takes a rectangle it may change, so it gets a copy.
            RECT r = rc;
            DrawEdge(dc, &r, EDGE_ETCHED, BF_TOP);
            break;
        }
        case SS_ETCHEDVERT: {
            RECT r = rc;
            DrawEdge(dc, &r, EDGE_ETCHED, BF_LEFT);
            break;
        }
        case SS_ETCHEDFRAME: {
            RECT r = rc;
            DrawEdge(dc, &r, EDGE_ETCHED, BF_RECT);
            break;
        }
        case SS_OWNERDRAW: {
            DRAWITEMSTRUCT dis{ODT_STATIC, id(), 0, ODA_DRAWENTIRE, IsWindowEnabled(hwnd) ? 0u : ODS_DISABLED, hwnd,
                               dc,         rc,   0};
            // The parent draws the content; the control's id goes both in wParam and in the
            // structure.
            SendMessageA(parent(), WM_DRAWITEM, id(), reinterpret_cast<LPARAM>(&dis));
            break;
        }
        case SS_ICON:
        case SS_BITMAP: {
            // The background is filled first, as the picture may be smaller than the control or
            // partly transparent.
            FillRect(dc, &rc, brush);
            QImage img = imageType == IMAGE_BITMAP ? imageOfBitmap(static_cast<HBITMAP>(image))
                                                   : iconImage(static_cast<HICON>(image));
            if (img.isNull()) break;
            int x = 0, y = 0;
            if (style() & SS_CENTERIMAGE) {
                // rc starts at 0, so its right edge is the width: 100 wide with a picture of 32
                // gives 34. A larger picture gets a negative offset and loses the same amount on
                // both sides.
                x = (rc.right - img.width()) / 2;
                y = (rc.bottom - img.height()) / 2;
            }
            paintOnDc(dc, rc, [&](QPainter& p) { p.drawImage(x, y, img); });
            break;
        }
        default: {
            FillRect(dc, &rc, brush);
            UINT fmt = DT_EXPANDTABS;
            if (t == SS_CENTER) fmt |= DT_CENTER;
            if (t == SS_RIGHT) fmt |= DT_RIGHT;
            if (t == SS_SIMPLE || t == SS_LEFTNOWORDWRAP)
                fmt |= DT_SINGLELINE;
            else
                fmt |= DT_WORDBREAK;
            // DT_VCENTER works only together with DT_SINGLELINE, so word wrapping is taken out
            // again.
            if (style() & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
            if (style() & SS_NOPREFIX) fmt |= DT_NOPREFIX;
            switch (style() & SS_ELLIPSISMASK) {
            case SS_ENDELLIPSIS: fmt |= DT_END_ELLIPSIS; break;
            case SS_PATHELLIPSIS: fmt |= DT_PATH_ELLIPSIS; break;
            case SS_WORDELLIPSIS: fmt |= DT_WORD_ELLIPSIS; break;
            default: break;
            }
            HGDIOBJ old = SelectObject(dc, drawFont());
            // Keeps the filled background visible behind the letters. Mode and font are put back
            // after drawing, as the device context is not the control's own.
            int mode = SetBkMode(dc, TRANSPARENT);
            // Comes after the parent's WM_CTLCOLORSTATIC, so grey wins over its text colour when
            // the control is disabled.
            if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
            std::string s = text();
            RECT r = rc;
            DrawTextA(dc, s.c_str(), static_cast<int>(s.size()), &r, fmt);
            SetBkMode(dc, mode);
            SelectObject(dc, old);
            break;
        }
        }
        // Drawn last, so the sunken edge lies over whatever kind of content came before.
        if (style() & SS_SUNKEN) {
            RECT r = rc;
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        }
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case WM_CREATE: {
            UINT t = type();
            std::string name = text();
            // For these two kinds the window text is the name of a resource in the window's own
            // module. An empty name leaves the control without a picture until a message sets one.
            if ((t == SS_ICON || t == SS_BITMAP) && !name.empty()) {
                auto inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE));
                if (t == SS_ICON)
                    setImage(IMAGE_ICON, loadIconResource(inst, name.c_str(), 0, 0));
                else
                    setImage(IMAGE_BITMAP, LoadBitmapA(inst, name.c_str()));
            }
            onText();
            return 0;
        }
        case STM_SETICON: return reinterpret_cast<LRESULT>(setImage(IMAGE_ICON, reinterpret_cast<HANDLE>(wp)));
        // A handle is given only to a caller who asks for its kind; otherwise the answer is 0.
        case STM_GETICON: return imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(image) : 0;
        case STM_SETIMAGE:
            return reinterpret_cast<LRESULT>(setImage(static_cast<UINT>(wp), reinterpret_cast<HANDLE>(lp)));
        case STM_GETIMAGE: return static_cast<UINT>(wp) == imageType ? reinterpret_cast<LRESULT>(image) : 0;
        case WM_PAINT: {
            // Painting goes on only while Qt is drawing this window; any other WM_PAINT takes the
            // default path.
            if (!paintingFromQt(hwnd)) return handleDefault(msg, wp, lp);
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (!dc) return 0;
            {
                // What the static does not paint shows its parent.
                std::lock_guard lk(st().mx);
                // The lock guards the surface while it is cleared and ends with this block, before
                // paint() sends messages to the parent.
                if (auto w = findLocked(hwnd); w && w->surface) {
                    QPainter p(w->surface.get());
                    p.setCompositionMode(QPainter::CompositionMode_Clear);
                    // A QRect made from two points includes both, while a RECT leaves out its
                    // right and bottom edge: 0 to 10 becomes 0 to 9.
                    p.fillRect(QRect(QPoint(ps.rcPaint.left, ps.rcPaint.top),
                                     QPoint(ps.rcPaint.right - 1, ps.rcPaint.bottom - 1)),
                               Qt::transparent);
                }
            }
            RECT rc{};
            // The whole client area is used, not just the part to be repainted, because centring
            // and wrapping depend on the full size.
            GetClientRect(hwnd, &rc);
            paint(dc, rc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (style() & SS_NOTIFY) command(STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (style() & SS_NOTIFY) command(STN_DBLCLK);
            return 0;
        case WM_ENABLE:
            if (style() & SS_NOTIFY) command(wp ? STN_ENABLE : STN_DISABLE);
            // Text is drawn grey when disabled, so the control is repainted with or without
            // SS_NOTIFY.
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SETFONT: {
            // The default handling goes first, so that the repaint already finds the new font.
            LRESULT r = handleDefault(msg, wp, lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        default: return handleDefault(msg, wp, lp);
        }
    }
};

} // namespace

LRESULT CALLBACK staticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<StaticControl>(h, msg, wp, lp);
}

} // namespace kvuser
