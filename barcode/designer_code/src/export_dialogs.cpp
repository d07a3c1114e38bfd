// The batch export options, the batch's progress window and the resolution
// of a single bitmap export.
#include "barcode/designer_code/export_dialogs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "barcode/bc_common.h"
#include "barcode/ui/kbarcode_ids.h"
#include "mfc/gdiobj.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/shell.h"

namespace {

// A missing window gives an empty string. The buffer has one byte more than the text for the
// terminator, so even a length of 0 leaves a valid empty string.
std::string TextOf(HWND h)
{
    if (!h) return {};
    const int n = ::GetWindowTextLengthA(h);
    std::vector<char> buf(size_t(n > 0 ? n : 0) + 1, 0);
    ::GetWindowTextA(h, buf.data(), n + 1);
    return buf.data();
}

void ErrorBox(HWND owner, const std::string& text)
{
    ::MessageBoxA(owner, text.c_str(), ResString(IDS_D_TITLE).c_str(), MB_OK | MB_ICONERROR);
}

// The data parameter is the lParam of BROWSEINFO, here the start folder as text; TRUE tells the
// dialog that it is a path and not an item list. On a change of selection lParam is an item list,
// and the status line is set only if it has a file system path.
int CALLBACK BrowseCallback(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data)
{
    if (msg == BFFM_INITIALIZED) {
        ::SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, data);
    } else if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH] = {};
        if (::SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path))
            ::SendMessageA(hwnd, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
    }
    return 0;
}

} // namespace

// ---- batch export options

BEGIN_MESSAGE_MAP(CBatchExportDlg, CDialog)
ON_BN_CLICKED(IDC_B_BROWSE, OnBrowse)
ON_CBN_SELCHANGE(IDC_B_FORMAT, OnSelchangeFormat)
ON_CBN_EDITCHANGE(IDC_B_DPI, OnEditchangeDpi)
END_MESSAGE_MAP()

CBatchExportDlg::CBatchExportDlg(CWnd* parent) : CDialog(IDD_BATCH_EXPORT, parent) {}

// Moves the public fields into the controls, so the caller must set them before the dialog opens.
// OnOK takes the way back.
BOOL CBatchExportDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    HWND folder = ::GetDlgItem(m_hWnd, IDC_B_FOLDER);
    ::SetWindowTextA(folder, szFolder.c_str());
    ::SendMessageA(folder, EM_LIMITTEXT, 260, 0);
    HWND format = ::GetDlgItem(m_hWnd, IDC_B_FORMAT);
    ::SendMessageA(format, CB_RESETCONTENT, 0, 0);
    // The four strings must stand in the order BMP, WMF, EMF, KMF. The preselection below,
    // OnSelchangeFormat and the table in OnOK all rely on the index alone.
    for (UINT id = 57670; id <= 57673; ++id)
        ::SendMessageA(format, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ResString(id).c_str()));
    // An empty or unknown extension selects the first entry, BMP.
    INT at = 0;
    if (szExtension == "WMF") at = 1;
    if (szExtension == "EMF") at = 2;
    if (szExtension == "KMF") at = 3;
    ::SendMessageA(format, CB_SETCURSEL, WPARAM(at), 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_B_WRITE_MODE, CB_SETCURSEL, WPARAM(iWriteMode), 0);
    ::SetDlgItemTextA(m_hWnd, IDC_B_DPI, std::to_string(BmpExportDpi).c_str());
    ::CheckDlgButton(m_hWnd, IDC_B_ANTIALIAS, bAntialiasBMP ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_B_RECURSE, bRecurseFolders ? BST_CHECKED : BST_UNCHECKED);
    // CB_SETCURSEL sends no change notification, so the state of the resolution fields is set by a
    // direct call.
    OnSelchangeFormat();
    return TRUE;
}

// Resolution and antialiasing mean something for bitmaps only, which are entry 0.
void CBatchExportDlg::OnSelchangeFormat()
{
    const bool bmp = ::SendDlgItemMessageA(m_hWnd, IDC_B_FORMAT, CB_GETCURSEL, 0, 0) == 0;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_B_DPI), bmp);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_B_ANTIALIAS), bmp);
}

// Keeps the box to digits after each edit, pasted text included: "3a00" becomes "300".
void CBatchExportDlg::OnEditchangeDpi()
{
    HWND combo = ::GetDlgItem(m_hWnd, IDC_B_DPI);
    const std::string text = TextOf(combo);
    DWORD sel = DWORD(::SendMessageA(combo, CB_GETEDITSEL, 0, 0));
    int caret = int(LOWORD(sel));
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits += text[i];
        else if (int(i) < caret)
            --caret;
    }
    // Rewriting the text would reset caret and selection, so a text that has only digits is left
    // alone.
    if (digits == text) return;
    ::SetWindowTextA(combo, digits.c_str());
    ::SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(caret, caret));
}

