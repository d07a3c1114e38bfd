// Message boxes: Qt message boxes with the Win32 buttons, icons, default
// and escape buttons, shown on the GUI thread for every thread; tests
// answer them through kvSetMessageBoxAnswerer.
#include "atoms.h"
#include "thread_queue.h"
#include "user_state.h"

#include "win/errors.h"
#include "win/resource.h"
#include "win/user_testing.h"

#include <QAbstractButton>
#include <atomic>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

using namespace kvuser;

namespace {
// Shows Win32 message boxes as Qt message boxes and counts beeps. MessageBoxA and
// MessageBoxIndirectA tidy their arguments and meet in messageBox, which prefers an installed
// answerer and otherwise has showBox run on the GUI thread, through runOnThread if the caller is
// on another one. The caller is held until the box closes and gets the Win32 id of the chosen
// button. The answerer is shared under st().mx, while the beep count is atomic and needs no lock.
std::atomic<int> g_beeps{0};
} // namespace

int kvBeepCountForTesting()
{
    return g_beeps.load();
}

namespace {

// A box without Cancel (Yes and No, Abort Retry Ignore): neither Escape nor
// closing its window answers it; the toolkit would take No for Escape.
class NoEscape : public QObject {
public:
    using QObject::QObject;
    // Returning true keeps the event from reaching the box. A refused close is also marked
    // ignored, so that Qt leaves the window open.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) return true;
        if (e->type() == QEvent::Close) {
            e->ignore();
            return true;
        }
        return false;
    }
};

int showBox(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    QWidget* parent = nullptr;
    // The owner may be a child window, so the box is attached to the widget of its root window.
    if (owner) parent = kvWidgetOfWindow(GetAncestor(owner, GA_ROOT));
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoButton, parent);
    struct B {
        const char* label;
        QMessageBox::ButtonRole role;
        int id;
    };
    std::vector<B> buttons;
    // The order of each list matters: the default button is chosen by its position here, whatever
    // order Qt gives the buttons on screen by their roles.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        buttons = {{"OK", QMessageBox::AcceptRole, IDOK}, {"Cancel", QMessageBox::RejectRole, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{"&Abort", QMessageBox::RejectRole, IDABORT},
                   {"&Retry", QMessageBox::AcceptRole, IDRETRY},
                   {"&Ignore", QMessageBox::AcceptRole, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{"&Yes", QMessageBox::YesRole, IDYES},
                   {"&No", QMessageBox::NoRole, IDNO},
                   {"Cancel", QMessageBox::RejectRole, IDCANCEL}};
        break;
    case MB_YESNO: buttons = {{"&Yes", QMessageBox::YesRole, IDYES}, {"&No", QMessageBox::NoRole, IDNO}}; break;
    case MB_RETRYCANCEL:
        buttons = {{"&Retry", QMessageBox::AcceptRole, IDRETRY}, {"Cancel", QMessageBox::RejectRole, IDCANCEL}};
        break;
    case MB_CANCELTRYCONTINUE:
        buttons = {{"Cancel", QMessageBox::RejectRole, IDCANCEL},
                   {"&Try Again", QMessageBox::AcceptRole, IDTRYAGAIN},
                   {"&Continue", QMessageBox::AcceptRole, IDCONTINUE}};
        break;
    default: buttons = {{"OK", QMessageBox::AcceptRole, IDOK}}; break;
    }
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (auto& b : buttons) made.emplace_back(box.addButton(QString::fromUtf8(b.label), b.role), b.id);
    // The default button bits become an index: MB_DEFBUTTON2 is 0x100, which gives 1 and so No on
    // a Yes/No box. An index past the last button is ignored and leaves the choice to Qt.
    size_t def = (type & MB_DEFMASK) >> 8;
    if (def < made.size()) box.setDefaultButton(static_cast<QPushButton*>(made[def].first));
    // Escape answers Cancel where there is one, OK on a box with OK alone.
    QAbstractButton* esc = nullptr;
    for (auto& [b, id] : made)
        if (id == IDCANCEL) esc = b;
    // Yes/No and Abort/Retry/Ignore leave esc null, which below removes the close button and
    // installs the event filter.
    if (!esc && made.size() == 1) esc = made[0].first;
    if (esc) box.setEscapeButton(esc);
    if (type & (MB_SYSTEMMODAL | MB_TASKMODAL)) box.setWindowModality(Qt::ApplicationModal);
    // A dialog of the desktop's kind, with no minimise or maximise button,
    // sized by its text: the window manager offers no resizing either.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       (esc ? Qt::WindowCloseButtonHint : Qt::WindowType(0)));
    if (box.layout()) box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    NoEscape noEscape;
    if (!esc) box.installEventFilter(&noEscape);
    box.exec();
    // With buttons added by hand, the value returned by exec() is not a Win32 id, so the clicked
    // button is looked up in made instead.
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [b, id] : made)
        if (b == clicked) return id;
    // Reached when no button of the list was clicked: a box with OK alone gives IDOK, any other
    // IDCANCEL.
    return esc ? (esc == made[0].first && made.size() == 1 ? IDOK : IDCANCEL) : IDCANCEL;
}

