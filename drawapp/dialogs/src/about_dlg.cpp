// The About box (template 1758).
#include "dialogs/about_dlg.h"

#include "dialogs/command_dialogs.h"

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/interfaces/version.h"
#include "kmf/runtime/library.h"
#include "win/com.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Fills the About box as it opens and answers its notices button. OnInitDialog makes a bold font
// for the two version lines, centres the product picture and writes the version line, taking its
// wording from the dialog template and its numbers from ReadVersion. ReadVersion asks a KMF
// component and has stand-by values for when that fails, so the box opens either way. The font
// belongs to the dialog from OnInitDialog until the destructor.
constexpr int kAboutLogo = 1103, kAboutFrame = 1106, kAboutVersion = 1099, kAboutSecondLine = 1100,
              kAboutNotices = 1141;
// The longest build text accepted; the buffer in ReadVersion has one more byte for the terminator.
constexpr int kBuildChars = 32;

} // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_BN_CLICKED(kAboutNotices, OnNotices)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD, parent) {}

CAboutDlg::~CAboutDlg()
{
    // WM_SETFONT does not hand the font over to the controls, so the dialog has to delete it
    // itself.
    if (m_hBold) ::DeleteObject(m_hBold);
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kAboutLogo, m_Logo);
}

// The outputs are set to 1, 0 and "----" first, so a missing component or a failed call leaves
// something that can be shown.
void CAboutDlg::ReadVersion(int* major, int* minor, CString* build)
{
    *major = 1;
    *minor = 0;
    *build = "----";
    IMorVersionInfo* version = nullptr;
    if (FAILED(KmfCreateInstance(CLSID_MorVersion, nullptr, CLSCTX_INPROC_SERVER, IID_IMorVersionInfo,
                                 reinterpret_cast<void**>(&version))) ||
        !version)
        return;
    int a = 0, b = 0;
    if (SUCCEEDED(version->GetVersion(&a, &b))) {
        *major = a;
        *minor = b;
    }
    char text[kBuildChars + 1] = {};
    // Only S_OK counts here; another success code such as S_FALSE keeps the dashes.
    if (version->GetBuild(text, sizeof text) == S_OK) *build = text;
    // Released before the call below, because a library with a live object is still in use.
    version->Release();
    KmfFreeUnusedLibraries();
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    LOGFONTA bold{};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof bold, &bold);
    bold.lfWeight = FW_BOLD;
    m_hBold = ::CreateFontIndirectA(&bold);
    for (int id : {kAboutVersion, kAboutSecondLine})
        ::SendDlgItemMessageA(m_hWnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(m_hBold), TRUE);
    // The product picture centred at the top of the frame, which then goes.
    if (const short image = LoadBundleImage(0)) {
        // Only the top left corner is converted to client coordinates, as frame.top is all that is
        // used later; right and bottom stay in screen coordinates.
        RECT frame{}, client{};
        HWND marker = ::GetDlgItem(m_hWnd, kAboutFrame);
        ::GetWindowRect(marker, &frame);
        ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&frame.left));
        ::GetClientRect(m_hWnd, &client);
        // With a client area 400 wide, a picture 300 wide starts at (400 - 300) / 2 = 50.
        const int w = KBLWidth(image), h = KBLHeight(image);
        ::MoveWindow(m_Logo.m_hWnd, (client.right - w) / 2, frame.top, w, h, TRUE);
        m_Logo.SetImage(image);
        ::ShowWindow(marker, SW_HIDE);
    }
    int major = 1, minor = 0;
    CString build;
    ReadVersion(&major, &minor, &build);
    char format[128] = {}, line[192] = {};
    ::GetDlgItemTextA(m_hWnd, kAboutVersion, format, sizeof format);
    // The template's own text is the format, with the two numbers only.
    std::snprintf(line, sizeof line, "%s", format);
    // The template text goes to snprintf as a format only if it holds exactly two % signs, both
    // directly followed by i. "%i.%i (" passes and gives "1.0 (" for version 1.0, while "%s",
    // "%5i" or "%%" makes the counts differ and the text is shown as it stands, since a wrong
    // format would read arguments that were not passed.
    int numbers = 0, conversions = 0;
    for (const char* p = format; *p; ++p)
        if (*p == '%') {
            ++conversions;
            numbers += p[1] == 'i';
        }
    if (numbers == 2 && conversions == 2) std::snprintf(line, sizeof line, format, major, minor);
    // The closing bracket is added here, so the template's text must end with the opening one.
    const std::string text = std::string(line) + static_cast<const char*>(build) + ")";
    ::SetDlgItemTextA(m_hWnd, kAboutVersion, text.c_str());
    return TRUE;
}

void CAboutDlg::OnNotices()
{
    // The button can also be pressed from the keyboard, so the cursor may be anywhere on the
    // screen, even at 0,0.
    POINT at{};
    ::GetCursorPos(&at);
    if (at.x != 0 || at.y != 0) {
        CNoticesDlg notices(this);
        notices.DoModal();
        return;
    }
    // The corner of the screen: lines instead of the notices.
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    HDC dc = ::GetDC(m_hWnd);
    for (int i = 0; i < 1000; ++i) {
        ::MoveToEx(dc, std::rand() % client.right, std::rand() % client.bottom, nullptr);
        ::LineTo(dc, std::rand() % client.right, std::rand() % client.bottom);
    }
    ::ReleaseDC(m_hWnd, dc);
}
