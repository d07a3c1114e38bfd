// Dialogs from templates, and the exchange of their fields with members.
#include "mfc/dialog.h"
#include "modal_idle.h"
#include "tool_tips.h"
#include "win/debug.h"
#include "win/thread.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Runs dialogs over the window layer's own loops and exchanges their fields with members. DoModal
// puts the object at the head of a per-thread chain and passes it as the init parameter;
// AfxDlgProc then subclasses the window at WM_INITDIALOG, so later messages reach the object
// first. Two thread hooks let the modal dialog's objects see messages and the window's destruction
// before the window layer acts. The DDX and DDV functions share a CDataExchange that remembers the
// last control prepared, so a failed check can return the focus to it before it throws.
thread_local CDialog* t_activeModal = nullptr;

// What the framework's own modal loop does around the window layer's:
// messages of the modal dialog's windows pass through their objects'
// PreTranslateMessage first (accelerators, keys a dialog keeps for itself),
// and the dialog's window goes through its DestroyWindow when the loop ends.
thread_local int t_modalDepth = 0;
// One pair of hooks serves every nested modal loop of the thread; the callbacks look up the
// current dialog in t_activeModal.
thread_local HHOOK t_filterHook = nullptr;
thread_local HHOOK t_destroyHook = nullptr;
// Set while modalFilter is walking, so a message that comes round again passes straight on.
thread_local bool t_inFilter = false;
// The window that CDialog::DestroyWindow is destroying at the moment, which modalDestroy must let
// through.
thread_local HWND t_frameworkDestroy = nullptr;

// Returning 1 tells the dialog loop that the message is used up; otherwise it goes to the next
// hook and then to normal dialog handling.
LRESULT CALLBACK modalFilter(int code, WPARAM wp, LPARAM lp)
{
    auto* msg = reinterpret_cast<MSG*>(lp);
    CDialog* dlg = t_activeModal;
    if (code == MSGF_DIALOGBOX && msg && msg->hwnd && !t_inFilter && dlg && dlg->m_hWnd) {
        const HWND root = dlg->m_hWnd;
        if (msg->hwnd == root || ::IsChild(root, msg->hwnd)) {
            // The walk may reach a nested dialog's IsDialogMessage, which asks this hook again.
            t_inFilter = true;
            kvfx::filterToolTipMessage(msg);
            BOOL handled = FALSE;
            // Walks from the target window up to the dialog and stops there, so the owner's
            // objects are not asked. Windows without a permanent object are passed over, and the
            // first object that handles the message ends the walk.
            for (HWND h = msg->hwnd; h && !handled; h = h == root ? nullptr : ::GetParent(h))
                if (CWnd* w = CWnd::FromHandlePermanent(h)) handled = w->PreTranslateMessage(msg);
            t_inFilter = false;
            if (handled) return 1;
        }
    }
    return ::CallNextHookEx(t_filterHook, code, wp, lp);
}

LRESULT CALLBACK modalDestroy(int code, WPARAM wp, LPARAM lp)
{
    const HWND h = reinterpret_cast<HWND>(wp);
    CDialog* dlg = t_activeModal;
    // The last test stops a recursion: dlg->DestroyWindow() destroys this same window and so
    // enters the hook again.
    if (code == HCBT_DESTROYWND && dlg && h && dlg->m_hWnd == h && t_frameworkDestroy != h) {
        // The window layer ends the loop by destroying the window: the
        // dialog's own clean-up comes first, with its window still there.
        dlg->DestroyWindow();
        // A non-zero answer cancels the destruction that was under way, as its window no longer
        // exists. If the window survived, that destruction goes on.
        if (!::IsWindow(h)) return 1; // gone already
    }
    return ::CallNextHookEx(t_destroyHook, code, wp, lp);
}

// Holds the hooks for the length of a modal loop. With a dialog opened from a dialog, the depth
// goes 1, 2, 1, 0: the hooks are set on the first step and removed on the last.
struct ModalHooks {
    ModalHooks()
    {
        if (t_modalDepth++ > 0) return;
        t_filterHook = ::SetWindowsHookExA(WH_MSGFILTER, modalFilter, nullptr, ::GetCurrentThreadId());
        t_destroyHook = ::SetWindowsHookExA(WH_CBT, modalDestroy, nullptr, ::GetCurrentThreadId());
    }
    ~ModalHooks()
    {
        if (--t_modalDepth > 0) return;
        if (t_filterHook) ::UnhookWindowsHookEx(t_filterHook);
        if (t_destroyHook) ::UnhookWindowsHookEx(t_destroyHook);
        t_filterHook = t_destroyHook = nullptr;
    }
    // A copy would lower the depth a second time and remove the hooks under a running loop.
    ModalHooks(const ModalHooks&) = delete;
    ModalHooks& operator=(const ModalHooks&) = delete;
};
} // namespace

