// The dialogs of the image commands (see image_dialogs.h).
#include "image_dialogs.h"

#include "app_services.h"
#include "res/resource.h"

#include "kbl32c.h"

#include <cstdlib>

namespace kpv {

// Runs three modal dialogs that edit ints owned by the caller: picture size, rotation angle and
// slide interval. Each fills its controls through the caller's pointers in OnInitDialog and writes
// through them in OnOK, so the ints must outlive the dialog. Where controls feed each other, a
// change goes through one method, sideChanged or Update, which uses a flag to ignore the
// notifications it causes itself. ProportionalSide supplies the linked side: 600 beside 800, with
// the 800 cut to 400, gives ratio 2 and returns 300; a zero or negative divisor returns the
// original side.
int ProportionalSide(int original, int originalOther, int newOther)
{
    if (newOther <= 0 || originalOther <= 0) return original;
    const float ratio = float(originalOther) / float(newOther);
    return int(float(original) / ratio + 0.5f);
}

// ---- resize ---------------------------------------------------------------------------------------------

CResizeDlg::CResizeDlg(CWnd* parent, int* width, int* height, int* bitsPerPixel, int* method, int* proportion)
    : CDialog(IDD_RESIZE, parent), m_width(width), m_height(height), m_bpp(bitsPerPixel), m_method(method),
      m_proportion(proportion)
{}

// The bytes of one scan line are widened to 64 bits before the multiplication, so the product for
// a large picture is not computed in int.
void CResizeDlg::showSize(UINT id, int width, int height)
{
    const long long bytes = static_cast<long long>(KBLCalcScanBytes(width, *m_bpp)) * height;
    // Grouped by threes and set in string 1136 by the shell's profile.
    SetDlgItemText(id, FormatGroupedSize(bytes).c_str());
}

BOOL CResizeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_widthSpin.SubclassDlgItem(IDC_RESIZE_WIDTH_SPIN, this);
    m_heightSpin.SubclassDlgItem(IDC_RESIZE_HEIGHT_SPIN, this);
    m_widthSpin.SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_RESIZE_WIDTH)));
    m_heightSpin.SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_RESIZE_HEIGHT)));
    m_widthSpin.SetRange32(1, 9999);
    m_heightSpin.SetRange32(1, 9999);
    // Four characters are enough for the spins' upper limit, 9999.
    SendDlgItemMessageA(m_hWnd, IDC_RESIZE_WIDTH, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessageA(m_hWnd, IDC_RESIZE_HEIGHT, EM_LIMITTEXT, 4, 0);
    m_currentWidth = *m_width;
    m_currentHeight = *m_height;
    // m_ready is still FALSE here, so the EN_CHANGE that filling a field sets off returns early
    // from sideChanged.
    m_widthSpin.SetPos32(m_currentWidth);
    m_heightSpin.SetPos32(m_currentHeight);
    ::SetDlgItemInt(m_hWnd, IDC_RESIZE_OLD_WIDTH, UINT(*m_width), FALSE);
    ::SetDlgItemInt(m_hWnd, IDC_RESIZE_OLD_HEIGHT, UINT(*m_height), FALSE);
    ::CheckDlgButton(m_hWnd, IDC_RESIZE_PROPORTION, *m_proportion ? BST_CHECKED : BST_UNCHECKED);
    SendDlgItemMessageA(m_hWnd, IDC_RESIZE_METHOD, CB_SETCURSEL, WPARAM(*m_method), 0);
    showSize(IDC_RESIZE_OLD_SIZE, *m_width, *m_height);
    showSize(IDC_RESIZE_NEW_SIZE, *m_width, *m_height);
    m_ready = TRUE;
    RunDialogHook(*this);
    return TRUE;
}

