// The browser's small helpers (see utilities.h).
#include "common/utilities.h"

#include "common/browser_state.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "mfc/afx.h"
#include "win/com.h"
#include "win/handle.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/user.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kme {

namespace {
// Stateless helpers for callers across the browser: they build display texts, read and write
// settings, handle item-id lists, menus and keys, and start programs. They are called
// independently of each other, except that SetProgressWindow stores the handle below, which
// SignalProgressWindow reads on each step. Texts take their wording from string resources through
// loadFormat.
HWND g_progressWindow = nullptr;

// The fallback serves both a missing and an empty resource. Some callers pass the result to
// Format, so the resource string must keep the same conversions as its fallback.
std::string loadFormat(UINT id, const char* fallback)
{
    CString s;
    if (!s.LoadString(id) || s.IsEmpty()) return fallback;
    return s.str();
}
} // namespace

std::string GetStartMenuFolder()
{
    HKEY key = nullptr;
    std::string result;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                        KEY_READ, &key) == ERROR_SUCCESS) {
        char buffer[256] = {};
        // One byte less than the buffer is offered, so the last zero stays as a terminator even
        // when the stored value has none.
        DWORD type = 0, size = sizeof buffer - 1;
        if (::RegQueryValueExA(key, "Start Menu", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ)
            result.assign(buffer, strnlen(buffer, sizeof buffer - 1));
        ::RegCloseKey(key);
    }
    if (result.empty()) result = kvShellStartMenuFolder();
    // The result is never empty: with no folder from either source it is a single space, so
    // callers cannot test it with empty().
    return result.empty() ? std::string(" ") : result;
}

DWORD TakeOleOwnerWindow()
{
    const DWORD value = DWORD(kgs::LoadAppRegInt("Settings", "wndOleWindow", 0, 0, 0));
    // Clearing the value hands the window out once; a second call gets 0 until a new one is
    // stored.
    kgs::SaveAppRegInt("Settings", "wndOleWindow", 0);
    return value;
}

ThumbTime FileTimeKey(const char* path)
{
    std::string key;
    ThumbTime time = 0;
    return ThumbCacheKeyOf(path, &key, &time) ? time : 0;
}

std::string GetMakerRegKeyPath(const char* subKey)
{
    std::string path = "SOFTWARE\\KAVREN";
    if (subKey && *subKey) path += std::string("\\") + subKey;
    return path;
}

std::string FormatFileSize(int64_t bytes)
{
    char text[64];
    // The unit changes at decimal limits while the division is binary, so 1000 bytes give "1.0 "
    // KB and 1000000 bytes give "0.95 " MB.
    if (bytes < 1000) {
        CString s;
        s.Format(loadFormat(IDS_SIZE_BYTES, "%d B").c_str(), int(bytes));
        return s.str();
    }
    double value = 0;
    const char* format = "%.1f ";
    UINT unit = 0;
    if (bytes >= 1000000000LL) {
        value = double(bytes) / 1073741824.0;
        format = "%.3f ";
        unit = IDS_SIZE_GB;
    } else if (bytes >= 1000000LL) {
        value = double(bytes) / 1048576.0;
        format = "%.2f ";
        unit = IDS_SIZE_MB;
    } else {
        value = double(bytes) / 1024.0;
        unit = IDS_SIZE_KB;
    }
    std::snprintf(text, sizeof text, format, value);
    return std::string(text) + loadFormat(unit, "");
}

std::string StrRetToNarrow(IShellFolder* folder, LPCITEMIDLIST item, DWORD flags)
{
    if (!folder) return {};
    STRRET ret{};
    if (FAILED(folder->GetDisplayNameOf(item, flags, &ret))) return {};
    char buffer[260] = {};
    // StrRetToBufA accepts each STRRET form and frees a string the folder allocated, so nothing is
    // left to release here.
    if (FAILED(StrRetToBufA(&ret, item, buffer, sizeof buffer))) return {};
    return buffer;
}

LPITEMIDLIST ItemIdListNext(LPCITEMIDLIST list)
{
    return ILGetNext(list);
}

UINT ItemIdListSize(LPCITEMIDLIST list)
{
    return ILGetSize(list);
}

LPITEMIDLIST ItemIdListAlloc(UINT size)
{
    // The caller frees the block with CoTaskMemFree; null is returned when the allocation fails.
    void* p = CoTaskMemAlloc(size);
    if (p) std::memset(p, 0, size);
    return static_cast<LPITEMIDLIST>(p);
}

LPITEMIDLIST ItemIdListConcat(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    return ILCombine(first, second);
}

int CountBits16(UINT value)
{
    int n = 0;
    // Bits above the low 16 are ignored: 0x1F00F counts 8.
    for (int i = 0; i < 16; ++i) n += (value >> i) & 1;
    return n;
}

