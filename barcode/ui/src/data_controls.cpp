// The data edit's character menu and the auto-repeat button.
#include "barcode/ui/data_controls.h"

#include "barcode/bc_common.h"
#include "barcode/ui/char_sets.h"
#include "barcode/ui/dialog_base.h"

#include "mfc/app.h"
#include "win/user.h"

#include <string>

namespace {

// Supplies resource strings and two subclassed controls: an edit whose right click opens a menu of
// characters to insert, and a button that repeats its click while held. The menu depends on the
// edit's filter mode, and the chosen text goes in at the selection. The button runs a timer from
// press to release and sends its parent the same command as a real click.
bool LoadFromResources(UINT id, std::string* out)
{
    // LoadStringA cuts longer strings to fit, leaving at most 254 characters and the terminating
    // zero.
    char buf[255] = {};
    const int n = ::LoadStringA(AfxGetResourceHandle(), id, buf, sizeof buf);
    // A missing or empty string reports failure and leaves the output untouched.
    if (n <= 0) return false;
    out->assign(buf, size_t(n));
    return true;
}

void AppendItems(HMENU menu, const std::vector<EditMenuItem>& items)
{
    for (const EditMenuItem& item : items)
        ::AppendMenuA(menu, MF_STRING | (item.columnBreak ? MF_MENUBREAK : 0), item.command, item.label.c_str());
}

} // namespace

void InstallResourceStringLoader()
{
    SetBarCodeStringLoader(&LoadFromResources);
}

// ---- CCode128Edit --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCode128Edit, CEdit)
ON_WM_RBUTTONDOWN()
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
END_MESSAGE_MAP()

INT CCode128Edit::SetFilterMode(INT mode)
{
    // The clamped mode is stored and returned, so the caller can see which one took effect.
    m_mode = ClampFilterMode(mode);
    return m_mode;
}

UINT CCode128Edit::RunCharacterMenu(POINT screen)
{
    const EditMenuModel model = BuildEditMenu(m_mode);
    HMENU main = ::CreatePopupMenu();
    AppendItems(main, model.items);
    for (const EditMenuPopup& popup : model.popups) {
        HMENU sub = ::CreatePopupMenu();
        AppendItems(sub, popup.items);
        ::AppendMenuA(main, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), popup.label.c_str());
    }
    if (model.hasExtraItem) ::AppendMenuA(main, MF_STRING, model.extraItem.command, model.extraItem.label.c_str());
    // TPM_RETURNCMD makes the call wait and return the chosen command, or 0 if the menu is
    // dismissed, instead of sending WM_COMMAND.
    const UINT command = UINT(::TrackPopupMenu(main, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                               screen.x, screen.y, 0, m_hWnd, nullptr));
    ::DestroyMenu(main); // with its submenus
    if (command) {
        const std::string text = EditMenuInsertText(m_mode, command);
        // Replaces the selection like typing does, so EN_UPDATE follows and the edit counts as
        // modified. FALSE keeps the insertion out of undo.
        if (!text.empty()) ReplaceSel(text.c_str(), FALSE);
    }
    return command;
}

void CCode128Edit::OnRButtonDown(UINT, CPoint point)
{
    RECT wr{};
    GetWindowRect(&wr);
    // Default is not called, so the edit's own handling of the press does not run.
    RunCharacterMenu({wr.left + point.x, wr.top + point.y});
}

LRESULT CCode128Edit::OnContextMenu(WPARAM, LPARAM lParam)
{
    // From the mouse, the character menu has run at the button-down: the
    // edit's own menu would follow it as a second one.
    if (lParam != LPARAM(-1)) return 0;
    // From the keyboard (the menu key, Shift+F10): the character menu below the edit.
    RECT wr{};
    GetWindowRect(&wr);
    RunCharacterMenu({wr.left + 2, wr.bottom});
    return 0;
}

// ---- CAutoRepeatButton ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAutoRepeatButton, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_ENABLE, OnEnable)
END_MESSAGE_MAP()

void CAutoRepeatButton::StopRepeat()
{
    // Zero means no timer is running, so this may be called at any time.
    if (!m_timer) return;
    KillTimer(m_timer);
    m_timer = 0;
}

void CAutoRepeatButton::OnLButtonDown(UINT, CPoint)
{
    // Ends a repeat still running before the new timer's ID is stored.
    StopRepeat();
    m_timer = SetTimer(kRepeatTimer, kRepeatMs);
    Default();
}

void CAutoRepeatButton::OnLButtonUp(UINT, CPoint)
{
    // Default produces the normal click on release, so a press shorter than one interval still
    // counts once. The timer is gone by then and cannot add another.
    StopRepeat();
    Default();
}

void CAutoRepeatButton::OnTimer(UINT_PTR id)
{
    // Timers other than the repeat timer are left to the default handling.
    if (!m_timer || id != m_timer) {
        Default();
        return;
    }
    // The handler may disable this button, for instance at the counter's end; OnEnable then stops
    // the repeat within this call.
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
}

void CAutoRepeatButton::OnMouseMove(UINT, CPoint point)
{
    RECT rc{};
    GetClientRect(&rc);
    // Right and bottom lie just outside the client area. Once the pointer has left, moving back
    // does not resume the repeat; that takes a new press.
    if (point.x < rc.left || point.y < rc.top || point.x >= rc.right || point.y >= rc.bottom) StopRepeat();
    Default();
}

LRESULT CAutoRepeatButton::OnEnable(WPARAM wParam, LPARAM)
{
    // A disabled button gets no mouse release, so the timer has to end here.
    if (!wParam) StopRepeat();
    return Default();
}
