// Toolbar (ToolbarWindow32): buttons from bitmap strips or image lists,
// check buttons and check groups, separators of a given width (a place for a
// child control), wrapping, item rectangles and hit tests, texts, tooltips
// (TTN_NEEDTEXT goes to the toolbar's parent with the command as its id),
// WM_COMMAND on a click, drop-down buttons (TBN_DROPDOWN); and the loading
// of toolbar resources.
#include "control.h"
#include "control_procs.h"
#include "image_lists.h"
#include "defproc.h"
#include "user_state.h"

#include "../gdi_bridge.h"
#include "win/resource_readers.h"
#include "win/resource.h"

#include <QPainter>
#include <QStyleOptionToolButton>

#include <cstring>

namespace kvuser {

namespace {

// Implements the toolbar on a list of buttons whose rectangles are not stored: layout() computes
// them whenever painting, hit tests, tooltips or a rectangle message need them. The message
// handler sends each group of messages to a helper, and those that change the buttons end in
// changed(), which repaints the bar and rebuilds the tooltip tools. Mouse messages track the hot
// and the pressed button by index, and a completed click sends WM_COMMAND to the owner, which is
// the parent unless TB_SETPARENT named another window. Loading a toolbar resource works from
// outside, by sending the toolbar ordinary messages.
constexpr int kSeparator = 8;

// The program's record of a button, with its text copied in. For a separator, image is not a
// picture index but the width in pixels.
struct TbButton {
    int image = 0;
    int id = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = TBSTYLE_BUTTON;
    DWORD_PTR data = 0;
    // Kept just as given, so that TB_GETBUTTON can return it; the text drawn comes from the text
    // field, filled on insertion.
    INT_PTR string = -1;
    std::string text;
    int width = 0; // TB_SETBUTTONINFO's cx (0: the toolbar's button width)
};

class ToolBarControl;

// Painted the Win32 way, through WM_PAINT into the window's image, so a
// subclass's own WM_PAINT replaces the toolbar's painting.
class ToolBarWidget : public SurfaceWidget {
public:
    // Without mouse tracking Qt reports moves with a button held down, and the hot button would
    // not follow a free pointer.
    explicit ToolBarWidget(HWND h) : SurfaceWidget(h) { setMouseTracking(true); }
    // The whole bar painted again. A bar rebuilt place by place asks once
    // for each change; one request stands for them all until the paint.
    void updateAll()
    {
        if (wholePending) return;
        update();
        // Remembers the request only when a paint can be expected. A hidden or empty widget gets
        // none, so the flag would stay set and swallow later requests.
        wholePending = isVisible() && !rect().isEmpty();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // Cleared before painting, so that a change made while painting can ask for another paint.
        wholePending = false;
        SurfaceWidget::paintEvent(e);
    }
    void hideEvent(QHideEvent* e) override
    {
        // Hiding can drop the pending paint that would have cleared the flag.
        wholePending = false;
        SurfaceWidget::hideEvent(e);
    }

private:
    bool wholePending = false;
};

class ToolBarControl : public Control {
public:
    using Control::Control;
    ~ToolBarControl() override
    {
        // This list was made here from added bitmaps. The lists set by messages stay the program's
        // and are not destroyed.
        if (ownImages) ImageList_Destroy(ownImages);
    }

    std::vector<TbButton> buttons;
    std::vector<std::string> strings;
    HIMAGELIST images = nullptr;    // TB_SETIMAGELIST
    HIMAGELIST ownImages = nullptr; // made from TB_ADDBITMAP
    HIMAGELIST disabledImages = nullptr, hotImages = nullptr;
    QSize bitmapSize{16, 15};
    QSize buttonSize{23, 22};
    int indent = 0;
    int rows = 1;
    DWORD exStyleTb = 0;
    HWND notifyTo = nullptr; // TB_SETPARENT
    HWND tips = nullptr;
    // Index of the button held down by the mouse, or -1; the capture is taken along with it. It is
    // separate from TBSTATE_PRESSED, which the program sets.
    int pressed = -1;
    int hot = -1;
    // Whether the pointer is still over the held button. It decides the sunken look while
    // dragging, and the release makes its own test.
    bool pressInside = false;

    QWidget* makeWidget() override { return new ToolBarWidget(hwnd); }
    bool paintTransparent() const override { return true; }

    HWND owner() const { return notifyTo ? notifyTo : parent(); }
    // A list set by the program wins over the one built from bitmaps, which shows again once the
    // program sets null.
    HIMAGELIST imageList() const { return images ? images : ownImages; }
    // Room for the two divider lines that paint() draws at y 0 and 1.
    int topPad() const { return (style() & CCS_NODIVIDER) ? 0 : 2; }

    // A separator's width is its image value, then its set width, then 8. Other buttons use their
    // set width as it is, or the common width, to which a drop-down with drawn arrows adds 14: 23
    // becomes 37.
    int widthOf(const TbButton& b) const
    {
        if (b.style & TBSTYLE_SEP) return b.image > 0 ? b.image : (b.width > 0 ? b.width : kSeparator);
        if (b.width > 0) return b.width;
        int w = buttonSize.width();
        if ((b.style & TBSTYLE_DROPDOWN) && (exStyleTb & TBSTYLE_EX_DRAWDDARROWS)) w += 14;
        return w;
    }

