// The Tip of the Day dialog (see tip_of_the_day_dlg.h).
#include "dialogs/tip_of_the_day_dlg.h"

#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/gdi.h"
#include "win/module.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Shows tips from a text file, one line each, and carries on at the next start where the last one
// stopped. The constructor finds and opens the file, moves to the saved position and reads the
// first tip; the Next button reads on, and the destructor saves the position and closes the file.
// The stream stays open for the dialog's life, and a null stream means that no file was found. The
// profile section keeps the position, the file's time stamp and the startup choice. The dialog
// also paints its own white header.
constexpr const char* kSection = "Tip";
constexpr UINT kStrKnow = 110, kStrNotFound = 111, kStrProblem = 112, kHeaderBitmap = 1026;
constexpr int kIdFrame = 1132, kIdTip = 1730, kIdStartup = 1689, kIdNext = 1445;
// A line longer than this is read as several.
constexpr int kLineBound = 1000;

// Only the first character decides, so an indented line is no tip and a semicolon starts a comment
// line.
bool skipped(const char* line)
{
    return line[0] == ' ' || line[0] == '\t' || line[0] == '\n' || line[0] == '\r' || line[0] == ';' || line[0] == '\0';
}

// The file's modification time as text, without the newline ctime_r puts at the end. It is empty
// if the time can't be read.
std::string timeStamp(FILE* stream)
{
    struct stat st {};
    if (::fstat(::fileno(stream), &st) != 0) return {};
    char text[64] = {};
    const time_t when = st.st_mtime;
    if (!::ctime_r(&when, text)) return {};
    std::string s = text;
    while (!s.empty() && std::strchr(" \t\r\n", s.back())) s.pop_back();
    return s;
}

void problem()
{
    CString text;
    text.LoadString(kStrProblem);
    AfxMessageBox(text, MB_OK);
}

} // namespace

// Builds the file name from the program's stem and the language extension: "draw.exe" with ".DE"
// gives "draw.DE.tip". A library suffix counts as no language and becomes ".US", so ".dll" gives
// "draw.US.tip". A null extension gives "draw.tip".
std::string TipsFileName(const std::string& program, const char* languageExtension)
{
    std::string ext = languageExtension ? languageExtension : "";
    if (ext == ".dll" || ext == ".so" || ext == ".DLL") ext = ".US";
    return fs::path(program).stem().string() + ext + ".tip";
}

// Returns an empty string if the module name, its path or the file itself can't be found.
std::string FindTipsFile()
{
    const char* module = KmfGetAppModuleName();
    if (!module || !*module) return {};
    // The program's folder: of the module of that name, else of the running
    // program's file.
    char path[4096] = {};
    if (::GetModuleFileNameA(::GetModuleHandleA(module), path, sizeof path) == 0) return {};
    const fs::path program(path);
    const std::string name = TipsFileName(module, KmfGetResourceLngExt());
    // Beside the program, else in share/kavren one level up (the build's
    // bin/) or two (the installed lib/kavren/).
    const fs::path folder = program.parent_path(), data = fs::path("share") / "kavren" / name;
    // With an error code the check doesn't throw, and a folder that can't be read counts as one
    // without the file. For a program in /opt/app/bin the second candidate normalises to
    // /opt/app/share/kavren and the file name.
    std::error_code error;
    for (const fs::path& candidate : {folder / name, folder / ".." / data, folder / ".." / ".." / data})
        if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
    return {};
}

BEGIN_MESSAGE_MAP(CTipOfTheDayDlg, CDialog)
ON_BN_CLICKED(kIdNext, OnNextTip)
END_MESSAGE_MAP()

CTipOfTheDayDlg::CTipOfTheDayDlg(CWnd* parent, const char* path) : CDialog(IDD, parent)
{
    CWinApp* app = AfxGetApp();
    // The profile value is the reverse of the check box: 0 or no value means show at startup, so
    // the box starts ticked.
    m_bStartup = !(app ? app->GetProfileInt(kSection, "StartUp", 0) : 0);
    const std::string file = path ? std::string(path) : FindTipsFile();
    m_pStream = file.empty() ? nullptr : std::fopen(file.c_str(), "r");
    if (!m_pStream) {
        // The message takes the place of a tip, and the other methods test the null stream before
        // they use it.
        m_strTip.LoadString(kStrNotFound);
        return;
    }
    const std::string stamp = timeStamp(m_pStream);
    long position = app ? long(app->GetProfileInt(kSection, "FilePos", 0)) : 0;
    const CString stored = app ? app->GetProfileString(kSection, "TimeStamp", "") : CString();
    // An edited file starts again at its first tip.
    if (stamp != static_cast<const char*>(stored)) {
        position = 0;
        if (app) app->WriteProfileString(kSection, "TimeStamp", stamp.c_str());
    }
    // A position at or past the end can still be sought; readNextTip then meets the end of the
    // file and wraps to the start.
    if (std::fseek(m_pStream, position, SEEK_SET) != 0)
        problem();
    else
        readNextTip();
}

