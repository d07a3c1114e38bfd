// EDIT: single-line (QLineEdit) and multi-line (QPlainTextEdit) edits with
// read-only, password, number and case styles, the text limit, selection,
// EM_REPLACESEL, undo, the clipboard commands, lines and the modify flag.
// Positions count bytes of the UTF-8 text, as GetWindowTextA gives it.
#include "control.h"
#include "control_procs.h"
#include "text_limit.h"
#include "user_state.h"
#include "window_state.h"

#include "../gdi_bridge.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QPointer>
#include <QValidator>

#include <cstring>

namespace kvuser {

namespace {

// One below INT_MAX, so the room worked out in insert stays within an int even while no limit is
// set.
constexpr int kMaxLimit = 0x7FFFFFFE;
// A single-line edit's text margins: the default one pixel inside the edge,
// and what the toolkit's line edit adds of its own inside its frame (taken
// off, so that a field shows as much text as it was laid out for).
constexpr int kMargin = 1, kQtMargin = -2;

// The Qt widget holds the live text, and the window's stored text is a copy that storeText
// refreshes. Messages enter through handle, which passes them to a handler per group; byte
// positions from callers go through toPos, and answers go back through toByte. Typed text runs
// from charTyped or onChar into insert, and the widget's textChanged signal then leads to changed,
// which stores, marks and notifies.
class EditControl : public Control {
public:
    using Control::Control;

    // Set by changed and by EM_REPLACESEL, cleared by WM_SETTEXT, and set either way by
    // EM_SETMODIFY.
    bool modified = false;
    // Compared in insert with QString sizes, not with UTF-8 bytes: "é" takes one of it, though it
    // counts as two in a byte position.
    int limit = kMaxLimit;
    // Made for a single-line edit; it stays null for a multi-line one, where insert alone applies
    // the limit to typed text.
    QPointer<TextLimitValidator> validator;
    int quiet = 0; // the widget's text changes without notifications
    char passwordChar = '*';

    bool multi() const { return (style() & ES_MULTILINE) != 0; }
    // At most one of line() and area() is non-null, so handlers may try both in turn without
    // asking for the style. Both are null while there is no widget.
    QLineEdit* line() const { return qobject_cast<QLineEdit*>(widget()); }
    QPlainTextEdit* area() const { return qobject_cast<QPlainTextEdit*>(widget()); }

