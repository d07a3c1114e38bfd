// Tooltips (tooltips_class32): tools by window or by rectangle, texts given,
// from a string resource or asked for with TTN_GETDISPINFO (TTN_NEEDTEXT)
// when the tip shows; mouse messages relayed (TTM_RELAYEVENT) or taken by
// subclassing the tool's window (TTF_SUBCLASS); delays; several lines with
// TTM_SETMAXTIPWIDTH; tracking tips. The tip itself is Qt's tooltip.
#include "control.h"
#include "control_procs.h"
#include "defproc.h"

#include "../gdi_bridge.h"

#include <QFontMetrics>
#include <QTimer>
#include <QToolTip>

#include <map>

namespace kvuser {

namespace {

// One registered tool. Its text comes from exactly one of three sources: text, the resource id, or
// the owner through callback. The pair hwnd and id is its key, and with TTF_IDISHWND in flags the
// id is itself a window handle.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE inst = nullptr;
    std::string text;
    bool callback = false;
    // Zero means the text isn't in a resource, so textOf can test this field alone.
    UINT_PTR resource = 0; // a string id of inst
    LPARAM lParam = 0;
};

class ToolTipControl;

// Tool windows whose mouse messages a tooltip takes itself.
std::map<HWND, std::pair<WNDPROC, std::vector<HWND>>>& toolSubclasses()
{
    // Keyed by tool window: first is the procedure that was in place before the subclassing,
    // second lists the tooltip windows that want its mouse messages. One entry serves several
    // tooltips, so a window is subclassed only once.
    static std::map<HWND, std::pair<WNDPROC, std::vector<HWND>>> m;
    return m;
}

// Declared ahead because subclass needs its address, while its body needs the complete
// ToolTipControl.
LRESULT CALLBACK toolWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

class ToolTipControl : public Control {
public:
    using Control::Control;
    ~ToolTipControl() override
    {
        for (auto& t : tools) unsubclass(t.hwnd);
    }

    std::vector<Tool> tools;
    bool active = true;
    // Milliseconds: the wait before a first tip, the time a tip stays up, and the shorter wait
    // when the mouse goes straight from one showing tip to another tool.
    int initial = 500, autopop = 5000, reshow = 100;
    // In pixels. A negative value means a single line, with line breaks in the text turned into
    // spaces.
    int maxWidth = -1;
    // An index into tools, or -1 for none. Whatever removes or reorders tools has to keep it in
    // step, as TTM_DELTOOLA does.
    int current = -1; // the tool under the mouse
    bool shown = false;
    QPoint trackAt;
    // Index of the tool being tracked, or -1. While it is set, popUp places the tip at trackAt
    // instead of near the cursor and starts no autopop timer.
    int tracking = -1;
    QTimer* showTimer = nullptr;
    QTimer* popTimer = nullptr;

    // The timers are children of the widget and it is also the context of their connections, so
    // they end with it and can't fire into a control whose widget is gone. Until this has run both
    // pointers are null, which relay and pop check for.
    QWidget* makeWidget() override
    {
        auto* w = new QWidget;
        showTimer = new QTimer(w);
        showTimer->setSingleShot(true);
        QObject::connect(showTimer, &QTimer::timeout, w, [this] { popUp(); });
        popTimer = new QTimer(w);
        popTimer->setSingleShot(true);
        QObject::connect(popTimer, &QTimer::timeout, w, [this] { pop(); });
        return w;
    }

    // The index of the tool with this key, or -1. Both parts must match, since one window may hold
    // many rectangle tools that differ only by id.
    int find(HWND h, UINT_PTR id) const
    {
        for (size_t i = 0; i < tools.size(); ++i)
            if (tools[i].hwnd == h && tools[i].id == id) return static_cast<int>(i);
        return -1;
    }

