/*
 * Extends the common open and save dialog with a preview picture, an information text and save
 * options. OnInitDialog fits the template's controls around the common ones, opens the thumbnail
 * cache and starts a timer; selection notices and timer ticks both end in OnFileNameChange, which
 * asks the provider chain for a text and a picture. Slow work runs in worker threads that answer
 * with WM_COMMAND numbers, and OnCommand shows their results and counts the running ones on the
 * dialog's own thread. On WM_DESTROY the dialog waits for that count to reach zero before it
 * closes the cache the workers read from.
 */
#include "kfiledialog.h"

#include "filedlg_ids.h"
#include "thumbcache/thumb_cache.h"
#include "kbl32c.h"
#include "kvl32c.h"
#include "mfc/app.h"
#include "win/gdi.h"
#include "win/kernel.h"

namespace filedlg {

namespace {

constexpr UINT_PTR kTimer = 100;

// Gives the control's rectangle in client coordinates of self, whichever window is its parent.
// MapWindowPoints treats the RECT as two points, hence the cast and the 2.
RECT rectIn(HWND self, HWND control)
{
    RECT r{};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, self, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The rectangle must be in client coordinates of the control's own parent, so rectangles for the
// common dialog's controls are mapped to that window first.
void moveTo(HWND control, const RECT& r)
{
    ::MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

} // namespace

void RegisterViewerMessages()
{
    // A registered name has the same number in every process of the session, so the results can be
    // dropped here: registering the name again gives the number back.
    for (const char* name : {"KavrenOAClearMark", "KavrenViewerOAExitApp", "KavrenViewerOAFileOpen",
                             "KavrenViewerOAOLEConnect", "KavrenViewerOAShowWindowApp"})
        ::RegisterWindowMessageA(name);
}

// ---- the preview control ------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPreviewStatic, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CPreviewStatic::SetImage(short image)
{
    // Just the number is kept. The picture itself belongs to CPreviewManager, which deletes it, so
    // a number must be replaced here once the manager has let it go.
    m_image = image;
    if (m_hWnd) Invalidate(TRUE);
}

void CPreviewStatic::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT r{};
    GetClientRect(&r);
    const int w = m_image ? KBLWidth(m_image) : 0;
    const int h = m_image ? KBLHeight(m_image) : 0;
    // Without a pen Rectangle fills one pixel less at the right and bottom, which is why both
    // fills below add 1 to those edges.
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    if (m_image && w > 0 && h > 0) {
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
        ::Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
        if (!KBLUseVFW()) KBLSet256PaletteToDC(dc, 0);
        RECT d{};
        // Centres the picture and takes one pixel off each side. In a client area 80 wide with w =
        // 80, left is 0 + 0 + 1 = 1 and right is 1 + 80 - 2 = 79, so columns 0 and 79 stay black.
        d.left = r.left + (r.right - r.left - w) / 2 + 1;
        d.top = r.top + (r.bottom - r.top - h) / 2 + 1;
        d.right = d.left + w - 2;
        d.bottom = d.top + h - 2;
        // A one-pixel black frame stays around the picture.
        KBLStretchBlt(dc, d, m_image, d, 2, SRCCOPY, 1);
        ::SelectObject(dc, oldBrush);
    } else {
        // With no picture the area takes the dialog's face colour and so looks empty. The brush is
        // made for this paint and must be out of the DC again before it is deleted.
        HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
        HGDIOBJ oldBrush = ::SelectObject(dc, face);
        ::Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
        ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        ::SelectObject(dc, oldBrush);
        ::DeleteObject(face);
    }
    ::SelectObject(dc, oldPen);
    ::EndPaint(m_hWnd, &ps);
}

// ---- the dialog ---------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CKFileDialog, CFileDialog)
ON_BN_CLICKED(IDC_VIEWER, ShowInViewer)
ON_BN_CLICKED(IDC_PREVIEW_CHECK, OnPreviewCheck)
ON_BN_CLICKED(IDC_PASSWORD, OnPasswordCheck)
ON_BN_CLICKED(IDC_COMPRESSED, OnCompressedCheck)
ON_BN_CLICKED(IDC_SELECTED, OnSelectedCheck)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_QUERYNEWPALETTE, OnQueryNewPalette)
ON_MESSAGE(WM_PALETTECHANGED, OnPaletteChanged)
END_MESSAGE_MAP()

CKFileDialog::CKFileDialog(BOOL openMode_, LPCSTR defExt, LPCSTR fileName, DWORD ofnFlags, LPCSTR filter, CWnd* parent,
                           CPreviewManager* providers_, int* previewFlag_, CString* comment, unsigned flags_,
                           LPCSTR title_, LPCSTR folder, int filterIndex, int password_, int selected_, int compressed_)
    : CFileDialog(openMode_, defExt, fileName, ofnFlags, filter, parent), title(nullptr), flags(flags_),
      password(password_), selected(selected_), compressed(compressed_), explorer(LOWORD(::GetVersion()) >= 4),
      openMode(openMode_), previewFlag(previewFlag_), providers(providers_), commentOut(comment)
{
    if (title_) {
        // The text is copied because title is read later, in OnInitDialog; it points into m_title,
        // which must not change after this.
        m_title = title_;
        title = m_title.c_str();
    }
    RegisterViewerMessages();
    // Without a caller's flag the preview starts switched on.
    previewOn = previewFlag ? *previewFlag : 1;
    if (comment) infoText = *comment;
    // The three options share one code: 0 hides the box, 1 is ticked and 2 is shown but not
    // ticked. Here the code becomes the 0 or 1 that DDX_Check needs.
    passwordOn = password == 1;
    selectedOn = selected == 1;
    compressedOn = compressed == 1;
    if (explorer) {
        // The template is shown as a child window inside the common dialog, so the common controls
        // are reached through GetParent and not through m_hWnd.
        m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
        if (flags & 0x4000) m_ofn.Flags &= ~OFN_OVERWRITEPROMPT;
        m_ofn.hInstance = AfxGetResourceHandle();
        m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_FILE_CHILD);
        if (folder) {
            // Copied as well, since lpstrInitialDir has to stay valid until the dialog has been
            // run.
            m_folder = folder;
            m_ofn.lpstrInitialDir = m_folder.c_str();
        }
        // Filter indexes count from 1, so 0 or a negative value selects the first filter.
        m_ofn.nFilterIndex = DWORD(filterIndex > 0 ? filterIndex : 1);
    }
}