// Saves the position however the dialog was closed. The stream stands just after the tip shown, so
// the next start begins with the one that follows.
CTipOfTheDayDlg::~CTipOfTheDayDlg()
{
    if (!m_pStream) return;
    if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kSection, "FilePos", int(std::ftell(m_pStream)));
    std::fclose(m_pStream);
}

void CTipOfTheDayDlg::readNextTip()
{
    if (!m_pStream) return;
    char line[kLineBound];
    // One pass over the file at most: a file without a tip says so.
    bool wrapped = false;
    // Reads on until a line counts as a tip. The first end of file goes back to the start, the
    // second gives up, so lines before the starting position are tried as well.
    for (;;) {
        if (std::fgets(line, sizeof line, m_pStream)) {
            if (skipped(line)) continue;
            m_strTip = line;
            return;
        }
        if (wrapped) break;
        wrapped = true;
        if (std::fseek(m_pStream, 0, SEEK_SET) != 0) break;
    }
    // Leaves the stream at offset 0 without its end mark, so the destructor saves a usable
    // position.
    std::clearerr(m_pStream);
    std::fseek(m_pStream, 0, SEEK_SET);
    m_strTip.LoadString(kStrProblem);
}

void CTipOfTheDayDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, kIdStartup, m_bStartup);
    DDX_Text(pDX, kIdTip, m_strTip);
}

BOOL CTipOfTheDayDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // A tip is text, shown as it stands: the static takes no prefix marks.
    if (HWND tip = ::GetDlgItem(m_hWnd, kIdTip))
        ::SetWindowLongA(tip, GWL_STYLE, ::GetWindowLongA(tip, GWL_STYLE) | SS_NOPREFIX);
    // Without a file there is nothing to read on to.
    if (!m_pStream) ::EnableWindow(::GetDlgItem(m_hWnd, kIdNext), FALSE);
    // The frame only marks the white header the dialog paints itself.
    if (HWND frame = ::GetDlgItem(m_hWnd, kIdFrame)) ::ShowWindow(frame, SW_HIDE);
    return TRUE;
}

void CTipOfTheDayDlg::OnNextTip()
{
    readNextTip();
    UpdateData(FALSE);
}

// The base call comes first because it copies the check box into m_bStartup. The value is then
// stored reversed, 0 for a ticked box.
void CTipOfTheDayDlg::OnOK()
{
    CDialog::OnOK();
    if (CWinApp* app = AfxGetApp()) app->WriteProfileInt(kSection, "StartUp", m_bStartup ? 0 : 1);
}

// Takes the place of the default painting. The hidden frame control still has its position, which
// gives the rectangle of the header.
void CTipOfTheDayDlg::paintHeader()
{
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    HWND frame = ::GetDlgItem(m_hWnd, kIdFrame);
    RECT r{};
    if (frame) {
        ::GetWindowRect(frame, &r);
        ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.left));
        ::ScreenToClient(m_hWnd, reinterpret_cast<POINT*>(&r.right));
        ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        BITMAP info{};
        if (HBITMAP picture = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kHeaderBitmap))) {
            ::GetObjectA(picture, sizeof info, &info);
            if (HDC memory = ::CreateCompatibleDC(dc)) {
                HGDIOBJ old = ::SelectObject(memory, picture);
                ::BitBlt(dc, r.left, r.top, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
                ::SelectObject(memory, old);
                ::DeleteDC(memory);
            }
            ::DeleteObject(picture);
        }
        CString know;
        know.LoadString(kStrKnow);
        // The text starts right of the picture and is centred on its height: a 60 by 40 picture at
        // 10, 10 puts the line between x 70 and the frame's right edge, y 10 to 50.
        RECT line{r.left + info.bmWidth, r.top, r.right, r.top + info.bmHeight};
        ::SetBkMode(dc, TRANSPARENT);
        // The paint DC doesn't start with the dialog's font, so it is selected here for the text.
        HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
        ::DrawTextA(dc, know, -1, &line, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        ::SelectObject(dc, oldFont);
    }
    ::EndPaint(m_hWnd, &ps);
}

BOOL CTipOfTheDayDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_PAINT) {
        paintHeader();
        if (pResult) *pResult = 0;
        return TRUE;
    }
    // The tip's static gets a white background. The brush is a stock object, so nobody has to
    // delete it.
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_hWnd, kIdTip)) {
        ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        if (pResult) *pResult = reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}