// Answers an edit of one side. The other side is derived from the original size, not from the last
// shown one, so rounding does not build up over repeated edits.
void CResizeDlg::sideChanged(bool widthChanged)
{
    if (!m_ready) return;
    const bool proportion = ::IsDlgButtonChecked(m_hWnd, IDC_RESIZE_PROPORTION) == BST_CHECKED;
    if (proportion) {
        // Setting the other spin changes its field, which comes back here through OnCommand.
        // Without the flag the rounded side would overwrite the typed one: for 800 x 100, width
        // 403 gives height 50, and 50 would turn the width into 400.
        m_ready = FALSE;
        if (widthChanged) {
            m_currentWidth = m_widthSpin.GetPos32();
            m_currentHeight = ProportionalSide(*m_height, *m_width, m_currentWidth);
            m_heightSpin.SetPos32(m_currentHeight);
        } else {
            m_currentHeight = m_heightSpin.GetPos32();
            m_currentWidth = ProportionalSide(*m_width, *m_height, m_currentHeight);
            m_widthSpin.SetPos32(m_currentWidth);
        }
        m_ready = TRUE;
    }
    // Runs with and without the proportion box, as either side alone changes the byte count.
    showSize(IDC_RESIZE_NEW_SIZE, m_widthSpin.GetPos32(), m_heightSpin.GetPos32());
}

BOOL CResizeDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == IDC_RESIZE_WIDTH || id == IDC_RESIZE_HEIGHT)) {
        sideChanged(id == IDC_RESIZE_WIDTH);
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_RESIZE_PROPORTION) {
        // Ticking the box keeps the width and adapts the height; clearing it leaves both sides as
        // they are.
        if (::IsDlgButtonChecked(m_hWnd, IDC_RESIZE_PROPORTION) == BST_CHECKED) sideChanged(true);
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDC_RESIZE_RESET) {
        // The size text needs no call here: the changed fields send EN_CHANGE, which reaches
        // sideChanged. With the box ticked, the original width gives ratio 1 and so the original
        // height.
        m_widthSpin.SetPos32(*m_width);
        m_heightSpin.SetPos32(*m_height);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CResizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Read back only (the spins fill the fields): a side typed outside the
    // spins' range, 0 among them, is refused with the field's range message.
    if (!pDX->m_bSaveAndValidate) return;
    for (const int id : {IDC_RESIZE_WIDTH, IDC_RESIZE_HEIGHT}) {
        // Only the range check matters; the number itself is dropped, because OnOK reads the sides
        // from the spins.
        int side = 0;
        DDX_Text(pDX, id, side);
        DDV_MinMaxInt(pDX, side, 1, 9999);
    }
}

void CResizeDlg::OnOK()
{
    // Checked before the first write, so a refused side leaves the dialog open and the caller's
    // values untouched.
    if (!UpdateData(TRUE)) return;
    *m_width = m_widthSpin.GetPos32();
    *m_height = m_heightSpin.GetPos32();
    // CB_GETCURSEL answers CB_ERR, which is negative, when nothing is selected; that is stored as
    // method 0.
    const LRESULT method = SendDlgItemMessageA(m_hWnd, IDC_RESIZE_METHOD, CB_GETCURSEL, 0, 0);
    *m_method = method < 0 ? 0 : int(method);
    *m_proportion = ::IsDlgButtonChecked(m_hWnd, IDC_RESIZE_PROPORTION) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
}

// ---- free rotation ---------------------------------------------------------------------------------------

CRotateDlg::CRotateDlg(CWnd* parent, int* angle, short picture)
    : CDialog(IDD_ROTATE, parent), m_angle(angle), m_picture(picture)
{}

// The reduced copy belongs to the dialog and is released here. m_picture stays the caller's and is
// not deleted.
CRotateDlg::~CRotateDlg()
{
    if (m_reduced) KBLDeleteImage(m_reduced);
}

