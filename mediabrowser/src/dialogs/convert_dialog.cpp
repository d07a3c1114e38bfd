// The batch conversion dialog and its options dialog (see convert_dialog.h).
#include "dialogs/convert_dialog.h"

#include "common/browser_state.h"
#include "common/folder_records.h"
#include "res/resource.h"
#include "dialogs/target_folder.h"
#include "common/utilities.h"

#include "gifanim/app_shell.h"
#include "kbl32c.h"
#include "win/commctrl.h"
#include "win/shell.h"
#include "win/shell_files.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kme {

namespace {

// Runs a batch conversion of a name list of pictures into one export format and one target folder,
// and edits the save options of a format. OnInitDialog fills parallel arrays (code, mask, value)
// whose index is the row in the format list, and the handlers look options up by that row. OnOK
// checks and stores the input, then posts the command that starts OnRunConversion, which loads,
// saves and logs file by file. Between files it pumps messages, so OnCancel can set the stop flag
// that the loop reads. After a run the OK button closes the dialog.
constexpr const char* kSection = "Dlgs\\Convert";
constexpr const char* kFolderSection = "List\\FolderConv";
constexpr size_t kPathMax = 260;

// The mask holds the option bits a format offers, and a mask of 0 means it has none to choose. The
// bits are those BuildOptionsText names: 0x84 for GIF is LZW (0x04) plus interlacing (0x80), and
// its default 132 is both of them set.
struct FormatRow {
    int code;
    const char* value; // the registry value of its options, or null
    int mask;
    int defaultValue;
};

// The option values a format offers and starts from. A PNG starts
// deflated and not interlaced, as its writer's own default.
constexpr FormatRow kFormatRows[] = {
    {10, "PCXformat", 0x02, 2},  {20, "GIFformat", 0x84, 132}, {30, "TIFformat", 0x5F, 4},  {40, "BMPformat", 0x01, 1},
    {50, "WPGformat", 0x02, 2},  {60, "ICOformat", 0, 0},      {70, "MACformat", 0, 0},     {80, "TGAformat", 0x01, 1},
    {90, "JPGformat", 0x10, 16}, {91, "JPGformat", 0x10, 16},  {100, "PNGformat", 0x84, 4}, {110, "BMIformat", 0x05, 4},
};

// Gives null for a code without a row, so callers test the result before they use it. Codes 90 and
// 91 have separate rows that share one registry value.
const FormatRow* rowOf(int code)
{
    for (const FormatRow& r : kFormatRows)
        if (r.code == code) return &r;
    return nullptr;
}

// A missing string resource gives an empty text instead of an error.
CString text(UINT id)
{
    CString s;
    if (!s.LoadString(id)) s.Empty();
    return s;
}

// The resource string is itself the format, so it may hold at most one %s and no other conversion.
// A result over 1023 bytes is cut.
std::string formatted(UINT id, const char* argument)
{
    const CString format = text(id);
    char buffer[1024] = {};
    std::snprintf(buffer, sizeof buffer, format, argument);
    return buffer;
}

// The file name with its extension, and without.
std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cuts at the last dot only, so "a.tar.gz" gives "a.tar". A name whose only dot comes first, such
// as ".profile", is kept whole, since cutting it would leave nothing.
std::string stemOf(const std::string& path)
{
    const std::string name = fileNameOf(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The empty test comes first because back() on an empty string is undefined. An empty folder
// becomes "/".
std::string withSeparator(std::string folder)
{
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';
    return folder;
}

// Text beyond 260 bytes is cut, and the buffer stays terminated.
std::string windowText(HWND window)
{
    char buffer[kPathMax + 1] = {};
    ::GetWindowTextA(window, buffer, int(sizeof buffer));
    return buffer;
}

} // namespace

// The tests run from the lowest compression bit upwards and each one overwrites the text before
// it, so the highest set bit names the compression. The second line works the same way, with the
// predictor winning over interlacing. A GIF value of 132 (0x84) gives the LZW text, the line break
// and the interlaced text; a value of 0 gives the line break alone.
std::string BuildOptionsText(int value, int quality, int code)
{
    std::string first, second;
    if (value & 0x01) first = text(IDS_CONV_OPT_STORED);
    if (value & 0x02) first = text(IDS_CONV_OPT_RLE);
    if (value & 0x04) first = text(code == KBL_FORMAT_PNG ? IDS_CONV_OPT_DEFLATE : IDS_CONV_OPT_LZW);
    if (value & 0x08) first = text(IDS_CONV_OPT_CCITT);
    if (value & 0x10) {
        char buffer[256] = {};
        std::snprintf(buffer, sizeof buffer, text(IDS_CONV_OPT_JPEG), quality);
        first = buffer;
    }
    if (value & 0x80) second = text(IDS_CONV_OPT_INTERLACED);
    if (value & 0x40) second = text(IDS_CONV_OPT_PREDICTOR);
    return first + "\r\n" + second;
}

// Returns the depth unchanged unless a rule for the format applies. A 24-bit picture going to GIF
// (20) comes back as 8, an 8-bit one going to JPEG (90) as 24, and a 4-bit one going to TGA (80)
// as 8. The TIFF tests compare the whole option value, not single bits, and their order does not
// matter because the values differ.
int ConvertTargetDepth(int code, int value, int depth)
{
    const bool palette = depth == 1 || depth == 4 || depth == 8;
    if (code == 30 && (value == 16 || value == 64)) return palette ? 24 : depth;
    if (code == 30 && value == 8) return depth == 4 || depth == 8 || depth == 24 ? 1 : depth;
    if (code == 90) return palette ? 24 : depth;
    if (code == 80) return depth == 4 ? 8 : depth;
    if (code == 20 || code == 50) return depth == 24 ? 8 : depth;
    return depth;
}

// The caller's picture is never changed or deleted here; a depth change works on a second handle
// that this function frees itself. A failed colour conversion leaves toSave at 0, which skips the
// save and reports 4.
int SaveConverted(short picture, int code, int value, int quality, const std::string& target)
{
    const int depth = KBLbpp(picture);
    const int targetDepth = ConvertTargetDepth(code, value, depth);
    short toSave = picture, converted = 0;
    if (targetDepth != depth) converted = toSave = KBLColorConvert(picture, targetDepth, 2, 1, 0, 0, nullptr);
    const bool saved = toSave && KBLSaveImage(toSave, target.c_str(), short(code), value, quality, nullptr);
    if (converted) KBLDeleteImage(converted);
    return !saved ? 4 : converted ? 5 : 0;
}

// An empty prefix passes. The loop reads unsigned chars so that bytes from 0x80 up, as in UTF-8
// names, are not taken for negative values below 0x20.
bool IsFileNamePrefix(const std::string& prefix)
{
    if (prefix.size() > 200 || prefix.find("..") != std::string::npos) return false;
    for (unsigned char c : prefix)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

// ---- the conversion dialog ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CConvertDlg, CDialog)
ON_BN_CLICKED(IDC_CONV_BROWSE, OnBrowse)
ON_LBN_SELCHANGE(IDC_CONV_FORMATS, OnFormatChange)
ON_BN_CLICKED(IDC_CONV_OPTIONS, OnOptions)
ON_COMMAND(ID_RUN_CONVERSION, OnRunConversion)
END_MESSAGE_MAP()

CConvertDlg::CConvertDlg(CWnd* parent, const char* names)
    : CDialog(IDD_CONVERT, parent), m_prefix(kgs::LoadAppRegString(kSection, "Prefix", "").c_str()), m_names(names),
      m_total(names ? CountNames(names) : 0)
{}

// The edit field gets the first record with a path, so OnOK can put a folder at the front of the
// list and have it shown here. The fallback's temporary string lives until the SetWindowText call
// has ended, which keeps its c_str() valid.
void CConvertDlg::fillTargets()
{
    m_targets.ResetContent();
    std::string first;
    for (const FolderRecord& r : State().conversionTargets)
        if (!r.m_path.empty()) {
            m_targets.AddString(r.m_path.c_str());
            if (first.empty()) first = r.m_path;
        }
    m_targets.SetWindowText(first.empty() ? TargetFolderFallback().c_str() : first.c_str());
}

// The controls are subclassed before anything is sent through their members, and the folder list
// is loaded before fillTargets reads it.
BOOL CConvertDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_log.SubclassDlgItem(IDC_CONV_LOG, this);
    m_log.LoadIcons();
    m_formats.SubclassDlgItem(IDC_CONV_FORMATS, this);
    m_targets.SubclassDlgItem(IDC_CONV_FOLDER, this);
    m_exist.SubclassDlgItem(IDC_CONV_EXIST, this);
    SetDlgItemText(IDC_CONV_PREFIX, m_prefix);
    ::CheckDlgButton(m_hWnd, IDC_CONV_DELETE, BST_UNCHECKED);

    LoadFolderList(State().conversionTargets, kFolderSection);
    fillTargets();

    // The position in this list is the rule number that OnRunConversion switches on: 0 overwrite,
    // 1 skip, 2 rename, 3 ask. Reordering it changes what the saved "Exist" value means.
    for (UINT id : {IDS_CONV_EXIST_OVERWRITE, IDS_CONV_EXIST_SKIP, IDS_CONV_EXIST_RENAME, IDS_CONV_EXIST_ASK})
        m_exist.AddString(text(id));
    m_exist.SetCurSel(kgs::LoadAppRegInt(kSection, "Exist", 2, 0, 3));

    int entries = 0;
    const int count = KBLCountExportFormats();
    // n walks the library's formats while entries counts the filled slots. A format that cannot be
    // read is skipped without leaving a gap, so list rows and array slots stay in step as long as
    // the list box does not sort.
    for (int n = 0; n < count && entries < kConvertFormatSlots; ++n) {
        KBLFORMAT record{};
        if (!KBLEnumerateExportFormats(n, &record)) continue;
        const char* name = record.name;
        while (*name == ' ') ++name;
        m_formats.AddString(name);
        const int i = entries++;
        m_code[i] = record.code;
        const FormatRow* row = rowOf(record.code);
        m_mask[i] = row ? row->mask : 0;
        m_value[i] = 0;
        // A format without option bits keeps the value 0 and reads nothing from the registry.
        if (row && row->mask) m_value[i] = kgs::LoadAppRegInt(kSection, row->value, row->defaultValue, 0, 255);
        if (record.code == 30 || record.code == 90 || record.code == 91)
            m_quality = kgs::LoadAppRegInt(kSection, "JPGquality", 75, 10, 100);
        // Remembered because a JPEG mask has a single bit, which alone would leave the Options
        // button disabled in OnFormatChange. The member's starting value of 100 lies beyond the 20
        // slots and so matches no row.
        if (record.code == 90 || record.code == 91) m_jpegEntry = i;
    }
    int format = kgs::LoadAppRegInt(kSection, "Format", 6, 0, kConvertFormatSlots - 1);
    // The stored row may come from a longer format list. With 12 entries a stored 15 falls back to
    // row 0.
    if (format > entries - 1) format = 0;
    m_formats.SetCurSel(format);
    // Setting the selection from code sends no LBN_SELCHANGE, so the handler is called directly to
    // fill the options text and set the button.
    OnFormatChange();

    // PBM_SETRANGE carries both ends of the range in 16-bit halves, hence the cap at 0xFFFF for
    // very long lists.
    HWND bar = ::GetDlgItem(m_hWnd, IDC_CONV_PROGRESS);
    ::EnableWindow(bar, FALSE);
    ::SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, std::min(m_total, 0xFFFF)));
    showProgress();
    return TRUE;
}

