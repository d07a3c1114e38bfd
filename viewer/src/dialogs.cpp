// The dialogs of this step (see dialogs.h).
#include "dialogs.h"

#include "morver/suite_version.h"

#include "app_services.h"
#include "libraries.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "mfc/gdiobj.h"
#include "res/resource.h"
#include "win/module.h"

#include <cstring>

namespace kpv {

// ---- save options --------------------------------------------------------------------------------

int SaveOptionsByte(int code, int bpp)
{
    // In each byte the low five bits offer the compressions of kRadios, 0x40 the predictor and
    // 0x80 interlacing. 0x84 thus offers LZW and interlacing, and 0 offers nothing.
    struct Row {
        int code;
        unsigned char bytes[4]; // 1, 4, 8 and 24 bits
    };
    static const Row kRows[] = {
        {10, {0x02, 0x02, 0x02, 0x02}},
        {20, {0x84, 0x84, 0x84, 0x00}},
        {30, {0x0F, 0x07, 0x07, 0x57}},
        {40, {0x01, 0x01, 0x01, 0x01}},
        {50, {0x02, 0x02, 0x02, 0x00}},
        {60, {0, 0, 0, 0}},
        {70, {0, 0, 0, 0}},
        {80, {0x01, 0x00, 0x01, 0x01}},
        {90, {0x00, 0x00, 0x00, 0x10}},
        {100, {0x84, 0x84, 0x84, 0x84}},
        {110, {0x05, 0x05, 0x05, 0x05}},
    };
    // A depth outside the four columns, such as 16 or 32, gives -1 and so a byte of 0.
    const int column = bpp == 1 ? 0 : bpp == 4 ? 1 : bpp == 8 ? 2 : bpp == 24 ? 3 : -1;
    if (column < 0) return 0;
    for (const Row& r : kRows)
        if (r.code == code) return r.bytes[column];
    return 0;
}

CSaveOptionsDlg::CSaveOptionsDlg(CWnd* parent, int code, int bpp, int* flags, int* quality)
    : CDialog(IDD_SAVE_OPTIONS, parent), m_code(code), m_bpp(bpp), m_flags(flags), m_quality(quality)
{}

namespace {

// Ties a radio button to the bit that offers it and to the number OnOK stores for it. The two are
// equal in each row, such as 0x10 and 16.
struct Radio {
    int id;
    int bit;   // capability bit that offers it
    int value; // option value when checked
};
// In the order in which the first offered radio is checked.
constexpr Radio kRadios[] = {
    {IDC_SAVE_LZW, 0x04, 4},    {IDC_SAVE_JPEG, 0x10, 16}, {IDC_SAVE_RLE, 0x02, 2},
    {IDC_SAVE_STORED, 0x01, 1}, {IDC_SAVE_CCITT, 0x08, 8},
};

} // namespace

// Disables all option controls, then enables those the capability byte offers and checks one
// radio. The hook runs last, so that it meets the finished dialog.
BOOL CSaveOptionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    KBLFORMAT record{};
    const char* name = "";
    // The first byte of the name only tells whether there is one; the text starts after it.
    if (KBLGetFormatName(short(m_code), &record) && record.name[0]) name = record.name + 1;
    CString title;
    title.Format(LoadText(IDS_SAVE_OPTIONS_TITLE), name);
    SetWindowText(title);

