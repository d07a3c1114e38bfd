// COMBOBOX: simple (an edit over a list), drop-down (editable) and drop-down
// list combo boxes over QComboBox, with sorted or ordered strings, item
// data, owner-drawn items and selection field, searches, the dropped state
// and its notifications. CBN_SELCHANGE comes only from the user's choices.
#include "control.h"
#include "control_procs.h"
#include "list_control.h"
#include "text_limit.h"
#include "user_state.h"
#include "window_state.h"

#include "../gdi_bridge.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QPointer>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace kvuser {

namespace {

// Implements the combo box as a ComboControl that answers the window's messages and a Qt widget
// that shows it. The chosen index lives in cursel and the items in store; showEditText pushes both
// into Qt, while Qt's signals come back through userChose or the simple list's handler, which
// update cursel before telling the parent. The programmatic counter keeps the control's own
// changes from being taken for the user's. KvCombo tracks the popup and reports its opening and
// closing, the closing only after Qt has delivered the choice.
class ComboControl;

// The widget of the two drop-down kinds. It overrides the popup calls so that the parent hears of
// them whether the user or CB_SHOWDROPDOWN caused them.
class KvCombo : public QComboBox {
public:
    explicit KvCombo(ComboControl* c) : control(c) {}
    ComboControl* control;
    // Set before Qt shows the list and cleared as soon as it hides; CB_GETDROPPEDSTATE and dlgCode
    // read it.
    bool dropped = false;
    bool closing = false; // hidden, the choice (if any) still to come from Qt
    bool trackWatched = false;
    bool pressTaken = false; // the combo took the last press in the list (WM_LBTRACKPOINT)
    bool eventFilter(QObject* obj, QEvent* e) override;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Gives the shared list code the combo's own styles and message numbers. The values are matched by
// position, so their order must follow ListKind's fields.
constexpr ListKind kComboBox{ODT_COMBOBOX,    CBS_SORT,       CBS_OWNERDRAWFIXED, CBS_OWNERDRAWVARIABLE,
                             CBS_HASSTRINGS,  CB_ADDSTRING,   CB_INSERTSTRING,    CB_DELETESTRING,
                             CB_RESETCONTENT, CB_GETLBTEXT,   CB_GETLBTEXTLEN,    CB_GETITEMDATA,
                             CB_SETITEMDATA,  CB_INITSTORAGE, CB_FINDSTRING,      CB_FINDSTRINGEXACT};

class ComboControl : public ListControl {
public:
    explicit ComboControl(HWND h) : ListControl(h, kComboBox) {}

    // The chosen item, -1 for none. CB_GETCURSEL answers from this and not from Qt's current
    // index.
    int cursel = -1;
    // Height of the closed window of a drop-down combo; 0 until computeHeights has run, which
    // WM_WINDOWPOSCHANGING relies on.
    int fieldHeight = 0;
    // Height of the list below the field, without the field itself.
    int droppedHeight = 100;
    int droppedWidth = 0;
    // Longest text the user may type, in QString units; 0 means no limit.
    int limit = 0;
    // Stays null for a drop-down list, which has no edit to validate.
    QPointer<TextLimitValidator> validator;
    bool extendedUi = false;
    bool chose = false; // an item was chosen while the list was down

    UINT kind() const { return style() & 3; }
    // The first item the dropped list shows.
    int topIndex() const
    {
        auto* c = combo();
        if (!c) return 0;
        const QModelIndex i = c->view()->indexAt(QPoint(1, 1));
        return i.isValid() ? i.row() : 0;
    }
    bool editable() const { return kind() != CBS_DROPDOWNLIST; }
    // Null for a simple combo, whose widget is a plain box; callers use that as the test for
    // having a popup.
    KvCombo* combo() const { return dynamic_cast<KvCombo*>(widget()); }
    // Null for a drop-down list. Callers take that to mean that the text is the chosen item's and
    // cannot be edited.
    QLineEdit* edit() const
    {
        if (auto* c = combo()) return c->lineEdit();
        return widget() ? widget()->findChild<QLineEdit*>() : nullptr;
    }
    QListView* simpleList() const { return widget() ? widget()->findChild<QListView*>() : nullptr; }