// The percentage is cut, not rounded: 3 of 8 shows as "3/8 (37%)". An empty list shows 0% instead
// of dividing by zero.
void CConvertDlg::showProgress()
{
    char buffer[64] = {};
    std::snprintf(buffer, sizeof buffer, "%d/%d (%d%%)", m_handled, m_total, m_total ? m_handled * 100 / m_total : 0);
    SetDlgItemText(IDC_CONV_PROGRESS_TEXT, buffer);
    ::SendMessageA(::GetDlgItem(m_hWnd, IDC_CONV_PROGRESS), PBM_SETPOS, WPARAM(m_handled), 0);
}

// Options can be opened only where there is something to choose: more than one bit in the mask, or
// the JPEG row with its quality. PCX with the single bit 0x02 leaves the button disabled. The row
// is checked first because GetCurSel gives -1 without a selection.
void CConvertDlg::OnFormatChange()
{
    const int i = m_formats.GetCurSel();
    if (i < 0 || i >= kConvertFormatSlots) return;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CONV_OPTIONS), CountBits16(UINT(m_mask[i])) > 1 || i == m_jpegEntry);
    SetDlgItemText(IDC_CONV_OPTIONS_TEXT, BuildOptionsText(m_value[i], m_quality, m_code[i]).c_str());
}