namespace kvfx {
void kickIdle(LONG count)
{
    // Goes to the innermost modal dialog only, and nowhere while none has a window.
    if (t_activeModal && t_activeModal->m_hWnd) t_activeModal->SendMessage(WM_KICKIDLE, 0, count);
}
} // namespace kvfx

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_lpszTemplateName(MAKEINTRESOURCEA(nIDTemplate)), m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd)
{}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd)
    : m_lpszTemplateName(lpszTemplateName), m_pParentWnd(pParentWnd)
{}

CDialog::~CDialog()
{
    // An object destroyed while at the head gives its place to the dialog below, so the chain does
    // not point at a dead object.
    if (t_activeModal == this) t_activeModal = m_pPrevModal;
}

CDialog* CDialog::ActiveModal()
{
    return t_activeModal;
}

// The dialog being initialised on this thread, and whether its
// initialisation moved it.
static thread_local HWND t_initialising = nullptr;
// Set by CDialog::DefWindowProc and read by AfxDlgProc after OnInitDialog.
static thread_local bool t_movedInInit = false;

// The dialog procedure: at WM_INITDIALOG the object takes the window over
// (its procedure routes everything through the maps first).
INT_PTR CALLBACK AfxDlgProc(HWND hDlg, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG) return FALSE;
    auto* dlg = reinterpret_cast<CDialog*>(lParam);
    // An object that already has a window is refused, so one object cannot take over two dialogs.
    if (!dlg || dlg->m_hWnd) return FALSE;
    if (!dlg->SubclassWindow(hDlg)) return FALSE;
    // Read before OnInitDialog, which may show the window itself.
    const bool shownBefore = (::GetWindowLongA(hDlg, GWL_STYLE) & WS_VISIBLE) != 0;
    // OnInitDialog may open another dialog on this thread, so the outer dialog's pair is kept and
    // restored around the call.
    const HWND outerInit = t_initialising;
    const bool outerMoved = t_movedInInit;
    t_initialising = hDlg;
    t_movedInInit = false;
    const BOOL result = dlg->OnInitDialog();
    const bool placedItself = t_movedInInit;
    t_initialising = outerInit;
    t_movedInInit = outerMoved;
    // A modal dialog (or one without an owner) that its initialisation did
    // not place opens centred on its owner.
    if (::IsWindow(hDlg) && !shownBefore && !placedItself &&
        !(::GetWindowLongA(hDlg, GWL_STYLE) & (WS_VISIBLE | WS_CHILD)) &&
        (CDialog::ActiveModal() == dlg || !::GetWindow(hDlg, GW_OWNER)))
        dlg->CenterWindow();
    // TRUE lets the dialog manager set the default focus; FALSE keeps the one the initialisation
    // chose.
    return result;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only a change of position counts. Resizing alone carries SWP_NOMOVE, so such a dialog is
    // still centred.
    if (message == WM_WINDOWPOSCHANGING && m_hWnd == t_initialising && lParam &&
        !(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOMOVE))
        t_movedInInit = true;
    return CWnd::DefWindowProc(message, wParam, lParam);
}

INT_PTR CDialog::DoModal()
{
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!parent)
        if (CWnd* main = AfxGetMainWnd()) parent = main->m_hWnd;
    if (!parent) {
        // Without a main window of its module (a program inside a library),
        // the window the person is in owns the dialog.
        if (HWND active = ::GetActiveWindow()) parent = ::GetAncestor(active, GA_ROOT);
    }
    // Must come before the dialog is made: AfxDlgProc compares against it when deciding to centre,
    // and the hooks find the dialog through it.
    m_pPrevModal = t_activeModal;
    t_activeModal = this;
    INT_PTR r;
    {
        ModalHooks hooks;
        HINSTANCE module = m_hTemplateInstance ? m_hTemplateInstance : AfxGetResourceHandle();
        // A template in memory takes precedence over a named resource.
        r = m_lpDialogTemplate
                ? ::DialogBoxIndirectParamA(module, m_lpDialogTemplate, parent, AfxDlgProc,
                                            reinterpret_cast<LPARAM>(this))
                : ::DialogBoxParamA(module, m_lpszTemplateName, parent, AfxDlgProc, reinterpret_cast<LPARAM>(this));
    }
    t_activeModal = m_pPrevModal;
    // A handle still held is dropped so that the object can run again; AfxDlgProc would refuse it
    // with m_hWnd set.
    if (m_hWnd) {
        m_pfnSuper = nullptr;
        Detach();
    }
    return r;
}

