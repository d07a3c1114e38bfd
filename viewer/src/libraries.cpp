// The outside libraries (see libraries.h).
#include "libraries.h"

#include "kvl32c.h"

#include "mfc/filedlg.h"
#include "win/module.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace kpv {

std::string ModulePath(const char* name)
{
    return std::string(kvModuleFolder()) + "/" + name;
}

namespace {

// ---- vector preview library -----------------------------------------------------------------

class ModuleVectorLibrary : public VectorLibrary {
public:
    // The library (and the drawing core it starts) is opened when a call
    // first needs it: a bitmap picture never does.
    void Init() override { m_wanted = true; }
    // Tests m_module directly instead of calling ready, so freeing never opens the library. The
    // library's own cleanup must run before FreeLibrary unmaps its code. Assigning a fresh object
    // then clears the stale pointers and m_tried, so a later Init can load again; after a failed
    // load m_tried stays set.
    void Free() override
    {
        m_wanted = false;
        if (!m_module) return;
        if (m_free) m_free();
        ::FreeLibrary(m_module);
        *this = ModuleVectorLibrary();
    }
    // Fills info only when the library reports a result; otherwise the caller's record is left as
    // it was.
    short GetInfoFile(const char* path, VectorInfo* info) override
    {
        if (!ready() || !m_info) return 0;
        KVLInfo got{};
        const short found = m_info(path, &got);
        if (found) {
            info->code = got.code;
            // Copies the full 64 bytes of the target, so got.name must be at least that long; the
            // last byte is then forced to zero.
            std::memcpy(info->text, got.name, sizeof info->text);
            info->text[sizeof info->text - 1] = 0;
            info->width = got.width;
            info->height = got.height;
            info->fileSize = got.fileSize;
        }
        return found;
    }
    short LoadImage(const char* path) override
    {
        const short h = ready() && m_load ? m_load(path, 0) : 0;
        // Negative results are folded into 0, so callers need only test for zero.
        return h > 0 ? h : 0;
    }
    void DeleteImage(short drawing) override
    {
        // The handle is tested first, so deleting drawing 0 does not open the library.
        if (drawing && ready() && m_delete) m_delete(drawing);
    }
    BOOL StretchDraw(HDC dc, int l, int t, int r, int b, short drawing) override
    {
        // ready must come first, because it is what fills the pointers. Each pointer is still
        // tested by itself, as the library may open without offering that function.
        return ready() && m_draw && m_draw(dc, l, t, r, b, drawing) != 0;
    }
    BOOL GetMetafile(METAFILEPICT* picture, short drawing) override
    {
        return ready() && m_metafile && m_metafile(picture, drawing) != 0;
    }
    short GetFormatFileExt(const char* path) override { return ready() && m_ext ? m_ext(path) : 0; }
    BOOL SaveImage(short drawing, const char* path, int code) override
    {
        return ready() && m_save && m_save(drawing, path, code, 0) != 0;
    }
    BOOL CopyImageToClipboard(HWND window, short drawing) override
    {
        return ready() && m_copy && m_copy(window, drawing, 3, TRUE) != 0;
    }
    short CreateImageFromClipboard(HWND window) override { return ready() && m_paste ? m_paste(window) : 0; }
    short CountImportFormats() override { return ready() && m_count ? m_count() : 0; }
    BOOL EnumerateImportFormat(int index, std::string& ext, std::string& name) override
    {
        KVLFormatRecord record{};
        if (!ready() || !m_enum || !m_enum(index, &record)) return FALSE;
        // Both texts are terminated before they become strings, in case the library filled an
        // array to its end. On FALSE the caller's strings stay unchanged.
        record.ext[sizeof record.ext - 1] = 0;
        record.name[sizeof record.name - 1] = 0;
        ext = record.ext;
        name = record.name;
        return TRUE;
    }

private:
    // True once the library is open (opened here on the first call after Init).
    bool ready()
    {
        if (!m_wanted) return false;
        // Static instead of a member because Free assigns a whole object to *this, and a
        // std::mutex cannot be assigned. A second thread waits here until load has finished
        // filling the pointers.
        static std::mutex opening; // the folder watch asks from its own thread
        std::lock_guard<std::mutex> lock(opening);
        if (!m_tried) {
            // Set before the attempt, so an absent library is looked for once and not on every
            // call.
            m_tried = true;
            load();
        }
        return m_module != nullptr;
    }
    void load()
    {
        m_module = ::LoadLibraryA(ModulePath("kvl32c.dll").c_str());
        // All function pointers stay null in this case, and ready answers false from then on.
        if (!m_module) return;
        m_init = proc<decltype(&KVLInitLibraries)>("KVLInitLibraries");
        m_free = proc<decltype(&KVLFreeLibraries)>("KVLFreeLibraries");
        m_info = proc<decltype(&KVLGetInfoFile)>("KVLGetInfoFile");
        m_load = proc<decltype(&KVLLoadImage)>("KVLLoadImage");
        m_delete = proc<decltype(&KVLDeleteImage)>("KVLDeleteImage");
        m_draw = proc<decltype(&KVLStretchDraw)>("KVLStretchDraw");
        m_metafile = proc<decltype(&KVLGetMetafile)>("KVLGetMetafile");
        m_ext = proc<decltype(&KVLGetFormatFileExt)>("KVLGetFormatFileExt");
        m_save = proc<decltype(&KVLSaveImage)>("KVLSaveImage");
        m_copy = proc<decltype(&KVLCopyImageToClipboard)>("KVLCopyImageToClipboard");
        m_paste = proc<decltype(&KVLCreateImageFromClipboard)>("KVLCreateImageFromClipboard");
        m_count = proc<decltype(&KVLCountImportFormats)>("KVLCountImportFormats");
        m_enum = proc<decltype(&KVLEnumerateImportFormats)>("KVLEnumerateImportFormats");
        // Runs under the lock of ready, so the library is started before another thread can get
        // past ready and call into it.
        if (m_init) m_init();
    }
    template <class F>
    F proc(const char* name)
    {
        return kvGetProc<F>(m_module, name);
    }
    bool m_wanted = false, m_tried = false;
    HMODULE m_module = nullptr;
    // Typed from the library's own header: a call through a pointer of another
    // type reads return values the library never set.
    decltype(&KVLInitLibraries) m_init = nullptr;
    decltype(&KVLFreeLibraries) m_free = nullptr;
    decltype(&KVLGetInfoFile) m_info = nullptr;
    decltype(&KVLLoadImage) m_load = nullptr;
    decltype(&KVLDeleteImage) m_delete = nullptr;
    decltype(&KVLStretchDraw) m_draw = nullptr;
    decltype(&KVLGetMetafile) m_metafile = nullptr;
    decltype(&KVLGetFormatFileExt) m_ext = nullptr;
    decltype(&KVLSaveImage) m_save = nullptr;
    decltype(&KVLCopyImageToClipboard) m_copy = nullptr;
    decltype(&KVLCreateImageFromClipboard) m_paste = nullptr;
    decltype(&KVLCountImportFormats) m_count = nullptr;
    decltype(&KVLEnumerateImportFormats) m_enum = nullptr;
};

// Null selects the module's own library. The pointer is borrowed and is not deleted here.
VectorLibrary* g_vectors = nullptr;

// ---- file dialogs ---------------------------------------------------------------------------------

// Loaded for each call and freed after it, as the dialogs are rare.
class Library {
public:
    // A failed load leaves m_module null, which proc and the destructor both allow for.
    Library() : m_module(::LoadLibraryA(ModulePath("FileDlg.dll").c_str())) {}
    ~Library()
    {
        if (m_module) ::FreeLibrary(m_module);
    }
    // A copy would free the same module twice.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    template <class F>
    F proc(const char* name) const
    {
        // The function is valid only while this object lives, so callers keep the Library in scope
        // until the call has returned.
        return m_module ? kvGetProc<F>(m_module, name) : nullptr;
    }

private:
    HMODULE m_module;
};

// The framework's file dialog stands in for the library's open and save.
int frameworkDialog(BOOL open, char* file, int size, HWND owner, const char* title, const char* folder,
                    const char* filters, int* filterIndex)
{
    // Returns 1 with the path in file, or 0 when the user cancels or the path does not fit. A name
    // already in file is proposed to the user.
    CFileDialog dlg(open, nullptr, file && *file ? file : nullptr,
                    open ? OFN_FILEMUSTEXIST | OFN_HIDEREADONLY : OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, filters,
                    CWnd::FromHandle(owner));
    dlg.m_ofn.lpstrTitle = title;
    dlg.m_ofn.lpstrInitialDir = folder && *folder ? folder : nullptr;
    // Filter numbers start at 1; zero or less keeps the dialog's default.
    if (filterIndex && *filterIndex > 0) dlg.m_ofn.nFilterIndex = DWORD(*filterIndex);
    if (dlg.DoModal() != IDOK) return 0;
    const CString path = dlg.GetPathName();
    // The length leaves out the terminator, so a size of 260 takes at most 259 characters. A
    // longer path is refused, not cut, since a cut path would name another file.
    if (path.GetLength() >= size) return 0;
    std::snprintf(file, size_t(size), "%s", path.str().c_str());
    if (filterIndex) *filterIndex = int(dlg.m_ofn.nFilterIndex);
    return 1;
}

// Labels and patterns alternate, so filter 1 is the pictures and filter 2 all files.
constexpr const char* kPictureFilters =
    "Pictures|*.png;*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.bmp;*.pcx;*.tga;*.ico;*.wmf|All files|*|";

class ModuleFileDialogs : public FileDialogs {
public:
    // Opening and saving can fall back on the framework's dialog. The export dialog has no
    // substitute, so the library is loaded just to see whether it offers one.
    BOOL Available(bool forExport) override
    {
        if (!forExport) return TRUE;
        Library lib;
        return lib.proc<FILEDLG_DOEXPORTBMP>("DoDlgExportBmp") != nullptr;
    }
    int GetFileOpen(char* file, int size, HWND owner, DWORD flags, const char* title, char* folder, int* filterIndex,
                    int* preview) override
    {
        Library lib;
        if (auto f = lib.proc<FILEDLG_GETFILEOPEN>("GetFileOpen"))
            return f(nullptr, file, size, owner, flags, title, folder, filterIndex, preview);
        // The fallback starts without a proposed name, and file is an empty string if the user
        // cancels.
        if (file) *file = 0;
        const int r = frameworkDialog(TRUE, file, size, owner, title, folder, kPictureFilters, filterIndex);
        if (r == 1 && folder) rememberFolder(file, folder);
        return r;
    }
    int GetFileSave(const char* filters, char* name, int size, HWND owner, DWORD flags, const char* title, char* folder,
                    int* filterIndex, int* preview) override
    {
        Library lib;
        if (auto f = lib.proc<FILEDLG_GETFILESAVE>("GetFileSave")) {
            int a = 0, b = 0, c = 0;
            return f(filters, name, size, nullptr, 0, owner, flags, title, folder, filterIndex, &a, &b, &c, preview);
        }
        // Unlike GetFileOpen, this keeps the name passed in as the proposal. Null filters select
        // the built-in list.
        const int r =
            frameworkDialog(FALSE, name, size, owner, title, folder,
                            filters ? filters : "PNG|*.png|JPEG|*.jpg|TIFF|*.tif|BMP|*.bmp|GIF|*.gif|", filterIndex);
        if (r == 1 && folder) rememberFolder(name, folder);
        return r;
    }
    int DoDlgExportBmp(HWND owner, tagEXPORTBMP* record, const char* text) override
    {
        Library lib;
        auto f = lib.proc<FILEDLG_DOEXPORTBMP>("DoDlgExportBmp");
        return f ? f(owner, record, text) : 0;
    }

private:
    // Stores the part before the last slash: "/home/pics/a.png" gives "/home/pics". The folder
    // buffer must hold 260 bytes; a folder part over 258 characters, or a path without a slash,
    // leaves it unchanged.
    static void rememberFolder(const char* path, char* folder)
    {
        const char* slash = std::strrchr(path, '/');
        if (!slash) return;
        const size_t n = size_t(slash - path);
        if (n + 1 >= 260) return;
        std::memcpy(folder, path, n);
        folder[n] = 0;
    }
};

FileDialogs* g_dialogs = nullptr;

} // namespace