// The options dialog writes straight into this dialog's slot and m_quality, and only on OK, so a
// cancelled dialog needs no undoing.
void CConvertDlg::OnOptions()
{
    const int i = m_formats.GetCurSel();
    if (i < 0 || i >= kConvertFormatSlots) return;
    CConvertOptionsDlg dlg(this, m_mask[i], &m_value[i], &m_quality, m_code[i]);
    if (dlg.DoModal() != IDOK) return;
    kgs::SaveAppRegInt(kSection, "JPGquality", m_quality);
    for (int n = 0; n < kConvertFormatSlots; ++n) {
        // Passes over unused slots, whose code is 0, and code 91, which shares its registry value
        // with 90 and would otherwise overwrite what 90 stored.
        if (m_code[n] <= 0 || m_code[n] % 10 != 0 || m_code[n] > 110) continue;
        if (const FormatRow* row = rowOf(m_code[n])) kgs::SaveAppRegInt(kSection, row->value, m_value[n]);
    }
    OnFormatChange();
}

// The text in the folder field changes only if a folder with a file system path is chosen. The
// chosen item list belongs to the caller of SHBrowseForFolderA and is freed on both outcomes of
// the path lookup.
void CConvertDlg::OnBrowse()
{
    char display[kPathMax + 1] = {};
    const std::string current = windowText(m_targets.m_hWnd);
    // copy() writes no terminator; the zeroed buffer is one byte longer than the most that is
    // copied.
    current.copy(display, std::min(current.size(), kPathMax));
    // Kept in a variable because info.lpszTitle points into it until the browse call returns.
    const CString title = text(IDS_CONV_BROWSE_TITLE);
    BROWSEINFOA info{};
    info.hwndOwner = m_hWnd;
    info.pszDisplayName = display;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderA(&info);
    if (!chosen) return;
    char path[kPathMax + 1] = {};
    if (::SHGetPathFromIDListA(chosen, path)) m_targets.SetWindowText(path);
    ::ILFree(chosen);
}