CKFileDialog::~CKFileDialog()
{
    viewerLink.Disconnect();
}

void CKFileDialog::DoDataExchange(CDataExchange* pDX)
{
    // One list serves both directions: the base OnInitDialog fills the controls from the members,
    // and UpdateData(TRUE) in OnFileNameOK reads them back. The DDX_Control lines attach the
    // member objects, which the layout code in OnInitDialog relies on.
    CFileDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PREVIEW_CHECK, previewCheck);
    DDX_Control(pDX, IDC_PREVIEW, preview);
    DDX_Control(pDX, IDC_COMPRESSED, compressedCheck);
    DDX_Control(pDX, IDC_INFO_LABEL, infoLabel);
    DDX_Control(pDX, IDC_INFO_EDIT, infoEdit);
    DDX_Control(pDX, IDC_VIEWER, viewerButton);
    DDX_Text(pDX, IDC_INFO_EDIT, infoText);
    DDX_Check(pDX, IDC_PREVIEW_CHECK, previewOn);
    DDX_Check(pDX, IDC_PASSWORD, passwordOn);
    DDX_Check(pDX, IDC_COMPRESSED, compressedOn);
    DDX_Check(pDX, IDC_SELECTED, selectedOn);
}

BOOL CKFileDialog::OnInitDialog()
{
    // Has to come first: it runs the data exchange that gives preview, infoEdit and the other
    // members their windows.
    CFileDialog::OnInitDialog();
    HWND common = ::GetParent(m_hWnd);
    if (title && *title) ::SetWindowTextA(explorer ? common : m_hWnd, title);
    if (!explorer) return TRUE;

    // The common controls are measured in this child window's coordinates, so they can be compared
    // directly with the template's own controls. Results for common controls are mapped back
    // before they are moved.
    const RECT list = rectIn(m_hWnd, ::GetDlgItem(common, lst1));
    const RECT ok = rectIn(m_hWnd, ::GetDlgItem(common, IDOK));
    const RECT cancel = rectIn(m_hWnd, ::GetDlgItem(common, IDCANCEL));
    RECT nameEdit = rectIn(m_hWnd, ::GetDlgItem(common, edt1));
    const RECT nameLabel = rectIn(m_hWnd, ::GetDlgItem(common, stc3));
    RECT types = rectIn(m_hWnd, ::GetDlgItem(common, cmb1));

    if (!password) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PASSWORD), SW_HIDE);
    if (!selected) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SELECTED), SW_HIDE);
    if (!compressed) compressedCheck.ShowWindow(SW_HIDE);

    // The name box and the type list are stretched to the right edge of the file list.
    nameEdit.right = list.right;
    types.right = list.right;
    ::MapWindowPoints(m_hWnd, common, reinterpret_cast<POINT*>(&nameEdit), 2);
    moveTo(::GetDlgItem(common, edt1), nameEdit);
    RECT typesCommon = types;
    ::MapWindowPoints(m_hWnd, common, reinterpret_cast<POINT*>(&typesCommon), 2);
    // A combo's window keeps its dropped height: only the width changes.
    RECT combo{};
    ::GetWindowRect(::GetDlgItem(common, cmb1), &combo);
    ::SetWindowPos(::GetDlgItem(common, cmb1), nullptr, 0, 0, typesCommon.right - typesCommon.left,
                   combo.bottom - combo.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    RECT label = rectIn(m_hWnd, infoLabel.m_hWnd);
    const int labelWidth = label.right - label.left;
    // The label keeps its width and lines up with the file name label, while the information box
    // takes the left and right edges of the type list.
    label.left = nameLabel.left;
    label.right = label.left + labelWidth;
    moveTo(infoLabel.m_hWnd, label);
    RECT info = rectIn(m_hWnd, infoEdit.m_hWnd);
    info.left = types.left;
    info.right = types.right;
    moveTo(infoEdit.m_hWnd, info);
    infoEdit.SendMessage(EM_SETREADONLY, TRUE);

    RECT pv = rectIn(m_hWnd, preview.m_hWnd);
    const int pvHeight = pv.bottom - pv.top;
    // The preview starts level with the file list. It is moved even when hidden, because the
    // measuring below takes its size and centre from here.
    pv.top = list.top;
    pv.bottom = pv.top + pvHeight;
    moveTo(preview.m_hWnd, pv);
    if (!previewOn) preview.ShowWindow(SW_HIDE);

    // OK, Cancel and the viewer button form one column 23 pixels right of the list. With
    // list.right = 400 and an OK button 75 wide, they start at 423 and OK ends at 498.
    const int okLeft = list.right + 23;
    RECT okR{okLeft, ok.top, okLeft + (ok.right - ok.left), ok.bottom};
    RECT cancelR{okLeft, cancel.top, okLeft + (cancel.right - cancel.left), cancel.bottom};
    ::MapWindowPoints(m_hWnd, common, reinterpret_cast<POINT*>(&okR), 2);
    ::MapWindowPoints(m_hWnd, common, reinterpret_cast<POINT*>(&cancelR), 2);
    moveTo(::GetDlgItem(common, IDOK), okR);
    moveTo(::GetDlgItem(common, IDCANCEL), cancelR);
    RECT viewer = rectIn(m_hWnd, viewerButton.m_hWnd);
    viewer.left = okLeft;
    viewer.right = okLeft + (ok.right - ok.left);
    moveTo(viewerButton.m_hWnd, viewer);

    RECT check = rectIn(m_hWnd, previewCheck.m_hWnd);
    const int checkWidth = check.right - check.left;
    // Sets the check box under the preview, 2 pixels right of its middle. For a preview from 300
    // to 400 and a box 60 wide, centre is 352 and the box runs from 322 to 382.
    const int centre = (pv.left + pv.right) / 2 + 2;
    check.left = centre - checkWidth / 2;
    check.right = check.left + checkWidth;
    check.top = pv.bottom + 10;
    check.bottom = pv.bottom + 25;
    moveTo(previewCheck.m_hWnd, check);

    // The compressed option takes the place of the information box, and the child window then ends
    // 10 pixels below it.
    if (compressed) {
        infoEdit.ShowWindow(SW_HIDE);
        infoLabel.ShowWindow(SW_HIDE);
        RECT c = rectIn(m_hWnd, compressedCheck.m_hWnd);
        const int width = c.right - c.left;
        c.left = types.left;
        c.right = c.left + width;
        moveTo(compressedCheck.m_hWnd, c);
        RECT self{};
        GetClientRect(&self);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, self.right, c.bottom + 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    viewerButton.ShowWindow(SW_HIDE);

    // The preview cache of this library, beside the galleries' one.
    ThumbCacheSetFileName("prevcache.dat");
    // A missing cache, or one put aside as damaged, is made anew.
    preview.cacheReady = ThumbCacheOpenOrCreate(100, 11000) ? TRUE : FALSE;

    // Starts the one-second poll that OnTimer turns into OnFileNameChange.
    SetTimer(kTimer, 1000);
    // Measured now as well: the first selection notice comes before the
    // posted command.
    SendMessage(WM_COMMAND, FDC_MEASURE, 0);
    PostMessage(WM_COMMAND, FDC_MEASURE, 0);
    return TRUE;
}

void CKFileDialog::placePreview(int w, int h)
{
    // Works from the measured centre, so pictures of different sizes do not drift. With the centre
    // at 200 and w = 81, left is 200 - 40 = 160 and right is 241, which keeps the odd width.
    RECT r{previewCenterX - w / 2, previewCenterY - h / 2, 0, 0};
    r.right = r.left + w;
    r.bottom = r.top + h;
    moveTo(preview.m_hWnd, r);
}

void CKFileDialog::OnFileNameChange()
{
    // Outside explorer mode the template's controls are not set up, and without providers there is
    // nobody to ask.
    if (!explorer || !providers || !m_hWnd) return;
    const CString path = GetPathName();
    // When saving with a caller's comment, the box holds that comment and must not be overwritten
    // by file information.
    if (openMode || !commentOut) {
        CString text = providers->InfoText(path, m_hWnd);
        // The manager answers "!" for a path it was asked about last time, and the text on show
        // then stays.
        if (!(text == "!")) {
            infoText = text;
            infoEdit.SetWindowText(text);
        }
    }
    if (previewOn == 1) {
        const short image = providers->StartPreview(path, previewWidth, previewHeight, m_hWnd, preview.cacheReady);
        // -1 means the path has not changed. A 0 must still reach the control: the manager has
        // already deleted the old picture, and the new one comes later from a worker as FDC_IMAGE.
        if (image != -1) {
            placePreview(previewWidth, previewHeight);
            preview.SetImage(image);
        }
    }
}

BOOL CKFileDialog::OnFileNameOK()
{
    // Reads the controls into the members before the comment is handed back. Returning FALSE
    // accepts the name and lets the dialog close.
    UpdateData(TRUE);
    if (explorer && commentOut) *commentOut = infoText;
    return FALSE;
}

BOOL CKFileDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The whole wParam is compared, not just its low word. A button click has notification code 0,
    // so its wParam is the bare control id and can equal one of these numbers.
    switch (wParam) {
    case FDC_IMAGE: {
        // The worker sends the number as an unsigned short. A handle of -2 arrives as 65534 and
        // the cast to short makes it -2 again.
        const short image = short(lParam & 0xFFFF);
        if (image) {
            int w = KBLWidth(image), h = KBLHeight(image);
            // A picture that reports no size gets the measured preview size.
            if (w <= 0) w = previewWidth;
            if (h <= 0) h = previewHeight;
            placePreview(w, h);
            // The control gets the new number before the manager takes ownership and deletes the
            // picture it held until now.
            preview.SetImage(image);
            if (providers) providers->SetImage(image);
        }
        ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    case FDC_IS_CURRENT: {
        const char* asked = reinterpret_cast<const char*>(lParam);
        // stillCurrent in the workers waits for this answer and goes on only when it is 1. A null
        // path counts as not current.
        const BOOL same = asked && GetPathName() == asked;
        ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, same);
        return same;
    }
    // Workers change the count through messages, so it is touched on the dialog's thread alone and
    // needs no lock.
    case FDC_LOAD_STARTED: ++runningLoads; break;
    case FDC_LOAD_ENDED: --runningLoads; break;
    case FDC_INFO_TEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // The text lies in the worker's buffer, which is valid just until this message returns, so
        // it is copied.
        infoText = text ? text : "";
        if (infoEdit.m_hWnd) infoEdit.SetWindowText(infoText);
        return TRUE;
    }
    case FDC_MEASURE: {
        // The number is also the compressed box's click (lParam its window):
        // the measuring itself is no click.
        if (lParam) break;
        // These sizes go to the workers as the wanted picture size, and placePreview needs the
        // centre, so measuring must come before the first preview.
        const RECT r = rectIn(m_hWnd, preview.m_hWnd);
        previewWidth = r.right - r.left;
        previewHeight = r.bottom - r.top;
        previewCenterX = (r.left + r.right) / 2;
        previewCenterY = (r.top + r.bottom) / 2;
        return TRUE;
    }
    default: return CFileDialog::OnCommand(wParam, lParam);
    }
    return CFileDialog::OnCommand(wParam, lParam);
}