int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    KvMessageBoxAnswerer answerer;
    {
        std::lock_guard lk(st().mx);
        // Copied under the lock and called after it is released, so an answerer may take its time
        // or use the window functions itself.
        answerer = st().answerer;
    }
    if (answerer) return answerer(owner, text.c_str(), caption.c_str(), type);
    // Widgets need a QApplication; with no application object, or a plain QCoreApplication, the
    // call fails with 0.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        setError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (onGuiThread()) return showBox(owner, text, caption, type);
    DWORD gui;
    {
        std::lock_guard lk(st().mx);
        gui = st().guiTid;
    }
    // guiTid is recorded when the GUI thread first gets its queue. Before that there is no thread
    // to show the box on.
    if (!gui) {
        setError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // Widgets live on the GUI thread: the box is shown there while this
    // thread waits.
    return static_cast<int>(
        runOnThread(gui, [=] { return static_cast<LRESULT>(showBox(owner, text, caption, type)); }));
}

// A text given as a string id comes from the instance's string table.
std::string resourceText(HINSTANCE inst, LPCSTR p)
{
    if (!p) return std::string();
    // A pointer that is no integer id is an ordinary string and is copied as it is.
    if (!isIntAtom(p)) return p;
    char buf[4096];
    // The buffer bounds the text, so a longer string is cut. An id that cannot be loaded gives an
    // empty string, not an error.
    int n = LoadStringA(inst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(p)), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

} // namespace

// Replaces the previous answerer; an empty one brings the real boxes back.
void kvSetMessageBoxAnswerer(KvMessageBoxAnswerer answerer)
{
    std::lock_guard lk(st().mx);
    st().answerer = std::move(answerer);
}

KV_EXTERN_C
{
    int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
    {
        // A stale owner handle does not fail the call; the box is shown without an owner.
        if (owner && !IsWindow(owner)) owner = nullptr;
        return messageBox(owner, text ? text : "", caption ? caption : "Error", type);
    }

    int WINAPI MessageBoxIndirectA(const MSGBOXPARAMSA* p)
    {
        // The size must match exactly, and it is checked before other fields are read.
        if (!p || p->cbSize != sizeof(MSGBOXPARAMSA)) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        HWND owner = p->hwndOwner && IsWindow(p->hwndOwner) ? p->hwndOwner : nullptr;
        // Only a null caption becomes "Error"; a caption id missing from the string table leaves
        // the title empty.
        std::string caption = p->lpszCaption ? resourceText(p->hInstance, p->lpszCaption) : "Error";
        return messageBox(owner, resourceText(p->hInstance, p->lpszText), caption, p->dwStyle);
    }

    BOOL WINAPI MessageBeep(UINT)
    {
        // Counted on every call, even where no sound can be made: the beep itself needs a
        // QApplication and the GUI thread, and other callers still get TRUE.
        g_beeps.fetch_add(1);
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) && onGuiThread()) QApplication::beep();
        return TRUE;
    }
}