std::string CConvertDlg::targetText() const
{
    return TrimTargetPath(windowText(m_targets.m_hWnd));
}

// Has two roles, chosen by m_done: after a run it closes the dialog, before one it checks the
// input and starts the run. Every failed check returns with the dialog open and nothing stored in
// the registry or the folder list.
void CConvertDlg::OnOK()
{
    if (m_done) {
        CDialog::OnOK();
        return;
    }
    char prefix[kPathMax + 1] = {};
    ::GetDlgItemTextA(m_hWnd, IDC_CONV_PREFIX, prefix, int(sizeof prefix));
    m_prefix = prefix;
    m_deleteOriginal = ::IsDlgButtonChecked(m_hWnd, IDC_CONV_DELETE) == BST_CHECKED;
    const std::string path = targetText();
    const CString caption = text(IDS_TARGET_CAPTION);
    struct stat st {};
    // X_OK on a folder is the right to reach files inside it. Write access is tried separately by
    // CanWriteInto, which needs an existing folder.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::access(path.c_str(), X_OK) != 0) {
        ::MessageBoxA(m_hWnd, text(IDS_TARGET_NO_FOLDER), caption, MB_OK | MB_ICONERROR);
        return;
    }
    if (!CanWriteInto(path)) {
        ::MessageBoxA(m_hWnd, text(IDS_TARGET_NOT_WRITABLE), caption, MB_OK | MB_ICONERROR);
        return;
    }
    // The prefix becomes part of every target name: checked as such, with
    // nothing made on the disk.
    if (!IsFileNamePrefix(prefix)) {
        ::MessageBoxA(m_hWnd, text(IDS_CONV_BAD_PREFIX), caption, MB_OK | MB_ICONERROR);
        return;
    }
    FolderList& list = State().conversionTargets;
    // Drops earlier entries for the same folder, ignoring case, so that the new front entry is its
    // only one.
    std::erase_if(list, [&](const FolderRecord& r) { return ::strcasecmp(r.m_path.c_str(), path.c_str()) == 0; });
    list.emplace_front(path);
    SaveFolderList(list, kFolderSection);
    // Puts the trimmed, checked path back into the folder field, from which OnRunConversion reads
    // it again.
    fillTargets();
    kgs::SaveAppRegString(kSection, "Prefix", prefix);
    kgs::SaveAppRegInt(kSection, "Exist", m_exist.GetCurSel());
    kgs::SaveAppRegInt(kSection, "DeleteOriginal", m_deleteOriginal ? 1 : 0);
    kgs::SaveAppRegInt(kSection, "Format", m_formats.GetCurSel());
    // Posted rather than called, so this handler returns before the long run begins.
    PostMessage(WM_COMMAND, ID_RUN_CONVERSION);
}

