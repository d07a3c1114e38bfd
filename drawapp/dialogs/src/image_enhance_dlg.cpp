// The image enhancement dialog (see image_enhance_dlg.h).
#include "dialogs/image_enhance_dlg.h"

#include "wait_cursor.h"

#include "kbl32c.h"
#include "kmf/runtime/reg_settings.h"
#include "win/module.h"

#include <string>

namespace {

// Shows a picture beside an enhanced version of it and, on OK, produces an enhanced 24-bit copy at
// full size. The enhancement itself is done by a library that the constructor loads and that is
// reached through the function table m_Interface; m_hBridge is null when it cannot be used.
// OnInitDialog restores the saved options and builds a reduced source preview. Each click on an
// option then runs from OnCommand to update(), which reads the controls and enhances a fresh copy
// of that preview. OnOK repeats the work on the source picture and leaves the outcome in
// m_nResult.
constexpr const char* kEnhanceKey = "Dialogs\\VTI";
// The five filter ids must stay consecutive and in order, because the code computes them as
// kIdFilterFirst + m_nFilter.
constexpr int kIdColorCast = 4012, kIdFilterFirst = 4013, kIdFilterLast = 4017, kIdDescription = 4019,
              kIdSourcePreview = 4020, kIdEnhancedPreview = 4021, kIdAutomatic = 4023, kIdManual = 4024,
              kIdSharp = 4025, kIdVivid = 4026, kIdLogo = 4030, kIdLink = 4031, kIdArrow = 4032;
// The filter descriptions are consecutive too: filter 2 uses string 2367 + 2 = 2369, and filter 4
// uses 2371, just below kStrAutomatic.
constexpr UINT kStrFilterFirst = 2367, kStrAutomatic = 2372, kStrAddress = 2374, kArrowBitmap = 3003;

} // namespace

// ---- preview button -------------------------------------------------------------------------

void CEnhancePreviewButton::SetImage(short image)
{
    // Only the handle is kept; the button does not delete the image. With a window, UpdateWindow
    // repaints at once, so after SetImage(0) the old image is no longer needed and may be deleted.
    m_nImage = image;
    if (!m_hWnd) return;
    Invalidate(TRUE);
    UpdateWindow();
}

BOOL CEnhancePreviewButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The drawing request for an owner-drawn button goes to the parent, which hands it back here;
    // other messages take the usual way.
    if (message != WM_DRAWITEM) return CButton::OnChildNotify(message, wParam, lParam, pResult);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
}

void CEnhancePreviewButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    HDC dc = lpDIS->hDC;
    RECT r = lpDIS->rcItem;
    ::DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    // The clip region is narrowed below, so the state of the borrowed device context is saved and
    // put back at the end.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
    if (m_nImage) {
        const int w = KBLWidth(m_nImage), h = KBLHeight(m_nImage);
        // Centring also works for a picture larger than the button: 140 pixels in a width of 100
        // start 20 to the left, and the clip cuts both sides.
        const int x = r.left + ((r.right - r.left) - w) / 2, y = r.top + ((r.bottom - r.top) - h) / 2;
        // The clip is in the button's coordinates: the picture's own place.
        const RECT dest{x, y, x + w, y + h};
        // The picture is drawn first and its area then taken out of the clip, so the white fill
        // touches only the margins and does not flicker over the picture.
        KBLBitBlt(dc, dest, m_nImage, dest, 2, SRCCOPY, 0);
        ::ExcludeClipRect(dc, dest.left, dest.top, dest.right, dest.bottom);
    }
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::RestoreDC(dc, saved);
}

// ---- dialog ---------------------------------------------------------------------------------

namespace {

// The bridge's own header names these records apart (it lies on a higher
// floor); the layout is the same, which the sanitizer's function-type check
// cannot see.
__attribute__((no_sanitize("function"))) BOOL fillBridgeTable(EnhanceBridgeEntry get, EnhanceBridgeTable* table)
{
    return get(table);
}

} // namespace