    QWidget* makeWidget() override
    {
        if (kind() == CBS_SIMPLE) {
            auto* box = new QWidget;
            auto* lay = new QVBoxLayout(box);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->setSpacing(0);
            auto* e = new QLineEdit(box);
            auto* v = new QListView(box);
            model = new ListModel(&store, box);
            delegate = new ListDelegate(this, &store, ODT_COMBOBOX, v);
            // The list sits below the edit, so its offset within the box is worked out at each
            // call, after the layout has placed it.
            delegate->origin = [v] { return v->viewport()->mapTo(v->parentWidget(), QPoint(0, 0)); };
            v->setModel(model);
            v->setItemDelegate(delegate);
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
            lay->addWidget(e);
            lay->addWidget(v, 1);
            QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v,
                             [this](const QModelIndex& i) {
                                 // A change made by showEditText, or the current item going away,
                                 // is not a choice of the user's.
                                 if (programmatic || !i.isValid()) return;
                                 // Set before the notification, so that a parent asking
                                 // CB_GETCURSEL in its handler gets the new item.
                                 cursel = i.row();
                                 showEditText();
                                 command(CBN_SELCHANGE);
                             });
            QObject::connect(v, &QAbstractItemView::doubleClicked, v, [this] { command(CBN_DBLCLK); });
            connectEdit(e);
            return box;
        }
        auto* c = new KvCombo(this);
        c->setEditable(editable());
        model = new ListModel(&store, c);
        delegate = new ListDelegate(this, &store, ODT_COMBOBOX, c);
        delegate->origin = [] { return QPoint(0, 0); };
        c->setModel(model);
        c->setItemDelegate(delegate);
        // Otherwise Enter in an editable combo would make Qt add the typed text to the list.
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setDuplicatesEnabled(true);
        if (c->lineEdit()) {
            // Qt gives an editable combo a completer of its own, which would add text that the
            // user did not type.
            c->lineEdit()->setCompleter(nullptr);
            connectEdit(c->lineEdit());
        }
        // Qt emits activated for user choices only, but also when the same item is picked again;
        // userChose sorts out which of them are changes.
        QObject::connect(c, QOverload<int>::of(&QComboBox::activated), c, [this](int i) { userChose(i); });
        return c;
    }

    void connectEdit(QLineEdit* e)
    {
        // Lifts QLineEdit's default maximum of 32767 characters out of the way. The real limit is
        // the validator's: it restrains editing, whereas a maximum length would also cut text set
        // by the program.
        e->setMaxLength(32767 * 1024);
        validator = new TextLimitValidator(e, limit);
        e->setValidator(validator);
        // textEdited comes only from the user's edits. The text is stored first, so that a parent
        // reading it in either notification gets the new one.
        QObject::connect(e, &QLineEdit::textEdited, e, [this] {
            storeText();
            command(CBN_EDITUPDATE);
            command(CBN_EDITCHANGE);
        });
        QObject::connect(e, &QLineEdit::textChanged, e, [this] { storeText(); });
    }

    // Takes a choice reported by Qt. Picking the current item again, say 2 while cursel is 2,
    // sends no CBN_SELCHANGE but still sets chose, so the list closes with CBN_SELENDOK.
    void userChose(int i)
    {
        if (programmatic || !store.valid(i)) return;
        bool change = i != cursel;
        cursel = i;
        showEditText();
        chose = true;
        if (change) command(CBN_SELCHANGE);
    }

    // Copies the shown text into the window's record, from which DefWindowProcA answers
    // WM_GETTEXT. The text is read from Qt before the lock is taken.
    void storeText()
    {
        std::string t = currentText();
        std::lock_guard lk(st().mx);
        if (auto w = findLocked(hwnd)) w->text = t;
    }

    std::string currentText() const
    {
        if (QLineEdit* e = edit()) return utf8(e->text());
        // Without CBS_HASSTRINGS an owner-drawn item has only its data, so the text is empty.
        if (store.valid(cursel) && store.hasStrings) return store.items[static_cast<size_t>(cursel)].text;
        return {};
    }