BOOL CRotateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The preview takes the place of the placeholder static.
    HWND place = ::GetDlgItem(m_hWnd, IDC_ROTATE_PLACE);
    m_preview.SubclassDlgItem(IDC_ROTATE_PREVIEW, this);
    m_preview.SetStretch(FALSE);
    if (place) {
        RECT r{};
        ::GetWindowRect(place, &r);
        ::ShowWindow(place, SW_HIDE);
        RECT p{};
        ::GetWindowRect(m_preview.m_hWnd, &p);
        // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its
        // parent's client coordinates.
        POINT at{p.left, p.top};
        ::ScreenToClient(m_hWnd, &at);
        ::MoveWindow(m_preview.m_hWnd, at.x, at.y, r.right - r.left, r.bottom - r.top, TRUE);
    }
    SendDlgItemMessageA(m_hWnd, IDC_ROTATE_ANGLE, EM_LIMITTEXT, 3, 0);
    m_spin.SubclassDlgItem(IDC_ROTATE_SPIN, this);
    m_spin.SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_ROTATE_ANGLE)));
    m_spin.SetRange32(0, 359);
    m_slider.SubclassDlgItem(IDC_ROTATE_SLIDER, this);
    m_slider.SetRange(0, 359);
    m_slider.SendMessage(TBM_SETLINESIZE, 0, 10);
    m_slider.SendMessage(TBM_SETPAGESIZE, 0, 45);
    m_slider.SetTicFreq(30);
    // The remainder keeps its sign: -450 becomes -90, shown as 90 with the left button, and 370
    // becomes 10 to the right. The direction must be checked before Update, which reads it through
    // ShownAngle.
    int angle = *m_angle % 360;
    if (angle < 0) {
        ::CheckDlgButton(m_hWnd, IDC_ROTATE_LEFT, BST_CHECKED);
        angle = -angle;
    } else {
        ::CheckDlgButton(m_hWnd, IDC_ROTATE_RIGHT_WAY, BST_CHECKED);
    }
    // m_lastShown starts at 10000, which no angle reaches, so this first call builds the preview
    // even for angle 0.
    Update(angle, TRUE, TRUE, TRUE);
    RunDialogHook(*this);
    return TRUE;
}

// Ranges from -359 to 359. Zero is the same in both directions, so switching direction there
// causes no redraw.
int CRotateDlg::ShownAngle() const
{
    const int a = m_spin.GetPos32();
    return ::IsDlgButtonChecked(m_hWnd, IDC_ROTATE_LEFT) == BST_CHECKED ? -a : a;
}

// Brings the chosen controls to the angle, then redraws the preview if the shown angle changed.
// The preview follows the spin and the direction button, not the parameter, so pass setSpin unless
// the spin already holds the new angle.
void CRotateDlg::Update(int angle, BOOL setRadios, BOOL setSpin, BOOL setSlider)
{
    m_busy = TRUE;
    // Clamps instead of wrapping: 400 becomes 359, not 40.
    angle = angle < 0 ? 0 : angle > 359 ? 359 : angle;
    if (setRadios) {
        // CheckDlgButton does not clear the neighbouring radio buttons, so all four are cleared
        // before one is set.
        for (int id : {IDC_ROTATE_90, IDC_ROTATE_180, IDC_ROTATE_270, IDC_ROTATE_OTHER})
            ::CheckDlgButton(m_hWnd, id, BST_UNCHECKED);
        const int id = angle == 90    ? IDC_ROTATE_90
                       : angle == 180 ? IDC_ROTATE_180
                       : angle == 270 ? IDC_ROTATE_270
                                      : IDC_ROTATE_OTHER;
        ::CheckDlgButton(m_hWnd, id, BST_CHECKED);
    }
    if (setSpin) {
        m_spin.SetPos32(angle);
        ::UpdateWindow(::GetDlgItem(m_hWnd, IDC_ROTATE_ANGLE));
    }
    if (setSlider) {
        m_slider.SetPos(angle);
        ::UpdateWindow(m_slider.m_hWnd);
    }
    const int shown = ShownAngle();
    if (shown != m_lastShown) {
        // Made once, on first need, so that later turns work on a small copy instead of the full
        // picture.
        if (!m_reduced && m_picture) {
            RECT r{};
            ::GetWindowRect(m_preview.m_hWnd, &r);
            const int pw = r.right - r.left, ph = r.bottom - r.top;
            const float sx = pw > 0 ? float(KBLWidth(m_picture)) / float(pw) : 1.0f;
            const float sy = ph > 0 ? float(KBLHeight(m_picture)) / float(ph) : 1.0f;
            // The larger factor makes both sides fit. A 1000 x 500 picture in a 200 x 200 preview
            // has factors 5 and 2.5; 5 gives 200 x 100, and the added fifth makes it 240 x 120.
            const float s = sx > sy ? sx : sy;
            int w = int(float(KBLWidth(m_picture)) / s + 0.5f), h = int(float(KBLHeight(m_picture)) / s + 0.5f);
            w += w / 5;
            h += h / 5;
            const short reduced = KBLNewSizeImage(m_picture, w, h, nullptr);
            // A failed reduction is kept as 0, so it is tried again when the shown angle next
            // changes.
            m_reduced = reduced > 0 ? reduced : 0;
        }
        if (m_reduced) {
            const short turned = KBLRotateImage(m_reduced, shown, 1, nullptr);
            m_preview.SetImage(turned > 0 ? turned : 0);
            ::UpdateWindow(m_preview.m_hWnd);
        }
        m_lastShown = shown;
    }
    m_busy = FALSE;
}