    // Takes over everything from the caller's structure, replacing the previous text source. The
    // string is copied, so the caller may free its buffer afterwards.
    void read(Tool& t, const TTTOOLINFOA& ti)
    {
        t.flags = ti.uFlags;
        t.hwnd = ti.hwnd;
        t.id = ti.uId;
        t.rect = ti.rect;
        t.inst = ti.hinst;
        t.callback = ti.lpszText == LPSTR_TEXTCALLBACKA;
        t.resource = 0;
        t.text.clear();
        if (!t.callback && ti.lpszText) {
            // With a module handle, a pointer value small enough to be an integer resource is a
            // string id and must not be read as a string.
            if (ti.hinst && IS_INTRESOURCE(ti.lpszText))
                t.resource = reinterpret_cast<UINT_PTR>(ti.lpszText);
            else
                t.text = ti.lpszText;
        }
        // The shorter first version of the structure ends before lParam, so reading it there would
        // run past the caller's memory. The tool then keeps the value it had.
        if (ti.cbSize >= TTTOOLINFOA_V2_SIZE) t.lParam = ti.lParam;
    }

    void write(const Tool& t, TTTOOLINFOA& ti) const
    {
        ti.uFlags = t.flags;
        ti.hwnd = t.hwnd;
        ti.uId = t.id;
        ti.rect = t.rect;
        ti.hinst = t.inst;
        if (ti.cbSize >= TTTOOLINFOA_V2_SIZE) ti.lParam = t.lParam;
        // A callback tool reports the marker and doesn't ask its owner for text. Otherwise text is
        // copied only if the caller supplied a buffer, with 80 as the limit handed to copyText.
        if (t.callback)
            ti.lpszText = LPSTR_TEXTCALLBACKA;
        else if (ti.lpszText && ti.lpszText != LPSTR_TEXTCALLBACKA)
            copyText(t.text, ti.lpszText, 80);
    }

    // The text a tool shows now.
    std::string textOf(int i)
    {
        Tool& t = tools[static_cast<size_t>(i)];
        // LoadStringA gives 0 when the id isn't found, which becomes an empty string, and popUp
        // then shows nothing. Longer strings are cut to fit the buffer.
        auto fromResource = [](HINSTANCE inst, UINT_PTR id) {
            char buf[1024];
            int n = LoadStringA(inst, static_cast<UINT>(id), buf, sizeof buf);
            return std::string(buf, static_cast<size_t>(std::max(0, n)));
        };
        if (t.resource) return fromResource(t.inst, t.resource);
        if (!t.callback) return t.text;
        NMTTDISPINFOA di{};
        di.hdr.hwndFrom = hwnd;
        di.hdr.idFrom = t.id;
        di.hdr.code = TTN_GETDISPINFOA;
        di.uFlags = t.flags;
        di.lParam = t.lParam;
        // The owner may answer in three ways: write into szText, point lpszText at its own string,
        // or set hinst and put a string id in lpszText. Starting with lpszText at szText makes the
        // first way work without the owner touching the pointer.
        di.lpszText = di.szText;
        HWND to = t.hwnd ? t.hwnd : parent();
        if (to) SendMessageA(to, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
        // An owner that fills the whole array may leave no terminator, and the string is read up
        // to one below.
        di.szText[sizeof di.szText - 1] = 0;
        std::string text;
        if (di.hinst && di.lpszText && IS_INTRESOURCE(di.lpszText))
            text = fromResource(di.hinst, reinterpret_cast<UINT_PTR>(di.lpszText));
        else if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKA)
            text = di.lpszText;
        // The owner asks for its answer to be kept: the tool becomes a plain text tool and later
        // tips show the stored text without another notification.
        if (di.uFlags & TTF_DI_SETITEM) {
            t.callback = false;
            t.text = text;
        }
        return text;
    }

    // A tool window's point: which tool is under it.
    int hit(HWND h, POINT client) const
    {
        // The first match in the order of adding wins when rectangles overlap. Tracking tools are
        // passed over because they are shown by TTM_TRACKACTIVATE, not by the mouse.
        for (size_t i = 0; i < tools.size(); ++i) {
            const Tool& t = tools[i];
            if (t.flags & TTF_TRACK) continue;
            // Such a tool covers its whole window, so the point and the rectangle don't matter.
            if (t.flags & TTF_IDISHWND) {
                if (reinterpret_cast<HWND>(t.id) == h) return static_cast<int>(i);
                continue;
            }
            // The rectangle is in client coordinates of the tool's window, and PtInRect leaves out
            // the right and bottom edges: with left 0 and right 10, x = 9 hits and x = 10 does
            // not.
            if (t.hwnd == h && PtInRect(&t.rect, client)) return static_cast<int>(i);
        }
        return -1;
    }