CImageEnhanceDlg::CImageEnhanceDlg(CWnd* parent, short source) : CDialog(IDD, parent), m_nSource(source)
{
    // Only from the module folder: a bare name would take any library of
    // that name from the search path.
    const std::string path = std::string(kvModuleFolder()) + "/VtiBridge.dll";
    // A null m_hBridge is the sign for the whole class that no enhancement is available; the
    // dialog still opens.
    m_hBridge = ::LoadLibraryA(path.c_str());
    if (!m_hBridge) return;
    auto get = reinterpret_cast<EnhanceBridgeEntry>(::GetProcAddress(m_hBridge, "VtiGetInterface"));
    m_Interface.size = sizeof m_Interface;
    // Both functions are required here because enhance() calls them without testing the pointers.
    if (!get || !fillBridgeTable(get, &m_Interface) || !m_Interface.autoEnhance || !m_Interface.manualEnhance) {
        // The table is emptied together with the unloading, so no pointer into the unloaded
        // library remains.
        m_Interface = EnhanceBridgeTable{};
        ::FreeLibrary(m_hBridge);
        m_hBridge = nullptr;
    }
}

CImageEnhanceDlg::~CImageEnhanceDlg()
{
    if (m_hBridge) {
        m_Interface = EnhanceBridgeTable{};
        ::FreeLibrary(m_hBridge);
    }
    // The dialog owns the two previews. m_nSource and m_nResult are not deleted here: the one was
    // passed in, the other is the product of OnOK.
    if (m_nSourcePreview) KBLDeleteImage(m_nSourcePreview);
    if (m_nEnhancedPreview) KBLDeleteImage(m_nEnhancedPreview);
}

// Returns a new 24-bit image that the caller must delete, or 0 for a missing, empty or uncopyable
// picture.
short CImageEnhanceDlg::copy24(short image)
{
    if (!image || KBLWidth(image) <= 0) return 0;
    const short copy = KBLbpp(image) == 24 ? KBLCreateImageFrom(image, 0)
                                           : KBLColorConvert(image, 24, KBL_DITHER_NONE, 0, FALSE, 0, nullptr);
    // Zero and negative handles both become 0, so callers can test the result as a plain truth
    // value.
    return copy > 0 ? copy : 0;
}

// Through the bridge's table: see fillBridgeTable.
__attribute__((no_sanitize("function"))) BOOL CImageEnhanceDlg::enhance(short image24)
{
    if (!m_hBridge || !image24) return FALSE;
    // The descriptor carries the address of the image's own pixels and nothing else comes back, so
    // the picture is changed in place. Callers therefore pass a copy.
    EnhanceImageDesc desc{KBLWidth(image24), KBLHeight(image24), KBLGetBits(image24)};
    if (m_nMode == 0) return m_Interface.autoEnhance(&desc);
    // The order is colour cast, vivid, sharp, unlike the sharp, vivid order used elsewhere in this
    // class; the compiler would not notice a swap.
    return m_Interface.manualEnhance(&desc, m_bColorCast, m_bVivid, m_bSharp, m_nFilter);
}

