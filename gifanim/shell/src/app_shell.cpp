// The application shell's services (see app_shell.h).
#include "gifanim/app_shell.h"

#include "kbl32c.h"
#include "mfc/afx.h"
#include "win/registry.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace kgs {

namespace {
// One profile serves the whole program. Until SetAppShellProfile runs it holds the struct's
// defaults, so settings go to the bare fallback key, no strip file is known and the window
// rectangle is not saved.
AppShellProfile g_profile;
}

void SetAppShellProfile(const AppShellProfile& profile)
{
    // The copy is shallow: the key, the strip file name and the rectangle stay the caller's and
    // must outlive every later call here.
    g_profile = profile;
}

const AppShellProfile& Profile()
{
    return g_profile;
}

// ---- settings --------------------------------------------------------------------------------

void GetAppRegKeyPath(char* buffer, size_t size, const char* section)
{
    const std::string path = AppRegKeyPath(section);
    // A path longer than the buffer is cut but still terminated.
    if (!buffer || !size) return;
    std::snprintf(buffer, size, "%s", path.c_str());
}

std::string AppRegKeyPath(const char* section)
{
    std::string path = g_profile.productKey ? g_profile.productKey : "SOFTWARE\\KAVREN";
    // A null or empty section yields the product key itself.
    if (section && *section) path += std::string("\\") + section;
    return path;
}

namespace {

HKEY openKey(const char* section, bool create)
{
    HKEY key = nullptr;
    const std::string path = AppRegKeyPath(section);
    // Only writers create the key, so looking up a setting leaves no empty keys behind. The caller
    // closes the handle.
    const LSTATUS st = create ? ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                                  nullptr, &key, nullptr)
                              : ::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
    return st == ERROR_SUCCESS ? key : nullptr;
}

bool readDword(const char* section, const char* entry, DWORD* value)
{
    HKEY key = openKey(section, false);
    if (!key) return false;
    DWORD type = 0, data = 0, size = sizeof data;
    const LSTATUS st = ::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    ::RegCloseKey(key);
    // The type is checked as well as the size, because a short string or binary value could also
    // fill four bytes.
    if (st != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;
    *value = data;
    return true;
}

} // namespace

// The default is clamped like a stored value: default 5 with range 10 to 20 returns 10. Equal
// bounds such as 0, 0 switch clamping off. Negative numbers survive the trip through the unsigned
// DWORD.
int LoadAppRegInt(const char* section, const char* entry, int defaultValue, int minimum, int maximum)
{
    DWORD v = 0;
    int value = readDword(section, entry, &v) ? static_cast<int>(v) : defaultValue;
    if (minimum != maximum) {
        if (value < minimum) value = minimum;
        if (value > maximum) value = maximum;
    }
    return value;
}

BOOL LoadAppRegBOOL(const char* section, const char* entry, BOOL defaultValue)
{
    DWORD v = 0;
    // The stored number comes back unreduced, so a stored 2 returns 2; test the result for nonzero
    // rather than comparing it with TRUE.
    return readDword(section, entry, &v) ? static_cast<BOOL>(v) : defaultValue;
}

void SaveAppRegInt(const char* section, const char* entry, int value)
{
    HKEY key = openKey(section, true);
    if (!key) return;
    const DWORD data = static_cast<DWORD>(value);
    ::RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    ::RegCloseKey(key);
}

void SaveAppRegBOOL(const char* section, const char* entry, BOOL value)
{
    SaveAppRegInt(section, entry, value);
}

std::string LoadAppRegString(const char* section, const char* entry, const char* defaultValue)
{
    std::string result = defaultValue ? defaultValue : "";
    HKEY key = openKey(section, false);
    if (!key) return result;
    char buffer[256] = {};
    // One byte is held back for a terminator, since the registry may hold strings without one. A
    // value over 255 bytes fails the query and the default is returned.
    DWORD type = 0, size = sizeof buffer - 1;
    if (::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        buffer[size < sizeof buffer ? size : sizeof buffer - 1] = 0;
        result = buffer;
    }
    ::RegCloseKey(key);
    return result;
}

void SaveAppRegString(const char* section, const char* entry, const char* text)
{
    HKEY key = openKey(section, true);
    if (!key) return;
    // A null text is stored as an empty string; the length written includes the terminating zero.
    const char* t = text ? text : "";
    ::RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(t), DWORD(std::strlen(t) + 1));
    ::RegCloseKey(key);
}