    // Item rectangles, left to right, wrapping where asked.
    std::vector<QRect> layout() const
    {
        std::vector<QRect> out(buttons.size());
        RECT cr{};
        GetClientRect(hwnd, &cr);
        int x = indent, y = topPad();
        bool wrapable = (style() & TBSTYLE_WRAPABLE) != 0;
        for (size_t i = 0; i < buttons.size(); ++i) {
            const TbButton& b = buttons[i];
            if (b.state & TBSTATE_HIDDEN) {
                out[i] = QRect();
                continue;
            }
            int w = widthOf(b);
            // With 60 pixels of width and buttons 23 wide, the third would end at 69 and moves to
            // the next row, 22 lower. The test x > indent keeps a button too wide for the bar from
            // leaving an empty row, and separators do not start a row.
            if (wrapable && x > indent && x + w > cr.right && !(b.style & TBSTYLE_SEP)) {
                x = indent;
                y += buttonSize.height();
            }
            out[i] = QRect(x, y, w, buttonSize.height());
            x += w;
            // This state ends the row after the button even without TBSTYLE_WRAPABLE. A separator
            // that ends a row adds 8 pixels between the rows. A hidden button has been passed over
            // by now, so its wrap has no effect.
            if (b.state & TBSTATE_WRAP) {
                x = indent;
                y += buttonSize.height() + ((b.style & TBSTYLE_SEP) ? kSeparator : 0);
            }
        }
        return out;
    }

    // Gives the first button with this command, or -1. Several messages take a command in wParam
    // and others an index, so check which one a message uses before relying on this.
    int indexOf(int id) const
    {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].id == id) return static_cast<int>(i);
        return -1;
    }

    void changed()
    {
        if (auto* bar = dynamic_cast<ToolBarWidget*>(widget()))
            bar->updateAll();
        else if (widget())
            widget()->update();
        // A change of buttons can move the ones after it, so the tooltip rectangles are renewed
        // with the picture.
        updateTools();
    }