BOOL CRotateDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // Handled ahead of the m_busy test. Leaving the field also sets the spin, so the text ends up
    // as the clamped angle.
    if (code == EN_KILLFOCUS && id == IDC_ROTATE_ANGLE) {
        Update(m_spin.GetPos32(), TRUE, TRUE, TRUE);
        return TRUE;
    }
    // Messages caused by Update's own settings go straight to the base class and do not start a
    // nested Update.
    if (m_busy) return CDialog::OnCommand(wParam, lParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_ROTATE_90: Update(90, FALSE, TRUE, TRUE); return TRUE;
        case IDC_ROTATE_180: Update(180, FALSE, TRUE, TRUE); return TRUE;
        case IDC_ROTATE_270: Update(270, FALSE, TRUE, TRUE); return TRUE;
        case IDC_ROTATE_OTHER:
        case IDC_ROTATE_LEFT:
        // No control needs setting. A new direction changes the sign ShownAngle gives, say 90 to
        // -90, and that alone triggers the redraw.
        case IDC_ROTATE_RIGHT_WAY: Update(m_spin.GetPos32(), FALSE, FALSE, FALSE); return TRUE;
        default: break;
        }
    }
    if (code == EN_CHANGE && id == IDC_ROTATE_ANGLE) {
        // The spin is left alone, so the field is not rewritten while the user is typing in it.
        Update(m_spin.GetPos32(), TRUE, FALSE, TRUE);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CRotateDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // WM_HSCROLL carries the sending control in lParam. The slider is the source here, so it is
    // the one control not set back.
    if (message == WM_HSCROLL && !m_busy && reinterpret_cast<HWND>(lParam) == m_slider.m_hWnd)
        Update(m_slider.GetPos(), TRUE, TRUE, FALSE);
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CRotateDlg::OnOK()
{
    // Settles the spin within 0 to 359 before ShownAngle reads the result from it.
    Update(m_spin.GetPos32(), TRUE, TRUE, TRUE);
    *m_angle = ShownAngle();
    CDialog::OnOK();
}

// ---- slide-show interval ---------------------------------------------------------------------------------

CSlideDelayDlg::CSlideDelayDlg(int* interval, CWnd* parent) : CDialog(IDD_SLIDE_DELAY, parent), m_interval(interval) {}

BOOL CSlideDelayDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SendDlgItemMessageA(m_hWnd, IDC_SLIDE_DELAY, EM_LIMITTEXT, 2, 0);
    ::SetDlgItemInt(m_hWnd, IDC_SLIDE_DELAY, UINT(*m_interval), FALSE);
    m_spin.SubclassDlgItem(IDC_SLIDE_DELAY_SPIN, this);
    m_spin.SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_SLIDE_DELAY)));
    // The field is filled a second time after this, so it holds the interval even if attaching the
    // spin altered its text.
    m_spin.SetRange32(0, 59);
    ::SetDlgItemInt(m_hWnd, IDC_SLIDE_DELAY, UINT(*m_interval), FALSE);
    RunDialogHook(*this);
    return TRUE;
}

void CSlideDelayDlg::OnOK()
{
    // The result comes from the field's text, not from the spin; atoi turns an empty field into 0.
    char text[16] = {};
    ::GetDlgItemTextA(m_hWnd, IDC_SLIDE_DELAY, text, sizeof text);
    *m_interval = std::atoi(text);
    CDialog::OnOK();
}

} // namespace kpv