    m_spin.SubclassDlgItem(IDC_SAVE_QUALITY_SPIN, this);
    m_spin.SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_SAVE_QUALITY)));
    m_spin.SetRange32(5, 100);
    m_spin.SetPos32(m_quality ? *m_quality : 70);
    // Three digits are enough for the highest quality, 100.
    SendDlgItemMessageA(m_hWnd, IDC_SAVE_QUALITY, EM_LIMITTEXT, 3, 0);

    // The compression PNG writes under that option is deflate.
    if (m_code == KBL_FORMAT_PNG) SetDlgItemText(IDC_SAVE_LZW, LoadText(IDS_SAVE_DEFLATE));
    const int byte = SaveOptionsByte(m_code, m_bpp);
    for (int id : {IDC_SAVE_STORED, IDC_SAVE_RLE, IDC_SAVE_LZW, IDC_SAVE_CCITT, IDC_SAVE_JPEG, IDC_SAVE_QUALITY,
                   IDC_SAVE_QUALITY_SPIN, IDC_SAVE_QUALITY_LABEL, IDC_SAVE_INTERLACED, IDC_SAVE_PREDICTOR})
        ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    bool checked = false;
    for (const Radio& r : kRadios) {
        if (!(byte & r.bit)) continue;
        ::EnableWindow(::GetDlgItem(m_hWnd, r.id), TRUE);
        if (r.id == IDC_SAVE_JPEG)
            for (int id : {IDC_SAVE_QUALITY, IDC_SAVE_QUALITY_SPIN, IDC_SAVE_QUALITY_LABEL})
                ::EnableWindow(::GetDlgItem(m_hWnd, id), TRUE);
        // The order of kRadios decides the preset. The byte 0x57 offers LZW, JPEG, RLE and stored,
        // and LZW is checked because it comes first.
        if (!checked) {
            ::CheckDlgButton(m_hWnd, r.id, BST_CHECKED);
            checked = true;
        }
    }
    if (byte & 0x40) ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SAVE_PREDICTOR), TRUE);
    if (byte & 0x80) ::EnableWindow(::GetDlgItem(m_hWnd, IDC_SAVE_INTERLACED), TRUE);
    RunDialogHook(*this);
    return TRUE;
}

// Stores the radio's value plus 128 for interlacing and 64 for the predictor: LZW with interlacing
// gives 4 + 128 = 132. Either pointer may be null, and its result is then dropped. After a cancel
// the caller's values stay as they were.
void CSaveOptionsDlg::OnOK()
{
    int q = m_spin.GetPos32();
    // Keeps the result within 5 to 100 whatever position the control reports: 250 would become
    // 100, and 0 would become 5.
    if (q > 100) q = 100;
    if (q < 5) q = 5;
    if (m_quality) *m_quality = q;
    int flags = 0;
    for (const Radio& r : kRadios)
        if (::IsDlgButtonChecked(m_hWnd, r.id) == BST_CHECKED) {
            flags = r.value;
            break;
        }
    if (::IsDlgButtonChecked(m_hWnd, IDC_SAVE_INTERLACED) == BST_CHECKED) flags += 128;
    if (::IsDlgButtonChecked(m_hWnd, IDC_SAVE_PREDICTOR) == BST_CHECKED) flags += 64;
    if (m_flags) *m_flags = flags;
    EndDialog(IDOK);
}

// ---- GIF notice ----------------------------------------------------------------------------------------

CGifLicenseDlg::CGifLicenseDlg(CWnd* parent) : CDialog(IDD_GIF_LICENSE, parent) {}

BOOL CGifLicenseDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    char text[1024] = {};
    KBLSupportGifLicenseText(text, 1023);
    // The library is told of 1023 bytes; the last one is set to zero so that the text ends even
    // when it fills them.
    text[1023] = 0;
    SetDlgItemText(IDC_GIF_TEXT, text);
    RunDialogHook(*this);
    return TRUE;
}

// ---- picture control ---------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPictureCtrl, CStatic)

CPictureCtrl::~CPictureCtrl()
{
    // The control owns the picture given to SetImage, so a caller must not delete that handle or
    // give it to a second control.
    KBLDeleteImage(m_image);
}

void CPictureCtrl::SetImage(short image)
{
    // Setting the same handle again must not free it, or m_image would name a deleted picture.
    if (image != m_image) KBLDeleteImage(m_image);
    m_image = image;
    if (m_hWnd) Invalidate(TRUE);
}

void CPictureCtrl::SetMaskMode(BOOL mask)
{
    m_mask = mask;
    if (m_hWnd) Invalidate(TRUE);
}

void CPictureCtrl::SetStretch(BOOL stretch)
{
    m_stretch = stretch;
    if (m_hWnd) Invalidate(TRUE);
}