    QString layoutText(const std::string& t) const
    {
        QString s = qstr(t);
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (maxWidth < 0) return s.split(QLatin1Char('\n')).join(QLatin1Char(' '));
        // Several lines: breaks where asked and wherever the width is reached.
        QFontMetrics fm(qfontOf(drawFont()));
        QStringList out;
        for (const QString& para : s.split(QLatin1Char('\n'))) {
            QString line;
            for (const QString& word : para.split(QLatin1Char(' '))) {
                QString cand = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                // A word that would cross the limit starts a new line. With maxWidth 100, a line
                // of 80 that would grow to 110 is put out as it is and the word opens the next
                // one. A single word wider than the limit is not split but gets a line of its own,
                // which is why an empty line never breaks.
                if (!line.isEmpty() && fm.horizontalAdvance(cand) > maxWidth) {
                    out << line;
                    line = word;
                } else {
                    line = cand;
                }
            }
            out << line;
        }
        return out.join(QLatin1Char('\n'));
    }

    void popUp()
    {
        // The show timer can run out after the state has changed, so the index and the active flag
        // are checked again here.
        if (current < 0 || static_cast<size_t>(current) >= tools.size() || !active) return;
        std::string text = textOf(current);
        if (text.empty() ||
            !IsWindow(tools[static_cast<size_t>(current)].hwnd ? tools[static_cast<size_t>(current)].hwnd : hwnd))
            return;
        POINT at{};
        GetCursorPos(&at);
        // An ordinary tip goes 20 pixels below the cursor's position so that the pointer doesn't
        // cover its start.
        QPoint where = tracking >= 0 ? trackAt : QPoint(at.x, at.y + 20);
        NMHDR nm{};
        nm.hwndFrom = hwnd;
        nm.idFrom = tools[static_cast<size_t>(current)].id;
        nm.code = TTN_SHOW;
        // Notifications go to the tool's window, or to the tooltip's parent if the tool has none.
        HWND to = tools[static_cast<size_t>(current)].hwnd ? tools[static_cast<size_t>(current)].hwnd : parent();
        if (to) SendMessageA(to, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
        QToolTip::showText(where, layoutText(text));
        shown = true;
        // A tracking tip stays until it is deactivated, and an autopop of 0 leaves an ordinary one
        // up with no time limit.
        if (tracking < 0 && autopop > 0) popTimer->start(autopop);
    }

    void pop()
    {
        // The timers stop even when no tip is showing, so that a tip still waiting for its delay
        // is cancelled too.
        if (showTimer) showTimer->stop();
        if (popTimer) popTimer->stop();
        if (!shown) return;
        // Cleared before TTN_POP is sent, so a pop caused by the owner's handler returns early and
        // doesn't notify twice.
        shown = false;
        QToolTip::hideText();
        if (current >= 0 && static_cast<size_t>(current) < tools.size()) {
            NMHDR nm{};
            nm.hwndFrom = hwnd;
            nm.idFrom = tools[static_cast<size_t>(current)].id;
            nm.code = TTN_POP;
            HWND to = tools[static_cast<size_t>(current)].hwnd ? tools[static_cast<size_t>(current)].hwnd : parent();
            if (to) SendMessageA(to, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
        }
    }

    // Drives the tips from mouse messages, whether they come through TTM_RELAYEVENT or from
    // toolWindowProc. The message's point must be relative to the client area of m.hwnd, as hit
    // expects.
    void relay(const MSG& m)
    {
        if (!active || !showTimer) return;
        if (m.message == WM_MOUSEMOVE) {
            POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            int t = hit(m.hwnd, pt);
            if (t != current) {
                // Saved first because pop clears shown, and the choice of delay below depends on
                // it.
                bool wasShown = shown;
                // Must come before current changes, since pop names the tool in TTN_POP through
                // current.
                pop();
                current = t;
                // With the default delays, moving from a showing tip to a neighbouring tool waits
                // 100 ms, while arriving with no tip up waits 500 ms.
                if (t >= 0) showTimer->start(wasShown ? reshow : initial);
            } else if (t >= 0 && !shown && !showTimer->isActive()) {
                // Still on the same tool with its tip gone, for example after autopop: moving the
                // mouse again starts a new full wait. The check of the timer keeps steady movement
                // from restarting a wait already running.
                showTimer->start(initial);
            }
        } else if (m.message >= WM_LBUTTONDOWN && m.message <= WM_MBUTTONDBLCLK) {
            // A press, release or double click of the left, right or middle button hides the tip.
            // Forgetting the tool makes the next move over it count as a fresh arrival.
            pop();
            current = -1;
        }
    }

    void subclass(HWND h)
    {
        if (!h) return;
        auto& m = toolSubclasses();
        auto it = m.find(h);
        // Only the first tooltip for a window swaps the procedure. Doing it again would save
        // toolWindowProc as the old procedure, and it would then call itself without end.
        if (it == m.end()) {
            auto old = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(toolWindowProc)));
            m[h] = {old, {hwnd}};
        } else if (std::find(it->second.second.begin(), it->second.second.end(), hwnd) == it->second.second.end()) {
            it->second.second.push_back(hwnd);
        }
    }