BOOL CImageEnhanceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The stored number is m_nMode itself: 0 means automatic and 1 means manual, despite the name
    // of the entry.
    m_nMode = LoadRegInt(kEnhanceKey, "AutoEnhance", 0, 0, 1, 0);
    m_bColorCast = LoadRegBOOL(kEnhanceKey, "ColorCast", 0, 0) ? 1 : 0;
    m_bSharp = LoadRegBOOL(kEnhanceKey, "Sharp", 0, 0) ? 1 : 0;
    m_bVivid = LoadRegBOOL(kEnhanceKey, "Vivid", 0, 0) ? 1 : 0;
    m_nFilter = LoadRegInt(kEnhanceKey, "Filter", 0, 0, 4, 0);
    m_Logo.SubclassDlgItem(kIdLogo, this);
    if (const short logo = LoadBundleImage(1); logo > 0) {
        RECT r{};
        ::GetWindowRect(m_Logo.m_hWnd, &r);
        // The control takes the size of the logo but keeps its top right corner, so a wider logo
        // grows to the left.
        POINT topRight{r.right, r.top};
        ::ScreenToClient(m_hWnd, &topRight);
        const int w = KBLWidth(logo), h = KBLHeight(logo);
        ::MoveWindow(m_Logo.m_hWnd, topRight.x - w, topRight.y, w, h, TRUE);
        m_Logo.SetImage(logo);
    }
    m_SourcePreview.SubclassDlgItem(kIdSourcePreview, this);
    m_EnhancedPreview.SubclassDlgItem(kIdEnhancedPreview, this);
    // The controls must be filled before update() runs below, because update() starts by reading
    // them and would otherwise replace the loaded settings.
    writeControls();
    // A picture larger than the area both ways shrinks by the larger ratio;
    // one larger one way only shows unscaled, centred and clipped.
    RECT box{};
    ::GetClientRect(m_SourcePreview.m_hWnd, &box);
    // The 4 pixels are the 2-pixel border on each side that DrawItem clips away.
    const int aw = box.right - 4, ah = box.bottom - 4;
    int w = KBLWidth(m_nSource), h = KBLHeight(m_nSource);
    if (w > aw && h > ah && aw > 0 && ah > 0) {
        // For a picture of 800 x 300 in an area of 200 x 150 the ratios are 4 and 2; dividing by 4
        // gives 200 x 75, which fits both ways.
        const float rx = float(w) / float(aw), ry = float(h) / float(ah);
        const float ratio = rx > ry ? rx : ry;
        w = int(float(w) / ratio);
        h = int(float(h) / ratio);
    }
    if (w > 0 && h > 0) {
        const short preview = KBLCreateImage(w, h, 24);
        if (preview > 0) {
            // IPLDecimate gets two tries that differ in the last argument. If both fail, GDI's
            // StretchBlt fills the preview, and if there is no device context for that either, the
            // empty image is deleted.
            if (IPLDecimate(m_nSource, preview, w, h, 3) || IPLDecimate(m_nSource, preview, w, h, 2)) {
                m_nSourcePreview = preview;
            } else if (HDC dc = ::CreateCompatibleDC(nullptr)) {
                HDC from = ::CreateCompatibleDC(nullptr);
                HGDIOBJ oldTo = ::SelectObject(dc, KBLGetBitmap(preview));
                HGDIOBJ oldFrom = ::SelectObject(from, KBLGetBitmap(m_nSource));
                ::StretchBlt(dc, 0, 0, w, h, from, 0, 0, KBLWidth(m_nSource), KBLHeight(m_nSource), SRCCOPY);
                ::SelectObject(from, oldFrom);
                ::SelectObject(dc, oldTo);
                ::DeleteDC(from);
                ::DeleteDC(dc);
                m_nSourcePreview = preview;
            } else {
                KBLDeleteImage(preview);
            }
        }
    }
    m_SourcePreview.SetImage(m_nSourcePreview);
    m_Link.SubclassDlgItem(kIdLink, this);
    CString address;
    address.LoadString(kStrAddress);
    m_Link.SetURL(address);
    m_Arrow.SubclassDlgItem(kIdArrow, this);
    m_Arrow.CreateImageList(kArrowBitmap, 22, RGB(0xC0, 0xC0, 0xC0));
    update();
    return TRUE;
}

void CImageEnhanceDlg::readControls()
{
    m_nMode = ::IsDlgButtonChecked(m_hWnd, kIdManual) == BST_CHECKED ? 1 : 0;
    m_bColorCast = ::IsDlgButtonChecked(m_hWnd, kIdColorCast) == BST_CHECKED;
    m_bSharp = ::IsDlgButtonChecked(m_hWnd, kIdSharp) == BST_CHECKED;
    m_bVivid = ::IsDlgButtonChecked(m_hWnd, kIdVivid) == BST_CHECKED;
    // With no filter button checked, m_nFilter keeps its earlier value.
    for (int i = 0; i < 5; ++i)
        if (::IsDlgButtonChecked(m_hWnd, kIdFilterFirst + i) == BST_CHECKED) m_nFilter = i;
}

