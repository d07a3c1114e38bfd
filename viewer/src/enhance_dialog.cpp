// The photo-enhancement dialog (see enhance_dialog.h).
#include "enhance_dialog.h"

#include "app.h"
#include "app_services.h"
#include "libraries.h"
#include "res/resource.h"

#include "kbl32c.h"
#include "win/module.h"

namespace kpv {

namespace {

// Runs a photo-enhancement dialog with a before and an after preview. The constructor loads the
// bridge library and takes its functions; OnInitDialog restores the stored settings and makes a
// reduced copy of the picture. A click on an option reaches UpdateControls, which reads the
// controls and enhances a fresh copy of that reduced picture for the after button. OnOK stores the
// settings and enhances a copy at full size, so the caller's picture is not changed. Image handles
// are shorts: 0 means none, and the two preview pictures must outlive the buttons' use of them.
constexpr const char* kSettings = "Dialogs\\VTI";
// The position in this array is the filter number kept in m_filter, stored in the settings and
// passed to the bridge, so the order must not change.
const int kFilterIds[] = {IDC_ENHANCE_FILTER0, IDC_ENHANCE_FILTER1, IDC_ENHANCE_FILTER2, IDC_ENHANCE_FILTER3,
                          IDC_ENHANCE_FILTER4};

} // namespace

// ---- picture button -----------------------------------------------------------------------------------

void CImageButton::SetImage(short image)
{
    // Before the window exists the handle is just remembered; afterwards UpdateWindow paints at
    // once, so the button shows the change before the call returns.
    m_image = image;
    if (!m_hWnd) return;
    Invalidate(TRUE);
    UpdateWindow();
}

// Paints the picture first, then takes its rectangle out of the clip and fills the rest white, so
// the picture is not painted over and does not flicker.
void CImageButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    ::DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    // Saved because the clip is narrowed twice below; RestoreDC gives the caller back its own
    // clip.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
    if (m_image) {
        const int w = KBLWidth(m_image), h = KBLHeight(m_image);
        // In a button 100 wide from 0, a picture 60 wide starts at 20. One 130 wide starts at -15,
        // and the clip two pixels inside the button trims both sides.
        const int x = r.left + ((r.right - r.left) - w) / 2, y = r.top + ((r.bottom - r.top) - h) / 2;
        // The clip is in the button's own coordinates: the picture's place.
        const RECT dest{x, y, x + w, y + h};
        KBLBitBlt(dc, dest, m_image, dest, 2, SRCCOPY, 0);
        ::ExcludeClipRect(dc, dest.left, dest.top, dest.right, dest.bottom);
    }
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::RestoreDC(dc, saved);
}

// ---- image-list static ----------------------------------------------------------------------------------

BOOL CImageStatic::CreateImageList(UINT bitmapId, int width, COLORREF mask)
{
    // Dropping the old list first lets the method be called again; if the bitmap fails to load,
    // the static has no list and draws nothing.
    m_images.DeleteImageList();
    m_images.m_hImageList =
        ::ImageList_LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmapId), width, 0, mask, IMAGE_BITMAP, 0);
    if (m_hWnd) Invalidate(TRUE);
    return m_images.m_hImageList != nullptr;
}

