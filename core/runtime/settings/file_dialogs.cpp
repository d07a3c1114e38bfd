// The file dialogs binding.
#include "kmf/runtime/file_dialogs.h"
#include "kmf/records/file_dialogs.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "kmf/internal/runtime/file_dialogs.h"
#include "kmf/runtime/library.h"
#include "kbl32c.h"
#include "kmf/runtime/kstring.h"
#include "kmf/runtime/reg_settings.h"
#include "win/module.h"
#include "win/user.h"

namespace kmf {
// The DialogLibrary constructor reads this name and the loader pointer below each time a dialog is
// requested, so a change to either takes effect from the next dialog on.
const char* g_fileDialogLibrary = "FileDlg.dll";
// The loader sits behind a pointer so it can be swapped. Null means failure; any other handle is
// later given to FreeLibrary, so a replacement must return one that carries its own load
// reference.
HMODULE (*g_loadDialogLibrary)(const char* name) = &KmfLoadLibrary;
} // namespace kmf

namespace {

constexpr UINT kFailedToOpenDialog = 1919;
// Counts the terminator. The open and save dialogs are told that fileName has this many
// characters, so callers must supply a buffer at least this large.
constexpr int kPathChars = 260;
// The length reported to the save dialog for its text buffer, which the caller has to provide at
// this size.
constexpr int kTextChars = 1024;
const char kExportWmfKey[] = "Dialogs\\ExportWmf";
const char kExportBmpKey[] = "Dialogs\\ExportBmp";

// Called from the DialogLibrary constructor, so the dialog functions only have to return 2 and
// must not report the failure again.
void ShowFailure()
{
    KmfMessageBox(kFailedToOpenDialog, MB_ICONEXCLAMATION, static_cast<DWORD>(-1));
}

// The dialog library, loaded from the module folder only, with one entry
// point; unloaded when it goes out of scope.
class DialogLibrary {
public:
    // A library that will not load and a missing entry point both leave m_proc null, so one test
    // and one message cover the two cases.
    explicit DialogLibrary(const char* entry)
    {
        m_module = kmf::g_loadDialogLibrary(kmf::g_fileDialogLibrary);
        if (m_module) m_proc = GetProcAddress(m_module, entry);
        if (!m_proc) ShowFailure();
    }
    // Also runs when the module loaded but the entry was missing. Each dialog function keeps the
    // object as a local, so the library stays loaded until its dialog has returned.
    ~DialogLibrary()
    {
        if (m_module) FreeLibrary(m_module);
    }
    // F must match the real signature of the entry, since nothing checks it. Call this only after
    // the bool test, and do not keep the pointer beyond the object's life.
    template <class F>
    F get() const
    {
        return kvProcAs<F>(m_proc);
    }
    explicit operator bool() const { return m_proc != nullptr; }

private:
    // A copy would release the same module reference a second time.
    DialogLibrary(const DialogLibrary&) = delete;
    DialogLibrary& operator=(const DialogLibrary&) = delete;
    HMODULE m_module = nullptr;
    FARPROC m_proc = nullptr;
};

// A title text, or the string resource its pointer value names.
class Title {
public:
    // Pointer values below 0x10000 count as resource numbers: 0x12C loads string 300. Null takes
    // the other branch and stays null, and a resource that fails to load also leaves the title
    // null.
    explicit Title(const char* title)
    {
        const auto value = reinterpret_cast<std::uintptr_t>(title);
        if (title && value < 0x10000) {
            // The title refers to the text held in m_text, so the Title object has to outlive the
            // dialog call; the callers keep it in a named local for that.
            if (m_text.LoadStringA(static_cast<UINT>(value))) m_title = m_text;
        } else {
            m_title = title;
        }
    }
    const char* get() const { return m_title; }

private:
    CKString m_text;
    const char* m_title = nullptr;
};

// A filter overrides the three list flags. With a filter, FILEDLG_DIALOG_8000 gives 0x8006;
// without one, FILEDLG_LIST_BITMAPS and FILEDLG_LIST_THIRD together give 2 | 8 = 10.
DWORD DialogFlags(DWORD flags, const char* filter)
{
    DWORD dialog = 0;
    if (flags & FILEDLG_DIALOG_8000) dialog |= 0x8000;
    if (filter) {
        dialog |= 2 | 4; // bitmap and vector previews
    } else {
        if (flags & FILEDLG_LIST_BITMAPS) dialog |= 2;
        if (flags & FILEDLG_LIST_VECTORS) dialog |= 4;
        if (flags & FILEDLG_LIST_THIRD) dialog |= 8;
    }
    return dialog;
}

// The stored start folder; one that does not fit the dialog's buffer is
// not used.
void LoadFolder(const CKString& key, char (&folder)[kPathChars])
{
    const CKString path = LoadRegString(key, "InitPath", "", 0);
    // Set first, so the dialog receives a valid empty string when the stored path is skipped.
    folder[0] = 0;
    // A path of 259 characters fills the buffer exactly with its terminator; one of 260 is left
    // out rather than cut, as a cut path would name another folder.
    if (path.GetLength() < kPathChars)
        std::memcpy(folder, static_cast<const char*>(path), static_cast<size_t>(path.GetLength()) + 1);
}

CKString FolderText(char (&folder)[kPathChars])
{
    // The dialog library has written to this buffer, so the last byte is forced to zero before the
    // text is read as a string.
    folder[kPathChars - 1] = 0;
    return CKString(folder);
}

// Equal bounds of 0 and 0 switch off the range limit in LoadRegInt, and the last 0 selects the
// current user's settings.
int Setting(const char* key, const char* name, int def)
{
    return LoadRegInt(key, name, def, 0, 0, 0);
}

} // namespace