void CKFileDialog::OnPreviewCheck()
{
    previewOn = previewCheck.GetCheck();
    if (previewOn) {
        preview.ShowWindow(SW_SHOW);
        // Asks for the current file at once. If its path was already asked for, the manager
        // answers -1 and the picture still held is shown again.
        OnFileNameChange();
    } else {
        preview.ShowWindow(SW_HIDE);
    }
    // The caller's flag follows each click, whether the dialog is later accepted or cancelled.
    if (previewFlag) *previewFlag = previewOn;
}

void CKFileDialog::OnPasswordCheck()
{
    // Writes 1 or 2 and not 0, which stands for an option that is not offered.
    password = ::IsDlgButtonChecked(m_hWnd, IDC_PASSWORD) ? 1 : 2;
}

void CKFileDialog::OnSelectedCheck()
{
    selected = ::IsDlgButtonChecked(m_hWnd, IDC_SELECTED) ? 1 : 2;
}

void CKFileDialog::OnCompressedCheck()
{
    compressed = compressedCheck.GetCheck() ? 1 : 2;
}

void CKFileDialog::ShowInViewer()
{
    viewerLink.ShowInViewer(GetPathName(), m_hWnd);
}

void CKFileDialog::OnTimer(UINT_PTR id)
{
    // Catches name changes that come without a selection notice. Repeated ticks cost little, as
    // the manager turns away an unchanged path.
    OnFileNameChange();
    CFileDialog::OnTimer(id);
}