    // The chosen item's text into the edit and the shown index, quietly.
    void showEditText()
    {
        // A counter and not a flag, so that a nested call does not end the outer one's guard.
        ++programmatic;
        if (QLineEdit* e = edit()) {
            QSignalBlocker block(e);
            e->setText(store.valid(cursel) ? qstr(store.items[static_cast<size_t>(cursel)].text) : QString());
        }
        if (auto* c = combo()) {
            QSignalBlocker block(c);
            c->setCurrentIndex(cursel);
            // With no valid choice the edit is emptied as well, so CB_SETCURSEL with -1 clears the
            // text.
            if (c->lineEdit() && !store.valid(cursel)) c->lineEdit()->clear();
        }
        if (QListView* v = simpleList(); v && model) {
            QSignalBlocker block(v->selectionModel());
            if (store.valid(cursel))
                v->setCurrentIndex(model->index(cursel));
            else
                v->clearSelection();
        }
        --programmatic;
        // The blocked signals did not reach storeText, so the record is brought up to date here.
        storeText();
    }

    void indicesInserted(int at) override
    {
        // With item 3 chosen, an insertion at 3 or before moves the choice to 4, and one at 5
        // leaves it. A cursel of -1 is below any position and stays.
        if (cursel >= at) ++cursel;
    }

    void indicesRemoved(int at) override
    {
        // With item 3 chosen, removing 1 makes it 2, and removing 3 leaves no choice; the -1 set
        // here then fails the next test.
        if (cursel == at) cursel = -1;
        if (cursel > at) --cursel;
    }

    void itemsCleared() override
    {
        cursel = -1;
        showEditText();
    }

    void showChoice() override { showEditText(); }
    LRESULT itemDataSet(int) override { return CB_OKAY; }

    // Derives the item and field heights from the font or, for owner drawing, from the owner's
    // measurements. The field is the text height plus 6, but at least what Qt's style asks for: a
    // 15 pixel font gives 21, and a size hint of 24 raises that to 24.
    void computeHeights()
    {
        QFont f = qfontOf(drawFont());
        int fontHeight = QFontMetrics(f).height();
        if (store.ownerDraw) {
            // Item -1 stands for the selection field, which the owner may measure differently from
            // the list's items.
            int field = measure(-1, static_cast<UINT>(-1), fontHeight);
            store.itemHeight = store.variable ? fontHeight : measure(0, 0, fontHeight);
            fieldHeight = std::max(field + 6, widget() ? widget()->sizeHint().height() : field + 6);
        } else {
            store.itemHeight = fontHeight;
            fieldHeight = std::max(fontHeight + 6, widget() ? widget()->sizeHint().height() : fontHeight + 6);
        }
    }

    void fitHeight()
    {
        // A simple combo shows its list all the time, so its window keeps the full height.
        if (kind() == CBS_SIMPLE) return;
        RECT r{};
        GetWindowRect(hwnd, &r);
        if (r.bottom - r.top != fieldHeight)
            SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (auto* c = combo()) c->setMaxVisibleItems(std::max(1, droppedHeight / std::max(1, store.itemHeight)));
    }

    bool paintTransparent() const override { return true; }
    UINT dlgCode(const MSG* m) override
    {
        UINT code = DLGC_WANTCHARS | DLGC_WANTARROWS;
        // Claimed only while the list is down; at other times Enter and Escape stay with the
        // dialog's default and cancel buttons.
        if (m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE) && combo() &&
            combo()->dropped)
            code |= DLGC_WANTMESSAGE; // Enter and Escape close the list first
        if (editable()) code |= DLGC_HASSETSEL;
        return code;
    }
    void onFocus(bool gained) override { command(gained ? CBN_SETFOCUS : CBN_KILLFOCUS); }
    void onFont() override
    {
        // The heights come first because the reset makes the view lay its items out anew. The
        // reset also drops Qt's current index, which showEditText restores from cursel.
        computeHeights();
        if (model) model->reset();
        showEditText();
        fitHeight();
    }