// The list box takes the first character of the finished line as its kind letter, so the string
// resource has to begin with one. The scroll position set here replaces the one AddLine chose.
void CConvertDlg::log(UINT id, const std::string& argument)
{
    m_log.AddLine(formatted(id, argument.c_str()).c_str());
    // The newest line in sight.
    const LRESULT lines = m_log.SendMessage(LB_GETCOUNT);
    if (lines > 0) m_log.SendMessage(LB_SETTOPINDEX, WPARAM(lines - 1));
}

// During a run the dialog must not end, because OnRunConversion is still on the stack and using
// its members. The request is only noted, the button is disabled to show it was heard, and the
// loop stops after the current file.
void CConvertDlg::OnCancel()
{
    if (m_running) {
        m_stopAsked = TRUE;
        ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
        return;
    }
    CDialog::OnCancel();
}

// Empties the message queue and returns false once a stop was asked for. It runs inside
// OnRunConversion, so handlers of this dialog can be entered while that method is still active.
bool CConvertDlg::keepResponding()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // PeekMessage has removed the quit message, so it is posted again for the outer message
        // loop, and the run is told to stop.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(int(msg.wParam));
            m_stopAsked = TRUE;
            break;
        }
        // Lets the dialog handle Tab, Enter and Esc, which a plain dispatch would not do.
        if (!::IsDialogMessageA(m_hWnd, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    return !m_stopAsked;
}

// Converts the names one after the other. A file that cannot be read or saved is logged and the
// run goes on. OK stays disabled meanwhile, so a second run cannot start from it.
void CConvertDlg::OnRunConversion()
{
    m_done = FALSE;
    HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    ::EnableWindow(ok, FALSE);
    ::SetWindowTextA(ok, text(IDS_CONV_CLOSE));
    // Without a selection GetCurSel gives -1, which the clamp turns into row 0.
    const int entry = std::clamp(m_formats.GetCurSel(), 0, kConvertFormatSlots - 1);
    const int code = m_code[entry], value = m_value[entry];
    const int rule = m_exist.GetCurSel();
    KBLFORMAT record{};
    if (!KBLGetFormatName(short(code), &record)) return;
    const std::string extension = record.ext;
    const std::string folder = withSeparator(windowText(m_targets.m_hWnd));
    const std::string prefix = static_cast<const char*>(m_prefix);

    CWaitCursor wait;
    std::string shown;
    m_running = TRUE;
    m_stopAsked = FALSE;
    // The list is a row of null-terminated names closed by an empty one: stepping over a name and
    // its terminator lands on the next name or on the end. A null list runs no pass.
    for (const char* name = m_names; name && *name; name += std::strlen(name) + 1) {
        const std::string source = name;
        // Used twice. Up to the first log line it tells whether the picture was loaded; after that
        // it is the index into kResultLines.
        int state = 0;
        short picture = 0;
        if (KBLGetFormatFile(name) == 0)
            state = 1;
        else if ((picture = KBLLoadImage(nullptr, name, nullptr)) == 0)
            state = 2;
        log(state == 0   ? IDS_CONV_LOG_READING
            : state == 1 ? IDS_CONV_LOG_NOT_PICTURE
                         : IDS_CONV_LOG_NOT_LOADED,
            fileNameOf(source));
        if (state == 0) {
            // With folder "/out/", prefix "web_" and source "/pics/cat.bmp" the path begins
            // "/out/web_cat". The extension follows directly, with no dot added here.
            std::string target = folder + prefix + stemOf(source) + extension;
            shown = prefix + stemOf(source) + extension;
            // Files written earlier in the same run count too: "a/cat.bmp" and "b/cat.bmp" share
            // one target name, and the second meets the chosen rule.
            if (FileExists(target.c_str())) {
                // An existing target is never removed before the save: the
                // library writes beside it and renames over it only once the
                // new file is complete, so a failed save keeps the old one.
                switch (rule) {
                case 0: state = 1; break;
                case 1: state = 2; break;
                case 2:
                    state = 3;
                    target = MakeUniqueFileName(target);
                    // The log has to name the file really written, not the one first planned.
                    shown = fileNameOf(target);
                    break;
                default: {
                    const std::string question = formatted(IDS_CONV_ASK_REPLACE, shown.c_str());
                    state = ::MessageBoxA(m_hWnd, question.c_str(), text(IDS_CONV_ASK_CAPTION),
                                          MB_YESNO | MB_ICONQUESTION) == IDYES
                                ? 1
                                : 2;
                }
                }
            }
            if (state != 2) {
                const int saved = SaveConverted(picture, code, value, m_quality, target);
                // A failure (4) or a depth change (5) takes the place of the replaced or renamed
                // result, so the log shows just that line.
                if (saved != 0) state = saved;
            }
            static constexpr UINT kResultLines[] = {IDS_CONV_LOG_WRITTEN, IDS_CONV_LOG_REPLACED, IDS_CONV_LOG_SKIPPED,
                                                    IDS_CONV_LOG_RENAMED, IDS_CONV_LOG_FAILED,   IDS_CONV_LOG_DEPTH};
            log(kResultLines[state], shown);
            // The original goes only after a successful save, and never when the target is the
            // same path ignoring case: the new picture then stands where the original was, and
            // deleting it would lose both.
            if (state != 2 && state != 4 && m_deleteOriginal && ::strcasecmp(source.c_str(), target.c_str()) != 0) {
                std::string from = source;
                // pFrom is a list of names that must end with two nulls.
                from += '\0';
                from += '\0';
                SHFILEOPSTRUCTA op{};
                op.hwnd = m_hWnd;
                op.wFunc = FO_DELETE;
                op.pFrom = from.c_str();
                // FOF_ALLOWUNDO asks for the recycle bin instead of a final delete.
                op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT;
                if (::SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted)
                    log(IDS_CONV_LOG_TRASHED, fileNameOf(source));
            }
        }
        if (picture) KBLDeleteImage(picture);
        // Files that failed or were skipped count as handled, so a full run ends at 100%.
        ++m_handled;
        showProgress();
        // The window paints and hears Cancel between files.
        if (!keepResponding() && name[std::strlen(name) + 1]) {
            log(IDS_CONV_LOG_STOPPED, fileNameOf(source));
            break;
        }
    }
    m_running = FALSE;
    log(IDS_CONV_LOG_END, shown);
    // From here on OnOK closes the dialog instead of starting another run.
    m_done = TRUE;
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), TRUE);
    ::EnableWindow(ok, TRUE);
}

