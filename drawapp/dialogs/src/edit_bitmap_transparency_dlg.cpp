// The Edit Bitmap Transparency dialog (template 1847, toolbar 1884).
#include "dialogs/edit_bitmap_transparency_dlg.h"

#include "kbl32c.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"

#include <algorithm>

namespace {

constexpr const char* kTranspKey = "Dialogs\\TranspImg";
constexpr UINT kToolBarResource = 1884;
constexpr UINT kClearQuestion = 2195;
constexpr int kZoomItem = 13, kToleranceItem = 6, kLastItem = 19;
// Runs in step with the strings put in the zoom combo box: entry 2 is 100 here and "100%" there.
// The zoom indexes the image window reports are used on the same list.
constexpr int kZooms[] = {25, 50, 100, 200, 400, 800, 1600};
constexpr UINT kCommandTable[14] = {20301, 20296, 20298, 20308, 20299, 20311, 26003,
                                    20309, 20302, 20297, 20295, 20293, 20300, 20294};

} // namespace

BEGIN_MESSAGE_MAP(CEditBitmapTransparencyDlg, CDialog)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

CEditBitmapTransparencyDlg::CEditBitmapTransparencyDlg(CWnd* parent, short source) : CDialog(IDD, parent)
{
    // The template holds the image window: its class exists before the dialog.
    RegisterImageWindowClass();
    // Edits a copy, so the source image stays as it is. A transparency mask is copied into m_hMask
    // first and then detached from the image, which leaves two separate handles to work with.
    m_hImage = source ? KBLCreateImageFrom(source, 0) : 0;
    if (m_hImage && KBLIsImageTransparent(m_hImage)) {
        m_hMask = KBLCreateImageFrom(KBLGetImageTransparentImageEx(m_hImage), 1);
        KBLSetImageTransparentEx(m_hImage, 0);
    }
}

CEditBitmapTransparencyDlg::~CEditBitmapTransparencyDlg()
{
    delete m_pZoomCombo;
    delete m_pToleranceEdit;
    if (m_hMask) KBLDeleteImage(m_hMask);
    if (m_hImage) KBLDeleteImage(m_hImage);
}

// Looks the window up at each call and gives null before the dialog exists or when the control has
// no permanent CImageMaskWnd object. The callers check for that.
CImageMaskWnd* CEditBitmapTransparencyDlg::ImageWindow() const
{
    HWND window = m_hWnd ? ::GetDlgItem(m_hWnd, ID_IMAGE) : nullptr;
    return window ? dynamic_cast<CImageMaskWnd*>(CWnd::FromHandlePermanent(window)) : nullptr;
}

// Without a toolbar this and the next two queries answer FALSE, and the three setters after them
// do nothing.
BOOL CEditBitmapTransparencyDlg::IsChecked(UINT command) const
{
    return m_ToolBar.m_hWnd && ::SendMessageA(m_ToolBar.m_hWnd, TB_ISBUTTONCHECKED, command, 0) != 0;
}

BOOL CEditBitmapTransparencyDlg::IsEnabled(UINT command) const
{
    return m_ToolBar.m_hWnd && ::SendMessageA(m_ToolBar.m_hWnd, TB_ISBUTTONENABLED, command, 0) != 0;
}

BOOL CEditBitmapTransparencyDlg::IsPressed(UINT command) const
{
    return m_ToolBar.m_hWnd && ::SendMessageA(m_ToolBar.m_hWnd, TB_ISBUTTONPRESSED, command, 0) != 0;
}

void CEditBitmapTransparencyDlg::check(UINT command, BOOL on)
{
    if (m_ToolBar.m_hWnd) ::SendMessageA(m_ToolBar.m_hWnd, TB_CHECKBUTTON, command, MAKELPARAM(on, 0));
}

void CEditBitmapTransparencyDlg::enable(UINT command, BOOL on)
{
    if (m_ToolBar.m_hWnd) ::SendMessageA(m_ToolBar.m_hWnd, TB_ENABLEBUTTON, command, MAKELPARAM(on, 0));
}

void CEditBitmapTransparencyDlg::press(UINT command, BOOL on)
{
    if (m_ToolBar.m_hWnd) ::SendMessageA(m_ToolBar.m_hWnd, TB_PRESSBUTTON, command, MAKELPARAM(on, 0));
}

BOOL CEditBitmapTransparencyDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    std::copy(std::begin(kCommandTable), std::end(kCommandTable), m_Commands);
    if (!RegisterImageWindowClass()) return TRUE;
    // Runs on each path below, also when the toolbar, the zoom list or the tolerance box could not
    // be created. The dialog then still gets its place and its image.
    auto finish = [this] {
        // 6. the stored place, clamped to the work area, and the tolerance.
        const HDC screen = ::GetDC(nullptr);
        const int sw = ::GetDeviceCaps(screen, HORZRES), sh = ::GetDeviceCaps(screen, VERTRES);
        ::ReleaseDC(nullptr, screen);
        RECT place{LoadRegInt(kTranspKey, "Position Left", sw / 4, 0, 0, 0),
                   LoadRegInt(kTranspKey, "Position Top", sh / 4, 0, 0, 0),
                   LoadRegInt(kTranspKey, "Position Right", sw * 3 / 4, 0, 0, 0),
                   LoadRegInt(kTranspKey, "Position Bottom", sh * 3 / 4, 0, 0, 0)};
        RECT work{0, 0, sw, sh};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // A stored place off the screen (another monitor, a smaller screen)
        // comes back inside the work area.
        const LONG w = std::min<LONG>(std::max<LONG>(place.right - place.left, 200), work.right - work.left);
        // The size is fixed before the position. It is at least 200 but no larger than the work
        // area, which keeps the upper bound of the clamps below from falling under the lower one.
        // A stored left of 2500 and right of 3300 in a work area from 0 to 1920 gives width 800
        // and left 1120.
        const LONG h = std::min<LONG>(std::max<LONG>(place.bottom - place.top, 200), work.bottom - work.top);
        const LONG x = std::clamp<LONG>(place.left, work.left, work.right - w);
        const LONG y = std::clamp<LONG>(place.top, work.top, work.bottom - h);
        ::SetWindowPos(m_hWnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        const int tolerance = LoadRegInt(kTranspKey, "Tolerance", 20, 0, 0, 0);
        if (m_pToleranceEdit) m_pToleranceEdit->SetPos(float(std::clamp(tolerance, 0, 255)));
        // 8. the image window.
        if (CImageMaskWnd* image = ImageWindow()) {
            image->SetTolerance(m_pToleranceEdit ? int(m_pToleranceEdit->GetPos()) : 20);
            image->SetZoom(100);
            image->SetImages(m_hImage, m_hMask, TRUE);
            image->PushHistory();
        }
        // Called directly, because a window whose size did not change gets no WM_SIZE.
        layout();
    };
    // 2. the bar.
    if (!m_ToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM) ||
        !m_ToolBar.LoadToolBar(kToolBarResource)) {
        finish();
        return TRUE;
    }
    m_ToolBar.SetBarStyle(m_ToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
    // 3. button styles and states.
    for (int i = 0; i <= 4; ++i) m_ToolBar.SetButtonStyle(i, TBBS_CHECKGROUP);
    // For a separator the last argument is its width. The 49 and 62 pixels leave room for the
    // tolerance box, 2 + 45 wide, and the zoom list, 58 wide, which are placed over these gaps.
    m_ToolBar.SetButtonInfo(kToleranceItem, ID_TOLERANCE, TBBS_SEPARATOR, 49);
    m_ToolBar.SetButtonStyle(8, TBBS_CHECKGROUP);
    m_ToolBar.SetButtonStyle(9, TBBS_CHECKGROUP);
    m_ToolBar.SetButtonInfo(kZoomItem, ID_ZOOM, TBBS_SEPARATOR, 62);
    check(CMD_RECTANGLE, TRUE);
    check(CMD_ADD, TRUE);
    enable(CMD_UNDO, FALSE);
    enable(CMD_REDO, FALSE);
    // 4. the zoom list.
    RECT item{};
    m_ToolBar.GetItemRect(kZoomItem, &item);
    m_pZoomCombo = new CComboBox;
    // The 1000 pixels are room for the dropped list, not the height of the closed box.
    if (!m_pZoomCombo->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                              CRect(item.left, item.top, item.left + 58, item.top + 1000), &m_ToolBar, ID_ZOOM)) {
        // The pointer is nulled along with the delete: later code takes null for a missing
        // control, and the destructor deletes whatever the pointer still holds.
        delete m_pZoomCombo;
        m_pZoomCombo = nullptr;
        finish();
        return TRUE;
    }
    m_pZoomCombo->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    for (const char* zoom : {"25%", "50%", "100%", "200%", "400%", "800%", "1600%"}) m_pZoomCombo->AddString(zoom);
    m_pZoomCombo->SetCurSel(2);
    // 5. the tolerance box.
    m_ToolBar.GetItemRect(kToleranceItem, &item);
    m_pToleranceEdit = new CSpinEdit;
    if (!m_pToleranceEdit->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                  CRect(item.left + 2, item.top, item.left + 2 + 45, item.top + 20), &m_ToolBar,
                                  ID_TOLERANCE, 0, 255, 1, 0, FALSE)) {
        delete m_pToleranceEdit;
        m_pToleranceEdit = nullptr;
        finish();
        return TRUE;
    }
    m_pToleranceEdit->SetSpinRange(0, 255, 1, 0, FALSE);
    m_pToleranceEdit->SetFormat("%3.0f");
    m_pToleranceEdit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    ::SetWindowLongPtrA(m_pToleranceEdit->m_hWnd, GWL_EXSTYLE,
                        ::GetWindowLongPtrA(m_pToleranceEdit->m_hWnd, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // Needs the tolerance box, which it fills from the registry, and goes before the tool
    // selection so that the images are in place.
    finish();
    selectMaskTool(CImageMaskWnd::TOOL_RECTANGLE);
    return TRUE;
}

// Mask tools work in Add or Subtract mode, so both buttons are enabled. The checked state of the
// tool's own button is left to the toolbar's check group.
void CEditBitmapTransparencyDlg::selectMaskTool(int tool)
{
    press(CMD_ZOOM_IN, FALSE);
    press(CMD_PAN, FALSE);
    enable(CMD_ADD, TRUE);
    enable(CMD_SUBTRACT, TRUE);
    if (CImageMaskWnd* image = ImageWindow()) image->SetTool(tool);
}

// Zoom and pan show as pressed, not checked, so checked tool buttons have to be released by hand.
// Add and Subtract stay disabled until selectMaskTool enables them again.
void CEditBitmapTransparencyDlg::selectViewTool(UINT command, int tool)
{
    for (int i = 0; i < 6; ++i)
        if (IsChecked(m_Commands[i])) check(m_Commands[i], FALSE);
    press(CMD_ZOOM_IN, command == CMD_ZOOM_IN);
    press(CMD_PAN, command == CMD_PAN);
    enable(CMD_ADD, FALSE);
    enable(CMD_SUBTRACT, FALSE);
    if (CImageMaskWnd* image = ImageWindow()) image->SetTool(tool);
}

// Takes toolbar buttons, the two controls on the bar and the image window's notifications alike,
// and PreTranslateMessage calls it directly for the undo and redo keys. The cases allow for a
// missing image window, zoom list or tolerance box.
BOOL CEditBitmapTransparencyDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    CImageMaskWnd* image = ImageWindow();
    switch (id) {
    case CMD_RECTANGLE: selectMaskTool(CImageMaskWnd::TOOL_RECTANGLE); return TRUE;
    case CMD_ELLIPSE: selectMaskTool(CImageMaskWnd::TOOL_ELLIPSE); return TRUE;
    case CMD_LASSO: selectMaskTool(CImageMaskWnd::TOOL_LASSO); return TRUE;
    case CMD_COLOR: selectMaskTool(CImageMaskWnd::TOOL_COLOR); return TRUE;
    case CMD_WAND: selectMaskTool(CImageMaskWnd::TOOL_WAND); return TRUE;
    case CMD_ZOOM_IN: selectViewTool(CMD_ZOOM_IN, CImageMaskWnd::TOOL_ZOOM); return TRUE;
    case CMD_PAN: selectViewTool(CMD_PAN, CImageMaskWnd::TOOL_PAN); return TRUE;
    case CMD_ZOOM_OUT:
        if (image) {
            image->ZoomOut();
            if (m_pZoomCombo) m_pZoomCombo->SetCurSel(image->GetZoomIndex());
        }
        return TRUE;
    case CMD_ADD:
    case CMD_SUBTRACT:
        // Reads the Add button after the click has changed it, so one line serves both commands: 1
        // for Add, 0 for Subtract.
        if (image) image->SetMode(IsChecked(CMD_ADD) ? 1 : 0);
        return TRUE;
    case CMD_INVERT:
        if (image) image->InvertMask();
        return TRUE;
    case CMD_CLEAR: {
        CString text;
        text.LoadString(kClearQuestion);
        // History gets an entry only when the user agreed and ClearMask gave a nonzero result, so
        // a refusal adds no undo step.
        if (::MessageBoxA(m_hWnd, text, nullptr, MB_OKCANCEL | MB_ICONQUESTION) == IDOK && image && image->ClearMask())
            image->PushHistory();
        return TRUE;
    }
    case CMD_UNDO:
        if (image) image->Undo();
        return TRUE;
    case CMD_REDO:
        if (image) image->Redo();
        return TRUE;
    case CMD_OK:
    case CMD_CANCEL:
        if (image) image->SetFocus();
        if (id == CMD_OK)
            OnOK();
        else
            OnCancel();
        return TRUE;
    case ID_ZOOM:
        if (code == CBN_SELCHANGE && m_pZoomCombo && image) {
            const int at = m_pZoomCombo->GetCurSel();
            if (at >= 0 && at < 7) image->ZoomAround(kZooms[at]);
        }
        return TRUE;
    case ID_TOLERANCE:
        if (code == EN_CHANGE && m_pToleranceEdit && image)
            image->SetTolerance(std::clamp(int(m_pToleranceEdit->GetPos()), 0, 255));
        return TRUE;
    // The image window's notifications: the state in the second parameter.
    case CImageMaskWnd::NOTIFY_CLEAR: enable(CMD_CLEAR, lParam != 0); return TRUE;
    case CImageMaskWnd::NOTIFY_ZOOM:
        // Setting the selection from code sends no CBN_SELCHANGE, so this does not come back as a
        // zoom command.
        if (m_pZoomCombo) m_pZoomCombo->SetCurSel(int(lParam));
        return TRUE;
    case CImageMaskWnd::NOTIFY_REDO: enable(CMD_REDO, lParam != 0); return TRUE;
    case CImageMaskWnd::NOTIFY_UNDO: enable(CMD_UNDO, lParam != 0); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

// Sees keys before the focused control does. Ctrl+Z and Ctrl+Y are swallowed when their button is
// enabled; otherwise they go on to the base class, as Shift does.
BOOL CEditBitmapTransparencyDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        if (::GetKeyState(VK_CONTROL) & 0x8000) {
            if (pMsg->wParam == 0x5A && IsEnabled(CMD_UNDO)) {
                OnCommand(CMD_UNDO, 0);
                return TRUE;
            }
            if (pMsg->wParam == 0x59 && IsEnabled(CMD_REDO)) {
                OnCommand(CMD_REDO, 0);
                return TRUE;
            }
        }
        // Shift swaps Add and Subtract once per press, not on the key's repeat.
        if ((::GetKeyState(VK_SHIFT) & 0x8000) && !IsPressed(CMD_ZOOM_IN) && !m_bKeyHeld) {
            const BOOL add = !IsChecked(CMD_ADD);
            check(CMD_ADD, add);
            check(CMD_SUBTRACT, !add);
            if (CImageMaskWnd* image = ImageWindow()) image->SetMode(add ? 1 : 0);
        }
        // Set by any key press that gets this far, not just Shift, and cleared by any release. A
        // Shift pressed while another key is held therefore swaps nothing.
        m_bKeyHeld = TRUE;
    } else if (pMsg->message == WM_KEYUP) {
        m_bKeyHeld = FALSE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// Runs for OK and Cancel alike and needs the window to be there still. Right and bottom edges are
// stored, not the size; the next start works out width and height from them.
void CEditBitmapTransparencyDlg::saveSettings()
{
    RECT place{};
    ::GetWindowRect(m_hWnd, &place);
    SaveRegInt(kTranspKey, "Position Left", place.left, 0);
    SaveRegInt(kTranspKey, "Position Top", place.top, 0);
    SaveRegInt(kTranspKey, "Position Right", place.right, 0);
    SaveRegInt(kTranspKey, "Position Bottom", place.bottom, 0);
    if (m_pToleranceEdit) SaveRegInt(kTranspKey, "Tolerance", int(m_pToleranceEdit->GetPos()), 0);
}

void CEditBitmapTransparencyDlg::OnOK()
{
    saveSettings();
    CImageMaskWnd* image = ImageWindow();
    // The mask copy belongs to this method until it is attached to the result. If there is no
    // result to take it, it is deleted here.
    const short mask = image ? image->GetMaskCopy() : 0;
    // A fresh copy, because the destructor deletes m_hImage but leaves m_hResult alone. A mask of
    // 0 gives a result without transparency.
    m_hResult = m_hImage ? KBLCreateImageFrom(m_hImage, 0) : 0;
    if (m_hResult)
        KBLSetImageTransparentEx(m_hResult, mask);
    else if (mask)
        KBLDeleteImage(mask);
    EndDialog(IDOK);
}

void CEditBitmapTransparencyDlg::OnCancel()
{
    saveSettings();
    EndDialog(IDCANCEL);
}

void CEditBitmapTransparencyDlg::layout()
{
    HWND ok = ::GetDlgItem(m_hWnd, IDOK), cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
    // WM_SIZE can arrive while the dialog is still being created, before the bar and the buttons
    // exist.
    if (!m_ToolBar.m_hWnd || !ok || !cancel) return;
    RECT client{}, bar{}, okRect{}, cancelRect{};
    ::GetClientRect(m_hWnd, &client);
    ::GetWindowRect(m_ToolBar.m_hWnd, &bar);
    ::GetWindowRect(ok, &okRect);
    ::GetWindowRect(cancel, &cancelRect);
    const int barH = bar.bottom - bar.top, okW = okRect.right - okRect.left, okH = okRect.bottom - okRect.top;
    const int cancelW = cancelRect.right - cancelRect.left, cancelH = cancelRect.bottom - cancelRect.top;
    // For a client area of 600 by 400, a bar of 30 and buttons of 75 by 23, OK goes to 213, 367
    // and Cancel to 312, 367. The image window starts at 29, one pixel up into the bar, and is 400
    // - 30 - 23 - 20 = 327 high, so it ends 11 pixels above the buttons.
    const int centre = client.right / 2;
    ::MoveWindow(m_ToolBar.m_hWnd, 0, 0, client.right, barH, TRUE);
    ::MoveWindow(ok, centre - 12 - okW, client.bottom - 10 - okH, okW, okH, TRUE);
    ::MoveWindow(cancel, centre + 12, client.bottom - 10 - cancelH, cancelW, cancelH, TRUE);
    if (HWND image = ::GetDlgItem(m_hWnd, ID_IMAGE))
        ::MoveWindow(image, 0, barH - 1, client.right, client.bottom - barH - okH - 20, TRUE);
}

void CEditBitmapTransparencyDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    layout();
}

// This message can also come before the bar is created, hence the fixed 600. Later the width keeps
// the last toolbar button in view, with 50 pixels to spare.
void CEditBitmapTransparencyDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    RECT last{};
    if (m_ToolBar.m_hWnd) m_ToolBar.GetItemRect(kLastItem, &last);
    info->ptMinTrackSize.x = m_ToolBar.m_hWnd ? last.right + 50 : 600;
    info->ptMinTrackSize.y = 200;
}

void CEditBitmapTransparencyDlg::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The size grip in the bottom-right corner.
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    HPEN grey = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_GRAYTEXT));
    HPEN light = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    HGDIOBJ old = ::SelectObject(dc, grey);
    for (int i = 0; i < 4; ++i) {
        // Gives 2, 6, 10 and 14: four diagonals, with the light line one pixel further from the
        // corner than the grey one.
        const int d = 4 * i + 2;
        ::SelectObject(dc, grey);
        ::MoveToEx(dc, client.right - d, client.bottom - 1, nullptr);
        ::LineTo(dc, client.right, client.bottom - 1 - d);
        ::SelectObject(dc, light);
        ::MoveToEx(dc, client.right - d - 1, client.bottom - 1, nullptr);
        ::LineTo(dc, client.right, client.bottom - 2 - d);
    }
    ::SelectObject(dc, old);
    ::DeleteObject(grey);
    ::DeleteObject(light);
    ::EndPaint(m_hWnd, &ps);
}