void CKFileDialog::OnDestroy()
{
    // Stopped before the base call, which leads to DefWindowProc and its waiting loop; a running
    // timer would go on feeding that loop.
    KillTimer(kTimer);
    CFileDialog::OnDestroy();
}

LRESULT CKFileDialog::OnQueryNewPalette(WPARAM, LPARAM)
{
    if (KBLUseVFW() || !preview.m_hWnd) return 0;
    HDC screen = ::GetDC(nullptr);
    // Colour depth is bits per pixel times planes, for example 8 * 1 = 8. Palettes matter only on
    // such a 256-colour screen.
    const int depth = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
    ::ReleaseDC(nullptr, screen);
    if (depth != 8) return 0;
    HDC dc = ::GetDC(preview.m_hWnd);
    const int changed = KBLSet256PaletteToDC(dc, 0);
    ::ReleaseDC(preview.m_hWnd, dc);
    if (!changed) return 0;
    preview.Invalidate(TRUE);
    return 1;
}

LRESULT CKFileDialog::OnPaletteChanged(WPARAM wParam, LPARAM)
{
    HWND changer = reinterpret_cast<HWND>(wParam);
    // A change made by this dialog or its preview is ignored; reacting to it would set off the
    // same message again.
    if (KBLUseVFW() || !preview.m_hWnd || changer == m_hWnd || changer == preview.m_hWnd) return 0;
    HDC dc = ::GetDC(preview.m_hWnd);
    if (KBLSet256PaletteToDC(dc, 0)) preview.Invalidate(TRUE);
    ::ReleaseDC(preview.m_hWnd, dc);
    return 0;
}