// ---- the options dialog ---------------------------------------------------------------------------------

namespace {
// Ties one compression bit to the button that stands for it, so filling and reading the dialog
// share one table.
struct OptionControl {
    int bit;
    int control;
};
// The alternatives in the order in which the last checked one decides.
constexpr OptionControl kAlternatives[] = {{0x01, IDC_CONV_OPT_1},
                                           {0x02, IDC_CONV_OPT_2},
                                           {0x04, IDC_CONV_OPT_4},
                                           {0x08, IDC_CONV_OPT_8},
                                           {0x10, IDC_CONV_OPT_16}};
} // namespace

// Both pointers belong to the caller and must outlive the modal loop: OnInitDialog reads through
// them and OnOK writes through them.
CConvertOptionsDlg::CConvertOptionsDlg(CWnd* parent, int mask, int* value, int* quality, int code)
    : CDialog(IDD_CONVERT_OPTIONS, parent), m_mask(mask), m_code(code), m_value(value), m_quality(quality)
{}

// The mask decides what can be changed and the value decides what is checked. For GIF, mask 0x84
// enables the 0x04 choice and interlacing, and a value of 132 checks both.
BOOL CConvertOptionsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The PNG writer's compression is deflate.
    if (m_code == KBL_FORMAT_PNG) SetDlgItemText(IDC_CONV_OPT_4, text(IDS_CONV_OPT_DEFLATE_CHOICE));
    auto enable = [&](int control, bool on) { ::EnableWindow(::GetDlgItem(m_hWnd, control), on); };
    for (const OptionControl& o : kAlternatives) enable(o.control, m_mask & o.bit);
    enable(IDC_CONV_OPT_PREDICTOR, m_mask & 0x40);
    enable(IDC_CONV_OPT_INTERLACED, m_mask & 0x80);
    for (int control : {IDC_CONV_OPT_QUALITY, IDC_CONV_OPT_QUALITY_LABEL, IDC_CONV_OPT_QUALITY_SPIN})
        enable(control, m_mask & 0x10);
    if (m_mask & 0x10) {
        ::SendDlgItemMessageA(m_hWnd, IDC_CONV_OPT_QUALITY, EM_LIMITTEXT, 3, 0);
        // UDM_SETRANGE takes the upper limit in the low word and the lower one in the high word,
        // so this range is 10 to 100.
        HWND spin = ::GetDlgItem(m_hWnd, IDC_CONV_OPT_QUALITY_SPIN);
        ::SendMessageA(spin, UDM_SETRANGE, 0, MAKELPARAM(100, 10));
        ::SendMessageA(spin, UDM_SETPOS, 0, MAKELPARAM(*m_quality, 0));
        ::SetDlgItemInt(m_hWnd, IDC_CONV_OPT_QUALITY, UINT(*m_quality), FALSE);
    }
    for (const OptionControl& o : kAlternatives)
        if (*m_value & o.bit) ::CheckDlgButton(m_hWnd, o.control, BST_CHECKED);
    if (*m_value & 0x80) ::CheckDlgButton(m_hWnd, IDC_CONV_OPT_INTERLACED, BST_CHECKED);
    if (*m_value & 0x40) ::CheckDlgButton(m_hWnd, IDC_CONV_OPT_PREDICTOR, BST_CHECKED);
    return TRUE;
}