    void updateTools()
    {
        if (!tips || !IsWindow(tips)) return;
        // One tool per button, its text asked of the parent when it shows.
        int n = static_cast<int>(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0));
        // Deleting shifts the tools behind the deleted one, so the loop runs from the last to the
        // first. The enumeration fills in the window and id by which TTM_DELTOOLA finds the tool.
        for (int k = n - 1; k >= 0; --k) {
            TTTOOLINFOA ti{};
            ti.cbSize = sizeof ti;
            if (SendMessageA(tips, TTM_ENUMTOOLSA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&ti)))
                SendMessageA(tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        }
        auto rs = layout();
        for (size_t i = 0; i < buttons.size(); ++i) {
            // Separators and hidden buttons get no tool.
            if ((buttons[i].style & TBSTYLE_SEP) || rs[i].isNull()) continue;
            TTTOOLINFOA ti{};
            ti.cbSize = sizeof ti;
            ti.hwnd = hwnd;
            // The command serves as the tool's id; it comes back as idFrom when the tooltip asks
            // for its text, and tells the owner which button is meant.
            ti.uId = static_cast<UINT_PTR>(buttons[i].id);
            ti.rect = {rs[i].left(), rs[i].top(), rs[i].right() + 1, rs[i].bottom() + 1};
            // Makes the tooltip ask the window in ti.hwnd, this toolbar, for the text, and
            // tipsMessage() passes the question on.
            ti.lpszText = LPSTR_TEXTCALLBACKA;
            SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
        }
    }

    // Hidden buttons cannot be hit, since a null rectangle contains no point. Separators can, so
    // callers have to test the style.
    int hitIndex(QPoint p) const
    {
        auto rs = layout();
        for (size_t i = 0; i < rs.size(); ++i)
            if (rs[i].contains(p)) return static_cast<int>(i);
        return -1;
    }

    void setState(int i, BYTE state)
    {
        if (i < 0 || static_cast<size_t>(i) >= buttons.size()) return;
        bool hiddenChanged = (buttons[static_cast<size_t>(i)].state ^ state) & TBSTATE_HIDDEN;
        buttons[static_cast<size_t>(i)].state = state;
        changed();
        (void)hiddenChanged;
    }

    // A click: check buttons toggle (a check group keeps one down), then the command goes out.
    void click(int i)
    {
        // The index must be valid. This reference may dangle once a message has gone out, because
        // the owner can add or delete buttons in reply.
        TbButton& b = buttons[static_cast<size_t>(i)];
        if (b.style & TBSTYLE_CHECK) {
            if ((b.style & TBSTYLE_GROUP) == TBSTYLE_GROUP && (b.style & TBSTYLE_CHECK)) {
                // Clicking the button of a group that is already down leaves it down, though its
                // command still goes out.
                if (!(b.state & TBSTATE_CHECKED)) {
                    // The group: the check-group buttons around this one, up to separators.
                    int first = i, last = i;
                    // The group reaches as far on both sides as neighbours have both style bits; a
                    // button of another kind ends it just as a separator does. With a group at 2
                    // to 4, a click on 3 clears 2, 3 and 4 and then checks 3.
                    while (first > 0 &&
                           (buttons[static_cast<size_t>(first - 1)].style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
                        --first;
                    while (last + 1 < static_cast<int>(buttons.size()) &&
                           (buttons[static_cast<size_t>(last + 1)].style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
                        ++last;
                    for (int k = first; k <= last; ++k)
                        buttons[static_cast<size_t>(k)].state &= static_cast<BYTE>(~TBSTATE_CHECKED);
                    b.state |= TBSTATE_CHECKED;
                }
            } else {
                b.state ^= TBSTATE_CHECKED;
            }
        }
        // The command is copied before the message is sent, and the new check state is in place by
        // then, so a handler that asks TB_ISBUTTONCHECKED sees the result of the click.
        int id = b.id;
        changed();
        if (HWND o = owner())
            SendMessageA(o, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(hwnd));
    }

    // Takes a copy of the button and its rectangle for a notification, so the index must be valid
    // and the button still in the list. The rectangle's right and bottom are one past the last
    // pixel, as Win32 counts them.
    NMTOOLBARA note(int i) const
    {
        NMTOOLBARA nm{};
        nm.iItem = buttons[static_cast<size_t>(i)].id;
        const TbButton& b = buttons[static_cast<size_t>(i)];
        nm.tbButton = TBBUTTON{b.image, b.id, b.state, b.style, {}, b.data, b.string};
        auto rs = layout();
        nm.rcButton = {rs[static_cast<size_t>(i)].left(), rs[static_cast<size_t>(i)].top(),
                       rs[static_cast<size_t>(i)].right() + 1, rs[static_cast<size_t>(i)].bottom() + 1};
        return nm;
    }

    // Fills the header and returns the owner's answer, or 0 without an owner. The header is the
    // first member of the larger notification structures, so passing its address passes the whole
    // structure.
    LRESULT notifyOwner(NMHDR& nm, UINT code) const
    {
        nm.hwndFrom = hwnd;
        nm.idFrom = id();
        nm.code = code;
        HWND o = owner();
        return o ? SendMessageA(o, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
    }

    // Appends a strip of pictures to the toolbar's own list and returns the index of its first,
    // which the caller adds to its picture numbers. -1 means failure.
    int addBitmap(int count, const TBADDBITMAP* ab)
    {
        if (!ab) return -1;
        HBITMAP bmp = nullptr;
        bool own = false;
        if (ab->hInst == nullptr) {
            // Without an instance nID is a bitmap handle, which stays the caller's. With one it is
            // a resource id, and the bitmap loaded from it is deleted below.
            bmp = reinterpret_cast<HBITMAP>(ab->nID);
        } else if (ab->hInst == HINST_COMMCTRL) {
            return -1; // the standard images are not offered
        } else {
            bmp = CreateMappedBitmap(ab->hInst, static_cast<INT_PTR>(ab->nID), 0, nullptr, 0);
            own = true;
        }
        if (!bmp) return -1;
        // The first bitmap fixes the picture size of the list, so TB_SETBITMAPSIZE has to come
        // before it. The count is just the initial room, and the list grows by 4.
        if (!ownImages)
            ownImages = ImageList_Create(bitmapSize.width(), bitmapSize.height(), ILC_COLOR32 | ILC_MASK, count, 4);
        // Read before adding, because the old count is the index that the first new picture will
        // get.
        int first = ImageList_GetImageCount(ownImages);
        // The background grey of classic toolbar bitmaps is transparent.
        ImageList_AddMasked(ownImages, bmp, GetSysColor(COLOR_BTNFACE));
        if (own) DeleteObject(bmp);
        changed();
        return first;
    }

    void insert(int at, const TBBUTTON& tb)
    {
        TbButton b;
        b.image = tb.iBitmap;
        b.id = tb.idCommand;
        b.state = tb.fsState;
        b.style = tb.fsStyle;
        b.data = tb.dwData;
        b.string = tb.iString;
        // The string field has several meanings: a number below the count of added strings picks
        // one of them, a value above 0xFFFF is a pointer to text, and the rest, such as -1, mean
        // no text. The text is copied, so strings must be added before the buttons that refer to
        // them.
        if (tb.iString >= 0 && static_cast<size_t>(tb.iString) < strings.size())
            b.text = strings[static_cast<size_t>(tb.iString)];
        else if (tb.iString > 0xFFFF)
            b.text = reinterpret_cast<const char*>(tb.iString);
        at = std::clamp(at, 0, static_cast<int>(buttons.size()));
        buttons.insert(buttons.begin() + at, b);
    }

    // Sizes the window to its rows. One row of 22 under the 2 divider pixels ends at 24 and gives
    // a height of 26; a second row gives 48.
    void autoSize()
    {
        DWORD s = style();
        HWND p = parent();
        auto rs = layout();
        int bottom = topPad() + buttonSize.height();
        for (auto& r : rs)
            if (!r.isNull()) bottom = std::max(bottom, r.bottom() + 1);
        if ((s & CCS_NORESIZE) || !p) return;
        RECT pr{};
        GetClientRect(p, &pr);
        // With this style the program places the bar, so position and width stay and the height
        // alone follows the rows.
        if (s & CCS_NOPARENTALIGN) {
            RECT wr{};
            GetWindowRect(hwnd, &wr);
            SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, bottom + 2,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            // CCS_BOTTOM is more than one bit and shares one with CCS_TOP, so the whole value is
            // compared.
            bool atBottom = (s & CCS_BOTTOM) == CCS_BOTTOM;
            SetWindowPos(hwnd, nullptr, 0, atBottom ? pr.bottom - (bottom + 2) : 0, pr.right, bottom + 2,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    void paint(QPainter& p, QWidget* w)
    {
        p.fillRect(w->rect(), sysColor(COLOR_3DFACE));
        if (!(style() & CCS_NODIVIDER)) {
            p.setPen(sysColor(COLOR_3DSHADOW));
            p.drawLine(0, 0, w->width(), 0);
            p.setPen(sysColor(COLOR_3DHILIGHT));
            p.drawLine(0, 1, w->width(), 1);
        }
        auto rs = layout();
        HIMAGELIST il = imageList();
        for (size_t i = 0; i < buttons.size(); ++i) {
            const TbButton& b = buttons[i];
            QRect r = rs[i];
            if (r.isNull()) continue;
            if (b.style & TBSTYLE_SEP) {
                // A separator under a child control is covered; drawn it is an etched line.
                if (b.image <= 0 || b.image <= kSeparator) {
                    int x = r.center().x();
                    p.setPen(sysColor(COLOR_3DSHADOW));
                    p.drawLine(x, r.top() + 2, x, r.bottom() - 2);
                    p.setPen(sysColor(COLOR_3DHILIGHT));
                    p.drawLine(x + 1, r.top() + 2, x + 1, r.bottom() - 2);
                }
                continue;
            }
            QStyleOptionToolButton opt;
            opt.initFrom(w);
            opt.rect = r;
            opt.state = QStyle::State_None;
            // Disabling the window greys out the buttons without touching their states, so they
            // return as they were.
            bool enabled = (b.state & TBSTATE_ENABLED) && IsWindowEnabled(hwnd);
            if (enabled) opt.state |= QStyle::State_Enabled;
            bool down =
                (b.state & (TBSTATE_PRESSED | TBSTATE_CHECKED)) || (static_cast<int>(i) == pressed && pressInside);
            if (down)
                opt.state |= QStyle::State_Sunken | QStyle::State_On;
            else
                opt.state |= QStyle::State_Raised;
            if (static_cast<int>(i) == hot && enabled) opt.state |= QStyle::State_MouseOver | QStyle::State_AutoRaise;
            if (style() & TBSTYLE_FLAT) opt.state |= QStyle::State_AutoRaise;
            // A flat button gets its panel just while it is down or hot; otherwise the background
            // shows.
            if (!(style() & TBSTYLE_FLAT) || down || static_cast<int>(i) == hot)
                w->style()->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &p, w);
            // The disabled list comes first, then the hot one for the button under the pointer,
            // then the normal one.
            HIMAGELIST from = (!enabled && disabledImages) ? disabledImages
                                                           : (static_cast<int>(i) == hot && hotImages ? hotImages : il);
            QImage img = imageListImage(from, b.image);
            int textH = 0;
            // In list style the text stands beside the picture, so no height is set aside for it
            // below.
            if (!b.text.empty() && !(style() & TBSTYLE_LIST)) textH = w->fontMetrics().height();
            if (!img.isNull()) {
                // Centres the picture in the space above the text: 16 by 15 in a button of 23 by
                // 22 without text sits 3 pixels in from the left and the top.
                int x = r.left() + (r.width() - img.width()) / 2, y = r.top() + (r.height() - textH - img.height()) / 2;
                if (style() & TBSTYLE_LIST) x = r.left() + 3;
                if (down) {
                    ++x;
                    ++y;
                }
                // With no disabled list the normal picture is drawn faint. The opacity must go
                // back to 1, or the text and later buttons would be faint as well.
                if (!enabled && !disabledImages) p.setOpacity(0.4);
                p.drawImage(x, y, img);
                p.setOpacity(1.0);
            }
            if (!b.text.empty()) {
                p.setPen(sysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
                // The picture starts 3 pixels in, so its width plus 6 leaves 3 more before the
                // text.
                QRect tr = (style() & TBSTYLE_LIST) ? r.adjusted(img.width() + 6, 0, 0, 0)
                                                    : QRect(r.left(), r.bottom() - textH - 1, r.width(), textH);
                p.drawText(tr, static_cast<int>(Qt::AlignCenter | Qt::TextShowMnemonic), qstr(b.text));
            }
            if ((b.style & TBSTYLE_DROPDOWN) && (exStyleTb & TBSTYLE_EX_DRAWDDARROWS)) {
                QStyleOption arrow;
                arrow.initFrom(w);
                // The arrow lies in the extra 14 pixels that widthOf() adds. The press test in
                // mouse() uses the same edge, right() - 12, so change both together.
                arrow.rect = QRect(r.right() - 12, r.top(), 12, r.height());
                w->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, w);
            }
        }
    }

    // One path for the mouse messages: the tooltip window is shown the message first, then the
    // button under the pointer is found and the message acts on it.
    LRESULT mouse(UINT msg, WPARAM wp, LPARAM lp)
    {
        discard(msg, wp, lp);
        QPoint at(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        if (tips) {
            MSG m{hwnd, msg, wp, lp, 0, {}, 0};
            SendMessageA(tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
        }
        int i = hitIndex(at);
        // Separators and disabled buttons count as no button, so they neither turn hot nor take a
        // press.
        bool usable = i >= 0 && !(buttons[static_cast<size_t>(i)].style & TBSTYLE_SEP) &&
                      (buttons[static_cast<size_t>(i)].state & TBSTATE_ENABLED);
        switch (msg) {
        case WM_MOUSEMOVE: {
            int newHot = usable ? i : -1;
            if (newHot != hot) {
                hot = newHot;
                if (widget()) widget()->update();
            }
            // Dragging off the held button raises it and coming back sinks it again; a repaint is
            // asked for just when that changes.
            if (pressed >= 0) {
                bool inside = i == pressed;
                if (inside != pressInside) {
                    pressInside = inside;
                    if (widget()) widget()->update();
                }
            }
            return 0;
        }
        case WM_LBUTTONDOWN:
        // The second press of a fast pair arrives as a double click, and is treated as a press so
        // that each click sends its command.
        case WM_LBUTTONDBLCLK: {
            if (!usable) return 0;
            const TbButton& b = buttons[static_cast<size_t>(i)];
            auto rs = layout();
            // Without drawn arrows the whole drop-down button opens the menu. With them just the
            // right end does: for a button from x 0, 37 wide, right() is 36, so x 24 and beyond is
            // the arrow.
            bool arrowPart = (b.style & TBSTYLE_DROPDOWN) && (!(exStyleTb & TBSTYLE_EX_DRAWDDARROWS) ||
                                                              at.x() >= rs[static_cast<size_t>(i)].right() - 12);
            if (arrowPart) {
                NMTOOLBARA nm = note(i);
                // Sent on the press, and the method returns before any capture, so the arrow part
                // sends no WM_COMMAND on release.
                notifyOwner(nm.hdr, TBN_DROPDOWN);
                return 0;
            }
            pressed = i;
            pressInside = true;
            // The capture brings the release here even when the pointer has left the window;
            // otherwise the button would stay held.
            SetCapture(hwnd);
            if (widget()) widget()->update();
            return 0;
        }
        case WM_LBUTTONUP: {
            int was = pressed;
            bool inside = i == was;
            // The press is ended before click(), since the command's handler may open a dialog or
            // send this toolbar more messages and must not find a button still held.
            pressed = -1;
            pressInside = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            if (widget()) widget()->update();
            // The list may have shrunk since the press, so the index is tested again. Releasing
            // over another button sends no command, but NM_CLICK goes out either way.
            if (was >= 0 && inside && static_cast<size_t>(was) < buttons.size()) click(was);
            NMHDR nm{};
            notifyOwner(nm, NM_CLICK);
            return 0;
        }
        case WM_RBUTTONUP: {
            NMHDR nm{};
            // A nonzero answer means that the owner dealt with the click, and the default handling
            // is left out.
            if (!notifyOwner(nm, NM_RCLICK)) return handleDefault(msg, wp, lp);
            return 0;
        }
        default: return 0;
        }
    }

    LRESULT tipsMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case WM_CREATE:
            if (style() & TBSTYLE_TOOLTIPS) {
                tips = CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_POPUP, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
            }
            return 0;
        case WM_DESTROY:
            // The tooltip is owned by the toolbar's window and may be gone already, so the handle
            // is tested first. This also destroys a tooltip handed over by TB_SETTOOLTIPS.
            if (tips && IsWindow(tips)) DestroyWindow(tips);
            tips = nullptr;
            return 0;
        case WM_NOTIFY: {
            // The tooltip's questions go on to the owner, with the button's command as the id.
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            if (nm && nm->hwndFrom == tips && tips) {
                HWND o = owner();
                // The same structure is passed on, so the text the owner writes into it reaches
                // the tooltip when the call returns.
                return o ? SendMessageA(o, WM_NOTIFY, nm->idFrom, lp) : 0;
            }
            return handleDefault(msg, wp, lp);
        }
        case TB_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tips);
        case TB_SETTOOLTIPS:
            tips = reinterpret_cast<HWND>(wp);
            updateTools();
            return 0;
        default: return 0;
        }
    }

    // In these messages wParam is a count, an index or a command, depending on the message; the
    // index looked up here serves TB_COMMANDTOINDEX alone.
    LRESULT buttonMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = indexOf(static_cast<int>(wp));
        switch (msg) {
        case TB_ADDBUTTONSA:
        case TB_INSERTBUTTONA: {
            auto* tb = reinterpret_cast<const TBBUTTON*>(lp);
            if (!tb) return FALSE;
            // For adding, wParam is the number of entries in the array, appended in order; for
            // inserting it is the position. The bar is refreshed once, after the loop.
            if (msg == TB_ADDBUTTONSA)
                for (WPARAM k = 0; k < wp; ++k) insert(static_cast<int>(buttons.size()), tb[k]);
            else
                insert(static_cast<int>(wp), *tb);
            changed();
            return TRUE;
        }
        case TB_DELETEBUTTON: {
            if (wp >= buttons.size()) return FALSE;
            // The notification carries the button's data, so it is built and sent while the button
            // is still in the list.
            NMTOOLBARA nm = note(static_cast<int>(wp));
            notifyOwner(nm.hdr, TBN_DELETINGBUTTON);
            buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(wp));
            changed();
            return TRUE;
        }
        case TB_GETBUTTON: {
            auto* out = reinterpret_cast<TBBUTTON*>(lp);
            if (!out || wp >= buttons.size()) return FALSE;
            const TbButton& b = buttons[wp];
            *out = TBBUTTON{b.image, b.id, b.state, b.style, {}, b.data, b.string};
            return TRUE;
        }
        case TB_BUTTONCOUNT: return static_cast<LRESULT>(buttons.size());
        case TB_COMMANDTOINDEX: return i;
        case TB_SETCMDID:
            if (wp >= buttons.size()) return FALSE;
            buttons[wp].id = static_cast<int>(lp);
            changed();
            return TRUE;
        case TB_MOVEBUTTON: {
            if (wp >= buttons.size() || static_cast<size_t>(lp) >= buttons.size()) return FALSE;
            TbButton b = buttons[wp];
            // The target counts positions after the removal, so it is the button's final index:
            // moving 0 to 2 in A B C D gives B C A D. A negative target turns into a huge number
            // in the test above and is refused.
            buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(wp));
            buttons.insert(buttons.begin() + lp, b);
            changed();
            return TRUE;
        }
        default: return 0;
        }
    }

    LRESULT stateMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = indexOf(static_cast<int>(wp));
        switch (msg) {
        case TB_ENABLEBUTTON:
        case TB_CHECKBUTTON:
        case TB_PRESSBUTTON:
        case TB_HIDEBUTTON:
        case TB_INDETERMINATE:
        case TB_MARKBUTTON: {
            if (i < 0) return FALSE;
            // These messages differ in just the bit they set or clear; the other bits stay.
            // Checking an enabled button takes its state from 4 to 5.
            BYTE bit = msg == TB_ENABLEBUTTON    ? TBSTATE_ENABLED
                       : msg == TB_CHECKBUTTON   ? TBSTATE_CHECKED
                       : msg == TB_PRESSBUTTON   ? TBSTATE_PRESSED
                       : msg == TB_HIDEBUTTON    ? TBSTATE_HIDDEN
                       : msg == TB_INDETERMINATE ? TBSTATE_INDETERMINATE
                                                 : TBSTATE_MARKED;
            BYTE st = buttons[static_cast<size_t>(i)].state;
            st = LOWORD(lp) ? static_cast<BYTE>(st | bit) : static_cast<BYTE>(st & ~bit);
            setState(i, st);
            return TRUE;
        }
        // An unknown command answers 0, the same as a state that is not set; TB_GETSTATE tells the
        // two apart with -1.
        case TB_ISBUTTONENABLED: return i >= 0 && (buttons[static_cast<size_t>(i)].state & TBSTATE_ENABLED);
        case TB_ISBUTTONCHECKED: return i >= 0 && (buttons[static_cast<size_t>(i)].state & TBSTATE_CHECKED);
        case TB_ISBUTTONPRESSED: return i >= 0 && (buttons[static_cast<size_t>(i)].state & TBSTATE_PRESSED);
        case TB_ISBUTTONHIDDEN: return i >= 0 && (buttons[static_cast<size_t>(i)].state & TBSTATE_HIDDEN);
        case TB_ISBUTTONINDETERMINATE: return i >= 0 && (buttons[static_cast<size_t>(i)].state & TBSTATE_INDETERMINATE);
        case TB_ISBUTTONHIGHLIGHTED: return i >= 0 && (buttons[static_cast<size_t>(i)].state & TBSTATE_MARKED);
        case TB_SETSTATE:
            if (i < 0) return FALSE;
            setState(i, static_cast<BYTE>(LOWORD(lp)));
            return TRUE;
        case TB_GETSTATE: return i < 0 ? -1 : buttons[static_cast<size_t>(i)].state;
        default: return 0;
        }
    }

    // Appends strings to the table and returns the index of the first, to be used as a button's
    // iString. wParam is an instance when lParam is a string resource, or 0 when lParam points to
    // the strings themselves.
    LRESULT addStrings(WPARAM wp, LPARAM lp)
    {
        int first = static_cast<int>(strings.size());
        if (wp) {
            char buf[512];
            int n = LoadStringA(reinterpret_cast<HINSTANCE>(wp), static_cast<UINT>(lp), buf, sizeof buf);
            if (n <= 0) return -1;
            // A string resource may hold several, each ended by its first character.
            std::string all(buf, static_cast<size_t>(n));
            char sep = all[0];
            size_t start = 1;
            // "|New|Open|" has the separator "|" and gives "New" and "Open"; the search then
            // starts at the end, finds nothing and stops. A last string without its separator is
            // taken too.
            while (start <= all.size()) {
                size_t e = all.find(sep, start);
                if (e == std::string::npos) {
                    if (start < all.size()) strings.push_back(all.substr(start));
                    break;
                }
                strings.push_back(all.substr(start, e - start));
                start = e + 1;
            }
            return first;
        }
        // Zero-terminated strings, the list ended by an empty one.
        auto* p = reinterpret_cast<const char*>(lp);
        if (!p) return -1;
        // Each step goes past one string and its zero, so the list must end with a second zero or
        // the loop runs on.
        while (*p) {
            strings.emplace_back(p);
            p += std::strlen(p) + 1;
        }
        return first;
    }

    LRESULT layoutMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = indexOf(static_cast<int>(wp));
        switch (msg) {
        case TB_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc || wp >= buttons.size()) return FALSE;
            QRect r = layout()[wp];
            // A hidden button has no rectangle, and the message fails for it.
            if (r.isNull()) return FALSE;
            *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            return TRUE;
        }
        case TB_GETRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc || i < 0) return FALSE;
            QRect r = layout()[static_cast<size_t>(i)];
            *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            return TRUE;
        }
        case TB_SETBUTTONSIZE:
            buttonSize = QSize(std::max(1, static_cast<int>(LOWORD(lp))), std::max(1, static_cast<int>(HIWORD(lp))));
            changed();
            return TRUE;
        // Affects pictures added from now on, and just if the toolbar's own list does not exist
        // yet, because that list keeps the size it was made with.
        case TB_SETBITMAPSIZE:
            bitmapSize = QSize(std::max(1, static_cast<int>(LOWORD(lp))), std::max(1, static_cast<int>(HIWORD(lp))));
            return TRUE;
        case TB_GETBUTTONSIZE: return MAKELONG(buttonSize.width(), buttonSize.height());
        case TB_AUTOSIZE: autoSize(); return 0;
        case TB_SETROWS: rows = std::max<int>(1, LOWORD(wp)); return 0;
        case TB_GETROWS: return rows;
        case TB_SETINDENT:
            indent = static_cast<int>(wp);
            changed();
            return TRUE;
        case TB_HITTEST: {
            auto* pt = reinterpret_cast<const POINT*>(lp);
            if (!pt) return -1;
            int at = hitIndex(QPoint(pt->x, pt->y));
            // A negative answer means no button: with 5 buttons, a point outside them gives -6 and
            // a separator at index 2 gives -3. The offset of 1 keeps a separator at index 0 apart
            // from button 0.
            if (at < 0) return -static_cast<LRESULT>(buttons.size()) - 1;
            return (buttons[static_cast<size_t>(at)].style & TBSTYLE_SEP) ? -at - 1 : at;
        }
        case TB_GETMAXSIZE: {
            auto* sz = reinterpret_cast<SIZE*>(lp);
            if (!sz) return FALSE;
            QRect all;
            for (auto& r : layout())
                if (!r.isNull()) all |= r;
            *sz = {all.right() + 1, all.bottom() + 1};
            return TRUE;
        }
        default: return 0;
        }
    }

    LRESULT imageMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = indexOf(static_cast<int>(wp));
        switch (msg) {
        case TB_ADDBITMAP: return addBitmap(static_cast<int>(wp), reinterpret_cast<const TBADDBITMAP*>(lp));
        case TB_CHANGEBITMAP:
            if (i < 0) return FALSE;
            buttons[static_cast<size_t>(i)].image = static_cast<int>(lp);
            changed();
            return TRUE;
        case TB_GETBITMAP: return i < 0 ? 0 : buttons[static_cast<size_t>(i)].image;
        case TB_SETIMAGELIST: {
            HIMAGELIST old = images;
            images = reinterpret_cast<HIMAGELIST>(lp);
            QSize s = imageListSize(images);
            // A null or unusable list leaves the earlier picture size in place. The old list is
            // returned to the caller and not destroyed.
            if (s.isValid()) bitmapSize = s;
            changed();
            return reinterpret_cast<LRESULT>(old);
        }
        case TB_GETIMAGELIST: return reinterpret_cast<LRESULT>(imageList());
        case TB_SETHOTIMAGELIST: {
            HIMAGELIST old = hotImages;
            hotImages = reinterpret_cast<HIMAGELIST>(lp);
            return reinterpret_cast<LRESULT>(old);
        }
        case TB_GETHOTIMAGELIST: return reinterpret_cast<LRESULT>(hotImages);
        case TB_SETDISABLEDIMAGELIST: {
            HIMAGELIST old = disabledImages;
            disabledImages = reinterpret_cast<HIMAGELIST>(lp);
            return reinterpret_cast<LRESULT>(old);
        }
        case TB_GETDISABLEDIMAGELIST: return reinterpret_cast<LRESULT>(disabledImages);
        case TB_REPLACEBITMAP: return TRUE;
        default: return 0;
        }
    }

    LRESULT buttonInfoMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = indexOf(static_cast<int>(wp));
        switch (msg) {
        case TB_GETBUTTONTEXTA: {
            if (i < 0) return -1;
            const std::string& t = buttons[static_cast<size_t>(i)].text;
            if (lp) std::memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
            return static_cast<LRESULT>(t.size());
        }
        case TB_GETBUTTONINFOA:
        case TB_SETBUTTONINFOA: {
            auto* bi = reinterpret_cast<TBBUTTONINFOA*>(lp);
            if (!bi || bi->cbSize < sizeof(TBBUTTONINFOA)) return -1;
            // wParam is a command unless the mask says that it is an index.
            int at = (bi->dwMask & TBIF_BYINDEX) ? static_cast<int>(wp) : indexOf(static_cast<int>(wp));
            if (at < 0 || static_cast<size_t>(at) >= buttons.size()) return -1;
            TbButton& b = buttons[static_cast<size_t>(at)];
            if (msg == TB_GETBUTTONINFOA) {
                if (bi->dwMask & TBIF_COMMAND) bi->idCommand = b.id;
                if (bi->dwMask & TBIF_IMAGE) bi->iImage = b.image;
                if (bi->dwMask & TBIF_STATE) bi->fsState = b.state;
                if (bi->dwMask & TBIF_STYLE) bi->fsStyle = b.style;
                if (bi->dwMask & TBIF_LPARAM) bi->lParam = b.data;
                // Reports the width as laid out, so a button without a width of its own gives the
                // common one, not 0.
                if (bi->dwMask & TBIF_SIZE) bi->cx = static_cast<WORD>(widthOf(b));
                if ((bi->dwMask & TBIF_TEXT) && bi->pszText && bi->cchText > 0)
                    copyText(b.text, bi->pszText, static_cast<size_t>(bi->cchText));
                return at;
            }
            if (bi->dwMask & TBIF_COMMAND) b.id = bi->idCommand;
            if (bi->dwMask & TBIF_IMAGE) b.image = bi->iImage;
            if (bi->dwMask & TBIF_STATE) b.state = bi->fsState;
            if (bi->dwMask & TBIF_STYLE) b.style = bi->fsStyle;
            if (bi->dwMask & TBIF_LPARAM) b.data = bi->lParam;
            if (bi->dwMask & TBIF_SIZE) {
                b.width = bi->cx;
                // widthOf() looks at a separator's image value first, so the new width must go
                // there too or it would have no effect. The style is stored before this, so a
                // button being turned into a separator is treated as one.
                if (b.style & TBSTYLE_SEP) b.image = bi->cx;
            }
            if ((bi->dwMask & TBIF_TEXT) && bi->pszText) b.text = bi->pszText;
            changed();
            return TRUE;
        }
        default: return 0;
        }
    }

    // Sorts messages to the helper that knows them; a message missing from these lists goes to the
    // default handling even if a helper has a case for it, so a new one must be added in both
    // places.
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case WM_CREATE:
        case WM_DESTROY:
        case WM_NOTIFY:
        case TB_GETTOOLTIPS:
        case TB_SETTOOLTIPS: return tipsMessage(msg, wp, lp);
        case WM_SIZE:
            // Where rows wrap depends on the width, so a resize can move the buttons and their
            // tooltip areas.
            updateTools();
            if (widget()) widget()->update();
            return 0;
        case TB_BUTTONSTRUCTSIZE: return 0;
        case TB_ADDBITMAP:
        case TB_CHANGEBITMAP:
        case TB_GETBITMAP:
        case TB_SETIMAGELIST:
        case TB_GETIMAGELIST:
        case TB_SETHOTIMAGELIST:
        case TB_GETHOTIMAGELIST:
        case TB_SETDISABLEDIMAGELIST:
        case TB_GETDISABLEDIMAGELIST:
        case TB_REPLACEBITMAP: return imageMessage(msg, wp, lp);
        case TB_ADDBUTTONSA:
        case TB_INSERTBUTTONA:
        case TB_DELETEBUTTON:
        case TB_GETBUTTON:
        case TB_BUTTONCOUNT:
        case TB_COMMANDTOINDEX:
        case TB_SETCMDID:
        case TB_MOVEBUTTON: return buttonMessage(msg, wp, lp);
        case TB_ENABLEBUTTON:
        case TB_CHECKBUTTON:
        case TB_PRESSBUTTON:
        case TB_HIDEBUTTON:
        case TB_INDETERMINATE:
        case TB_MARKBUTTON:
        case TB_ISBUTTONENABLED:
        case TB_ISBUTTONCHECKED:
        case TB_ISBUTTONPRESSED:
        case TB_ISBUTTONHIDDEN:
        case TB_ISBUTTONINDETERMINATE:
        case TB_ISBUTTONHIGHLIGHTED:
        case TB_SETSTATE:
        case TB_GETSTATE: return stateMessage(msg, wp, lp);
        case TB_ADDSTRINGA: return addStrings(wp, lp);
        case TB_GETITEMRECT:
        case TB_GETRECT:
        case TB_SETBUTTONSIZE:
        case TB_SETBITMAPSIZE:
        case TB_GETBUTTONSIZE:
        case TB_AUTOSIZE:
        case TB_SETROWS:
        case TB_GETROWS:
        case TB_SETINDENT:
        case TB_HITTEST:
        case TB_GETMAXSIZE: return layoutMessage(msg, wp, lp);
        case TB_SETPARENT: {
            HWND old = owner();
            // Redirects commands and notifications; the window's real parent, which autoSize()
            // measures, stays the same.
            notifyTo = reinterpret_cast<HWND>(wp);
            return reinterpret_cast<LRESULT>(old);
        }
        case TB_GETBUTTONTEXTA:
        case TB_GETBUTTONINFOA:
        case TB_SETBUTTONINFOA: return buttonInfoMessage(msg, wp, lp);
        case TB_SETSTYLE:
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(lp));
            changed();
            return 0;
        case TB_GETSTYLE: return style();
        case TB_SETBUTTONWIDTH: return TRUE;
        case TB_SETMAXTEXTROWS: return TRUE;
        case TB_GETTEXTROWS: return 1;
        case TB_SETEXTENDEDSTYLE: {
            DWORD old = exStyleTb;
            exStyleTb = static_cast<DWORD>(lp);
            changed();
            return static_cast<LRESULT>(old);
        }
        case TB_GETEXTENDEDSTYLE: return static_cast<LRESULT>(exStyleTb);
        case TB_GETHOTITEM: return hot;
        case TB_SETHOTITEM: {
            int old = hot;
            hot = static_cast<int>(wp);
            changed();
            return old;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: return mouse(msg, wp, lp);
        case WM_PAINT: {
            // The buttons are drawn here when the paint comes from Qt and there is a widget; other
            // paints take the default path.
            if (!paintingFromQt(hwnd) || !widget()) return handleDefault(msg, wp, lp);
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (!dc) return 0;
            RECT rc{};
            GetClientRect(hwnd, &rc);
            // The lambda uses the painter during this call, before EndPaint gives the device
            // context back.
            paintOnDc(dc, rc, [&](QPainter& p) { paint(p, widget()); });
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_CANCELMODE:
            // Forgetting the press means that a later release sends no command.
            pressed = -1;
            if (GetCapture() == hwnd) ReleaseCapture();
            return 0;
        default: return handleDefault(msg, wp, lp);
        }
    }
};

} // namespace