    void onChar(const std::string& text) override
    {
        if (QLineEdit* e = edit()) {
            QString s = qstr(text);
            if (style() & CBS_UPPERCASE) s = s.toUpper();
            if (style() & CBS_LOWERCASE) s = s.toLower();
            // Selected text is about to be replaced and does not count. With a limit of 10 and 10
            // characters present, one more gives 11 and beeps; with 3 of them selected it gives 8
            // and goes in.
            if (limit > 0 && e->text().size() - e->selectedText().size() + s.size() > limit) {
                MessageBeep(0);
                return;
            }
            QKeyEvent ke(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, s);
            // sendDirect marks the event as a replay, so the bridge's event filter lets it through
            // to the edit and does not turn it into a window message again.
            sendDirect(e, &ke);
            return;
        }
        // A drop-down list: typing selects the next item that starts with the character.
        int i = store.find(cursel, text, false);
        // If the search comes back to the current item, nothing has changed and the parent is not
        // told.
        if (i >= 0 && i != cursel) {
            cursel = i;
            showEditText();
            command(CBN_SELCHANGE);
        }
    }

    LRESULT heightMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case WM_CREATE: {
            RECT r{};
            GetWindowRect(hwnd, &r);
            computeHeights();
            // The height given at creation covers field and list: 200 with a field of 24 leaves
            // 176 for the list. fitHeight then shrinks the window to 24 by way of
            // WM_WINDOWPOSCHANGING, which arrives at the same 176.
            if (kind() != CBS_SIMPLE) droppedHeight = std::max<int>(store.itemHeight, (r.bottom - r.top) - fieldHeight);
            fitHeight();
            return 0;
        }
        case WM_WINDOWPOSCHANGING: {
            // A height given to a drop-down combo is that of its list; the window keeps the field's.
            auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
            // A height equal to the field's is just the closed window and must not touch the
            // list's height. Otherwise a request for 150 with a field of 24 makes the list 126
            // high and the window 24. Before computeHeights has run there is no field height to
            // split by, so the request passes unchanged.
            if (pos && kind() != CBS_SIMPLE && !(pos->flags & SWP_NOSIZE) && fieldHeight > 0 &&
                pos->cy != fieldHeight) {
                droppedHeight = std::max(store.itemHeight, pos->cy - fieldHeight);
                pos->cy = fieldHeight;
                // Qt sizes its popup in whole items: 126 pixels with items of 16 show 7. Both
                // maxima guard against a division by zero and an empty popup.
                if (auto* c = combo())
                    c->setMaxVisibleItems(std::max(1, droppedHeight / std::max(1, store.itemHeight)));
            }
            return 0;
        }
        case CB_SETITEMHEIGHT: {
            int h = static_cast<int>(lp);
            if (h <= 0 || h > 255) return CB_ERR;
            // The index -1 means the selection field. The 6 added here is taken off again by
            // CB_GETITEMHEIGHT, so a height of 20 is kept as 26 and reported as 20.
            if (i == -1) {
                fieldHeight = h + 6;
                fitHeight();
            } else if (store.variable) {
                // With variable heights the message concerns one item, which must exist; with
                // fixed heights the index is ignored and the height applies to the whole list.
                if (!store.valid(i)) return CB_ERR;
                store.items[static_cast<size_t>(i)].height = h;
            } else {
                store.itemHeight = h;
            }
            if (model) model->reset();
            showEditText();
            return CB_OKAY;
        }
        case CB_GETITEMHEIGHT:
            // The selection field's item height, as CB_SETITEMHEIGHT gives it (the field less its frame).
            if (i == -1) return std::max(0, fieldHeight - 6);
            if (store.variable && store.valid(i)) return store.items[static_cast<size_t>(i)].height;
            return store.itemHeight;
        default: return 0;
        }
    }

    // Selection by message. It goes through showEditText, which is quiet, so the parent gets no
    // CBN_SELCHANGE for what the program itself set.
    LRESULT selectionMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case CB_SETCURSEL:
            cursel = store.valid(i) ? i : -1;
            showEditText();
            // An index of -1 clears the choice and still returns CB_ERR, as the message is
            // defined.
            return store.valid(i) ? i : CB_ERR;
        case CB_GETCURSEL: return store.valid(cursel) ? cursel : CB_ERR;
        case CB_SELECTSTRING: {
            int r = findItem(i, lp, false);
            // A failed search leaves the current choice as it was.
            if (r < 0) return CB_ERR;
            cursel = r;
            showEditText();
            return r;
        }
        default: return 0;
        }
    }

    LRESULT dropMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case CB_SHOWDROPDOWN:
            if (auto* c = combo()) {
                // Tested against dropped so that a repeated request does not notify the parent
                // again. A simple combo has no popup and only answers TRUE.
                if (wp && !c->dropped) c->showPopup();
                if (!wp && c->dropped) c->hidePopup();
            }
            return TRUE;
        case CB_GETDROPPEDSTATE: return combo() && combo()->dropped ? TRUE : FALSE;
        case CB_GETDROPPEDCONTROLRECT: {
            if (!lp) return CB_ERR;
            RECT r{};
            GetWindowRect(hwnd, &r);
            // The rectangle of the combo as if dropped, whether it is or not: top 100, field 24
            // and list 126 give a bottom of 250. A simple combo's window already includes its
            // list.
            if (kind() != CBS_SIMPLE) r.bottom = r.top + fieldHeight + droppedHeight;
            *reinterpret_cast<RECT*>(lp) = r;
            return CB_OKAY;
        }
        case CB_SETEXTENDEDUI: extendedUi = wp != 0; return CB_OKAY;
        case CB_GETEXTENDEDUI: return extendedUi;
        case CB_SETDROPPEDWIDTH:
            droppedWidth = i;
            if (auto* c = combo()) c->view()->setMinimumWidth(i);
            return droppedWidth;
        case CB_GETDROPPEDWIDTH: {
            RECT r{};
            GetWindowRect(hwnd, &r);
            // The list is reported at least as wide as the window: a set width of 80 on a window
            // of 120 gives 120.
            return std::max<LRESULT>(droppedWidth, r.right - r.left);
        }
        default: return 0;
        }
    }

    LRESULT editMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case CB_LIMITTEXT:
            // The cap keeps the value positive as an int. The limit is stored even when there is
            // no edit.
            limit = static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFE));
            if (validator) validator->setLimit(limit);
            return TRUE;
        case CB_GETEDITSEL: {
            QLineEdit* e = edit();
            if (!e) return CB_ERR;
            QString t = e->text();
            // QLineEdit reports a selection start of -1 when nothing is selected, so the cursor
            // serves as both ends.
            int a = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
            int b = e->hasSelectedText() ? e->selectionEnd() : a;
            // Callers count in UTF-8 bytes and Qt in UTF-16 units: with the cursor after a single
            // é, position 1 becomes byte 2.
            DWORD ba = static_cast<DWORD>(byteOffsetOf(t, a)), bb = static_cast<DWORD>(byteOffsetOf(t, b));
            if (wp) *reinterpret_cast<DWORD*>(wp) = ba;
            if (lp) *reinterpret_cast<DWORD*>(lp) = bb;
            // The return value has only 16 bits for each end; the pointers receive the full
            // offsets.
            return MAKELONG(static_cast<WORD>(ba), static_cast<WORD>(bb));
        }
        case CB_SETEDITSEL: {
            QLineEdit* e = edit();
            if (!e) return CB_ERR;
            QString t = e->text();
            // Read as signed, so that 0xFFFF means -1: as the start it removes the selection, as
            // the end it stands for the end of the text. A start of 0 with an end of -1 selects
            // everything.
            auto s = static_cast<short>(LOWORD(lp)), en = static_cast<short>(HIWORD(lp));
            // A byte offset inside a character is taken back to that character's start, so a
            // selection never splits one.
            int a = s < 0 ? -1 : positionOfByte(t, s);
            int b = en < 0 ? static_cast<int>(t.size()) : positionOfByte(t, en);
            if (a < 0)
                e->deselect();
            else
                e->setSelection(a, b - a);
            return TRUE;
        }
        case WM_CUT:
            if (QLineEdit* e = edit()) e->cut();
            return 0;
        case WM_COPY:
            if (QLineEdit* e = edit()) e->copy();
            return 0;
        case WM_PASTE:
            if (QLineEdit* e = edit()) e->paste();
            return 0;
        case WM_CLEAR:
            if (QLineEdit* e = edit()) e->del();
            return 0;
        default: return 0;
        }
    }

    LRESULT setText(UINT msg, WPARAM wp, LPARAM lp)
    {
        LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        std::string t = lp ? reinterpret_cast<const char*>(lp) : "";
        if (QLineEdit* e = edit()) {
            QSignalBlocker block(e);
            e->setText(qstr(t));
            // The edit's signals are blocked, so its textChanged does not do this. cursel is left
            // alone: setting text in an editable combo chooses no item.
            storeText();
            return TRUE;
        }
        // A drop-down list shows the item of that text, or refuses.
        int k = store.find(-1, t, true);
        // No item has that text; the choice and the shown field stay as they are.
        if (k < 0) return CB_ERR;
        cursel = k;
        showEditText();
        return r;
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        // Messages that add, remove, find or read items are offered first to the code shared with
        // other lists, which knows them by the numbers in kComboBox.
        if (LRESULT r = 0; itemMessage(msg, wp, lp, &r)) return r;
        int i = static_cast<int>(wp);
        switch (msg) {
        case WM_CREATE:
        case WM_WINDOWPOSCHANGING:
        case CB_SETITEMHEIGHT:
        case CB_GETITEMHEIGHT: return heightMessage(msg, wp, lp);
        case CB_GETCOUNT: return store.count();
        case CB_SETCURSEL:
        case CB_GETCURSEL:
        case CB_SELECTSTRING: return selectionMessage(msg, wp, lp);
        case CB_SHOWDROPDOWN:
        case CB_GETDROPPEDSTATE:
        case CB_GETDROPPEDCONTROLRECT:
        case CB_SETDROPPEDWIDTH:
        case CB_GETDROPPEDWIDTH:
        case CB_SETEXTENDEDUI:
        case CB_GETEXTENDEDUI: return dropMessage(msg, wp, lp);
        case CB_LIMITTEXT:
        case CB_GETEDITSEL:
        case CB_SETEDITSEL:
        case WM_CUT:
        case WM_COPY:
        case WM_PASTE:
        case WM_CLEAR: return editMessage(msg, wp, lp);
        case CB_GETTOPINDEX: return topIndex();
        case CB_SETTOPINDEX:
            if (!store.valid(i)) return CB_ERR;
            if (auto* c = combo()) c->view()->scrollTo(model->index(i, 0), QAbstractItemView::PositionAtTop);
            return 0;
        case CB_GETLOCALE:
        case CB_SETLOCALE: return 0x0409;
        case CB_GETHORIZONTALEXTENT: return 0;
        case CB_SETHORIZONTALEXTENT: return 0;
        case WM_SETTEXT: return setText(msg, wp, lp);
        case WM_GETTEXT:
        // Refreshes the record first, since a WM_SETTEXT that a drop-down list refused has already
        // gone through DefWindowProcA with its text.
        case WM_GETTEXTLENGTH: storeText(); return DefWindowProcA(hwnd, msg, wp, lp);
        // Keyboard and mouse input goes this way: WM_CHAR bytes are gathered into whole characters
        // and return through onChar, and other input is replayed to the Qt widget.
        default: return handleDefault(msg, wp, lp);
        }
    }

    // The selection field of an owner-drawn combo: the owner draws the chosen item.
    void drawField(QPainter& p, const QRect& field)
    {
        if (field.isEmpty()) return;
        QImage img(field.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(sysColor(COLOR_WINDOW));
        // Tells the owner that this is the selection field and not a row of the list.
        UINT state = ODS_COMBOBOXEDIT;
        if (GetFocus() == hwnd) state |= ODS_SELECTED | ODS_FOCUS;
        if (!IsWindowEnabled(hwnd)) state |= ODS_DISABLED;
        // QRect's right and bottom are the last pixels inside, while a RECT's lie just outside:
        // left 3 and width 100 give right() 102 and a RECT right of 103. ownerDraw shifts the
        // origin by rc's corner, so the owner draws in widget coordinates while the image holds
        // only the field.
        RECT rc{field.left(), field.top(), field.right() + 1, field.bottom() + 1};
        // With nothing chosen the owner is still asked to draw, with item -1 and data 0, so that
        // it can paint an empty field.
        UINT item = store.valid(cursel) ? static_cast<UINT>(cursel) : static_cast<UINT>(-1);
        ownerDraw(ODT_COMBOBOX, item, ODA_DRAWENTIRE, state, rc,
                  store.valid(cursel) ? store.items[static_cast<size_t>(cursel)].data : 0, img);
        p.drawImage(field.topLeft(), img);
    }
};

