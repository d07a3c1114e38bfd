// Registered names (messages, classes, clipboard formats), the clipboard
// viewer chain, system metrics and colours, message boxes.
#include "internal.h"

#include "win/errors.h"
#include "win/gdi.h"
#include "win/resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>

#include <atomic>
#include <cstring>

namespace kvuser {

// Keeps the table of registered names and the head of the clipboard viewer chain, answers metric
// and colour queries, and shows message boxes through Qt. Window messages and clipboard formats
// draw their numbers from the same table, so one name gives one number for both. A message box
// goes to the installed answerer if there is one, else to showBox, directly on the GUI thread or
// through runOnThread from another. Shared state sits in st() under its mutex, which is released
// before messages are sent or the answerer is called, as either may come back into these
// functions.
UINT addAtom(const char* name)
{
    if (!name || !*name || std::strlen(name) > 255) {
        setError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Lookup goes by the folded name, while atomNames keeps the spelling of the first
    // registration. Names that fold alike share a number, and atomName returns the first spelling
    // for both.
    std::string key = foldName(name);
    std::lock_guard lk(st().mx);
    auto& s = st();
    auto it = s.atomsByName.find(key);
    if (it != s.atomsByName.end()) return it->second;
    // Numbers must fit in 16 bits. As the lookup comes first, names already registered still
    // resolve once the numbers have run out.
    if (s.nextAtom > 0xFFFF) {
        setError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT a = s.nextAtom++;
    s.atomsByName[key] = a;
    s.atomNames[a] = name;
    return a;
}

// On failure *out is left untouched and no error code is set, so the caller must look at the
// result before using the number.
bool findAtom(const char* name, UINT* out)
{
    std::lock_guard lk(st().mx);
    auto it = st().atomsByName.find(foldName(name));
    if (it == st().atomsByName.end()) return false;
    *out = it->second;
    return true;
}

// An unknown number gives an empty string. No registered name is empty, because addAtom refuses
// those, so empty can only mean not found.
std::string atomName(UINT atom)
{
    std::lock_guard lk(st().mx);
    auto it = st().atomNames.find(atom);
    return it == st().atomNames.end() ? std::string() : it->second;
}

// The primary screen is asked on the GUI thread only; other threads see the
// size it last reported.
static std::atomic<int> g_screenCx{1024}, g_screenCy{768};

static void refreshScreen()
{
    if (!onGuiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        g_screenCx = s->geometry().width();
        g_screenCy = s->geometry().height();
    }
}

// A positive override wins; otherwise the GUI thread takes a new reading, and any other thread
// gets the stored one.
int screenWidth()
{
    if (int o = st().screenCx; o > 0) return o;
    refreshScreen();
    return g_screenCx;
}

int screenHeight()
{
    if (int o = st().screenCy; o > 0) return o;
    refreshScreen();
    return g_screenCy;
}

void clipboardChanged()
{
    HWND viewer;
    {
        std::lock_guard lk(st().mx);
        // The viewer may have been destroyed since it registered, so its handle is looked up
        // before use and a stale one counts as no viewer.
        viewer = findLocked(st().clipViewer) ? st().clipViewer : nullptr;
    }
    if (viewer) SendNotifyMessageA(viewer, WM_DRAWCLIPBOARD, 0, 0);
}

} // namespace kvuser

using namespace kvuser;

// Setting an empty answerer brings the Qt box back, since messageBox tests it before calling.
void kvSetMessageBoxAnswerer(KvMessageBoxAnswerer answerer)
{
    std::lock_guard lk(st().mx);
    st().answerer = std::move(answerer);
}

void kvSetGuiMessageFilter(KvMessageFilter filter)
{
    std::lock_guard lk(st().mx);
    st().guiFilter = std::move(filter);
}

void kvSetQuitHandler(KvQuitHandler handler)
{
    std::lock_guard lk(st().mx);
    st().quitHandler = std::move(handler);
}

// Zero or a negative number removes the override for that axis alone.
void kvSetScreenSizeOverride(int cx, int cy)
{
    std::lock_guard lk(st().mx);
    st().screenCx = cx > 0 ? cx : 0;
    st().screenCy = cy > 0 ? cy : 0;
}

// Must run on the GUI thread, as it builds and runs a widget; messageBox sees to that.
static int showBox(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    QWidget* parent = nullptr;
    // The owner may be a child window, so the box is parented to the widget of its top-level
    // ancestor.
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
    // The order of each list matters: the default button in the type flags is given by its
    // position here.
    std::vector<B> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{"OK", QMessageBox::AcceptRole, IDOK}, {"Cancel", QMessageBox::RejectRole, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{"&Abort", QMessageBox::RejectRole, IDABORT}, {"&Retry", QMessageBox::AcceptRole, IDRETRY}, {"&Ignore", QMessageBox::AcceptRole, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{"&Yes", QMessageBox::YesRole, IDYES}, {"&No", QMessageBox::NoRole, IDNO}, {"Cancel", QMessageBox::RejectRole, IDCANCEL}};
        break;
    case MB_YESNO: buttons = {{"&Yes", QMessageBox::YesRole, IDYES}, {"&No", QMessageBox::NoRole, IDNO}}; break;
    case MB_RETRYCANCEL: buttons = {{"&Retry", QMessageBox::AcceptRole, IDRETRY}, {"Cancel", QMessageBox::RejectRole, IDCANCEL}}; break;
    case MB_CANCELTRYCONTINUE:
        buttons = {{"Cancel", QMessageBox::RejectRole, IDCANCEL}, {"&Try Again", QMessageBox::AcceptRole, IDTRYAGAIN}, {"&Continue", QMessageBox::AcceptRole, IDCONTINUE}};
        break;
    default: buttons = {{"OK", QMessageBox::AcceptRole, IDOK}}; break;
    }
    std::vector<std::pair<QAbstractButton*, int>> made;
    for (auto& b : buttons) made.emplace_back(box.addButton(QString::fromUtf8(b.label), b.role), b.id);
    // The default button's number sits in bits 8 and up: MB_DEFBUTTON2 is 0x100, which gives 1, so
    // MB_YESNOCANCEL starts on No. A position past the last button is ignored and Qt chooses.
    size_t def = (type & MB_DEFMASK) >> 8;
    if (def < made.size()) box.setDefaultButton(static_cast<QPushButton*>(made[def].first));
    // Escape answers Cancel where there is one, OK on a box with OK alone.
    QAbstractButton* esc = nullptr;
    for (auto& [b, id] : made)
        if (id == IDCANCEL) esc = b;
    if (!esc && made.size() == 1) esc = made[0].first;
    // Yes/No and Abort/Retry/Ignore have no Cancel button, so none is set for them and Qt's own
    // rule for the escape button applies.
    if (esc) box.setEscapeButton(esc);
    if (type & (MB_SYSTEMMODAL | MB_TASKMODAL)) box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [b, id] : made)
        if (b == clicked) return id;
    // Reached when Qt reports none of the added buttons as clicked: a box with OK alone answers
    // IDOK, the others IDCANCEL.
    return esc ? (esc == made[0].first && made.size() == 1 ? IDOK : IDCANCEL) : IDCANCEL;
}

static int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    KvMessageBoxAnswerer answerer;
    {
        std::lock_guard lk(st().mx);
        // The answerer is copied so that it runs without the lock and stays valid if another
        // thread replaces it during the call.
        answerer = st().answerer;
    }
    if (answerer) return answerer(owner, text.c_str(), caption.c_str(), type);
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
    // With no GUI thread on record there is nowhere to show the box, so the call fails with 0,
    // which is no button's id.
    if (!gui) {
        setError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    // Widgets live on the GUI thread: the box is shown there while this
    // thread waits.
    return static_cast<int>(runOnThread(gui, [=] { return static_cast<LRESULT>(showBox(owner, text, caption, type)); }));
}

// A text given as a string id comes from the instance's string table.
static std::string resourceText(HINSTANCE inst, LPCSTR p)
{
    if (!p) return std::string();
    if (!isIntAtom(p)) return p;
    char buf[4096];
    // The pointer itself carries the id: a text given as MAKEINTRESOURCE(7) loads string 7.
    // LoadStringA cuts the text to the buffer, so at most 4095 characters come back.
    int n = LoadStringA(inst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(p)), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

KV_EXTERN_C {

UINT WINAPI RegisterWindowMessageA(LPCSTR name) { return addAtom(name); }

UINT WINAPI RegisterClipboardFormatA(LPCSTR name) { return addAtom(name); }

int WINAPI GetClipboardFormatNameA(UINT format, LPSTR buf, int max)
{
    if (!buf || max <= 0) {
        setError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Registered formats lie at 0xC000 and above. A predefined one such as CF_TEXT has no
    // registered name and fails like an unknown number.
    std::string n = format >= 0xC000 ? atomName(format) : std::string();
    if (n.empty()) {
        setError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return copyText(n, buf, static_cast<size_t>(max));
}

HWND WINAPI SetClipboardViewer(HWND h)
{
    if (!getWindow(h)) return nullptr;
    ensureGuiPump();
    HWND prev;
    {
        std::lock_guard lk(st().mx);
        // The caller must keep the returned window and pass clipboard messages on to it, so a
        // viewer that no longer exists is reported as none.
        prev = findLocked(st().clipViewer) ? st().clipViewer : nullptr;
        st().clipViewer = h;
    }
    // Sent once the new viewer is recorded, so it can show the present content without waiting for
    // the next change.
    SendMessageA(h, WM_DRAWCLIPBOARD, 0, 0);
    // A null result can also mean that there was no earlier viewer; the cleared error code lets
    // the caller tell that from a failure.
    setError(ERROR_SUCCESS);
    return prev;
}

BOOL WINAPI ChangeClipboardChain(HWND remove, HWND next)
{
    HWND first;
    {
        std::lock_guard lk(st().mx);
        auto& s = st();
        if (s.clipViewer == remove) {
            s.clipViewer = next;
            return TRUE; // nobody points at the first viewer
        }
        first = findLocked(s.clipViewer) ? s.clipViewer : nullptr;
    }
    if (!first) return FALSE;
    // Only the head of the chain is known here. The viewers pass the message along until the one
    // that points at the removed window relinks itself. The result is the head's answer, so FALSE
    // need not mean failure.
    return SendMessageA(first, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove), reinterpret_cast<LPARAM>(next)) ? TRUE : FALSE;
}

HWND WINAPI GetClipboardViewer()
{
    std::lock_guard lk(st().mx);
    return findLocked(st().clipViewer) ? st().clipViewer : nullptr;
}

int WINAPI GetSystemMetrics(int i)
{
    int cx = screenWidth(), cy = screenHeight();
    switch (i) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXMAXIMIZED: case SM_CXMAXTRACK: case SM_CXVIRTUALSCREEN: return cx;
    case SM_CYSCREEN: case SM_CYMAXIMIZED: case SM_CYMAXTRACK: case SM_CYVIRTUALSCREEN: return cy;
    // The caption's 19 pixels come off the screen height: 768 gives 749.
    case SM_CYFULLSCREEN: return cy - 19;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVTHUMB: case SM_CXHTHUMB: case SM_CYVSCROLL: case SM_CXHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: case SM_CYBORDER: case SM_CXFOCUSBORDER: case SM_CYFOCUSBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_MOUSEPRESENT: case SM_MOUSEWHEELPRESENT: case SM_CMONITORS: case SM_SAMEDISPLAYFORMAT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_CXMIN: case SM_CXMINTRACK: return 112;
    case SM_CYMIN: case SM_CYMINTRACK: return 27;
    case SM_CXSIZE: case SM_CYSIZE: case SM_CXMENUSIZE: case SM_CYMENUSIZE: return 18;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CXICONSPACING: case SM_CYICONSPACING: return 75;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 15;
    case SM_CXSMSIZE: case SM_CYSMSIZE: return 12;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 24;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
    default: return 0;
    }
}

DWORD WINAPI GetSysColor(int i)
{
    // Indexed by colour number; the 31 entries match the range check that follows and the one in
    // GetSysColorBrush.
    static const COLORREF classic[31] = {
        RGB(200, 200, 200), RGB(0, 128, 128), RGB(0, 0, 128), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255),
        RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255), RGB(192, 192, 192), RGB(192, 192, 192),
        RGB(128, 128, 128), RGB(0, 0, 128), RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
        RGB(128, 128, 128), RGB(0, 0, 0), RGB(192, 192, 192), RGB(255, 255, 255), RGB(0, 0, 0), RGB(223, 223, 223),
        RGB(0, 0, 0), RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 255), RGB(16, 132, 208), RGB(181, 181, 181),
        RGB(0, 0, 128), RGB(192, 192, 192)};
    if (i < 0 || i > 30) return 0;
    return classic[i];
}