void CPictureCtrl::paint(HDC dc)
{
    CRect client;
    GetClientRect(&client);
    // The face colour has to be painted here, because WM_ERASEBKGND draws nothing.
    if (!m_image) {
        HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
        ::FillRect(dc, &client, face);
        ::DeleteObject(face);
        return;
    }
    if (m_stretch) {
        // With SRCAND white parts of the picture leave the background as it is, while black parts
        // turn it black.
        KBLStretchBlt(dc, client, m_image, client, KBL_BLT_SMOOTH, m_mask ? SRCAND : SRCCOPY, 1);
        return;
    }
    const int w = KBLWidth(m_image), h = KBLHeight(m_image);
    CRect inner = client;
    inner.DeflateRect(1, 1);
    // In a client area of 102 by 82 the inner area is 100 by 80 from (1, 1), so a 40 by 20 picture
    // starts at 1 + 30 = 31 both ways. A picture larger than the inner area starts outside it, and
    // the strips below are then skipped.
    const int left = inner.left + (inner.Width() - w) / 2, top = inner.top + (inner.Height() - h) / 2;
    const CRect dest(left, top, left + w, top + h);
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(WHITE_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    // Only the strips around the picture are painted white; filling the whole area first would
    // make the picture flicker.
    if (dest.top > inner.top) ::Rectangle(dc, inner.left, inner.top, inner.right, dest.top);
    if (dest.bottom < inner.bottom) ::Rectangle(dc, inner.left, dest.bottom, inner.right, inner.bottom);
    if (dest.left > inner.left) ::Rectangle(dc, inner.left, dest.top, dest.left, dest.bottom);
    if (dest.right < inner.right) ::Rectangle(dc, dest.right, dest.top, inner.right, dest.bottom);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
    KBLStretchBlt(dc, dest, m_image, inner, KBL_BLT_NEAREST, SRCCOPY, 1);
}

BOOL CPictureCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        paint(dc);
        ::EndPaint(m_hWnd, &ps);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    case WM_ERASEBKGND:
        // Reports the background as erased without touching it, so the old picture stays until
        // WM_PAINT draws over it.
        if (pResult) *pResult = 1;
        return TRUE;
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Posted, not sent: closing the parent may destroy this control, which still has to finish
        // handling the message.
        if (m_closeOnClick) ::PostMessageA(::GetParent(m_hWnd), WM_CLOSE, 0, 0);
        break;
    default: break;
    }
    return CStatic::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- About box --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CViewerAboutDlg, CDialog)
ON_BN_CLICKED(IDC_ABOUT_GIF, OnGifNotice)
END_MESSAGE_MAP()

CViewerAboutDlg::CViewerAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

// The same declaration stands in app.h, which this file does not include directly; the two must
// agree.
short LoadImageFromBundle(HWND window, int index, BOOL morvane);

BOOL CViewerAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int id : {IDC_ABOUT_VERSION, IDC_ABOUT_LINE2, IDC_ABOUT_LINE3, IDC_ABOUT_LINE4})
        if (State().boldDialogFont)
            SendDlgItemMessageA(m_hWnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(State().boldDialogFont), TRUE);
    struct Place {
        CPictureCtrl* ctrl;
        int id, place, image;
    } places[] = {{&m_image1, IDC_ABOUT_IMAGE1, IDC_ABOUT_PLACE1, 3},
                  {&m_image2, IDC_ABOUT_IMAGE2, IDC_ABOUT_PLACE2, 9}};
    for (const Place& p : places) {
        p.ctrl->SubclassDlgItem(p.id, this);
        // The placeholder marks where the picture goes. Its rectangle comes in screen coordinates,
        // while MoveWindow wants those of the dialog, so both corners are mapped.
        CRect r;
        ::GetWindowRect(::GetDlgItem(m_hWnd, p.place), &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        p.ctrl->MoveWindow(r);
        p.ctrl->SetImage(LoadImageFromBundle(m_hWnd, p.image, FALSE));
    }
    m_version = SuiteVersionText(State().programFolder);
    CString line;
    line.Format(LoadText(IDS_ABOUT_VERSION), m_version.str().c_str());
    SetDlgItemText(IDC_ABOUT_VERSION, line);
    m_mail.SubclassDlgItem(IDC_ABOUT_LINK_MAIL, this);
    m_mail.SetURL("mailto:support@kavren.com");
    m_web.SubclassDlgItem(IDC_ABOUT_LINK_WEB, this);
    m_web.SetURL(LoadText(IDS_WEB_ADDRESS));
    RunDialogHook(*this);
    return TRUE;
}

void CViewerAboutDlg::OnGifNotice()
{
    CGifLicenseDlg dlg(this);
    dlg.DoModal();
}

} // namespace kpv
