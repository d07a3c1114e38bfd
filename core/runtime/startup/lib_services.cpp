// The library-wide services: the application's settings, messages and
// strings, the help request, and a few tests on objects and files.
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "lib_state.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "win/com.h"
#include "win/file.h"
#include "win/module.h"
#include "win/thread.h"
#include "win/user.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "win/resource.h"

using namespace kmf;

// Small library-wide helpers that hold no state of their own. Strings, message boxes and the
// language extension draw on the resource library that KmfInit loads. The settings readers go
// through QuerySetting to the global UI manager and fall back to fixed values when it gives no
// answer. The help request leaves through the neighbour table, and the remaining functions test
// COM identity, files, disk space and scroll zones.
BOOL KmfCompareCOMObject(IUnknown* a, IUnknown* b)
{
    if (!a && !b) return TRUE;
    if (!a || !b) return FALSE;
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    // COM promises a stable pointer per object only for IID_IUnknown, so two different interface
    // pointers of one object match only after this query.
    if (FAILED(a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua))) || !ua) return FALSE;
    if (FAILED(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub))) || !ub) {
        ua->Release();
        return FALSE;
    }
    const BOOL same = ua == ub;
    ua->Release();
    ub->Release();
    return same;
}

// Tries buffers of 256, 512 and so on up to 16384 bytes. With 256, a result of 251 is accepted and
// 252 goes round again. The caller owns the result and returns it through KmfFreeLoadedString; an
// absent string gives null.
char* KmfLoadString(UINT id)
{
    for (int size = 256; size <= 16384; size += 256) {
        auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
        if (!buffer) return nullptr;
        const int loaded = LoadStringA(KmfGetResourceInstExt(), id, buffer, size);
        if (loaded <= 0) {
            std::free(buffer);
            return nullptr;
        }
        // LoadStringA never cuts a UTF-8 character, so a cut text may end up
        // to three bytes short of the buffer: only a clearly shorter text is
        // known to be whole.
        if (loaded < size - 4) return buffer;
        std::free(buffer);
    }
    return nullptr;
}

void KmfFreeLoadedString(char* text)
{
    std::free(text);
}

int KmfMessageBox(UINT textId, UINT style, DWORD helpId)
{
    MSGBOXPARAMSA params{};
    params.cbSize = sizeof params;
    params.hwndOwner = KmfGetMainframeHwndExt();
    params.hInstance = KmfGetResourceInstExt();
    // Text and caption are passed as string ids, which the message box loads from hInstance
    // itself.
    params.lpszText = MAKEINTRESOURCEA(textId & 0xFFFF);
    params.lpszCaption = MAKEINTRESOURCEA(100);
    params.dwStyle = style;
    params.dwContextHelpId = helpId;
    return MessageBoxIndirectA(&params);
}

void KmfMessageBeep()
{
    MessageBeep(0xFFFFFFFFu);
}

const char* KmfGetAppModuleName()
{
    return "kdraw.exe";
}

BOOL KmfIsMorvaneRunning()
{
    // Looks for the module in this process only; another process running the program does not
    // count.
    return GetModuleHandleA(KmfGetAppModuleName()) != nullptr;
}

BOOL IsDrawAppUIAvailable()
{
    return KmfIsMorvaneRunning() && !IsImpersonating();
}

const char* KmfGetResourceLngExt()
{
    return ResourceExtension()[0] ? ResourceExtension() : nullptr;
}

int KmfGetSystemDiskFreeSpaceInMB()
{
    // The free space of the file system that holds the temporary folder
    // (the layer has no drive roots to cut the path to).
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    // A failure here or below yields 10, so callers get a small positive figure, not an error.
    if (length == 0 || length >= sizeof temp) return 10;
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExA(temp, &available, &total, &free)) return 10;
    return static_cast<int>(static_cast<DWORD>(free.QuadPart / 1048576u));
}

BOOL IsEmptyDocumentFile(const char* path)
{
    if (!path) return FALSE;
    const char* dot = std::strrchr(path, '.');
    // Rejects a dot that belongs to a folder name, as in "a.kmf/x".
    if (!dot || std::strchr(dot, '/') || std::strchr(dot, '\\')) return FALSE;
    if (strcasecmp(dot, ".kmf") != 0 && strcasecmp(dot, ".kcl") != 0) return FALSE;
    struct stat st;
    return ::stat(kvNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// The zones are 25 units deep and include their limit: in a rectangle from 0 to 200, x = 25 gives
// -20 and x = 175 gives 20. Left and top win where zones overlap. On FALSE, step is left
// untouched.
BOOL KmfDetectAutoScrollingDirect(const RECT* rect, POINT point, POINT* step)
{
    if (!rect || !PtInRect(rect, point)) return FALSE;
    POINT s{0, 0};
    if (point.x <= rect->left + 25)
        s.x = -20;
    else if (point.x >= rect->right - 25)
        s.x = 20;
    if (point.y <= rect->top + 25)
        s.y = -20;
    else if (point.y >= rect->bottom - 25)
        s.y = 20;
    if (s.x == 0 && s.y == 0) return FALSE;
    if (step) *step = s;
    return TRUE;
}

BOOL KmfDetectAutoScrolling(HWND window, POINT* step)
{
    if (step) *step = POINT{0, 0};
    RECT client;
    POINT cursor;
    if (!GetClientRect(window, &client) || !GetCursorPos(&cursor) || !ScreenToClient(window, &cursor)) return FALSE;
    return KmfDetectAutoScrollingDirect(&client, cursor, step);
}

namespace {

// A setting of the application, asked through the global UI manager; false
// when there is no manager, no settings group or no answer.
bool QuerySetting(int id, LONG* value)
{
    IMorUIManager* manager = KmfGetGlobalUIManager(FALSE);
    if (!manager) return false;
    int row = -1;
    bool ok = false;
    if (SUCCEEDED(manager->FindGroup(GUID_AppSettingsGroup, &row)) && row != -1) {
        LONG answer = 0;
        // Only S_OK counts as an answer; another success code leaves *value alone.
        if (manager->QueryItem(row, id, reinterpret_cast<LONG_PTR>(&answer)) == S_OK) {
            *value = answer;
            ok = true;
        }
    }
    manager->Release();
    return ok;
}

} // namespace

int KmfGetDialogData(int id)
{
    LONG value = 0;
    return QuerySetting(id, &value) ? value : 0;
}

HRESULT GetClipboardCopyOptions(DWORD* record)
{
    // The caller must set the first field to the record's size in bytes: 9 fields of 4 bytes make
    // 36.
    if (!record || record[0] != 36) return E_INVALIDARG;
    const DWORD defaults[9] = {36, 1, 0, 1, 1, 0, 0, 96, 0};
    std::memcpy(record, defaults, sizeof defaults);
    // field index -> setting id
    const int settings[9] = {0, 0, 40, 43, 41, 42, 44, 46, 45};
    // Starts at 2 because the size and field 1 have no setting behind them. Each setting that
    // gives no answer keeps its default, such as 96 in field 7.
    for (int i = 2; i < 9; ++i) {
        LONG value = 0;
        if (QuerySetting(settings[i], &value)) record[i] = static_cast<DWORD>(value);
    }
    return S_OK;
}

HRESULT KmfInvokeAppHelp(LONG a, LONG b)
{
    DWORD record[4] = {16, 0, static_cast<DWORD>(a), static_cast<DWORD>(b)};
    // The record lives on this stack frame, so it is valid only during the call. Code 443 lies
    // within the 400 to 599 that the default handler accepts.
    return Neighbours().uiNotifyAppHelp(443, record);
}