// The typed folder is read first so that the browser opens there. It stays in szFolder even if the
// user cancels; a chosen folder replaces it both in the field and in the box.
void CBatchExportDlg::OnBrowse()
{
    szFolder = TextOf(::GetDlgItem(m_hWnd, IDC_B_FOLDER));
    const std::string title = ResString(IDS_D_CHOOSE_EXPORT_FOLDER);
    char name[MAX_PATH] = {};
    BROWSEINFOA bi{};
    bi.hwndOwner = m_hWnd;
    bi.pszDisplayName = name;
    bi.lpszTitle = title.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    bi.lpfn = BrowseCallback;
    // The dialog gets bare pointers to szFolder, title and name. They stay valid because the call
    // is modal and szFolder is not assigned again before it returns.
    bi.lParam = reinterpret_cast<LPARAM>(szFolder.c_str());
    // The returned item list belongs to the caller and is freed at the end, whether or not it
    // could be turned into a path.
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderA(&bi);
    if (!chosen) return;
    char path[MAX_PATH] = {};
    if (::SHGetPathFromIDListA(chosen, path)) {
        szFolder = path;
        ::SetDlgItemTextA(m_hWnd, IDC_B_FOLDER, path);
    }
    ::CoTaskMemFree(chosen);
}

// Checks the folder first, then takes over the other controls. Each failure shows a message and
// returns without EndDialog, so the user can correct the entry.
void CBatchExportDlg::OnOK()
{
    szFolder = TextOf(::GetDlgItem(m_hWnd, IDC_B_FOLDER));
    const std::filesystem::path folder(szFolder);
    // The folder itself, one level; a root or an empty name needs nothing.
    if (!szFolder.empty() && folder != folder.root_path()) {
        // Only the last level is created: for "out/a" the folder "out" has to exist, otherwise
        // mkdir fails and the message appears. An existing name is no error here, even if it is a
        // file; the directory test further down catches that case.
        if (::mkdir(szFolder.c_str(), 0777) != 0 && errno != EEXIST) {
            ErrorBox(m_hWnd, ResString(IDS_D_FOLDER_NOT_CREATED) + ": \"" + szFolder + "\"");
            return;
        }
    }
    // Writability is asked of the system: no probe file is made, so no
    // file of the user is replaced and no planted link is followed.
    const std::string probe = szFolder.empty() ? std::string(".") : szFolder;
    struct stat st {};
    // Creating files in a directory takes both write and search permission, hence the two flags.
    if (::stat(probe.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(probe.c_str(), W_OK | X_OK) != 0) {
        const int e = errno ? errno : ENOTDIR;
        ErrorBox(m_hWnd, szFolder + ": " + std::strerror(e));
        return;
    }
    static const char* const kFormats[4] = {"BMP", "WMF", "EMF", "KMF"};
    const LRESULT fmt = ::SendDlgItemMessageA(m_hWnd, IDC_B_FORMAT, CB_GETCURSEL, 0, 0);
    // Without a selection the index is negative, and the previous extension is kept.
    if (fmt >= 0 && fmt < 4) szExtension = kFormats[fmt];
    // An empty box converts to 0 and is refused by the minimum below.
    BmpExportDpi = std::atoi(TextOf(::GetDlgItem(m_hWnd, IDC_B_DPI)).c_str());
    if (BmpExportDpi < 36) {
        ErrorBox(m_hWnd, ResString(IDS_D_RESOLUTION_TOO_LOW));
        return;
    }
    bAntialiasBMP = ::IsDlgButtonChecked(m_hWnd, IDC_B_ANTIALIAS) == BST_CHECKED;
    bRecurseFolders = ::IsDlgButtonChecked(m_hWnd, IDC_B_RECURSE) == BST_CHECKED;
    const LRESULT mode = ::SendDlgItemMessageA(m_hWnd, IDC_B_WRITE_MODE, CB_GETCURSEL, 0, 0);
    iWriteMode = INT(mode);
    EndDialog(IDOK);
}

// ---- progress window

BEGIN_MESSAGE_MAP(CProgressBarArea, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CProgressBarArea::OnPaint()
{
    // Drawn within the paint itself: a window DC here would ask for another paint.
    CPaintDC dc(this);
    RECT r{};
    ::GetClientRect(m_hWnd, &r);
    ::FillRect(dc.m_hDC, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(dc.m_hDC, &r, EDGE_SUNKEN, BF_RECT);
    // Without an owner or a brush only the empty sunken frame is shown.
    if (!owner || !owner->BarBrush()) return;
    // BarRight turns the full width into the width of the filled part. PaintBar uses the same
    // function, so a repaint and a progress step agree on the length.
    r.right = owner->BarRight(r.right);
    if (r.right > 0) ::FillRect(dc.m_hDC, &r, owner->BarBrush());
}

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
ON_BN_CLICKED(IDC_B_STOP, OnStop)
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg() : CDialog(IDD_PROGRESS) {}

// The device context is released while the bar still exists, since GetDlgItem needs the dialog
// window for it. Destroying the window therefore comes last.
CProgressDlg::~CProgressDlg()
{
    if (m_barDc) ::ReleaseDC(::GetDlgItem(m_hWnd, IDC_B_PROGRESS), m_barDc);
    if (m_brush) ::DeleteObject(m_brush);
    if (m_hWnd) DestroyWindow();
}

// Opens the window without a modal loop, so the caller goes on working and reports through
// SetProgress or Step. OnInitDialog runs within the base call, so brush and device context are
// there on return. A null title keeps the one of the template.
BOOL CProgressDlg::Create(CWnd* parent, const char* title)
{
    if (!CDialog::Create(IDD_PROGRESS, parent) || !m_hWnd) return FALSE;
    if (parent && parent->m_hWnd) {
        RECT p{}, me{};
        ::GetWindowRect(parent->m_hWnd, &p);
        ::GetWindowRect(m_hWnd, &me);
        const int w = me.right - me.left, h = me.bottom - me.top;
        // Centres the window on the parent by their midpoints: a parent from 100 to 900 has its
        // middle at 500, and a window 300 wide starts at 350.
        const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
        ::SetWindowPos(m_hWnd, HWND_TOP, cx - w / 2, cy - h / 2, 0, 0, SWP_NOSIZE);
    }
    if (title) ::SetWindowTextA(m_hWnd, title);
    ::ShowWindow(m_hWnd, SW_SHOW);
    return TRUE;
}

BOOL CProgressDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A total of 1 with position 0 is an empty bar with a valid total until the first report.
    m_total = 1;
    m_position = 0;
    m_cancelled = 0;
    m_barDc = ::GetDC(::GetDlgItem(m_hWnd, IDC_B_PROGRESS));
    m_brush = ::CreateSolidBrush(RGB(0, 0, 255));
    // Set before subclassing, because from then on OnPaint can run and asks its owner for brush
    // and length.
    m_area.owner = this;
    m_area.SubclassDlgItem(IDC_B_PROGRESS, this);
    return TRUE;
}

// Draws straight into the window through the device context kept since OnInitDialog, so progress
// shows at once without waiting for a paint message.
void CProgressDlg::PaintBar()
{
    HWND bar = ::GetDlgItem(m_hWnd, IDC_B_PROGRESS);
    if (!bar || !m_barDc || !m_brush) return;
    RECT r{};
    ::GetClientRect(bar, &r);
    // A total of 0 paints nothing.
    if (m_total <= 0) return;
    r.right = BarRight(r.right);
    ::FillRect(m_barDc, &r, m_brush);
}

// The work runs on the same thread as the window, so clicks on Stop are seen only when the queue
// is emptied here. The messages of all windows of the thread are dispatched, so other handlers can
// run in the middle of a batch.
void CProgressDlg::ServeMessages()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The handle is tested for every message, since one of those before may have closed the
        // window. IsDialogMessageA handles the dialog keys, so Esc ends up in OnCancel.
        if (m_hWnd && ::IsDialogMessageA(m_hWnd, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// The total is limited first, as the position is then cut to it. A report of 12 out of 10 counts
// as 10, and negative values count as 0.
void CProgressDlg::SetProgress(INT position, INT total)
{
    m_total = total < 0 ? 0 : total;
    m_position = position < 0 ? 0 : position;
    if (m_position > m_total) m_position = m_total;
    PaintBar();
    ServeMessages();
}

// Extra steps leave the bar full but still serve the messages, so Stop keeps working.
void CProgressDlg::Step()
{
    if (m_position < m_total) ++m_position;
    PaintBar();
    ServeMessages();
}

// Only sets the flag and leaves out the base method, which would end the dialog. The loop doing
// the work has to look at the flag between its items and stop by itself.
void CProgressDlg::OnCancel()
{
    m_cancelled = 1;
}

void CProgressDlg::OnStop()
{
    OnCancel();
}

// ---- resolution of a bitmap export

CResolutionDlg::CResolutionDlg(CWnd* parent) : CDialog(IDD_RESOLUTION, parent) {}

// Called through UpdateData, which the base OnOK uses to read the controls once more when the
// dialog closes.
void CResolutionDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, IDC_R_DPI, resolution);
    DDX_Check(pDX, IDC_R_ANTIALIAS, antialias);
}

// Fills the controls by hand, as the base method with its data exchange is not called here. The
// caller sets resolution and antialias beforehand.
BOOL CResolutionDlg::OnInitDialog()
{
    if (HWND e = ::GetDlgItem(m_hWnd, IDC_R_DPI)) ::SetWindowTextA(e, std::to_string(resolution).c_str());
    if (::GetDlgItem(m_hWnd, IDC_R_ANTIALIAS))
        ::CheckDlgButton(m_hWnd, IDC_R_ANTIALIAS, antialias ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CResolutionDlg::OnOK()
{
    const std::string t = TextOf(::GetDlgItem(m_hWnd, IDC_R_DPI));
    // An empty box keeps the previous resolution instead of turning into 0.
    if (!t.empty()) resolution = std::atoi(t.c_str());
    antialias = ::IsDlgButtonChecked(m_hWnd, IDC_R_ANTIALIAS) == BST_CHECKED;
    if (resolution > 36) {
        CDialog::OnOK();
        return;
    }
    ::MessageBoxA(m_hWnd, ResString(IDS_D_RESOLUTION_TOO_LOW).c_str(), ResString(IDS_D_TITLE).c_str(),
                  MB_OK | MB_ICONERROR);
}