void KvCombo::showPopup()
{
    // The owner may fill the list now.
    control->command(CBN_DROPDOWN);
    // Forgets choices made while the list was up, such as with the arrow keys, which would
    // otherwise make a cancelled drop end in CBN_SELENDOK.
    control->chose = false;
    dropped = true;
    QComboBox::showPopup();
    // Installed once, after Qt has built its popup. The filter installed last runs first, so a
    // press is seen here before Qt's own filters act on it.
    if (!trackWatched) {
        trackWatched = true;
        view()->viewport()->installEventFilter(this);
    }
}

// A press in the dropped list is offered to the combo's window first
// (WM_LBTRACKPOINT at the list's client coordinates): a non-zero answer takes
// the press and its release, and the list stays down.
bool KvCombo::eventFilter(QObject* obj, QEvent* e)
{
    if (obj != view()->viewport()) return QComboBox::eventFilter(obj, e);
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(e);
        pressTaken = false;
        if (me->button() != Qt::LeftButton) return false;
        const QPoint at = me->position().toPoint();
        const LRESULT r = SendMessageA(control->hwnd, WM_LBTRACKPOINT, 0,
                                       MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
        pressTaken = r != 0;
        // The handler may have changed what the items show, so they are drawn again.
        if (pressTaken) view()->viewport()->update();
        return pressTaken;
    }
    // Qt chooses an item and closes the list on the release, so the release of a taken press must
    // be held back too.
    if (t == QEvent::MouseButtonRelease && pressTaken) {
        pressTaken = false;
        return true;
    }
    return QComboBox::eventFilter(obj, e);
}