// Returns 2 when the library or its entry is not available, otherwise the library's own answer
// unchanged. The folder, filter index and preview state go in as stored values and are read back
// from the same variables.
int FileDlgDoOpenDialog(DWORD flags, const char* key, HWND owner, const char* title, const char* filter, char* fileName,
                        DWORD* result)
{
    DialogLibrary library("GetFileOpen");
    if (!library) return 2;
    const CKString settings(key ? key : "");
    int filterIndex = LoadRegInt(settings, "OpenFilter", 1, 0, 0, 0);
    int preview = LoadRegBOOL(settings, "OpenPreview", 1, 0);
    char folder[kPathChars];
    LoadFolder(settings, folder);
    const Title caption(title);
    const int answer = library.get<FILEDLG_GETFILEOPEN>()(
        filter, fileName, kPathChars, owner, DialogFlags(flags, filter), caption.get(), folder, &filterIndex, &preview);
    // Only answer 1 stores anything; after any other answer the changed locals are dropped and the
    // earlier settings remain. InitPath is shared with the save dialog when both use the same key.
    if (answer == 1) {
        SaveRegString(settings, "InitPath", FolderText(folder), 0);
        SaveRegInt(settings, "OpenFilter", filterIndex, 0);
        SaveRegBOOL(settings, "OpenPreview", preview, 0);
    }
    if (result) *result = 0;
    return answer;
}

int FileDlgDoSaveDialog(DWORD flags, const char* key, HWND owner, const char* title, const char* filter, char* text,
                        char* fileName, DWORD* result)
{
    DialogLibrary library("GetFileSave");
    if (!library) return 2;
    const CKString settings(key ? key : "");
    int filterIndex = LoadRegInt(settings, "SaveFilter", 1, 0, 0, 0);
    int preview = LoadRegBOOL(settings, "SavePreview", 1, 0);
    // An option whose flag is not set is passed as 0 and is not written back below, so a call that
    // does not offer it leaves the user's stored choice alone.
    int password = (flags & FILEDLG_SAVE_PASSWORD) ? LoadRegInt(settings, "SavePassword", 2, 0, 0, 0) : 0;
    int selected = (flags & FILEDLG_SAVE_SELECTED) ? LoadRegInt(settings, "SaveSelected", 2, 0, 0, 0) : 0;
    int compressed = (flags & FILEDLG_SAVE_COMPRESSED) ? LoadRegInt(settings, "SaveCompressed", 1, 0, 0, 0) : 0;
    char folder[kPathChars];
    LoadFolder(settings, folder);
    const Title caption(title);
    const int answer = library.get<FILEDLG_GETFILESAVE>()(filter, fileName, kPathChars, text, kTextChars, owner,
                                                          DialogFlags(flags, filter), caption.get(), folder,
                                                          &filterIndex, &password, &selected, &compressed, &preview);
    if (answer == 1) {
        SaveRegString(settings, "InitPath", FolderText(folder), 0);
        SaveRegInt(settings, "SaveFilter", filterIndex, 0);
        if (flags & FILEDLG_SAVE_PASSWORD) SaveRegInt(settings, "SavePassword", password, 0);
        if (flags & FILEDLG_SAVE_SELECTED) SaveRegInt(settings, "SaveSelected", selected, 0);
        if (flags & FILEDLG_SAVE_COMPRESSED) SaveRegInt(settings, "SaveCompressed", compressed, 0);
        SaveRegBOOL(settings, "SavePreview", preview, 0);
    }
    // Built from the final option values whatever the answer was, so callers must check the answer
    // first. For example, selected 2 with compressed 1 reports FILEDLG_RESULT_COMPRESSED alone.
    if (result)
        *result = (selected == 1 ? FILEDLG_RESULT_SELECTED : 0u) | (compressed == 1 ? FILEDLG_RESULT_COMPRESSED : 0u);
    return answer;
}