std::string FormatImageInfo(int width, int height, int bits, const char* colourModel)
{
    // CMYK is considered only above 24 bits; a 32-bit image with another model or none counts as
    // true colour. Up to 8 bits the number itself is shown, so 4 bits give 16.
    CString colours;
    if (bits <= 2)
        colours.Format(loadFormat(IDS_COLOURS_2, "%d").c_str(), 1 << bits);
    else if (bits <= 8)
        colours.Format(loadFormat(IDS_COLOURS_256, "%d").c_str(), 1 << bits);
    else if (bits <= 16)
        colours = loadFormat(IDS_COLOURS_HIGH, "").c_str();
    else if (bits <= 24 || !colourModel || strcasecmp(colourModel, "cmyk") != 0)
        colours = loadFormat(IDS_COLOURS_TRUE, "").c_str();
    else
        colours = loadFormat(IDS_COLOURS_CMYK, "").c_str();
    char text[160];
    std::snprintf(text, sizeof text, "%i x %i x %i (%s)", width, height, bits, colours.str().c_str());
    return text;
}

SIZE GetIconSize(HICON icon)
{
    SIZE size{0, 0};
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return size;
    if (info.fIcon && info.hbmColor) {
        BITMAP bm{};
        if (::GetObjectA(info.hbmColor, sizeof bm, &bm)) size = SIZE{bm.bmWidth, bm.bmHeight};
    }
    // GetIconInfo creates both bitmaps for the caller, so they are deleted for cursors too.
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    return size;
}

int CountNames(const char* names)
{
    int n = 0;
    // The list ends at an empty string: "a\0b\0\0" gives 2, and null gives 0.
    for (const char* p = names; p && *p; p += std::strlen(p) + 1) ++n;
    return n;
}

bool FileExists(const char* path)
{
    return path && ::access(path, R_OK) == 0 && !std::filesystem::is_directory(path);
}

std::string MakeUniqueFileName(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so a dangling link still counts as a taken name.
    if (::lstat(path.c_str(), &st) != 0) return path;
    const std::filesystem::path p(path);
    // Only the last extension is split off: "a.tar.gz" becomes "a.tar_1.gz".
    const std::string base = (p.parent_path() / p.stem()).string(), ext = p.extension().string();
    for (int i = 1;; ++i) {
        char name[4200];
        std::snprintf(name, sizeof name, "%s_%d", base.c_str(), i);
        const std::string candidate = name + ext;
        if (::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
}

void SetProgressWindow(HWND window)
{
    g_progressWindow = window;
}

void SignalProgressWindow()
{
    // SendMessageA returns only after the window has handled the step; with no window set the call
    // does nothing.
    if (g_progressWindow) ::SendMessageA(g_progressWindow, kgs::kProgressStepMessage, 0, 0);
}

void TrackContextMenu(UINT menuResource, HWND owner, POINT screen, UINT defaultItem)
{
    // Destroying the loaded menu also frees its popup, so only the outer handle is released, after
    // tracking ends.
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(menuResource));
    if (!menu) return;
    if (HMENU popup = ::GetSubMenu(menu, 0); popup && owner) {
        ::SetMenuDefaultItem(popup, defaultItem, FALSE);
        ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, owner, nullptr);
    }
    ::DestroyMenu(menu);
}

HWND TopLevelOf(HWND window)
{
    while (window && (::GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) window = ::GetParent(window);
    return window;
}

POINT KeyboardMenuPoint(HWND window)
{
    POINT p{0, 0};
    ::ClientToScreen(window, &p);
    return POINT{p.x + 5, p.y + 5};
}

bool IsShiftF10(const MSG& message)
{
    // Windows sends F10 as a system key, hence both messages are accepted.
    return (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) && message.wParam == VK_F10 &&
           (::GetKeyState(VK_SHIFT) & 0x8000);
}

bool IsCtrlAlone()
{
    // The Alt test also keeps out AltGr, which Windows reports as Ctrl+Alt.
    return (::GetKeyState(VK_CONTROL) & 0x8000) && !(::GetKeyState(VK_SHIFT) & 0x8000) &&
           !(::GetKeyState(VK_MENU) & 0x8000);
}

BOOL StartSuiteProgram(const char* program, const std::vector<std::string>& arguments)
{
    // No separator is added, so programFolder must already end with one.
    const std::string path = State().programFolder + program;
    // The array borrows the strings' buffers, so path and arguments must stay unchanged until the
    // process is created; a null pointer ends it.
    std::vector<const char*> argv{path.c_str()};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    PROCESS_INFORMATION pi{};
    if (!kvCreateProcessArgv(path.c_str(), argv.data(), nullptr, &pi)) return FALSE;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    // Closing the handles leaves the program running; TRUE means it started, not that it finished.
    return TRUE;
}

BOOL StartGifAnimator(const std::string& file)
{
    // An empty name is left out rather than passed on as an empty argument.
    if (file.empty()) return StartSuiteProgram("kgifanimator", {});
    return StartSuiteProgram("kgifanimator", {file});
}

bool IsDragDistance(POINT press, POINT now)
{
    // The limit is exclusive: from 10, moving to 15 is no drag, 16 is.
    return std::abs(now.x - press.x) > 5 || std::abs(now.y - press.y) > 5;
}

} // namespace kme
