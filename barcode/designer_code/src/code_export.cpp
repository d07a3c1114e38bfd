// The designer's outputs of the current code (clipboard, file, printer) and
// the batch export of a group's codes into a folder tree.
#include "barcode/designer_code/designer_code.h"

#include <cstdio>
#include <cstring>

#include <algorithm>
#include <cctype>
#include <unistd.h>

#include "barcode/bc_common.h"
#include "barcode/designer_code/code_logic.h"
#include "barcode/designer_code/export_dialogs.h"
#include "barcode/ui/batch_files.h"
#include "barcode/bc_outputs.h"
#include "barcode/ui/dialog_base.h"
#include "barcode/ui/kbarcode_ids.h"
#include "barcode/ui/text_cut.h"
#include "kbl32c.h"
#include "mfc/printdlg.h"
#include "win/format.h"

using namespace bcdesign;

namespace {

// The message of a save-dialog name whose extension no export format has.
constexpr UINT kStrNoExportFormat = 57728;
// The message of an export whose file could not be written, with the reason.
constexpr UINT kStrNotWritten = 57740;

std::string Upper(std::string s)
{
    // The cast matters for bytes above 127: as negative char values they would be outside what
    // toupper accepts. Lower does the same.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s)
{
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The resource's one placeholder filled with text; no other conversion is
// taken from the resource.
std::string FillPlaceholder(const std::string& format, const std::string& text)
{
    // Only the first "%s" is filled. A format without one still shows the text, added at its end
    // after a space.
    const size_t at = format.find("%s");
    return at == std::string::npos ? format + " " + text : format.substr(0, at) + text + format.substr(at + 2);
}

// The resource's two placeholders filled in turn (a first text holding "%s"
// stays as it is).
std::string FillPlaceholders(const std::string& format, const std::string& first, const std::string& second)
{
    // Cutting the format at its first placeholder keeps the second text out of the first. With
    // "%s: %s", "a%s" and "disk full" the result is "a%s: disk full". If the format has just one
    // placeholder, the second text is added at the end.
    const size_t at = format.find("%s");
    if (at == std::string::npos) return FillPlaceholder(format, first + ": " + second);
    return format.substr(0, at) + first + FillPlaceholder(format.substr(at + 2), second);
}

// The system's text of the reason the last write failed, as the tail of a
// sentence; empty when no reason was left.
std::string LastWriteReason()
{
    // The error is fetched before any other call can change it. Callers clear it before the write,
    // so that an older error is not reported as the reason.
    const DWORD error = ::GetLastError();
    char text[256] = {};
    if (!error || !::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                    sizeof text, nullptr))
        return {};
    // The system's text usually ends in a full stop and a line break, which would break the
    // sentence it is put into: "Access is denied." becomes "access is denied".
    std::string reason = text;
    while (!reason.empty() && std::strchr(". \r\n", reason.back())) reason.pop_back();
    // The first letter is lowered only when a small letter follows, so an abbreviation in capitals
    // at the start keeps its form.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1])))
        reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

} // namespace

void CDesignerCode::ErrorBox(UINT textId)
{
    ::MessageBoxA(Dlg(), ResString(textId).c_str(), ResString(IDS_D_TITLE).c_str(), MB_OK | MB_ICONERROR);
}

// Renders the code, converts the image and saves the converted one. Both images belong to this
// function and are deleted here, after the save; result stays with the caller. Returns 1 only if
// the file was saved.
BOOL CDesignerCode::SaveBitmap(const BarCodeResult* result, const std::string& path, INT dpi, BOOL antialias)
{
    HANDLE rendered = RenderBarCodeBitmap(result, dpi, antialias);
    // The KBL functions take their images as short handles, so the rendered handle is narrowed; 0
    // means that no image was made.
    const short image = short(reinterpret_cast<intptr_t>(rendered));
    if (!image) return 0;
    const short converted = KBLColorConvert(image, 8, 0, 0, 1, 0, nullptr);
    const BOOL ok = converted ? KBLSaveImage(converted, path.c_str(), 40, 2, 0, nullptr) : 0;
    KBLDeleteImage(converted);
    KBLDeleteImage(image);
    return ok ? 1 : 0;
}

// Writes one code in the format its extension names. On a 0 result, said tells whether the user
// has already seen a message, so that the caller does not show a second one. The bitmap branch
// leaves said at 0.
BOOL CDesignerCode::WriteCode(const BarCodeResult* result, const std::string& path, const std::string& extension,
                              INT dpi, BOOL antialias, BOOL* said)
{
    *said = 0;
    switch (ExportFormatOf(extension)) {
    case ExportFormat::Kmf:
    case ExportFormat::Wmf:
    case ExportFormat::Emf:
        return ExportBarCodeToFile(result, m_host.Settings().bXMFTextAsCurves, 1, path.c_str(), said);
    case ExportFormat::Bmp: return SaveBitmap(result, path, dpi, antialias);
    // An extension without a format writes nothing and counts as success, so the caller shows no
    // error for it.
    default: return 1;
    }
}

bool CDesignerCode::EditorHasOutput()
{
    if (EditorHasData()) return true;
    ErrorBox(IDS_D_NOTHING_TO_OUTPUT);
    return false;
}

void CDesignerCode::CopyCodeToClipboard()
{
    if (!EditorHasOutput()) return;
    // From here on the result must reach FreeBarCodeResult. A null result ends the command without
    // a message from here.
    BarCodeResult* r = GenerateCodeForExport();
    if (!r) return;
    const DesignerSettings& s = m_host.Settings();
    if (::CopyBarCodeToClipboard(r, s.bKMF, s.bWMF, s.bEMF, s.bBMP, s.bXMFTextAsCurves, s.BmpDpi))
        m_host.SetStatusText(0, ResString(IDS_D_COPIED));
    else
        ErrorBox(IDS_D_PROCESSING_FAILED);
    FreeBarCodeResult(r);
}

void CDesignerCode::ExportCodeToFile()
{
    if (!EditorHasOutput()) return;
    // The code is generated before the dialog opens, so no file name is asked for when there is no
    // code to write.
    BarCodeResult* r = GenerateCodeForExport();
    if (!r) return;
    DesignerSettings& s = m_host.Settings();
    // The order of the types counts: the dialog reports its choice as a position starting at 1,
    // and FilterExtension turns that position back into an extension. A change here has to be
    // matched there and in StartFilterFor.
    const std::string filter = ResString(IDS_D_FORMAT_BMP) + "|*.BMP|" + ResString(IDS_D_FORMAT_WMF) + "|*.WMF|" +
                               ResString(IDS_D_FORMAT_EMF) + "|*.EMF|" + ResString(IDS_D_FORMAT_KMF) + "|*.KMF||";
    // No default extension: a name typed without one takes the chosen type's.
    CFileDialogEx dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), nullptr);
    dialog.m_ofn.nFilterIndex = DWORD(StartFilterFor(s.szExtension));
    // The dialog gets a pointer into the settings' string, so szFolder must not change until
    // DoModal has returned.
    dialog.m_ofn.lpstrInitialDir = s.szFolder.c_str();
    if (dialog.DoModal() == IDOK) {
        m_host.SetStatusText(0, ResString(IDS_D_WRITING));
        std::string path = dialog.GetPathName().operator LPCSTR();
        std::string folder = dialog.GetFolderPath().operator LPCSTR();
        // The remembered folder is kept with a closing slash.
        if (folder.empty() || folder.back() != '/') folder += '/';
        s.szFolder = folder;
        // A typed extension names its format; without one, "Files of type" decides.
        std::string ext = Upper(dialog.GetFileExt().operator LPCSTR());
        // With WMF chosen as the type, the name "label" is written as "label.wmf", while ext stays
        // in capitals for the settings.
        if (ext.empty()) {
            ext = FilterExtension(INT(dialog.m_ofn.nFilterIndex));
            path += "." + Lower(ext);
        }
        BOOL ok = 1;
        BOOL said = 0; // the core's export showed its own message
        // The writers leave the reason of a failure (a full disk, a folder
        // that refuses writes) as the last error.
        ::SetLastError(0);
        switch (ExportFormatOf(ext)) {
        case ExportFormat::Kmf:
        case ExportFormat::Wmf:
        case ExportFormat::Emf:
            ok = ExportBarCodeToFile(r, s.bXMFTextAsCurves, 1, path.c_str(), &said);
            s.szExtension = ext;
            break;
        case ExportFormat::Bmp: {
            CResolutionDlg res(m_host.Dialog());
            res.resolution = s.BmpExportDpi;
            res.antialias = s.bAntialiasBMP;
            // Cancelling the resolution dialog writes no file and leaves ok at 1, so no failure is
            // reported. Resolution, smoothing and extension are then not remembered either.
            if (res.DoModal() == IDOK) {
                s.BmpExportDpi = res.resolution;
                s.bAntialiasBMP = res.antialias;
                ok = SaveBitmap(r, path, s.BmpExportDpi, s.bAntialiasBMP);
                s.szExtension = "BMP";
            }
            break;
        }
        case ExportFormat::None: {
            // A name whose extension no format has: said, so that a person
            // does not look for a file that was never written.
            const std::string text = FillPlaceholder(ResString(kStrNoExportFormat), path);
            ::MessageBoxA(Dlg(), text.c_str(), ResString(IDS_D_TITLE).c_str(), MB_OK | MB_ICONERROR);
            break;
        }
        }
        // The reason is fetched right after the write, before a message box can overwrite the last
        // error. A failure with a known reason names the file and the reason, one without gets the
        // general message, and one already reported by the export gets none.
        const bool unsaid = !ok && !said;
        const std::string reason = unsaid ? LastWriteReason() : std::string();
        if (unsaid && reason.empty()) ErrorBox(IDS_D_PROCESSING_FAILED);
        if (unsaid && !reason.empty()) {
            const std::string text = FillPlaceholders(ResString(kStrNotWritten), path, reason);
            ::MessageBoxA(Dlg(), text.c_str(), ResString(IDS_D_TITLE).c_str(), MB_OK | MB_ICONERROR);
        }
    }
    FreeBarCodeResult(r);
    ShowIdle();
}