BOOL CImageStatic::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // BeginPaint and EndPaint run even without a list, since they mark the window as painted;
    // otherwise WM_PAINT would keep coming.
    if (message == WM_PAINT) {
        PAINTSTRUCT ps{};
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        if (m_images.m_hImageList) ::ImageList_Draw(m_images.m_hImageList, 0, dc, 0, 0, ILD_NORMAL);
        ::EndPaint(m_hWnd, &ps);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CStatic::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- dialog --------------------------------------------------------------------------------------------------

CImageEnhanceDlg::CImageEnhanceDlg(CWnd* parent, short picture) : CDialog(IDD_ENHANCE, parent), m_picture(picture)
{
    // By full path from the module folder; its functions only when it answers
    // for this block's size and gives them.
    m_bridge = ::LoadLibraryA(ModulePath("VtiBridge.dll").c_str());
    // Without the bridge the dialog still opens: enhance answers FALSE and OnOK leaves the result
    // 0.
    if (!m_bridge) return;
    auto get = reinterpret_cast<VtiGetInterfaceProc>(::GetProcAddress(m_bridge, "VtiGetInterface"));
    // The size goes in with the call and is compared again after it, so a bridge built for another
    // layout of the block is refused.
    m_interface.size = sizeof m_interface;
    if (!get || !get(&m_interface) || m_interface.size != sizeof m_interface || !m_interface.autoEnhance ||
        !m_interface.manualEnhance) {
        // The function pointers lead into the library, so they are cleared before it is unloaded;
        // a null m_bridge then marks the bridge as absent for the other methods.
        m_interface = VtiInterface{};
        ::FreeLibrary(m_bridge);
        m_bridge = nullptr;
    }
}

// Frees the two preview pictures but not m_result, which belongs to the caller after OK.
CImageEnhanceDlg::~CImageEnhanceDlg()
{
    m_interface = VtiInterface{};
    if (m_bridge) ::FreeLibrary(m_bridge);
    if (m_reduced) KBLDeleteImage(m_reduced);
    if (m_enhanced) KBLDeleteImage(m_enhanced);
}

BOOL CImageEnhanceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_autoEnhance = LoadAppRegInt(kSettings, "AutoEnhance", 0, 0, 1);
    m_colorCast = LoadAppRegBOOL(kSettings, "ColorCast", FALSE);
    m_sharp = LoadAppRegBOOL(kSettings, "Sharp", FALSE);
    m_vivid = LoadAppRegBOOL(kSettings, "Vivid", FALSE);
    // m_filter indexes kFilterIds in writeControls, so it must lie between 0 and 4.
    m_filter = LoadAppRegInt(kSettings, "Filter", 0, 0, 4);
    m_logo.SubclassDlgItem(IDC_ENHANCE_LOGO, this);
    m_logo.SetStretch(FALSE);
    if (const short logo = LoadImageFromBundle(m_hWnd, 1, TRUE); logo > 0) {
        RECT r{};
        ::GetWindowRect(m_logo.m_hWnd, &r);
        // The logo keeps the right and top edges of its control and grows to the left: with the
        // right edge at 300 and a width of 120 it starts at 180.
        POINT topRight{r.right, r.top};
        ::ScreenToClient(m_hWnd, &topRight);
        const int w = KBLWidth(logo), h = KBLHeight(logo);
        ::MoveWindow(m_logo.m_hWnd, topRight.x - w, topRight.y, w, h, TRUE);
        m_logo.SetImage(logo);
    }
    m_link.SubclassDlgItem(IDC_ENHANCE_LINK, this);
    m_link.SetURL(LoadText(IDS_ENHANCE_ADDRESS));
    m_list.SubclassDlgItem(IDC_ENHANCE_LIST, this);
    m_list.CreateImageList(IDB_ENHANCE_LIST, 22, RGB(0xC0, 0xC0, 0xC0));
    m_before.SubclassDlgItem(IDC_ENHANCE_BEFORE, this);
    m_after.SubclassDlgItem(IDC_ENHANCE_AFTER, this);
    // The controls must show the stored settings before UpdateControls runs below, because that
    // reads the controls back into the members.
    writeControls();
    RECT box{};
    ::GetClientRect(m_before.m_hWnd, &box);
    // Two pixels on each side are left to the sunken edge, matching the clip in DrawItem.
    const int bw = box.right - 4, bh = box.bottom - 4;
    int w = KBLWidth(m_picture), h = KBLHeight(m_picture);
    // Scales by the larger ratio so that both sides fit: 800 x 600 in a box of 200 x 100 gives
    // ratios 4 and 6, and dividing by 6 gives 133 x 100. A picture that exceeds the box in one
    // direction alone keeps its size and is clipped by the button.
    if (w > bw && h > bh && bw > 0 && bh > 0) {
        const float rx = float(w) / float(bw), ry = float(h) / float(bh);
        const float r = rx > ry ? rx : ry;
        w = int(float(w) / r);
        h = int(float(h) / r);
    }
    // A very long, narrow picture can round down to 0 on one side; then no preview is made.
    if (w > 0 && h > 0) {
        const short reduced = KBLCreateImage(w, h, 24);
        // m_reduced takes the new image after a successful reduction; on failure the image is
        // deleted here and both previews stay empty.
        if (reduced > 0 && IPLDecimate(m_picture, reduced, w, h, 3)) {
            m_reduced = reduced;
        } else if (reduced > 0) {
            KBLDeleteImage(reduced);
        }
    }
    m_before.SetImage(m_reduced);
    UpdateControls();
    RunDialogHook(*this);
    return TRUE;
}

// If no filter button is checked, m_filter keeps its earlier value, so it stays a valid index.
void CImageEnhanceDlg::readControls()
{
    m_autoEnhance = ::IsDlgButtonChecked(m_hWnd, IDC_ENHANCE_MANUAL) == BST_CHECKED ? 1 : 0;
    m_colorCast = ::IsDlgButtonChecked(m_hWnd, IDC_ENHANCE_CAST) == BST_CHECKED;
    m_sharp = ::IsDlgButtonChecked(m_hWnd, IDC_ENHANCE_SHARP) == BST_CHECKED;
    m_vivid = ::IsDlgButtonChecked(m_hWnd, IDC_ENHANCE_VIVID) == BST_CHECKED;
    for (int i = 0; i < 5; ++i)
        if (::IsDlgButtonChecked(m_hWnd, kFilterIds[i]) == BST_CHECKED) m_filter = i;
}