void SaveAppWindowPlacement()
{
    if (!g_profile.normalRect) return;
    const RECT& r = *g_profile.normalRect;
    SaveAppRegInt("Settings", "WindowNormalPosLeft", r.left);
    SaveAppRegInt("Settings", "WindowNormalPosRight", r.right);
    SaveAppRegInt("Settings", "WindowNormalPosTop", r.top);
    SaveAppRegInt("Settings", "WindowNormalPosBottom", r.bottom);
}

// ---- window rectangles ------------------------------------------------------------------------

SIZE FullScreenArea()
{
    return SIZE{::GetSystemMetrics(SM_CXFULLSCREEN), ::GetSystemMetrics(SM_CYFULLSCREEN)};
}

namespace {

// With extent 1000, -30..400 slides to 0..430 and 700..1100 slides to 600..1000. When sliding back
// would put the low edge below 1, as for 50..1100, the size is given up and the result is 20..980.
void fitAxis(LONG* low, LONG* high, LONG extent)
{
    // This shift comes first because it can push the far edge out: -200..900 becomes 0..1100,
    // which the next test then catches.
    if (*low < 0) {
        *high -= *low;
        *low = 0;
    }
    if (*high > extent) {
        const LONG overlap = *high - extent;
        if (*low - overlap >= 1) {
            *low -= overlap;
            *high = extent;
        } else {
            *low = 20;
            *high = extent - 20;
        }
    }
}

void cascadeAxis(LONG* low, LONG* high, LONG extent)
{
    *low += 50;
    *high += 50;
    // With extent 1000, 600..960 moves to 650..1010 and restarts as 0..360. The far edge is
    // reduced before the low edge is zeroed, or the width would be lost.
    if (*high > extent) {
        *high -= *low;
        *low = 0;
    }
}

} // namespace

void FitRectToScreen(LONG* left, LONG* top, LONG* right, LONG* bottom)
{
    const SIZE area = FullScreenArea();
    fitAxis(left, right, area.cx);
    fitAxis(top, bottom, area.cy);
}

void OffsetRectForCascade(LONG* left, LONG* top, LONG* right, LONG* bottom)
{
    const SIZE area = FullScreenArea();
    cascadeAxis(left, right, area.cx);
    cascadeAxis(top, bottom, area.cy);
}

// ---- progress ----------------------------------------------------------------------------------

ProgressState& Progress()
{
    static ProgressState state;
    return state;
}

int ProgressStepFor(int total)
{
    // Tested from the largest threshold down: 299 gives 1, 300 gives 30, 5000 gives 50.
    return total >= 10000 ? 100 : total >= 5000 ? 50 : total >= 300 ? 30 : 1;
}

void ProgressStart(HWND target, UINT textId, int total)
{
    ProgressState& p = Progress();
    p.step = ProgressStepFor(total);
    p.target = target;
    p.textId = textId;
    p.total = total;
    // Clearing the flag keeps the next step from sending a second start.
    p.pending = FALSE;
    if (target) ::SendMessageA(target, kProgressStartMessage, textId, total);
}

void ProgressStartPending(HWND target, UINT textId, int total)
{
    ProgressState& p = Progress();
    p.step = ProgressStepFor(total);
    p.target = target;
    p.textId = textId;
    p.total = total;
    // Nothing is sent yet, so ProgressStepWithTotal can still replace the total before the frame
    // sees it.
    p.pending = TRUE;
}

void ProgressEnd()
{
    ProgressState& p = Progress();
    if (p.target) ::SendMessageA(p.target, kProgressEndMessage, 0, 0);
    // Reset only after the end message, which needs the target. Later steps find no target and
    // send nothing until another start.
    p = ProgressState{};
}

void FlushProgress()
{
    ProgressState& p = Progress();
    // A pending start must reach the frame before its first step, and only once.
    if (p.pending) {
        if (p.target) ::SendMessageA(p.target, kProgressStartMessage, p.textId, p.total);
        p.pending = FALSE;
    }
    if (p.target) ::SendMessageA(p.target, kProgressStepMessage, 0, 0);
}

void WINAPI ProgressStep(int, int, int)
{
    FlushProgress();
}