void CDesignerCode::PrintCode()
{
    if (!EditorHasOutput()) return;
    BarCodeResult* r = GenerateCodeForExport();
    if (!r) return;
    BOOL ok = 1;
    CPrintDialog dialog(TRUE, 0x14010C, m_host.Dialog());
    if (dialog.DoModal() == IDOK) {
        m_host.SetStatusText(0, ResString(IDS_D_PRINTING));
        HDC printer = dialog.GetPrinterDC();
        // Without a printer context there is no page to measure and the width question is left
        // out. Answering No to that question skips the printing but leaves ok at 1, so it is not
        // reported as a failure.
        if (!printer || ConfirmCodeFitsPage(r, printer)) ok = PrintBarCode(r, printer);
        // The context from the dialog belongs to this function and has to be deleted after use.
        if (printer) ::DeleteDC(printer);
    }
    if (!ok) ErrorBox(IDS_D_PROCESSING_FAILED);
    FreeBarCodeResult(r);
    ShowIdle();
}

// Returns true when the code may be printed: it fits, the user accepts the cut, or the printer
// gives no usable resolution and nothing can be compared.
bool CDesignerCode::ConfirmCodeFitsPage(const BarCodeResult* result, HDC printer)
{
    const int dpi = ::GetDeviceCaps(printer, LOGPIXELSX);
    if (dpi <= 0) return true;
    // The code is printed at its size, centred, so the printable width is all it has.
    const double pageMm = ::GetDeviceCaps(printer, HORZRES) * 25.4 / dpi;
    // For example, 4800 printable pixels at 600 dpi make 203.2 mm. A result width of 210000 is 210
    // mm, so the question is shown; 203000 would pass without it.
    const double codeMm = ResultWidth(result) / 1000.0; // micrometres
    if (codeMm <= pageMm) return true;
    char text[512] = {};
    // The resource is used as the format itself, so it must hold two floating-point conversions,
    // the code's width first and the page's second. Longer texts are cut to the buffer.
    std::snprintf(text, sizeof text, ResString(IDS_D_WIDER_THAN_PAGE).c_str(), codeMm, pageMm);
    // No is the default: a cut code cannot be read.
    return ::MessageBoxA(Dlg(), text, ResString(IDS_D_TITLE).c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
           IDYES;
}

void CDesignerCode::BatchExport()
{
    DesignerSettings& s = m_host.Settings();
    CBatchExportDlg options(m_host.Dialog());
    // The dialog gets copies of the settings, which are written back only after OK, so Cancel
    // changes nothing.
    options.BmpExportDpi = s.BmpExportDpi;
    options.bAntialiasBMP = s.bAntialiasBMP;
    options.bRecurseFolders = s.bRecurseFolders;
    options.szFolder = s.szFolder;
    options.szExtension = s.szExtension;
    options.iWriteMode = s.iWriteMode;
    if (options.DoModal() != IDOK) return;
    HTREEITEM node = m_host.SelectedNode();

    // The designer takes no input during the run: besides the mouse capture
    // it is disabled, so that it never takes the activation back from the
    // progress window.
    HWND main = Dlg();
    ::EnableWindow(main, FALSE);
    CProgressDlg progress;
    const std::string title = ResString(IDS_D_BATCH_EXPORT);
    const bool shown = progress.Create(m_host.Dialog(), title.c_str());
    if (shown) ::SetCapture(progress.m_hWnd);
    m_focusFlag = false;
    // The count covers all levels, and the 1 added matches the start at position 1: with 9 nodes
    // below the group the bar starts at 1 of 10. Without recursion the nodes inside sub-groups are
    // not visited, so the run ends before the bar is full.
    if (shown) progress.SetProgress(1, m_host.CountNodes(node) + 1);
    m_host.SetStatusText(0, ResString(IDS_D_WRITING));
    s.BmpExportDpi = options.BmpExportDpi;
    s.bAntialiasBMP = options.bAntialiasBMP;
    s.bRecurseFolders = options.bRecurseFolders;
    s.szFolder = options.szFolder;
    s.szExtension = options.szExtension;
    s.iWriteMode = options.iWriteMode;
    // The export loads code after code into the editor, so the user's unsaved entries are first
    // moved from the controls into the current item and then saved. After the run the steps are
    // undone in reverse: state restored, then moved back to the controls.
    m_host.UpdateItemData(TRUE);
    m_host.SaveEditorState();
    if (shown) ::SetFocus(progress.m_hWnd);

    // The return value is not needed, as a cancelled run is cleaned up in the same way as a
    // complete one.
    ExportGroupCodes(node, s.bRecurseFolders, s.szFolder, s.szExtension, s.BmpExportDpi, s.bAntialiasBMP, s.iWriteMode,
                     shown ? &progress : nullptr);

    m_host.RestoreEditorState();
    m_host.UpdateItemData(FALSE);
    ShowIdle();
    RefreshCodePreview();
    m_focusFlag = true;
    if (shown) ::ReleaseCapture();
    ::EnableWindow(main, TRUE);
    // The progress window goes last, once the main window is enabled again. If its owner were
    // still disabled, Windows could activate another program's window instead.
    if (shown) progress.DestroyWindow();
}

// Opens the target folder and hands the group to ExportInto. False means cancelled and nothing
// else: a missing group, or a folder that could not be opened and was reported, returns true.
bool CDesignerCode::ExportGroupCodes(HTREEITEM group, BOOL recurse, const std::string& folder,
                                     const std::string& extension, INT dpi, BOOL antialias, INT writeMode,
                                     CProgressDlg* progress)
{
    if (!group) return true;
    std::optional<BatchFolder> root = BatchFolder::OpenRoot(folder);
    if (!root) {
        ::MessageBoxA(Dlg(), (ResString(IDS_D_FOLDER_NOT_CREATED) + ": \"" + folder + "\"").c_str(),
                      ResString(IDS_D_TITLE).c_str(), MB_OK | MB_ICONERROR);
        return true;
    }
    return ExportInto(group, recurse, *root, extension, dpi, antialias, writeMode, progress);
}

// Writes the codes of one group into folder and, with recurse, calls itself for each named
// sub-group with a folder of its own. Failures are reported and the run goes on with the next
// node; only a cancel returns false, which ends all levels.
bool CDesignerCode::ExportInto(HTREEITEM group, BOOL recurse, const BatchFolder& folder, const std::string& extension,
                               INT dpi, BOOL antialias, INT writeMode, CProgressDlg* progress)
{
    // Each call has its own set, because names need to differ only within one folder.
    UsedStems stems;
    for (HTREEITEM child = m_host.FirstChild(group); child;) {
        // The next node is fetched first, so that moving on does not depend on the current one
        // after its export.
        HTREEITEM next = m_host.NextSibling(child);
        if (progress) {
            progress->Step();
            // Cancelling is checked once per node, before anything is written for it, so files
            // already finished stay in place.
            if (progress->IsCancelled()) return false;
        }
        std::string text = m_host.NodeText(child);
        CutToBytes(&text, 255);
        if (m_host.IsGroup(child)) {
            // A sub-group with an empty name is passed over together with its codes, as are all
            // sub-groups when recurse is off.
            if (recurse && !text.empty()) {
                const std::optional<std::string> stem = stems.Claim(text);
                std::optional<BatchFolder> sub = stem ? folder.OpenSub(*stem) : std::nullopt;
                // A name without a usable stem and a folder that cannot be opened are treated
                // alike: the message shows the path and this branch is left out, while its
                // siblings are still exported.
                if (!sub) {
                    const std::string shown = folder.Path() + (stem ? *stem : text);
                    ::MessageBoxA(Dlg(), (ResString(IDS_D_FOLDER_NOT_CREATED) + ": \"" + shown + "\"").c_str(),
                                  ResString(IDS_D_TITLE).c_str(), MB_OK | MB_ICONERROR);
                } else if (!ExportInto(child, recurse, *sub, extension, dpi, antialias, writeMode, progress)) {
                    return false;
                }
            }
        } else {
            INT key = 0;
            // Key 0 stands for no item, so a node with it, or without a readable record, gets no
            // file.
            const bool hasKey = m_host.NodeItemKey(child, &key) && key != 0;
            const std::optional<std::string> stem = stems.Claim(text);
            if (!stem) {
                // A name that leaves no file name ("", "." or "..") is not
                // written: said with the code's type and data, and the run goes on.
                if (hasKey) {
                    std::string code = text;
                    // Types 0 to 19 have their names in consecutive resource strings, so type 7
                    // uses the first id plus 7. Other values fall back on the name stored in the
                    // item. If the item is not found, the message shows the node's text.
                    if (const std::unique_ptr<CBarCodeItem> item = FindItemByKey(key))
                        code = (item->iCode >= 0 && item->iCode < 20 ? ResString(IDS_TYPE_NAME_FIRST + item->iCode)
                                                                     : item->szCodeName) +
                               " " + item->szCodeData;
                    const std::string why = FillPlaceholder(ResString(IDS_D_NAMELESS_CODE), code);
                    ::MessageBoxA(Dlg(), why.c_str(), ResString(IDS_D_TITLE).c_str(), MB_OK | MB_ICONERROR);
                }
            } else if (hasKey) {
                // The extension in lower case, as a single export writes it.
                const std::string fileName = *stem + "." + Lower(extension);
                // This question has Yes as its default button, unlike those for deleting and for a
                // code wider than the page.
                auto ask = [&](const std::string& path) {
                    const std::string q = FillPlaceholder(ResString(IDS_D_REPLACE_FILE), path);
                    return ::MessageBoxA(Dlg(), q.c_str(), ResString(IDS_D_TITLE).c_str(), MB_YESNO | MB_ICONWARNING) ==
                           IDYES;
                };
                int fd = -1;
                const BatchFolder::Outcome o = folder.CreateFile(fileName, writeMode, ask, &fd);
                // The writers take a path and not a descriptor, so it is closed before they run;
                // left open, one descriptor would be lost per code.
                if (fd >= 0) ::close(fd);
                // An outcome that is neither Failed nor Created skips the code without a message.
                if (o == BatchFolder::Outcome::Failed) {
                    ErrorBox(IDS_D_PROCESSING_FAILED);
                } else if (o == BatchFolder::Outcome::Created) {
                    // GenerateCodeForExport takes no key and works on the editor's content, so the
                    // stored item has to be loaded first. This is why BatchExport saves the editor
                    // before the run.
                    m_host.LoadItemIntoEditor(key);
                    if (BarCodeResult* r = GenerateCodeForExport()) {
                        BOOL said = 0;
                        const BOOL ok = WriteCode(r, folder.Path() + fileName, extension, dpi, antialias, &said);
                        FreeBarCodeResult(r);
                        // A failed code is reported once, here or by the export itself, and does
                        // not stop the run.
                        if (!ok && !said) ErrorBox(IDS_D_PROCESSING_FAILED);
                    }
                }
            }
        }
        child = next;
    }
    return true;
}