    void unsubclass(HWND h)
    {
        auto& m = toolSubclasses();
        auto it = m.find(h);
        if (it == m.end()) return;
        auto& v = it->second.second;
        v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
        // The old procedure goes back only when the last tooltip lets go, because the others still
        // depend on the entry. A window already destroyed just loses its entry.
        if (v.empty()) {
            if (IsWindow(h)) SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.first));
            m.erase(it);
        }
    }

    LRESULT toolMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case TTM_ADDTOOLA: {
            auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lp);
            if (!ti || ti->cbSize < TTTOOLINFOA_V1_SIZE) return FALSE;
            Tool t;
            read(t, *ti);
            int at = find(t.hwnd, t.id);
            // Adding a tool with a known key replaces it in place, so the indexes of the others,
            // and current, stay valid.
            if (at >= 0)
                tools[static_cast<size_t>(at)] = t;
            else
                tools.push_back(t);
            if (t.flags & TTF_SUBCLASS) subclass((t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd);
            return TRUE;
        }
        case TTM_DELTOOLA: {
            auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lp);
            if (!ti) return 0;
            int at = find(ti->hwnd, ti->uId);
            if (at >= 0) {
                // pop has to run while the tool is still in the vector, because it reads the id
                // and window for TTN_POP from it.
                if (at == current) {
                    pop();
                    current = -1;
                } else if (current > at) {
                    // The erase shifts later tools down by one: with current 3 and tool 1 deleted,
                    // the same tool is now at 2.
                    --current;
                }
                // A copy, since the flags and handles are needed for unsubclass after the erase.
                Tool t = tools[static_cast<size_t>(at)];
                tools.erase(tools.begin() + at);
                if (t.flags & TTF_SUBCLASS)
                    unsubclass((t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd);
            }
            return 0;
        }
        case TTM_NEWTOOLRECTA: {
            auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lp);
            if (!ti) return 0;
            int at = find(ti->hwnd, ti->uId);
            if (at >= 0) tools[static_cast<size_t>(at)].rect = ti->rect;
            return 0;
        }
        case TTM_GETTOOLINFOA:
        case TTM_SETTOOLINFOA: {
            auto* ti = reinterpret_cast<TTTOOLINFOA*>(lp);
            if (!ti) return FALSE;
            int at = find(ti->hwnd, ti->uId);
            if (at < 0) return FALSE;
            if (msg == TTM_GETTOOLINFOA)
                write(tools[static_cast<size_t>(at)], *ti);
            else
                read(tools[static_cast<size_t>(at)], *ti);
            return TRUE;
        }
        case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(tools.size());
        case TTM_ENUMTOOLSA: {
            auto* ti = reinterpret_cast<TTTOOLINFOA*>(lp);
            if (!ti || wp >= tools.size()) return FALSE;
            write(tools[wp], *ti);
            return TRUE;
        }
        case TTM_GETCURRENTTOOLA: {
            auto* ti = reinterpret_cast<TTTOOLINFOA*>(lp);
            // The tool under the mouse counts as current only while its tip is up. A null lp is
            // allowed and merely asks whether there is one.
            if (current < 0 || !shown) return FALSE;
            if (ti) write(tools[static_cast<size_t>(current)], *ti);
            return TRUE;
        }
        case TTM_HITTESTA: {
            auto* ht = reinterpret_cast<TTHITTESTINFOA*>(lp);
            if (!ht) return FALSE;
            int at = hit(ht->hwnd, ht->pt);
            if (at < 0) return FALSE;
            write(tools[static_cast<size_t>(at)], ht->ti);
            return TRUE;
        }
        default: return 0;
        }
    }

    LRESULT textMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case TTM_UPDATETIPTEXTA: {
            auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lp);
            if (!ti) return 0;
            int at = find(ti->hwnd, ti->uId);
            if (at >= 0) {
                Tool& t = tools[static_cast<size_t>(at)];
                t.callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
                t.resource = 0;
                t.text.clear();
                if (!t.callback && ti->lpszText) {
                    if (ti->hinst && IS_INTRESOURCE(ti->lpszText)) {
                        t.inst = ti->hinst;
                        t.resource = reinterpret_cast<UINT_PTR>(ti->lpszText);
                    } else {
                        t.text = ti->lpszText;
                    }
                }
                // A tip already on screen is redrawn at once with the new text. textOf is used so
                // that a resource or callback source is resolved too.
                if (shown && at == current)
                    QToolTip::showText(QToolTip::isVisible() ? QCursor::pos() : QPoint(), layoutText(textOf(at)));
            }
            return 0;
        }
        case TTM_GETTEXTA: {
            auto* ti = reinterpret_cast<TTTOOLINFOA*>(lp);
            if (!ti || !ti->lpszText) return 0;
            int at = find(ti->hwnd, ti->uId);
            if (at < 0) {
                ti->lpszText[0] = 0;
                return 0;
            }
            // wp is the size of the caller's buffer, and 0 falls back to 80. The text comes
            // through textOf, so for a callback tool this sends TTN_GETDISPINFOA to the owner.
            size_t room = wp ? static_cast<size_t>(wp) : 80;
            copyText(textOf(at), ti->lpszText, room);
            return 0;
        }
        default: return 0;
        }
    }

    LRESULT timingMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case TTM_SETDELAYTIME: {
            // The time is the signed low word, so it reaches at most 32767 ms, and a negative
            // value such as -1 restores the default.
            int ms = static_cast<short>(LOWORD(lp));
            switch (wp) {
            case TTDT_INITIAL: initial = ms < 0 ? 500 : ms; break;
            case TTDT_AUTOPOP: autopop = ms < 0 ? 5000 : ms; break;
            case TTDT_RESHOW: reshow = ms < 0 ? 100 : ms; break;
            default:
                // Setting all three from one value keeps the proportions of the defaults: 500
                // gives an autopop of 5000 and a reshow of 100, and 200 gives 2000 and 40.
                initial = ms < 0 ? 500 : ms;
                autopop = initial * 10;
                reshow = initial / 5;
                break;
            }
            return 0;
        }
        case TTM_GETDELAYTIME: return wp == TTDT_AUTOPOP ? autopop : wp == TTDT_RESHOW ? reshow : initial;
        case TTM_SETMAXTIPWIDTH: {
            int old = maxWidth;
            // Takes effect the next time a text is laid out. The previous width is returned, and
            // -1 goes back to a single line.
            maxWidth = static_cast<int>(lp);
            return old;
        }
        case TTM_GETMAXTIPWIDTH: return maxWidth;
        default: return 0;
        }
    }

    LRESULT trackMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case TTM_TRACKACTIVATE: {
            auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lp);
            int at = ti ? find(ti->hwnd, ti->uId) : -1;
            if (wp && at >= 0) {
                // Both are set before popUp: current selects the text, and tracking makes it use
                // trackAt and skip the autopop timer. The tip appears at once, with no initial
                // delay.
                tracking = current = at;
                popUp();
            } else {
                pop();
                tracking = -1;
            }
            return 0;
        }
        case TTM_TRACKPOSITION:
            // Screen coordinates, read as signed values because monitors left of or above the
            // primary one have negative positions. The point is kept even when nothing is showing,
            // so a program can set it before activating.
            trackAt = QPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            if (shown && tracking >= 0) QToolTip::showText(trackAt, layoutText(textOf(tracking)));
            return 0;
        default: return 0;
        }
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case TTM_ACTIVATE:
            active = wp != 0;
            // Turning the tooltip off also cancels a tip that is still waiting. The tools stay
            // registered and work again once it is reactivated.
            if (!active) pop();
            return 0;
        case TTM_ADDTOOLA:
        case TTM_DELTOOLA:
        case TTM_NEWTOOLRECTA:
        case TTM_GETTOOLINFOA:
        case TTM_SETTOOLINFOA:
        case TTM_GETTOOLCOUNT:
        case TTM_ENUMTOOLSA:
        case TTM_GETCURRENTTOOLA:
        case TTM_HITTESTA: return toolMessage(msg, wp, lp);
        case TTM_UPDATETIPTEXTA:
        case TTM_GETTEXTA: return textMessage(msg, wp, lp);
        case TTM_RELAYEVENT:
            if (auto* m = reinterpret_cast<const MSG*>(lp)) relay(*m);
            return 0;
        case TTM_SETDELAYTIME:
        case TTM_GETDELAYTIME:
        case TTM_SETMAXTIPWIDTH:
        case TTM_GETMAXTIPWIDTH: return timingMessage(msg, wp, lp);
        case TTM_POP: pop(); return 0;
        case TTM_POPUP:
        case TTM_UPDATE:
            if (current >= 0) popUp();
            return 0;
        case TTM_TRACKACTIVATE:
        case TTM_TRACKPOSITION: return trackMessage(msg, wp, lp);
        // Accepted without effect, and the two colour queries below answer with the system's
        // tooltip colours whatever was set.
        case TTM_SETTIPBKCOLOR:
        case TTM_SETTIPTEXTCOLOR:
        case TTM_SETMARGIN: return 0;
        case TTM_GETTIPBKCOLOR: return static_cast<LRESULT>(GetSysColor(COLOR_INFOBK));
        case TTM_GETTIPTEXTCOLOR: return static_cast<LRESULT>(GetSysColor(COLOR_INFOTEXT));
        case TTM_WINDOWFROMPOINT: {
            auto* pt = reinterpret_cast<POINT*>(lp);
            return pt ? reinterpret_cast<LRESULT>(WindowFromPoint(*pt)) : 0;
        }
        default: return handleDefault(msg, wp, lp);
        }
    }
};