// Makes a modeless dialog. It does not join the modal chain, so its keyboard handling comes from
// PreTranslateMessage.
BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    m_lpszTemplateName = MAKEINTRESOURCEA(nIDTemplate);
    m_pParentWnd = pParentWnd;
    HWND h = ::CreateDialogParamA(AfxGetResourceHandle(), m_lpszTemplateName, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                                  AfxDlgProc, reinterpret_cast<LPARAM>(this));
    // The window may exist although the object failed to take it over, so both are checked.
    return h != nullptr && m_hWnd == h;
}

BOOL CDialog::OnInitDialog()
{
    ::kvExecuteDlgInit(m_hWnd, m_hTemplateInstance ? m_hTemplateInstance : AfxGetResourceHandle(), m_lpszTemplateName);
    UpdateData(FALSE);
    // Leaves the first focus to the dialog manager.
    return TRUE;
}

void CDialog::OnOK()
{
    // When the fields fail their checks, the dialog stays open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::DestroyWindow()
{
    // The previous value comes back afterwards, because destroying one dialog may destroy another
    // inside it.
    const HWND prev = t_frameworkDestroy;
    t_frameworkDestroy = m_hWnd;
    const BOOL r = CWnd::DestroyWindow();
    t_frameworkDestroy = prev;
    return r;
}

// Asks the modal loop to end with this result. The window goes when the loop closes it, which
// passes through modalDestroy.
void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // The window layer's modal loop navigates after this; modeless dialogs need it here.
    if (t_activeModal == this) return FALSE;
    return m_hWnd && ::IsDialogMessageA(m_hWnd, pMsg);
}

// ---- data exchange ------------------------------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{}

// Finds the control and makes it the one Fail returns to. A missing control throws, which ends the
// whole exchange.
HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (!h) {
        ::OutputDebugStringA("framework: data exchange with a missing control\n");
        throw CUserException{};
    }
    m_hWndLastControl = h;
    m_bEditLastControl = FALSE;
    return h;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND h = PrepareCtrl(nIDC);
    // Has to follow PrepareCtrl, which clears the flag.
    m_bEditLastControl = TRUE;
    return h;
}

void CDataExchange::Fail()
{
    // Only a save returns the user to the field; for an edit its whole text is selected, ready to
    // be typed over. The throw happens in both directions, so callers do not continue after Fail.
    if (m_bSaveAndValidate && m_hWndLastControl) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    throw CUserException{};
}

namespace {

CString textOf(HWND h)
{
    int n = ::GetWindowTextLengthA(h);
    CString s;
    char* p = s.GetBuffer(n + 1);
    ::GetWindowTextA(h, p, n + 1);
    s.ReleaseBuffer();
    return s;
}

// The message box comes before Fail, so that the focus is set after the box has closed and stays
// on the faulty field.
[[noreturn]] void failWith(CDataExchange* pDX, const char* message)
{
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}

// Whole text (blanks around allowed) as a number of T, in the C locale.
template <class T>
bool parseNumber(const CString& text, T& out)
{
    CString t = text;
    t.Trim();
    const char* b = t;
    const char* e = b + t.GetLength();
    // An empty or blank field is not a number.
    if (b == e) return false;
    // std::from_chars does not take a leading plus, so it is stepped over: +5 reads as 5.
    if (*b == '+') ++b;
    if constexpr (std::is_floating_point_v<T>) {
        auto r = std::from_chars(b, e, out, std::chars_format::general);
        // The parse must reach the end, so 12abc fails at the a. Values out of range give an error
        // code, and isfinite turns away inf and nan.
        return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
    } else {
        if constexpr (std::is_unsigned_v<T>)
            if (*b == '-') return false;
        auto r = std::from_chars(b, e, out, 10);
        return r.ec == std::errc() && r.ptr == e;
    }
}

template <class T>
void textNumber(CDataExchange* pDX, int nIDC, T& value, const char* message)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        // Parsed into a local first, so a failed field leaves the member unchanged.
        T v{};
        if (!parseNumber(textOf(h), v)) failWith(pDX, message);
        value = v;
        return;
    }
    // One byte is held back from to_chars for the terminator, which it does not write.
    char buf[64];
    std::to_chars_result r;
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. A float gets six
    // for the same reason.
    if constexpr (std::is_same_v<T, double>)
        r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::general, 15);
    else if constexpr (std::is_same_v<T, float>)
        r = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::general, 6);
    else
        r = std::to_chars(buf, buf + sizeof buf - 1, value);
    *r.ptr = '\0';
    ::SetWindowTextA(h, buf);
}

} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    textNumber(pDX, nIDC, value, "Please enter an integer.");
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value)
{
    textNumber(pDX, nIDC, value, "Please enter a positive integer.");
}

void DDX_Text(CDataExchange* pDX, int nIDC, long long& value)
{
    textNumber(pDX, nIDC, value, "Please enter an integer.");
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    textNumber(pDX, nIDC, value, "Please enter a number.");
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value)
{
    textNumber(pDX, nIDC, value, "Please enter a number.");
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = textOf(h);
    else
        ::SetWindowTextA(h, value);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = int(::SendMessageA(h, BM_GETCHECK, 0, 0));
    } else {
        if (value < 0 || value > 2) value = 0; // what a button can show
        ::SendMessageA(h, BM_SETCHECK, WPARAM(value), 0);
    }
}