HBRUSH WINAPI GetSysColorBrush(int i)
{
    if (i < 0 || i > 30) return nullptr;
    std::lock_guard lk(st().mx);
    auto& b = st().sysBrushes[i];
    // Made on first use under the lock, so two threads asking at once get the same brush.
    if (!b) b = CreateSolidBrush(GetSysColor(i));
    return b;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // An owner that is no longer a window is dropped and the box appears without one, instead of
    // the call failing.
    if (owner && !IsWindow(owner)) owner = nullptr;
    return messageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

int WINAPI MessageBoxIndirectA(const MSGBOXPARAMSA* p)
{
    if (!p || p->cbSize != sizeof(MSGBOXPARAMSA)) {
        setError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    HWND owner = p->hwndOwner && IsWindow(p->hwndOwner) ? p->hwndOwner : nullptr;
    // Only a null caption becomes "Error"; a string id that cannot be loaded gives an empty
    // caption.
    std::string caption = p->lpszCaption ? resourceText(p->hInstance, p->lpszCaption) : "Error";
    return messageBox(owner, resourceText(p->hInstance, p->lpszText), caption, p->dwStyle);
}

BOOL WINAPI MessageBeep(UINT)
{
    // Off the GUI thread or without a QApplication there is no sound, yet the call still reports
    // success.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && onGuiThread()) QApplication::beep();
    return TRUE;
}
}