// Stands in for the procedure of a subclassed tool window: it shows the mouse messages to the
// tooltips first, then passes each message on to the old procedure, so the window behaves as
// before.
LRESULT CALLBACK toolWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    auto& m = toolSubclasses();
    auto it = m.find(h);
    if (it == m.end()) return DefWindowProcA(h, msg, wp, lp);
    // Both are copied out because relay and the old procedure can run owner code that adds or
    // deletes tools, which may change or erase this entry during the call.
    WNDPROC old = it->second.first;
    std::vector<HWND> tips = it->second.second;
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE) {
        MSG relayed{h, msg, wp, lp, 0, {}, 0};
        // The handle is looked up for each message, so a tooltip window that no longer has a
        // ToolTipControl is skipped.
        for (HWND t : tips)
            if (auto* c = dynamic_cast<ToolTipControl*>(controlOf(t))) c->relay(relayed);
    }
    // The last message a window gets. The old procedure still has to see it, and the entry goes
    // afterwards so that a later window given the same handle value doesn't inherit it. Erasing by
    // key works even if the entry was already removed during the call.
    if (msg == WM_NCDESTROY) {
        LRESULT r = CallWindowProcA(old, h, msg, wp, lp);
        m.erase(h);
        return r;
    }
    return CallWindowProcA(old, h, msg, wp, lp);
}

} // namespace

// Outside the unnamed namespace so that other source files can refer to it as the window procedure
// of the tooltip class.
LRESULT CALLBACK toolTipProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<ToolTipControl>(h, msg, wp, lp);
}

} // namespace kvuser
