// Registry settings helpers.
#include "kmf/runtime/reg_settings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

#include "win/registry.h"
#include "win/user.h"

// Modules that keep their own settings under the maker's key define this as
// "Software" and name the rest in their sub-keys.
#ifndef KMF_REGSET_ROOT
#define KMF_REGSET_ROOT "Software\\KAVREN\\Kavren Draw 4"
#endif

namespace {

// Opens root\key (created when missing); closes both on destruction.
class SettingsKey {
public:
    // The access argument applies to the final key only; GetRegRootKey opens the root with full
    // access. Since the key is created when missing, even a load can leave an empty key behind.
    SettingsKey(const CKString& key, int hklm, REGSAM access) : m_root(GetRegRootKey(hklm)), m_key(nullptr)
    {
        // On any failure m_key stays null, and the load and save functions test get() before using
        // it.
        if (!m_root) return;
        if (RegCreateKeyExA(m_root, key, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &m_key, nullptr) !=
            ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~SettingsKey()
    {
        if (m_key) RegCloseKey(m_key);
        if (m_root) RegCloseKey(m_root);
    }
    HKEY get() const { return m_key; }

private:
    // A copy would close both handles a second time.
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;
    HKEY m_root;
    HKEY m_key;
};

// Numbers are limited to [min, max] only when the two bounds differ.
template <class T>
T Limit(T value, T min, T max)
{
    // Passing 0 and 0 therefore means no limit, while 0 and 10000 turn 12000 into 10000. Any pair
    // of equal bounds has the same effect, so a range of one single value cannot be requested.
    if (min != max) {
        if (value < min) value = min;
        if (value > max) value = max;
    }
    return value;
}

// "%16.6f" independent of the process locale: the stored text is the same
// whatever language the desktop uses.
CKString FormatFloat(float value)
{
    // Ample for any float: the largest has 39 digits before the point, which with sign, point and
    // six decimals makes 47 characters.
    char digits[400];
    auto res = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value), std::chars_format::fixed, 6);
    const int length = res.ec == std::errc() ? static_cast<int>(res.ptr - digits) : 0;
    CKString text;
    // Pads on the left to 16 characters: 1.5 becomes "1.500000" with eight blanks in front. Longer
    // text is kept whole.
    if (length < 16) text = CKString(' ', 16 - length);
    text += CKString(digits, length);
    return text;
}

// Leading blanks skipped; text that is not a number gives 0, and so does
// "nan" (a NaN would pass any range unlimited). Values beyond a float's
// range become infinite and are then limited like any other.
float ParseFloat(const CKString& text)
{
    // FormatFloat pads with blanks and std::from_chars does not skip them, so this has to be done
    // by hand.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    // std::from_chars accepts a minus sign but not a plus sign.
    if (*p == '+') ++p;
    double value = 0.0;
    const char* end = p + std::strlen(p);
    // Parsing stops at the first character that cannot belong to the number, so "12abc" gives 12.
    auto res = std::from_chars(p, end, value, std::chars_format::general);
    if (res.ec != std::errc()) value = res.ec == std::errc::result_out_of_range ? value : 0.0;
    if (std::isnan(value)) return 0.0f;
    // Converting a double beyond the float range is undefined, so the result is chosen explicitly.
    // A stored 1e39 becomes infinity, which a range of 0 to 100 then brings down to 100.
    if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Colours and window placements take several values each, so they get a key of their own: "View"
// and "Main" give View\Main.
CKString SubKey(const CKString& key, const CKString& name)
{
    return key + "\\" + name;
}

} // namespace

// The argument is ignored because the path is the same for both hives; GetRegRootKey picks the
// hive.
CKString GetRegRoot(int)
{
    return CKString(KMF_REGSET_ROOT);
}

// The caller owns the returned handle and must close it, as SettingsKey does. A non-zero hklm
// selects the local machine hive. Without full access to the key the result is null, and then
// saves do nothing and loads give their defaults.
HKEY GetRegRootKey(int hklm)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(hklm ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, KMF_REGSET_ROOT, 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// Failures are silent, as there is no result to report them. Negative values survive the trip: -1
// is stored as 0xFFFFFFFF and LoadRegInt casts it back to -1.
void SaveRegInt(CKString key, CKString name, int value, int hklm)
{
    SettingsKey k(key, hklm, KEY_ALL_ACCESS);
    if (!k.get()) return;
    const DWORD data = static_cast<DWORD>(value);
    RegSetValueExA(k.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

// Stored as it comes, without reducing it to 0 or 1.
void SaveRegBOOL(CKString key, CKString name, int value, int hklm)
{
    SaveRegInt(key, name, value, hklm);
}

void SaveRegString(CKString key, CKString name, CKString value, int hklm)
{
    SettingsKey k(key, hklm, KEY_ALL_ACCESS);
    if (!k.get()) return;
    // The size counts the terminator, so even an empty string stores one byte.
    RegSetValueExA(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<const char*>(value)),
                   static_cast<DWORD>(value.GetLength()) + 1);
}

// Stored as text with six decimals, so smaller fractions are lost: 0.0000001 is saved as zero.
void SaveRegFloat(CKString key, CKString name, float value, int hklm)
{
    SaveRegString(key, name, FormatFloat(value), hklm);
}

int LoadRegInt(CKString key, CKString name, int def, int min, int max, int hklm)
{
    int result = def;
    SettingsKey k(key, hklm, KEY_READ);
    if (k.get()) {
        DWORD type = 0;
        DWORD data = 0;
        DWORD size = sizeof data;
        // Only a whole 32-bit number replaces the default: a value of another
        // type or size would leave a mix of its bytes and the default's.
        if (RegQueryValueExA(k.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof data)
            result = static_cast<int>(data);
    }
    // The limit applies to the default as well: a default of -1 with the range 0 to 10 returns 0
    // when nothing is stored.
    return Limit(result, min, max);
}

int LoadRegBOOL(CKString key, CKString name, int def, int hklm)
{
    return LoadRegInt(key, name, def, 0, 0, hklm);
}

// Reads the size first and the text second. Another process may change the value in between, so a
// read that finds it grown starts again, up to four times, before the default is returned.
CKString LoadRegString(CKString key, CKString name, CKString def, int hklm)
{
    SettingsKey k(key, hklm, KEY_ALL_ACCESS);
    if (!k.get()) return def;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        // Only REG_SZ counts; a number or an expandable string under this name gives the default.
        if (RegQueryValueExA(k.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
            return def;
        // One byte more than the reported size leaves room for a terminator even when the stored
        // text has none.
        std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
        DWORD got = size;
        const LSTATUS status =
            RegQueryValueExA(k.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
        if (status == ERROR_MORE_DATA) continue; // the value grew between the two reads
        if (status != ERROR_SUCCESS || type != REG_SZ) return def;
        // Three bytes "abc" stored without a terminator give a size of 3, and the zero goes to
        // index 3 of the four-byte buffer.
        buffer[got < size ? got : size] = 0; // stored without a terminator: end it here
        return CKString(buffer.data());
    }
    return def;
}

float LoadRegFloat(CKString key, CKString name, float def, float min, float max, int hklm)
{
    // The default travels through text too, so it is rounded to six decimals. Stored text that is
    // not a number counts as 0, not as the default: "abc" with the range 1 to 10 gives 1.
    return Limit(ParseFloat(LoadRegString(key, name, FormatFloat(def), hklm)), min, max);
}

// Spreads the colour over five values in its own key. LoadRegColor rebuilds it from the numbers
// and does not read "Name" back.
void SaveRegColor(CKString key, CKString name, CColor colour, int hklm)
{
    const CKString sub = SubKey(key, name);
    tagCOLORDATALITE data;
    colour.GetCDLite(&data);
    SaveRegString(sub, "Name", colour.GetName(), hklm);
    SaveRegInt(sub, "color", static_cast<int>(data.value), hklm);
    SaveRegInt(sub, "RGBcolor", static_cast<int>(static_cast<DWORD>(colour)), hklm);
    SaveRegInt(sub, "type", colour.GetType(), hklm);
    SaveRegInt(sub, "reserved", 0, hklm);
}

// Goes through a CColor so that both overloads store the same set of values.
void SaveRegColor(CKString key, CKString name, DWORD rgb, int hklm)
{
    CColor colour;
    colour.SetRGB(rgb);
    SaveRegColor(key, name, colour, hklm);
}

CColor LoadRegColor(CKString key, CKString name, CColor def, int hklm)
{
    const CKString sub = SubKey(key, name);
    tagCOLORDATALITE data;
    def.GetCDLite(&data);
    // Each part falls back to the matching part of def on its own, so an incomplete record yields
    // a mix of stored and default parts.
    const DWORD value = static_cast<DWORD>(LoadRegInt(sub, "color", static_cast<int>(data.value), 0, 0, hklm));
    const DWORD rgb =
        static_cast<DWORD>(LoadRegInt(sub, "RGBcolor", static_cast<int>(static_cast<DWORD>(def)), 0, 0, hklm));
    // Keeps the low byte only: a stored 0x102 becomes type 2.
    const unsigned char type = static_cast<unsigned char>(LoadRegInt(sub, "type", def.GetType(), 0, 0, hklm));
    LoadRegInt(sub, "reserved", 0, 0, 0, hklm);
    // The stored RGB value is kept as it is, not derived again: the colour
    // starts as rgb and takes type and value from a record whose full type
    // word (0x100 | type) derives nothing, while its low byte is the type.
    CColor result;
    result.SetRGB(rgb);
    // Type 5 gives the word 0x105, whose low byte is still 5. This has to follow SetRGB, which
    // supplies the RGB value that the record leaves alone.
    tagCOLORDATALITE parts = {0x100u | type, value, nullptr};
    result.SetCDLite(&parts);
    return result;
}

void SaveRegWnd(CKString key, CKString name, HWND window, int hklm)
{
    WINDOWPLACEMENT placement = {};
    // The placement calls fail unless the length is filled in first.
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return;
    // rcNormalPosition is in workspace coordinates, which differ from screen coordinates when a
    // taskbar sits at the top or left. A normally shown window stores its screen rectangle
    // instead, the form MoveWindow needs in LoadRegWnd. In other states GetWindowRect would not
    // give the restored size, so the placement's rectangle is kept.
    if (placement.showCmd == SW_SHOWNORMAL) {
        RECT rect;
        if (GetWindowRect(window, &rect)) placement.rcNormalPosition = rect;
    }
    const CKString sub = SubKey(key, name);
    SaveRegInt(sub, "Show state", static_cast<int>(placement.showCmd), hklm);
    SaveRegInt(sub, "Min Position X", placement.ptMinPosition.x, hklm);
    SaveRegInt(sub, "Min Position Y", placement.ptMinPosition.y, hklm);
    SaveRegInt(sub, "Max Position X", placement.ptMaxPosition.x, hklm);
    SaveRegInt(sub, "Max Position Y", placement.ptMaxPosition.y, hklm);
    SaveRegInt(sub, "Normal Position Left", placement.rcNormalPosition.left, hklm);
    SaveRegInt(sub, "Normal Position Right", placement.rcNormalPosition.right, hklm);
    SaveRegInt(sub, "Normal Position Top", placement.rcNormalPosition.top, hklm);
    SaveRegInt(sub, "Normal Position Bottom", placement.rcNormalPosition.bottom, hklm);
}

void LoadRegWnd(CKString key, CKString name, HWND window, int hklm)
{
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    // The current placement supplies the defaults for the minimised and maximised positions read
    // below.
    GetWindowPlacement(window, &placement);
    const int cx = GetSystemMetrics(SM_CXSCREEN);
    const int cy = GetSystemMetrics(SM_CYSCREEN);
    // Drops flags taken from the current placement, so they do not influence how the stored one is
    // applied.
    placement.flags = 0;
    const CKString sub = SubKey(key, name);
    // With nothing stored the window opens maximised.
    placement.showCmd = static_cast<UINT>(LoadRegInt(sub, "Show state", SW_SHOWMAXIMIZED, 0, 32765, hklm));
    // Equal bounds leave these positions unlimited, because negative coordinates are legitimate
    // here.
    placement.ptMinPosition.x = LoadRegInt(sub, "Min Position X", placement.ptMinPosition.x, 0, 0, hklm);
    placement.ptMinPosition.y = LoadRegInt(sub, "Min Position Y", placement.ptMinPosition.y, 0, 0, hklm);
    placement.ptMaxPosition.x = LoadRegInt(sub, "Max Position X", placement.ptMaxPosition.x, 0, 0, hklm);
    placement.ptMaxPosition.y = LoadRegInt(sub, "Max Position Y", placement.ptMaxPosition.y, 0, 0, hklm);
    // Without stored values the window covers the middle 80 percent of the screen: on 1920 by 1080
    // it spans 192 to 1728 across and 108 to 972 down. The range also applies to stored values, so
    // a left edge of -200 comes back as 0.
    placement.rcNormalPosition.left = LoadRegInt(sub, "Normal Position Left", cx / 10, 0, 10000, hklm);
    placement.rcNormalPosition.right = LoadRegInt(sub, "Normal Position Right", cx - cx / 10, 0, 10000, hklm);
    placement.rcNormalPosition.top = LoadRegInt(sub, "Normal Position Top", cy / 10, 0, 10000, hklm);
    placement.rcNormalPosition.bottom = LoadRegInt(sub, "Normal Position Bottom", cy - cy / 10, 0, 10000, hklm);
    // A top-level window never comes back minimised.
    if (placement.showCmd == SW_SHOWMINIMIZED && !GetParent(window)) placement.showCmd = SW_SHOWMAXIMIZED;
    SetWindowPlacement(window, &placement);
    ShowWindow(window, static_cast<int>(placement.showCmd));
    // SetWindowPlacement has read the rectangle as workspace coordinates, so a normally shown
    // window is moved once more to the saved screen rectangle. This must come last, or the
    // placement would shift the window again. The default rectangle on a 1920 wide screen gives a
    // width of 1728 - 192 = 1536.
    if (placement.showCmd == SW_SHOWNORMAL) {
        const RECT& r = placement.rcNormalPosition;
        MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

void SaveRegPoint(CKString, CKString, POINT, int) {}
void SaveRegPoint(CKString, CKString, int, int, int) {}
void SaveRegRect(CKString, CKString, RECT, int) {}
void SaveRegRect(CKString, CKString, int, int, int, int, int) {}
void SaveRegFont(CKString, CKString, LOGFONTA, int) {}

LOGFONTA LoadRegFont(CKString, CKString, LOGFONTA def, int)
{
    return def;
}