int FileDlgDoExportWmfDialog(HWND owner, const char* fileName, tagEXPORTWMF* record)
{
    // Tested before the library is loaded, so a null record returns 2 without a message box.
    if (!record) return 2;
    DialogLibrary library("DoDlgExportWmf");
    if (!library) return 2;
    record->fileName = fileName;
    // These four options are reset on each call and never stored, unlike the four settings after
    // them.
    record->nOption1 = 0;
    record->nOption2 = 0;
    record->nOption3 = 1;
    record->nOption4 = 1;
    record->posTab = Setting(kExportWmfKey, "posTab", 0);
    record->isPlaceableHeader = Setting(kExportWmfKey, "isPlaceableHeader", 1);
    record->isSeparateColor = Setting(kExportWmfKey, "isSeparateColor", 0);
    record->colorSeparate = Setting(kExportWmfKey, "colorSeparate", 2);
    const int answer = library.get<FILEDLG_DOEXPORTWMF>()(owner, record);
    // The library edits the caller's record directly. Other answers skip the saving, but the
    // caller still sees the record as the library left it.
    if (answer == 1) {
        SaveRegInt(kExportWmfKey, "posTab", record->posTab, 0);
        SaveRegInt(kExportWmfKey, "isPlaceableHeader", record->isPlaceableHeader, 0);
        SaveRegInt(kExportWmfKey, "isSeparateColor", record->isSeparateColor, 0);
        SaveRegInt(kExportWmfKey, "colorSeparate", record->colorSeparate, 0);
    }
    return answer;
}

namespace {

// The eighteen stored options of the bitmap export dialog, in order.
struct BmpOption {
    // Used as the registry value name for both loading and saving; after a rename, previously
    // stored values are no longer found and the default applies.
    const char* name;
    // A member pointer lets one table drive both the load loop and the save loop, so the two
    // cannot drift apart.
    int tagEXPORTBMP::*field;
    int def;
};
const BmpOption kBmpOptions[] = {
    {"isSizeXY", &tagEXPORTBMP::isSizeXY, 1},
    {"sizeX", &tagEXPORTBMP::sizeX, 640},
    {"sizeY", &tagEXPORTBMP::sizeY, 480},
    {"isProportion", &tagEXPORTBMP::isProportion, 1},
    {"isSizeDPI", &tagEXPORTBMP::isSizeDPI, 0},
    {"sizeDPI", &tagEXPORTBMP::sizeDPI, 75},
    {"bpp", &tagEXPORTBMP::bpp, 24},
    {"dithering", &tagEXPORTBMP::dithering, 0},
    {"grayScale", &tagEXPORTBMP::grayScale, 0},
    {"ditherPalette", &tagEXPORTBMP::ditherPalette, 0},
    {"compress", &tagEXPORTBMP::compress, 1},
    {"jpegQuality", &tagEXPORTBMP::jpegQuality, 75},
    {"isSeparateColor", &tagEXPORTBMP::isSeparateColor, 0},
    {"colorSeparate", &tagEXPORTBMP::colorSeparate, 2},
    {"antialiasing", &tagEXPORTBMP::antialiasing, 0},
    {"transparent", &tagEXPORTBMP::transparent, 0},
    {"isbkgndcolor", &tagEXPORTBMP::isbkgndcolor, 0},
    {"bkgndcolor", &tagEXPORTBMP::bkgndcolor, 0xFFFFFF},
};
// Adding or removing a row means changing this count too, which catches a row lost by accident.
static_assert(sizeof kBmpOptions / sizeof kBmpOptions[0] == 18);

} // namespace

int FileDlgDoExportBmpDialog(HWND owner, const char* path, int left, int top, int right, int bottom,
                             tagEXPORTBMP* record)
{
    // This check and the length check below come before the library is loaded, so both refusals
    // return 2 with no message box.
    if (!record || !path) return 2;
    const size_t length = std::strlen(path);
    if (length >= sizeof record->path) return 2; // would not fit the record's path
    DialogLibrary library("DoDlgExportBmp");
    if (!library) return 2;
    std::memcpy(record->path, path, length + 1);
    // The cast through short keeps the low 16 bits and extends their sign: a low word of 0xFFFF
    // becomes -1, not 65535.
    record->format = static_cast<int>(static_cast<short>(KBLGetFormatFileExt(path)));
    record->left = left;
    record->top = top;
    record->right = right;
    record->bottom = bottom;
    record->posTab = 1; // the dialog always opens on its first page
    // Overwrites every field in the table with its stored value or default, so whatever the caller
    // had put in those fields is lost.
    for (const BmpOption& option : kBmpOptions) record->*option.field = Setting(kExportBmpKey, option.name, option.def);
    record->exportFlags = 1;
    const int answer = library.get<FILEDLG_DOEXPORTBMP>()(owner, record, nullptr);
    if (answer == 1) {
        SaveRegInt(kExportBmpKey, "posTab", record->posTab, 0);
        for (const BmpOption& option : kBmpOptions) SaveRegInt(kExportBmpKey, option.name, record->*option.field, 0);
    }
    return answer;
}