    QWidget* makeWidget() override
    {
        DWORD s = style();
        bool frame = (s & WS_BORDER) || (exStyle() & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
        if (s & ES_MULTILINE) {
            auto* e = new QPlainTextEdit;
            e->setFrameShape(frame ? QFrame::StyledPanel : QFrame::NoFrame);
            e->setReadOnly(s & ES_READONLY);
            // Lines wrap at the widget's width when neither style asks for sideways scrolling.
            e->setLineWrapMode(((s & ES_AUTOHSCROLL) || (s & WS_HSCROLL)) ? QPlainTextEdit::NoWrap
                                                                          : QPlainTextEdit::WidgetWidth);
            e->setVerticalScrollBarPolicy((s & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            e->setHorizontalScrollBarPolicy((s & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            // Keeps Tab from moving the focus inside Qt; charTyped inserts the tab when its
            // WM_CHAR arrives.
            e->setTabChangesFocus(false);
            e->setPlainText(qstr(text()).replace(QLatin1String("\r\n"), QLatin1String("\n")));
            // Connected after the first text is set, so creation neither marks the edit modified
            // nor notifies the parent. Passing the widget as context ends the connection with it.
            QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] { changed(); });
            return e;
        }
        auto* e = new QLineEdit;
        e->setFrame(frame);
        // The net margin is -2 + 1 = -1 on the left and right. EM_SETMARGINS and EM_GETMARGINS use
        // the same offset.
        e->setTextMargins(kQtMargin + kMargin, 0, kQtMargin + kMargin, 0);
        e->setReadOnly(s & ES_READONLY);
        if (s & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
        e->setAlignment((s & ES_RIGHT) ? Qt::AlignRight : (s & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
        // QLineEdit stops at 32767 characters by default; this raises it to 33,553,408.
        // EM_LIMITTEXT leaves this value alone, because setMaxLength would cut text that is
        // already there.
        e->setMaxLength(32767 * 1024);
        validator = new TextLimitValidator(e, limit);
        e->setValidator(validator);
        e->setText(qstr(text()));
        e->setContextMenuPolicy(Qt::DefaultContextMenu);
        QObject::connect(e, &QLineEdit::textChanged, e, [this] { changed(); });
        return e;
    }

    bool paintTransparent() const override { return true; }

    // The title given at creation (WM_SETTEXT sets the widget itself).
    void onText() override { setQtText(qstr(text())); }

    QString qtext() const
    {
        if (auto* l = line()) return l->text();
        if (auto* a = area()) return a->toPlainText();
        return qstr(text());
    }

    // A multi-line edit's text reads with CR LF line ends, as GetWindowTextA
    // gives it, and its positions count those bytes; Qt keeps LF alone.
    QString winText() const
    {
        QString t = qtext();
        if (multi()) t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return t;
    }

    // Turns a Qt position into a byte offset in the CR LF text, adding one byte for each LF before
    // it. In "é\nb", position 2 is 3 bytes in UTF-8 plus 1 for the CR, so 4. Positions outside the
    // text are clamped to its ends.
    int toByte(int pos) const
    {
        QString t = qtext();
        pos = std::clamp(pos, 0, static_cast<int>(t.size()));
        int b = byteOffsetOf(t, pos);
        if (multi()) b += static_cast<int>(t.left(pos).count(QLatin1Char('\n')));
        return b;
    }

    // The inverse of toByte: it finds the place in the CR LF text, then takes off one for each
    // line end before it. Byte 4 of "é\r\nb" is position 3 there, less one LF, so 2 in Qt's text.
    int toPos(int byte) const
    {
        if (!multi()) return positionOfByte(qtext(), byte);
        QString w = winText();
        int wp = positionOfByte(w, byte);
        // A byte offset between CR and LF has no Qt position of its own and goes back to the end
        // of the line: byte 3 of "é\r\nb" gives 1.
        if (wp > 0 && wp < w.size() && w[wp - 1] == QLatin1Char('\r') && w[wp] == QLatin1Char('\n')) --wp;
        return wp - static_cast<int>(w.left(wp).count(QLatin1Char('\n')));
    }

    void storeText()
    {
        // The text is built before the lock is taken, so just the lookup and the assignment run
        // under it.
        std::string t = utf8(winText());
        std::lock_guard lk(st().mx);
        if (auto w = findLocked(hwnd)) w->text = t;
    }

    // The widget's text changed (typed, pasted, replaced or set).
    void changed()
    {
        // Stored before the notifications, and also while quiet, so the window's copy is current
        // when the parent handles EN_UPDATE or EN_CHANGE.
        storeText();
        if (quiet) return;
        modified = true;
        command(EN_UPDATE);
        command(EN_CHANGE);
    }

    void setQtText(QString t)
    {
        // While quiet is above zero, changed stores the text but leaves the modify flag alone and
        // sends nothing. The storeText at the end also covers a text equal to the old one, for
        // which the line edit emits no signal. Setting "a\nb" in a multi-line edit therefore reads
        // back as "a\r\nb".
        ++quiet;
        if (auto* l = line()) l->setText(t);
        if (auto* a = area()) a->setPlainText(t.replace(QLatin1String("\r\n"), QLatin1String("\n")));
        --quiet;
        storeText();
    }

    // Selection as character positions.
    void selection(int* start, int* end) const
    {
        if (auto* l = line()) {
            // QLineEdit gives -1 as selectionStart when nothing is selected, so the caret stands
            // for both ends then.
            if (l->hasSelectedText()) {
                *start = l->selectionStart();
                *end = l->selectionEnd();
            } else {
                *start = *end = l->cursorPosition();
            }
        } else if (auto* a = area()) {
            QTextCursor c = a->textCursor();
            *start = c.selectionStart();
            *end = c.selectionEnd();
        } else {
            *start = *end = 0;
        }
    }

    // Takes Qt positions. A negative end means the end of the text, so (0, -1) selects everything;
    // a negative start collapses the selection to its end.
    void select(int start, int end)
    {
        QString t = qtext();
        int n = static_cast<int>(t.size());
        if (start < 0) {
            // -1 takes the selection away and leaves the caret.
            int s0, e0;
            selection(&s0, &e0);
            start = end = e0;
        }
        if (end < 0 || end > n) end = n;
        start = std::clamp(start, 0, n);
        if (auto* l = line()) {
            // Moving the caret drops the old selection. The length may be negative: (5, 2) selects
            // three characters backwards and leaves the caret at 2.
            l->setCursorPosition(start);
            if (end != start) l->setSelection(start, end - start);
        } else if (auto* a = area()) {
            QTextCursor c = a->textCursor();
            c.setPosition(start);
            c.setPosition(end, QTextCursor::KeepAnchor);
            a->setTextCursor(c);
        }
    }

    // Inserts over the selection; false when the limit leaves no room (EN_MAXTEXT).
    bool insert(QString s, bool user)
    {
        int a, b;
        selection(&a, &b);
        // The selection is replaced, so its length counts as room: with a limit of 10, 8
        // characters and 3 of them selected, 10 - (8 - 3) = 5 fit. A text of 7 is then cut to 5,
        // with EN_MAXTEXT sent.
        int room = limit - (static_cast<int>(qtext().size()) - (b - a));
        if (room < static_cast<int>(s.size())) {
            // Room is negative when the limit was lowered below the present length. The text and
            // the selection then stay as they are.
            if (room <= 0) {
                command(EN_MAXTEXT);
                return false;
            }
            s.truncate(room);
            command(EN_MAXTEXT);
        }
        if (auto* l = line()) {
            // Read-only stops typed text; EM_REPLACESEL passes false for user and still changes
            // the text.
            if (user && l->isReadOnly()) return false;
            // QLineEdit's limit counts the same characters.
            l->insert(s);
        } else if (auto* ar = area()) {
            if (user && ar->isReadOnly()) return false;
            ar->textCursor().insertText(s);
            ar->ensureCursorVisible();
        }
        return true;
    }

    void onChar(const std::string& t) override
    {
        QString s = qstr(t);
        if (s.isEmpty()) return;
        DWORD st = style();
        if ((st & ES_READONLY)) return;
        if ((st & ES_NUMBER) && !s[0].isDigit()) {
            MessageBeep(0);
            return;
        }
        // Case is changed before insert measures the room, since it can lengthen the text: "ß"
        // becomes "SS".
        if (st & ES_UPPERCASE) s = s.toUpper();
        if (st & ES_LOWERCASE) s = s.toLower();
        insert(s, true);
    }

    UINT dlgCode(const MSG* m) override
    {
        // DLGC_HASSETSEL tells the dialog manager that the control takes EM_SETSEL, which it uses
        // to select the text when Tab moves in.
        UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // Without this the dialog manager would take Enter, Escape and Tab before keyDown and
        // charTyped could decide on them.
        if (multi()) code |= DLGC_WANTALLKEYS;
        (void)m;
        return code;
    }

    void onFocus(bool gained) override { command(gained ? EN_SETFOCUS : EN_KILLFOCUS); }

    // The dialog this edit sits in (its parent of the dialog class), or null.
    HWND dialogParent() const
    {
        HWND p = parent();
        char name[16] = {};
        if (p) GetClassNameA(p, name, sizeof name);
        return std::string(name) == "#32770" ? p : nullptr;
    }

    int lineOfChar(int pos) const
    {
        QString t = qtext();
        return static_cast<int>(t.left(std::clamp(pos, 0, static_cast<int>(t.size()))).count(QLatin1Char('\n')));
    }

    int startOfLine(int lineNo) const
    {
        QString t = qtext();
        if (lineNo == 0) return 0;
        int seen = 0;
        for (int i = 0; i < t.size(); ++i)
            if (t[i] == QLatin1Char('\n') && ++seen == lineNo) return i + 1;
        return -1;
    }

    // The text without its line end. A line that does not exist gives the same empty string as an
    // empty line.
    QString lineText(int lineNo) const
    {
        int s = startOfLine(lineNo);
        if (s < 0) return {};
        QString t = qtext();
        int e = static_cast<int>(t.indexOf(QLatin1Char('\n'), s));
        QString l = t.mid(s, e < 0 ? -1 : e - s);
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        return l;
    }

    LRESULT setText(UINT msg, WPARAM wp, LPARAM lp)
    {
        // The default procedure stores the text as given; setQtText then replaces that copy with
        // the widget's text, line ends converted.
        LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        setQtText(qstr(lp ? reinterpret_cast<const char*>(lp) : ""));
        // Cleared before the notifications, so a parent that asks in EN_CHANGE gets FALSE. They
        // are sent by hand here because setQtText keeps changed quiet.
        modified = false;
        // A single-line edit tells of a set text; a multi-line one does not.
        if (!multi()) {
            command(EN_UPDATE);
            command(EN_CHANGE);
        }
        return r;
    }

    LRESULT selectionMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case EM_GETSEL: {
            int a, b;
            selection(&a, &b);
            DWORD bs = static_cast<DWORD>(toByte(a)), be = static_cast<DWORD>(toByte(b));
            if (wp) *reinterpret_cast<DWORD*>(wp) = bs;
            if (lp) *reinterpret_cast<DWORD*>(lp) = be;
            // The pointers receive full offsets, while the packed result caps each at 65535.
            return static_cast<LRESULT>(
                static_cast<DWORD>(MAKELONG(std::min<DWORD>(bs, 0xFFFF), std::min<DWORD>(be, 0xFFFF))));
        }
        case EM_SETSEL: {
            auto s = static_cast<int>(wp), e = static_cast<int>(lp);
            // A negative value is passed on as -1 and not converted, since toPos would lose the
            // special meaning it has in select.
            int cs = s < 0 ? -1 : toPos(s);
            int ce = e < 0 ? -1 : toPos(e);
            select(cs, ce);
            return 0;
        }
        case EM_REPLACESEL: {
            QString s = qstr(lp ? reinterpret_cast<const char*>(lp) : "");
            if (multi()) s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            insert(s, false);
            modified = true;
            return 0;
        }
        default: return 0;
        }
    }

    LRESULT stateMessage(UINT msg, WPARAM wp)
    {
        switch (msg) {
        case EM_GETMODIFY: return modified ? TRUE : FALSE;
        case EM_SETMODIFY: modified = wp != 0; return 0;
        case EM_LIMITTEXT:
            // Zero lifts the limit. The minimum is taken as WPARAM before the cast, so a huge
            // value cannot turn into a negative int.
            limit = wp == 0 ? kMaxLimit : static_cast<int>(std::min<WPARAM>(wp, kMaxLimit));
            if (validator) validator->setLimit(limit);
            return 0;
        case EM_GETLIMITTEXT: return limit;
        case EM_SETREADONLY: {
            bool ro = wp != 0;
            // Both the widget and the style must change: the widget's flag stops Qt's own editing,
            // while onChar and charTyped look at ES_READONLY.
            if (auto* l = line()) l->setReadOnly(ro);
            if (auto* a = area()) a->setReadOnly(ro);
            DWORD s = style();
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(ro ? (s | ES_READONLY) : (s & ~ES_READONLY)));
            return TRUE;
        }
        case EM_SETPASSWORDCHAR: {
            if (multi()) return 0;
            // Kept for EM_GETPASSWORDCHAR; the widget masks the text with its own character.
            passwordChar = static_cast<char>(wp);
            if (auto* l = line()) l->setEchoMode(wp ? QLineEdit::Password : QLineEdit::Normal);
            DWORD s = style();
            SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wp ? (s | ES_PASSWORD) : (s & ~ES_PASSWORD)));
            return 0;
        }
        case EM_GETPASSWORDCHAR: return (style() & ES_PASSWORD) ? static_cast<unsigned char>(passwordChar) : 0;
        default: return 0;
        }
    }

    LRESULT undoMessage(UINT msg)
    {
        switch (msg) {
        case EM_CANUNDO:
            if (auto* l = line()) return l->isUndoAvailable();
            if (auto* a = area()) return a->document()->isUndoAvailable();
            return FALSE;
        case EM_UNDO:
        case WM_UNDO:
            if (auto* l = line()) l->undo();
            if (auto* a = area()) a->undo();
            return TRUE;
        case EM_EMPTYUNDOBUFFER: {
            if (auto* a = area()) a->document()->clearUndoRedoStacks();
            if (auto* l = line()) {
                // Setting the text moves the caret to the end, so the selection is saved before
                // and put back after.
                int s0, e0;
                selection(&s0, &e0);
                setQtText(l->text()); // setting the text forgets what could be undone
                select(s0, e0);
            }
            return 0;
        }
        default: return 0;
        }
    }

    // Nothing is notified here: a cut, paste or clear that alters the text comes back through
    // textChanged to changed.
    LRESULT clipboardMessage(UINT msg)
    {
        switch (msg) {
        case WM_CUT:
            if (auto* l = line()) l->cut();
            if (auto* a = area()) a->cut();
            return 0;
        case WM_COPY:
            if (auto* l = line()) l->copy();
            if (auto* a = area()) a->copy();
            return 0;
        case WM_PASTE:
            if (auto* l = line()) l->paste();
            if (auto* a = area()) a->paste();
            return 0;
        case WM_CLEAR:
            if (auto* l = line()) l->del();
            if (auto* a = area()) a->textCursor().removeSelectedText();
            return 0;
        default: return 0;
        }
    }

    LRESULT lineMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        // An empty text has one line.
        case EM_GETLINECOUNT: return multi() ? qtext().count(QLatin1Char('\n')) + 1 : 1;
        case EM_LINEINDEX: {
            int lineNo = static_cast<int>(wp);
            // A negative number asks for the line that holds the end of the selection.
            if (lineNo < 0) {
                int a, b;
                selection(&a, &b);
                lineNo = lineOfChar(b);
            }
            int s = startOfLine(lineNo);
            return s < 0 ? -1 : toByte(s);
        }
        case EM_LINEFROMCHAR: {
            int pos;
            if (static_cast<int>(wp) < 0) {
                int a, b;
                selection(&a, &b);
                pos = a;
            } else {
                pos = toPos(static_cast<int>(wp));
            }
            return lineOfChar(pos);
        }
        case EM_LINELENGTH: {
            int pos = static_cast<int>(wp) < 0 ? 0 : toPos(static_cast<int>(wp));
            if (static_cast<int>(wp) < 0) {
                int a, b;
                selection(&a, &b);
                pos = a;
            }
            // Counts UTF-8 bytes without the line end, so a line "aé" gives 3.
            return static_cast<LRESULT>(lineText(lineOfChar(pos)).toUtf8().size());
        }
        case EM_GETLINE: {
            if (!lp) return 0;
            auto* buf = reinterpret_cast<char*>(lp);
            WORD room = 0;
            // The caller puts the buffer's size in its first WORD. It must be read before the text
            // overwrites it, and memcpy avoids relying on the buffer's alignment.
            std::memcpy(&room, buf, sizeof room);
            QByteArray l = lineText(multi() ? static_cast<int>(wp) : 0).toUtf8();
            int n = std::min<int>(room, static_cast<int>(l.size()));
            std::memcpy(buf, l.constData(), static_cast<size_t>(n)); // not terminated, as Win32 does
            return n;
        }
        default: return 0;
        }
    }