void KvCombo::hidePopup()
{
    QComboBox::hidePopup();
    // Qt may hide a popup that is not down, or hide it again before the queued end has run; one
    // drop must give one CBN_CLOSEUP.
    if (!dropped || closing) return;
    dropped = false;
    closing = true;
    // Qt reports the chosen item after hiding the list: the end of the drop
    // is told once that has come (CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP).
    HWND h = control->hwnd;
    // Queued, so that it runs after Qt's activated signal has gone through userChose and set
    // chose. With this widget as the context, the call is dropped if the widget is deleted first.
    QMetaObject::invokeMethod(
        this,
        [this, h] {
            closing = false;
            // A handler of CBN_SELCHANGE may have destroyed the window. The widget is only deleted
            // later and can outlive its control, so control must not be touched before this test.
            if (!IsWindow(h)) return;
            control->command(control->chose ? CBN_SELENDOK : CBN_SELENDCANCEL);
            control->command(CBN_CLOSEUP);
        },
        Qt::QueuedConnection);
}

void KvCombo::paintEvent(QPaintEvent* e)
{
    if (!control->store.ownerDraw) {
        QComboBox::paintEvent(e);
        return;
    }
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // Leaves Qt to draw just the frame and the arrow; the content of the field is the owner's.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    control->drawField(p, style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this));
}

} // namespace

LRESULT CALLBACK comboBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<ComboControl>(h, msg, wp, lp);
}

} // namespace kvuser