void CImageEnhanceDlg::writeControls()
{
    ::CheckRadioButton(m_hWnd, kIdAutomatic, kIdManual, m_nMode == 1 ? kIdManual : kIdAutomatic);
    ::CheckDlgButton(m_hWnd, kIdColorCast, m_bColorCast ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kIdSharp, m_bSharp ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kIdVivid, m_bVivid ? BST_CHECKED : BST_UNCHECKED);
    ::CheckRadioButton(m_hWnd, kIdFilterFirst, kIdFilterLast, kIdFilterFirst + m_nFilter);
    m_strDescription.LoadString(m_nMode == 1 ? kStrFilterFirst + UINT(m_nFilter) : kStrAutomatic);
    SetDlgItemText(kIdDescription, m_strDescription);
}

void CImageEnhanceDlg::update()
{
    // The controls are the source of the state here; the members are refreshed from them before
    // anything is decided.
    readControls();
    const bool manual = m_nMode == 1;
    for (int id : {kIdColorCast, kIdVivid, kIdSharp, kIdFilterFirst, kIdFilterFirst + 1, kIdFilterFirst + 2,
                   kIdFilterFirst + 3, kIdFilterLast})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), manual);
    // Filter 0 counts as no filter. Manual mode with nothing chosen would change nothing, so OK is
    // disabled.
    const bool any = m_bColorCast || m_bVivid || m_bSharp || m_nFilter;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), !manual || any);
    // Writing back what was just read brings the description text in line with the mode and the
    // filter.
    writeControls();
    // The button lets go of the old image before it is deleted.
    m_EnhancedPreview.SetImage(0);
    if (m_nEnhancedPreview) KBLDeleteImage(m_nEnhancedPreview);
    // Starting from the source preview each time keeps the effects of successive clicks from
    // adding up.
    m_nEnhancedPreview = m_nSourcePreview ? copy24(m_nSourcePreview) : 0;
    // Without the library the plain copy stays visible; a failed enhancement leaves the preview
    // empty.
    if (m_nEnhancedPreview && m_hBridge && (!manual || any) && !enhance(m_nEnhancedPreview)) {
        KBLDeleteImage(m_nEnhancedPreview);
        m_nEnhancedPreview = 0;
    }
    m_EnhancedPreview.SetImage(m_nEnhancedPreview);
}

BOOL CImageEnhanceDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const BOOL handled = CDialog::OnCommand(wParam, lParam);
    // The base class has handled the command by now and the window may be gone, hence the m_hWnd
    // test. The ranges 4012-4017 and 4023-4026 cover the options but not the description and
    // previews between them.
    if (HIWORD(wParam) == BN_CLICKED && m_hWnd &&
        ((id >= kIdColorCast && id <= kIdFilterLast) || (id >= kIdAutomatic && id <= kIdVivid)))
        update();
    return handled;
}

void CImageEnhanceDlg::OnOK()
{
    readControls();
    SaveRegInt(kEnhanceKey, "AutoEnhance", m_nMode, 0);
    SaveRegInt(kEnhanceKey, "Filter", m_nFilter, 0);
    SaveRegBOOL(kEnhanceKey, "ColorCast", m_bColorCast, 0);
    SaveRegBOOL(kEnhanceKey, "Sharp", m_bSharp, 0);
    SaveRegBOOL(kEnhanceKey, "Vivid", m_bVivid, 0);
    if (m_hBridge) {
        WaitCursor wait;
        // The bridge reads 24-bit rows whatever the source's depth.
        m_nResult = copy24(m_nSource);
        // After a failure m_nResult is 0 and the dialog still closes as confirmed, so the caller
        // has to check the result and not just IDOK.
        if (m_nResult && !enhance(m_nResult)) {
            KBLDeleteImage(m_nResult);
            m_nResult = 0;
        }
    }
    CDialog::OnOK();
}