void WINAPI ProgressStepWithTotal(int, int, int total)
{
    ProgressState& p = Progress();
    // Once the start has gone out the frame has its total, so later totals are ignored. Zero or
    // less counts as 1.
    if (p.pending) {
        p.total = total > 0 ? total : 1;
        p.step = ProgressStepFor(p.total);
    }
    FlushProgress();
}

// ---- texts ------------------------------------------------------------------------------------------

std::string FormatGroupedSize(long long number)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", number < 0 ? -number : number);
    std::string grouped;
    const size_t n = std::strlen(digits);
    for (size_t i = 0; i < n; ++i) {
        // For 1234567 a blank goes in before positions 1 and 4, giving "1 234 567"; testing i
        // keeps 123456 from starting with a blank.
        if (i && (n - i) % 3 == 0) grouped += ' ';
        grouped += digits[i];
    }
    // The sign is added after grouping so that it does not count as a digit: -123456 gives "-123
    // 456".
    if (number < 0) grouped.insert(grouped.begin(), '-');
    CString format;
    // A missing id, string resource or text falls back to the bare number.
    if (!g_profile.groupedSizeString || !format.LoadString(g_profile.groupedSizeString) || format.IsEmpty())
        format = "%s";
    CString out;
    out.Format(format, grouped.c_str());
    return out.str();
}

// ---- image strips --------------------------------------------------------------------------------

namespace {

int32_t le32(const unsigned char* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

} // namespace

short LoadStripImage(HWND window, const char* path, int index)
{
    if (!path) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    unsigned char header[kStripHeaderSize];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || in.gcount() != kStripHeaderSize) return 0;
    // The version lies at byte 68, the count at 72 and the offsets from 76; 76 + 100 * 4 makes the
    // 476 header bytes.
    if (std::memcmp(header, "KDAT", 4) != 0 || le32(header + 68) != kStripVersion) return 0;
    const int count = le32(header + 72);
    // The header holds 100 offsets: a larger count must not reach past them.
    const int limit = count < kStripMaxPictures ? count : kStripMaxPictures;
    // A negative count makes the limit negative, which refuses every index.
    if (index < 0 || index >= limit) return 0;
    const LONG offset = le32(header + 76 + 4 * index);
    if (g_profile.lockBreakLoad) KBLLockBreakLoad(TRUE);
    const short image = KBLLoadImageOffset(window, path, offset, nullptr);
    if (g_profile.lockBreakLoad) KBLLockBreakLoad(FALSE);
    return image;
}

short LoadProgramStripImage(HWND window, const std::string& programFolder, int index)
{
    if (!g_profile.stripFile) return 0;
    std::string path = programFolder;
    // An empty folder leaves the name relative to the current directory; "bin" becomes "bin/".
    if (!path.empty() && path.back() != '/') path += '/';
    path += g_profile.stripFile;
    return LoadStripImage(window, path.c_str(), index);
}

// ---- flat toolbar -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CToolBarEx, CToolBar)

namespace {
constexpr UINT_PTR kHotTimer = 0x4854;
}

BOOL CToolBarEx::CreateBar(CWnd* parent, DWORD style, UINT id)
{
    if (!CreateEx(parent, TBSTYLE_FLAT, style, CRect(), id)) return FALSE;
    // The timer needs the created window; an interval of 0 falls back to 250.
    SetTimer(kHotTimer, g_profile.hotPollMs ? g_profile.hotPollMs : 250);
    return TRUE;
}

void CToolBarEx::pollHot()
{
    POINT p{};
    int hot = -1;
    // A window covering the toolbar under the pointer also ends the hot state.
    if (::GetCursorPos(&p) && ::WindowFromPoint(p) == m_hWnd) {
        ::ScreenToClient(m_hWnd, &p);
        // Separators and points off the buttons give a negative result, which leaves hot at -1.
        const int hit = int(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(&p)));
        if (hit >= 0) hot = hit;
    }
    // Only a change is sent, so a resting pointer causes no message each poll; -1 clears the hot
    // button.
    if (hot != m_hot) {
        m_hot = hot;
        SendMessage(TB_SETHOTITEM, WPARAM(hot));
    }
}

BOOL CToolBarEx::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TIMER && wParam == kHotTimer) {
        pollHot();
        if (pResult) *pResult = 0;
        return TRUE;
    }
    // Stopped while the window still exists; the message then goes on to the base class.
    if (message == WM_DESTROY) KillTimer(kHotTimer);
    return CToolBar::OnWndMsg(message, wParam, lParam, pResult);
}

} // namespace kgs
