// FileDlg.dll: the application object and the four dialog functions. Each
// call makes the library's module state current, with FileDlgRes as its
// resource handle, and keeps nothing between calls but the preview cache.
#include "export_dialogs.h"
#include "exports.h"
#include "filedlg_ids.h"
#include "filedlg_logic.h"
#include "kfiledialog.h"
#include "kmf/runtime/res_loader.h"
#include "mfc/app.h"
#include "win/module.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

// Runs the library's four dialogs for callers that pass plain buffers and pointers. Each function
// switches to this library's module state, has theApp load and select the resources, builds its
// dialog on the stack, runs it and copies the results out. The file functions also assemble
// preview providers from the flag bits and bracket their work with the vector libraries' start and
// stop when bits 0x0005 ask for them. The state must be switched before Resources, and dialogs and
// providers must be gone before the vector libraries are freed.
AFX_DEFINE_MODULE_STATE()

namespace filedlg {

namespace {

class CFileDlgApp : public CWinApp {
public:
    CFileDlgApp() : CWinApp("FileDlg", AfxGetStaticModuleState()) {}
    ~CFileDlgApp() override
    {
        if (m_resources) resDone(m_resources);
    }
    // The resource library is found at the first call, not at load: a
    // missing one ends the process through the loader's own message.
    void Resources()
    {
        // Concurrent first calls wait here until one of them has finished loading, so none goes on
        // with a null handle.
        std::call_once(m_once, [this] {
            // Beside this library in the suite's module folder, whatever
            // folder the host program runs from.
            char base[MAX_PATH] = {};
            // The base path already set is kept if it holds the resource library; only otherwise
            // is it pointed at this module's own folder.
            if (FAILED(resGetBasePath(base, sizeof base)) ||
                resFileExists((std::string(base) + "FileDlgRes.dll").c_str()) != S_OK)
                resSetBasePath(kvModuleFolder());
            resInitFromName("FileDlgRes", &m_resources);
        });
        // Outside the once block, so the handle is set again on each call.
        AfxGetStaticModuleState()->m_hCurrentResourceHandle = m_resources;
    }

private:
    std::once_flag m_once;
    HINSTANCE m_resources = nullptr;
};

CFileDlgApp theApp;

// The returned chain owns its providers, while the dialogs get only a raw pointer to it, so the
// caller must keep it alive longer than the dialog. Either bit of 0x0005 brings in the vector
// provider, the same test the callers use to start the vector libraries.
std::unique_ptr<CPreviewManager> makeProviders(unsigned flags)
{
    auto chain = std::make_unique<CPreviewManager>();
    if (flags & 0x0002) chain->Append(std::make_unique<CBitmapPreviewProvider>());
    if (flags & 0x0005) chain->Append(std::make_unique<CVectorPreviewProvider>());
    if (flags & 0x0008) chain->Append(std::make_unique<CFilterTextProvider>());
    if (flags & 0x0080) chain->Append(std::make_unique<CAnimationProvider>());
    return chain;
}

// A chosen path that does not fit the caller's buffer names another file
// when cut: it is refused with a message.
bool copyPath(HWND parent, char* buffer, int size, const CString& path)
{
    if (CopyOut(buffer, size, path.str())) return true;
    CString text;
    text.Format(LoadText(IDS_PATH_TOO_LONG), static_cast<const char*>(path));
    ::MessageBoxA(parent, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

void storeFolder(const CFileDialog& dlg, char* folder)
{
    // The folder of the choice; the process's current folder never moves.
    if (folder) CopyOut(folder, 260, dlg.GetFolderPath().str());
}

// The whole text fits, else its longest start that ends on a character.
void copyText(char* buffer, int size, const CString& text)
{
    if (!buffer || size < 1) return;
    if (CopyOut(buffer, size, text.str())) return;
    // One byte is kept back for the NUL. With UTF-8 text, "abcé" takes five bytes plus the NUL; a
    // five-byte buffer cuts it after the lead byte of é, which the steps below remove, leaving
    // "abc".
    std::string t = text.str().substr(0, size_t(size) - 1);
    while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
    if (!t.empty() && static_cast<unsigned char>(t.back()) >= 0xC0) t.pop_back();
    CopyOut(buffer, size, t);
}

} // namespace

} // namespace filedlg

using namespace filedlg;

int GetFileOpen(const char* filter, char* path, int pathSize, HWND parent, unsigned flags, const char* title,
                char* folder, int* filterIndex, int* preview)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    theApp.Resources();
    const bool vectors = (flags & 0x0005) != 0;
    if (vectors) KVLInitLibraries();
    INT_PTR result = 0;
    {
        // This block ends the lifetime of the dialog and then of the providers, in reverse order
        // of declaration, before KVLFreeLibraries runs.
        auto providers = makeProviders(flags);
        const std::string given = filter ? std::string(filter) : providers->FilterText(TRUE).str();
        // Puts one entry with all patterns in front: "A|*.A|B|*.B" yields the list "*.a;*.b" for
        // it. Saving skips this step, since there a single format has to be chosen.
        const std::string all = MakeAllSupportedFilter(given, LoadText(IDS_ALL_SUPPORTED).str());
        CKFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         all.c_str(), CWnd::FromHandle(parent), providers.get(), preview, nullptr, flags, title,
                         folder && *folder ? folder : nullptr, filterIndex ? *filterIndex : 1, 0, 0, 0);
        result = dlg.DoModal();
        // A path that cannot be delivered turns the result into a cancel, so IDOK always means the
        // buffer holds the complete path.
        if (result == IDOK && !copyPath(parent, path, pathSize, dlg.GetPathName())) result = IDCANCEL;
        // Any other result leaves an empty path, not whatever the caller had in the buffer.
        if (result != IDOK && path && pathSize > 0) path[0] = 0;
        // Handed back after a cancel too, so the caller can keep the last filter used; the folder
        // changes only on IDOK.
        if (filterIndex) *filterIndex = int(dlg.m_ofn.nFilterIndex);
        if (result == IDOK) storeFolder(dlg, folder);
    }
    if (vectors) KVLFreeLibraries();
    return int(result);
}