void CImageEnhanceDlg::writeControls()
{
    ::CheckRadioButton(m_hWnd, IDC_ENHANCE_AUTO, IDC_ENHANCE_MANUAL,
                       m_autoEnhance == 1 ? IDC_ENHANCE_MANUAL : IDC_ENHANCE_AUTO);
    ::CheckDlgButton(m_hWnd, IDC_ENHANCE_CAST, m_colorCast ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_ENHANCE_SHARP, m_sharp ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_ENHANCE_VIVID, m_vivid ? BST_CHECKED : BST_UNCHECKED);
    ::CheckRadioButton(m_hWnd, IDC_ENHANCE_FILTER0, IDC_ENHANCE_FILTER4, kFilterIds[m_filter]);
    // Adding the filter number works because the five description strings have consecutive ids in
    // filter order.
    const UINT description = m_autoEnhance == 1 ? UINT(IDS_ENHANCE_FILTER0 + m_filter) : UINT(IDS_ENHANCE_AUTOMATIC);
    SetDlgItemText(IDC_ENHANCE_DESCRIPTION, LoadText(description));
}

// The bridge gets a pointer to the image's own bits and changes them in place, so callers pass a
// copy, never m_picture or m_reduced.
BOOL CImageEnhanceDlg::enhance(short image)
{
    if (!m_bridge || !image) return FALSE;
    VtiImage desc{KBLWidth(image), KBLHeight(image), KBLGetBits(image)};
    if (m_autoEnhance == 0) return m_interface.autoEnhance(&desc);
    return m_interface.manualEnhance(&desc, m_colorCast, m_vivid, m_sharp, m_filter);
}

void CImageEnhanceDlg::UpdateControls()
{
    readControls();
    const bool manual = m_autoEnhance == 1;
    for (int id : {IDC_ENHANCE_CAST, IDC_ENHANCE_VIVID, IDC_ENHANCE_SHARP, IDC_ENHANCE_FILTER0, IDC_ENHANCE_FILTER1,
                   IDC_ENHANCE_FILTER2, IDC_ENHANCE_FILTER3, IDC_ENHANCE_FILTER4})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), manual);
    // Filter 0 counts as no change. Manual mode with nothing chosen therefore disables OK, while
    // automatic mode leaves it enabled.
    const bool any = m_colorCast || m_vivid || m_sharp || m_filter;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), !manual || any);
    writeControls();
    // The button holds just the handle, so it must let go of the old preview before that is
    // deleted.
    m_after.SetImage(0);
    if (m_enhanced) KBLDeleteImage(m_enhanced);
    m_enhanced = 0;
    if (m_reduced) {
        // Each update starts from the untouched reduced picture, so effects do not pile up. With
        // no bridge, or in manual mode with nothing chosen, the after button shows this plain
        // copy.
        m_enhanced = KBLCreateImageFrom(m_reduced, 0);
        if (m_enhanced > 0 && m_bridge) {
            // A failed automatic enhancement shows nothing; the manual one's answer is not examined.
            if (!manual && !enhance(m_enhanced)) {
                KBLDeleteImage(m_enhanced);
                m_enhanced = 0;
            } else if (manual && any) {
                enhance(m_enhanced);
            }
        }
        // A negative handle means the copy failed; it becomes 0 because the destructor deletes
        // whatever is not 0.
        if (m_enhanced < 0) m_enhanced = 0;
    }
    m_after.SetImage(m_enhanced);
}

BOOL CImageEnhanceDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && ((id >= IDC_ENHANCE_CAST && id <= IDC_ENHANCE_FILTER4) ||
                                         (id >= IDC_ENHANCE_AUTO && id <= IDC_ENHANCE_VIVID))) {
        // The base class handles the click first; the new state is then read from the controls.
        const BOOL handled = CDialog::OnCommand(wParam, lParam);
        UpdateControls();
        return handled;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CImageEnhanceDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        // The two previews are told apart by window handle; other owner-drawn controls go on to
        // the base class.
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        CImageButton* button = item->hwndItem == m_before.m_hWnd  ? &m_before
                               : item->hwndItem == m_after.m_hWnd ? &m_after
                                                                  : nullptr;
        if (button) {
            button->DrawItem(*item);
            if (pResult) *pResult = TRUE;
            return TRUE;
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CImageEnhanceDlg::OnOK()
{
    readControls();
    // The settings are stored even when the bridge is absent or the enhancement fails below.
    SaveAppRegInt(kSettings, "AutoEnhance", m_autoEnhance);
    SaveAppRegInt(kSettings, "Filter", m_filter);
    SaveAppRegBOOL(kSettings, "ColorCast", m_colorCast);
    SaveAppRegBOOL(kSettings, "Sharp", m_sharp);
    SaveAppRegBOOL(kSettings, "Vivid", m_vivid);
    if (m_bridge) {
        CWaitCursor wait;
        m_result = KBLCreateImageFrom(m_picture, 0);
        // Here a failed manual enhancement also discards the copy, unlike in the preview. The
        // dialog still closes with OK, so the caller must test Result() for 0.
        if (m_result > 0 && !enhance(m_result)) {
            KBLDeleteImage(m_result);
            m_result = 0;
        }
        if (m_result < 0) m_result = 0;
    }
    CDialog::OnOK();
}

} // namespace kpv