    LRESULT scrollMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case EM_SCROLLCARET:
            if (auto* a = area()) a->ensureCursorVisible();
            return TRUE;
        case EM_GETFIRSTVISIBLELINE:
            if (auto* a = area()) return a->cursorForPosition(QPoint(0, 0)).blockNumber();
            return 0;
        case EM_LINESCROLL:
            if (auto* a = area()) {
                // QPlainTextEdit's vertical scroll bar counts lines, not pixels, so the line count
                // can be added as it is.
                a->verticalScrollBar()->setValue(a->verticalScrollBar()->value() + static_cast<int>(lp));
                a->horizontalScrollBar()->setValue(a->horizontalScrollBar()->value() + static_cast<int>(wp));
            }
            return TRUE;
        default: return 0;
        }
    }

    LRESULT formatMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case EM_SETMARGINS: {
            // EC_USEFONTINFO gives both the default margin back.
            const bool fontInfo = wp == EC_USEFONTINFO;
            auto margin = [fontInfo](WORD v) { return (fontInfo ? kMargin : int(v)) + kQtMargin; };
            if (auto* l = line()) {
                QMargins m = l->textMargins();
                l->setTextMargins((wp & EC_LEFTMARGIN) ? margin(LOWORD(lp)) : m.left(), m.top(),
                                  (wp & EC_RIGHTMARGIN) ? margin(HIWORD(lp)) : m.right(), m.bottom());
            }
            return 0;
        }
        case EM_GETMARGINS:
            if (auto* l = line())
                return MAKELONG(l->textMargins().left() - kQtMargin, l->textMargins().right() - kQtMargin);
            return 0;
        case EM_GETRECT:
        case EM_SETRECT:
        case EM_SETRECTNP:
            if (msg == EM_GETRECT && lp) {
                RECT r{};
                GetClientRect(hwnd, &r);
                if (auto* l = line()) {
                    QRect cr = l->contentsRect();
                    // QRect's right and bottom lie on the last pixel, while a RECT's lie one past
                    // it.
                    r = {cr.left(), cr.top(), cr.right() + 1, cr.bottom() + 1};
                }
                *reinterpret_cast<RECT*>(lp) = r;
            }
            return 0;
        case EM_SETTABSTOPS:
            if (auto* a = area()) {
                // The first tab stop sets the distance for the whole text, 32 dialog units when
                // none is given. MapDialogRect turns it into pixels.
                int dlu = wp ? *reinterpret_cast<const int*>(lp) : 32;
                RECT r{0, 0, dlu, 0};
                MapDialogRect(parent(), &r);
                a->setTabStopDistance(std::max<LONG>(1, r.right));
            }
            return TRUE;
        default: return 0;
        }
    }

    LRESULT positionMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        QString t;
        switch (msg) {
        case EM_POSFROMCHAR: {
            t = qtext();
            int pos = toPos(static_cast<int>(wp));
            // A position at or past the end gives -1, except in an empty text, where the caret's
            // place is returned.
            if (pos >= t.size() && !t.isEmpty()) return -1;
            QPoint p;
            if (auto* l = line()) {
                int old = l->cursorPosition();
                // The line edit tells the rectangle of its caret alone, so the caret is moved to
                // the position and back, with signals blocked so that nobody hears of it.
                QSignalBlocker block(l);
                l->setCursorPosition(pos);
                p = l->inputMethodQuery(Qt::ImCursorRectangle).toRect().topLeft();
                l->setCursorPosition(old);
            } else if (auto* a = area()) {
                // A second cursor on the document gives the place without moving the user's caret;
                // its rectangle is in viewport coordinates and is mapped to the widget's.
                QTextCursor c(a->document());
                c.setPosition(pos);
                p = a->viewport()->mapTo(a, a->cursorRect(c).topLeft());
            }
            return MAKELONG(static_cast<WORD>(p.x()), static_cast<WORD>(p.y()));
        }
        case EM_CHARFROMPOS: {
            QPoint p(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            int pos = 0;
            t = qtext();
            if (auto* l = line()) pos = l->cursorPositionAt(p);
            if (auto* a = area()) pos = a->cursorForPosition(a->viewport()->mapFrom(a, p)).position();
            int b = toByte(pos);
            // The low word is the byte offset, capped at 65535, and the high word the line.
            return MAKELONG(static_cast<WORD>(std::min(b, 0xFFFF)), static_cast<WORD>(lineOfChar(pos)));
        }
        default: return 0;
        }
    }

    LRESULT keyDown(UINT msg, WPARAM wp, LPARAM lp)
    {
        // In a dialog, Enter in a multi-line edit without ES_WANTRETURN is the
        // dialog's default button, and Escape closes it.
        if (multi() && (wp == VK_RETURN || wp == VK_ESCAPE) && !(GetKeyState(VK_CONTROL) & 0x8000)) {
            HWND dlg = dialogParent();
            discard(msg, wp, lp); // the kept event is not given to Qt
            if (wp == VK_ESCAPE) {
                if (dlg) PostMessageA(dlg, WM_CLOSE, 0, 0);
                return 0;
            }
            if (dlg && !(style() & ES_WANTRETURN)) {
                LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
                // A dialog that reports no default button gets IDOK.
                WORD idDef = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(idDef, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dlg, idDef)));
            }
            // Enter also ends here with ES_WANTRETURN or outside a dialog; the line break is then
            // inserted by charTyped when the WM_CHAR comes.
            return 0;
        }
        return handleDefault(msg, wp, lp);
    }

    LRESULT charTyped(UINT msg, WPARAM wp, LPARAM lp)
    {
        if (multi() && (wp == '\r' || wp == '\t') && !(style() & ES_READONLY)) {
            // keyDown has already pressed the dialog's default button for this Enter, so its
            // character is dropped.
            if (wp == '\r' && dialogParent() && !(style() & ES_WANTRETURN)) return 0;
            insert(wp == '\r' ? QStringLiteral("\n") : QStringLiteral("\t"), true);
            return 0;
        }
        return handleDefault(msg, wp, lp);
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case WM_SETTEXT: return setText(msg, wp, lp);
        // The default procedure answers from the window's stored text, so that copy is refreshed
        // from the widget first.
        case WM_GETTEXT: storeText(); return DefWindowProcA(hwnd, msg, wp, lp);
        case WM_GETTEXTLENGTH: storeText(); return DefWindowProcA(hwnd, msg, wp, lp);
        case EM_GETSEL:
        case EM_SETSEL:
        case EM_REPLACESEL: return selectionMessage(msg, wp, lp);
        case EM_GETMODIFY:
        case EM_SETMODIFY:
        case EM_LIMITTEXT:
        case EM_GETLIMITTEXT:
        case EM_SETREADONLY:
        case EM_SETPASSWORDCHAR:
        case EM_GETPASSWORDCHAR: return stateMessage(msg, wp);
        case EM_CANUNDO:
        case EM_UNDO:
        case WM_UNDO:
        case EM_EMPTYUNDOBUFFER: return undoMessage(msg);
        case WM_CUT:
        case WM_COPY:
        case WM_PASTE:
        case WM_CLEAR: return clipboardMessage(msg);
        case EM_GETLINECOUNT:
        case EM_LINEINDEX:
        case EM_LINEFROMCHAR:
        case EM_LINELENGTH:
        case EM_GETLINE: return lineMessage(msg, wp, lp);
        case EM_SCROLLCARET:
        case EM_GETFIRSTVISIBLELINE:
        case EM_LINESCROLL: return scrollMessage(msg, wp, lp);
        case EM_SETMARGINS:
        case EM_GETMARGINS:
        case EM_GETRECT:
        case EM_SETRECT:
        case EM_SETRECTNP:
        case EM_SETTABSTOPS: return formatMessage(msg, wp, lp);
        case EM_POSFROMCHAR:
        case EM_CHARFROMPOS: return positionMessage(msg, wp, lp);
        // Returns the flag as given; the text keeps its line ends.
        case EM_FMTLINES: return wp != 0;
        case WM_KEYDOWN: return keyDown(msg, wp, lp);
        case WM_CHAR: return charTyped(msg, wp, lp);
        default: return handleDefault(msg, wp, lp);
        }
    }
};

} // namespace

LRESULT CALLBACK editProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<EditControl>(h, msg, wp, lp);
}

} // namespace kvuser