int GetFileSave(const char* filter, char* path, int pathSize, char* comment, int commentSize, HWND parent,
                unsigned flags, const char* title, char* folder, int* filterIndex, int* password, int* selected,
                int* compressed, int* preview)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    theApp.Resources();
    const bool vectors = (flags & 0x0005) != 0;
    if (vectors) KVLInitLibraries();
    INT_PTR result = 0;
    {
        auto providers = makeProviders(flags);
        const std::string given = filter ? std::string(filter) : providers->FilterText(FALSE).str();
        CString text = comment ? CString(comment) : CString();
        // The buffer also carries the suggested name in. Reading stops at pathSize, so a missing
        // NUL does no harm, and a negative size counts as zero.
        std::string initial = path ? std::string(path, strnlen(path, size_t(std::max(pathSize, 0)))) : std::string();
        CKFileDialog dlg(FALSE, nullptr, initial.c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, given.c_str(),
                         CWnd::FromHandle(parent), providers.get(), preview, comment ? &text : nullptr, flags, title,
                         folder && *folder ? folder : nullptr, filterIndex ? *filterIndex : 1, password ? *password : 0,
                         selected ? *selected : 0, compressed ? *compressed : 0);
        result = dlg.DoModal();
        // Without a path buffer the copy is skipped and IDOK stands, unlike in GetFileOpen. After
        // a cancel the buffer keeps the suggested name.
        if (result == IDOK && path && !copyPath(parent, path, pathSize, dlg.GetPathName())) result = IDCANCEL;
        if (result == IDOK) {
            // The dialog was given the address of text, so its edits are here; a comment too long
            // for the buffer is shortened, where a path would be refused.
            copyText(comment, commentSize, text);
            storeFolder(dlg, folder);
        }
        // These three go back whatever the result, each only if the caller passed a pointer for
        // it.
        if (password) *password = dlg.Password();
        if (selected) *selected = dlg.Selected();
        if (compressed) *compressed = dlg.Compressed();
        if (filterIndex) *filterIndex = int(dlg.m_ofn.nFilterIndex);
    }
    if (vectors) KVLFreeLibraries();
    return int(result);
}

int DoDlgExportBmp(HWND parent, tagEXPORTBMP* rec, const char* title)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    theApp.Resources();
    if (!rec) return IDCANCEL;
    CExportBmpDlg dlg(CWnd::FromHandle(parent), *rec, title);
    const INT_PTR result = dlg.DoModal();
    // The only write to the caller's record; after any other result it is exactly as it came in.
    if (result == IDOK) *rec = dlg.record;
    return int(result);
}

int DoDlgExportWmf(HWND parent, tagEXPORTWMF* rec)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    theApp.Resources();
    // A null record is answered as a cancel, before the dialog's constructor would bind a
    // reference to it.
    if (!rec) return IDCANCEL;
    CExportWmfDlg dlg(CWnd::FromHandle(parent), *rec);
    const INT_PTR result = dlg.DoModal();
    if (result == IDOK) *rec = dlg.record;
    return int(result);
}