// Builds the new value from the buttons and writes it back before the base class ends the dialog.
// LZW with interlacing gives 0x04 | 0x80 = 132, and nothing checked gives 0.
void CConvertOptionsDlg::OnOK()
{
    int value = 0;
    for (const OptionControl& o : kAlternatives)
        if (::IsDlgButtonChecked(m_hWnd, o.control) == BST_CHECKED) {
            // Assigned, not or-ed, so the value never carries more than one compression bit.
            value = o.bit;
            if (o.bit == 0x10) {
                // The low word is the position and the high word an error flag, so only the low
                // word is used. The quality is written only when the JPEG choice is checked.
                const LRESULT pos = ::SendDlgItemMessageA(m_hWnd, IDC_CONV_OPT_QUALITY_SPIN, UDM_GETPOS, 0, 0);
                *m_quality = std::clamp(int(short(LOWORD(pos))), 10, 100);
            }
        }
    if (::IsDlgButtonChecked(m_hWnd, IDC_CONV_OPT_INTERLACED) == BST_CHECKED) value |= 0x80;
    if (::IsDlgButtonChecked(m_hWnd, IDC_CONV_OPT_PREDICTOR) == BST_CHECKED) value |= 0x40;
    *m_value = value;
    CDialog::OnOK();
}

} // namespace kme