// The value is the position among the group's radio buttons, or -1 for none. Other controls in
// between are skipped without being counted: with a label between two buttons, checking the second
// gives 1.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND first = pDX->PrepareCtrl(nIDC);
    if (!pDX->m_bSaveAndValidate && value < -1) value = -1;
    int index = 0;
    int found = -1;
    // The group: from the first button to the next one with WS_GROUP.
    for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        if (h != first && (::GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
        if (!(::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
        if (pDX->m_bSaveAndValidate) {
            // If several are checked, the first one counts.
            if (::SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED && found < 0) found = index;
        } else {
            ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
    if (pDX->m_bSaveAndValidate) value = found;
}

// An index of -1 stands for no selection in both directions.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = int(::SendMessageA(h, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(h, CB_SETCURSEL, WPARAM(index), 0);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    DWORD style = DWORD(::GetWindowLongA(h, GWL_STYLE));
    // The low two bits hold the combo's kind. A drop-down list has no edit field, so its text has
    // to come from the selected item.
    bool dropList = (style & 0x3u) == CBS_DROPDOWNLIST;
    if (pDX->m_bSaveAndValidate) {
        if (!dropList) {
            value = textOf(h);
            return;
        }
        int sel = int(::SendMessageA(h, CB_GETCURSEL, 0, 0));
        if (sel < 0) {
            value.Empty();
            return;
        }
        int n = int(::SendMessageA(h, CB_GETLBTEXTLEN, WPARAM(sel), 0));
        // A failed length query gives -1; the lower bound of 0 still leaves a byte for the
        // terminator.
        char* p = value.GetBuffer(std::max(n, 0) + 1);
        ::SendMessageA(h, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(p));
        value.ReleaseBuffer();
        return;
    }
    // The first item that starts with the text; an editable combo shows the text anyway.
    LRESULT found =
        ::SendMessageA(h, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(static_cast<const char*>(value)));
    if (dropList) return;
    // No item starts with the text, so the edit field shows it as given.
    if (found == CB_ERR) {
        ::SetWindowTextA(h, value);
        return;
    }
    // The edit shows the chosen item's whole text.
    int n = int(::SendMessageA(h, CB_GETLBTEXTLEN, WPARAM(found), 0));
    CString item;
    char* p = item.GetBuffer(std::max(n, 0) + 1);
    ::SendMessageA(h, CB_GETLBTEXT, WPARAM(found), reinterpret_cast<LPARAM>(p));
    item.ReleaseBuffer();
    ::SetWindowTextA(h, item);
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    HWND h = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = int(::SendMessageA(h, LB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(h, LB_SETCURSEL, WPARAM(index), 0);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // The exchange runs in both directions and may be repeated, but a control is subclassed once;
    // one already attached is left alone.
    if (rControl.m_hWnd) return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(h)) pDX->Fail();
}

namespace {

template <class T>
void minMax(CDataExchange* pDX, T value, T minVal, T maxVal, const char* kind)
{
    // Checks only on a save, and both limits are allowed values. A failure does not return, as
    // failWith throws.
    if (!pDX->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString message;
    if constexpr (std::is_floating_point_v<T>)
        message.Format("Please enter %s between %g and %g.", kind, double(minVal), double(maxVal));
    else
        message.Format("Please enter %s between %lld and %lld.", kind, static_cast<long long>(minVal),
                       static_cast<long long>(maxVal));
    failWith(pDX, message);
}

} // namespace

// Call it right after the DDX_Text of the same field, since a failure returns the focus to the
// control prepared last. The other DDV functions need the same order.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    minMax(pDX, value, minVal, maxVal, "an integer");
}

void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal)
{
    minMax(pDX, value, minVal, maxVal, "an integer");
}

void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal)
{
    minMax(pDX, value, minVal, maxVal, "a number");
}

void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal)
{
    minMax(pDX, value, minVal, maxVal, "a number");
}

// Works in both directions: loading limits what can be typed into the edit, and saving checks the
// length.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (!pDX->m_bSaveAndValidate) {
        // Needs a DDX_Text just before it, which marks the last control as an edit; otherwise no
        // limit is set.
        if (pDX->m_hWndLastControl && pDX->m_bEditLastControl)
            ::SendMessageA(pDX->m_hWndLastControl, EM_LIMITTEXT, WPARAM(nChars), 0);
        return;
    }
    if (value.GetLength() <= nChars) return;
    CString message;
    message.Format("Please enter no more than %d characters.", nChars);
    failWith(pDX, message);
}
