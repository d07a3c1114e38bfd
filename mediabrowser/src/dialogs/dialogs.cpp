// The browser's small dialogs (see dialogs.h).
#include "dialogs/dialogs.h"

#include "morver/suite_version.h"

#include "common/browser_state.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "kbl32c.h"
#include "win/module.h"

namespace kme {

// ---- warning ------------------------------------------------------------------------------------------

CWarningDlg::CWarningDlg(CWnd* parent, const char* text, int* flag)
    : CDialog(IDD_WARNING, parent), m_text(text ? text : ""), m_flag(flag)
{
    // Set at construction, so closing the dialog without OK leaves 1 whatever the caller's
    // variable held before.
    if (m_flag) *m_flag = 1;
}

BOOL CWarningDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_WARNING_TEXT, m_text);
    return TRUE;
}

// A null flag is allowed; the check box then has no effect. The box is read before the base class
// ends the dialog.
void CWarningDlg::OnOK()
{
    if (m_flag && ::IsDlgButtonChecked(m_hWnd, IDC_WARNING_NOWARN) == BST_CHECKED) *m_flag = 0;
    CDialog::OnOK();
}

// ---- GIF notice -----------------------------------------------------------------------------------------

CGifTextDlg::CGifTextDlg(CWnd* parent) : CDialog(IDD_GIF_TEXT, parent) {}

BOOL CGifTextDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    char text[1024] = {};
    // The library is offered one byte less than the buffer holds, and the last byte is set to null
    // afterwards, so the text is terminated even when it fills the space.
    KBLSupportGifLicenseText(text, 1023);
    text[1023] = 0;
    SetDlgItemText(IDC_GIF_TEXT, text);
    return TRUE;
}

// ---- About box ----------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CKMEAboutDlg, CDialog)
ON_BN_CLICKED(IDC_ABOUT_GIF, OnGifText)
END_MESSAGE_MAP()

CKMEAboutDlg::CKMEAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

// Hidden placeholder controls in the template fix where the two pictures go, so the layout can be
// changed in the resource alone.
BOOL CKMEAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    for (int id : {IDC_ABOUT_VERSION, IDC_ABOUT_LINE2, IDC_ABOUT_LINE3, IDC_ABOUT_LINE4})
        if (State().boldFont)
            SendDlgItemMessageA(m_hWnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(State().boldFont), TRUE);
    struct Place {
        CPictureWnd* picture;
        int place, image;
        BOOL andMode;
    } places[] = {{&m_picture1, IDC_ABOUT_PLACE1, 4, FALSE}, {&m_picture2, IDC_ABOUT_PLACE2, 8, TRUE}};
    for (const Place& p : places) {
        // The placeholder's rectangle comes in screen coordinates and is mapped to the dialog's
        // client area, where the child picture window is created.
        HWND place = ::GetDlgItem(m_hWnd, p.place);
        CRect r;
        ::GetWindowRect(place, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::ShowWindow(place, SW_HIDE);
        // If a picture window cannot be made, its place stays empty and the dialog still opens.
        // The child's id is the placeholder's plus 100.
        if (!p.picture->CreatePicture(this, r, UINT(p.place + 100))) continue;
        p.picture->m_andMode = p.andMode;
        p.picture->SetImage(kgs::LoadProgramStripImage(m_hWnd, State().programFolder, p.image));
    }
    CString line;
    CString format;
    // Without the resource string the line is the bare version text.
    if (!format.LoadString(IDS_VERSION_LINE)) format = "%s";
    line.Format(format, SuiteVersionText(State().programFolder).str().c_str());
    SetDlgItemText(IDC_ABOUT_VERSION, line);
    m_mail.SubclassDlgItem(IDC_ABOUT_LINK_MAIL, this);
    m_mail.SetURL("mailto:support@kavren.com");
    m_web.SubclassDlgItem(IDC_ABOUT_LINK_WEB, this);
    CString address;
    address.LoadString(IDS_WEB_ADDRESS);
    m_web.SetURL(address);
    return TRUE;
}

void CKMEAboutDlg::OnGifText()
{
    CGifTextDlg dlg(this);
    dlg.DoModal();
}

} // namespace kme