LRESULT CALLBACK toolBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<ToolBarControl>(h, msg, wp, lp);
}

} // namespace kvuser

using namespace kvuser;

// Fills a toolbar from a toolbar resource and the bitmap of the same name. The order matters: the
// sizes first, then the pictures, whose list takes its size from them, then the buttons, which
// need the index of the first picture. A failure returns FALSE but does not undo the messages
// already sent.
KV_EXTERN_C
{
    BOOL WINAPI kvLoadToolBarA(HWND tb, HINSTANCE inst, LPCSTR name)
    {
        HRSRC r = FindResourceA(inst, name, RT_TOOLBAR);
        if (!r) return FALSE;
        HGLOBAL g = LoadResource(inst, r);
        if (!g) return FALSE;
        auto res = readers::readToolBarResource(LockResource(g), SizeofResource(inst, r));
        if (!res) {
            setError(ERROR_INVALID_DATA);
            return FALSE;
        }
        SendMessageA(tb, TB_SETBITMAPSIZE, 0, MAKELONG(res->width, res->height));
        // Leaves 7 pixels around the picture: 16 by 15 gives a button of 23 by 22.
        SendMessageA(tb, TB_SETBUTTONSIZE, 0, MAKELONG(res->width + 7, res->height + 7));
        // This bitmap is loaded for its width alone, which tells how many pictures the strip
        // holds: 160 pixels at 16 each are 10.
        HBITMAP bmp = LoadBitmapA(inst, name);
        if (!bmp) return FALSE;
        BITMAP bm{};
        GetObjectA(bmp, sizeof bm, &bm);
        DeleteObject(bmp);
        TBADDBITMAP ab{inst, reinterpret_cast<UINT_PTR>(name)};
        if (!IS_INTRESOURCE(name)) {
            // A named bitmap: added through its handle, the grey mapped as by CreateMappedBitmap.
            ab.hInst = nullptr;
            ab.nID = reinterpret_cast<UINT_PTR>(LoadImageA(inst, name, IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
        }
        int first = static_cast<int>(SendMessageA(tb, TB_ADDBITMAP, static_cast<WPARAM>(bm.bmWidth / res->width),
                                                  reinterpret_cast<LPARAM>(&ab)));
        // The toolbar does not delete a bitmap passed by handle, so it is deleted here, once its
        // pictures have been added.
        if (!IS_INTRESOURCE(name) && ab.nID) DeleteObject(reinterpret_cast<HBITMAP>(ab.nID));
        if (first < 0) return FALSE;
        std::vector<TBBUTTON> buttons;
        // Starts at the index returned, not at 0, because the toolbar may already have pictures
        // from an earlier bitmap.
        int image = first;
        for (WORD id : res->items) {
            TBBUTTON b{};
            // An id of 0 is a separator and uses up no picture: with ids 100, 0, 101 and first 0,
            // the buttons get pictures 0 and 1. The separator's iBitmap stays 0, which gives it
            // the default width of 8.
            if (id == 0) {
                b.fsStyle = TBSTYLE_SEP;
            } else {
                b.iBitmap = image++;
                b.idCommand = id;
                b.fsState = TBSTATE_ENABLED;
                b.fsStyle = TBSTYLE_BUTTON;
            }
            // Zero would pick the first string added to the toolbar; -1 means no text.
            b.iString = -1;
            buttons.push_back(b);
        }
        // The toolbar copies the buttons while it handles the message, so the local vector may go
        // afterwards.
        SendMessageA(tb, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
        return TRUE;
    }
}