void CKFileDialog::waitForWorkers()
{
    // Workers use SendMessage to reach this thread, so it must go on handling messages while it
    // waits. Simply blocking on them would leave both sides stuck.
    if (runningLoads <= 0) return;
    HCURSOR wait = ::LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR old = ::SetCursor(wait);
    bool quit = false;
    int quitCode = 0;
    MSG msg;
    while (runningLoads > 0) {
        ::SetCursor(wait);
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        // GetMessage gives 0 for WM_QUIT and -1 for an error. An error ends the waiting without
        // the second loop.
        if (got <= 0) {
            // A quit met here belongs to the program: posted again below.
            quit = got == 0;
            quitCode = int(msg.wParam);
            break;
        }
        ::TranslateMessage(&msg);
        ::SetCursor(wait);
        ::DispatchMessageA(&msg);
        ::SetCursor(wait);
        // Requested again after each message, since several workers may still be loading.
        KBLBreakLoad();
        KVLBreakLoad();
    }
    // Workers still running answer no more questions: wait them out.
    while (quit && runningLoads > 0) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The quit is already noted, and a further one must not end this loop while workers
            // run.
            if (msg.message == WM_QUIT) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(10);
    }
    if (quit) ::PostQuitMessage(quitCode);
    ::SetCursor(old);
}

LRESULT CKFileDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Reached through the base OnDestroy while the window still exists, so workers can still send
    // to it. The cache is closed last because GetCachedPreview may be using it in a worker until
    // then.
    if (message == WM_DESTROY) {
        waitForWorkers();
        ::Sleep(500);
        ThumbCacheClose();
    }
    return CFileDialog::DefWindowProc(message, wParam, lParam);
}

} // namespace filedlg