// The static object is built on the first call, which does not yet load the library. A reference
// obtained earlier keeps its object when SetVectorLibrary installs another, so ask again after a
// change.
VectorLibrary& Vectors()
{
    static ModuleVectorLibrary module;
    return g_vectors ? *g_vectors : module;
}

// The caller keeps ownership, and the object must live until it is replaced or reset with null.
void SetVectorLibrary(VectorLibrary* library)
{
    g_vectors = library;
}

FileDialogs& Dialogs()
{
    static ModuleFileDialogs module;
    return g_dialogs ? *g_dialogs : module;
}

void SetFileDialogs(FileDialogs* dialogs)
{
    g_dialogs = dialogs;
}

} // namespace kpv

#include "win/errors.h"
#include "win/handle.h"
#include "win/process.h"

namespace kpv {

namespace {
// A static inside a function is constructed on first use, so it exists even when called while
// other globals are being initialised.
ProgramStarter& starter()
{
    static ProgramStarter s;
    return s;
}
} // namespace

int StartProgram(const std::vector<std::string>& argv)
{
    // An installed starter takes over completely and receives even an empty list.
    if (starter()) return starter()(argv);
    if (argv.empty()) return 2;
    std::vector<const char*> args;
    // These pointers borrow the strings in argv, which stay alive through the call. The null added
    // below marks the end of the list.
    for (const std::string& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    PROCESS_INFORMATION pi{};
    if (!kvCreateProcessArgv(argv[0].c_str(), args.data(), nullptr, &pi)) {
        // Read at once, before another system call can replace the error code.
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 2 : 5;
    }
    // Closing the handles does not end the program. Nothing waits for it, so 0 means that it
    // started, not that it succeeded.
    if (pi.hThread) ::CloseHandle(pi.hThread);
    if (pi.hProcess) ::CloseHandle(pi.hProcess);
    return 0;
}

void SetProgramStarter(ProgramStarter s)
{
    starter() = std::move(s);
}

} // namespace kpv
