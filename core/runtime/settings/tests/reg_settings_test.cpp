/*
 * Checks how typed settings are stored under the product key and read back: numbers, text, colours
 * and window placement. Many tests pair a save or load call with Raw, which reads or plants the
 * stored bytes directly, so the stored format is pinned down as well as the round trip. The last
 * argument of the settings calls picks the user's root (0) or the machine's (1). The tests share
 * one registry and stay apart by using different key and value names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kmf/runtime/reg_settings.h"
#include "win/registry.h"
#include "win/user.h"
#include "win/user_testing.h"

namespace {

const char kRoot[] = "Software\\KAVREN\\Kavren Draw 4";

// Raw access to a value under the product key.
struct Raw {
    static bool Query(const char* key, const char* name, DWORD* type, std::string* data, int hklm = 0)
    {
        HKEY k = nullptr;
        const std::string path = std::string(kRoot) + "\\" + key;
        if (RegOpenKeyExA(hklm ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &k) !=
            ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // The first query asks just for the size, so the string can be made large enough for the
        // second. The size covers any stored terminator, which is why texts are compared with one
        // byte more than their length.
        bool ok = RegQueryValueExA(k, name, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
        if (ok) {
            data->assign(size, '\0');
            ok =
                RegQueryValueExA(k, name, nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size) == ERROR_SUCCESS;
        }
        RegCloseKey(k);
        return ok;
    }
    // Writes the given bytes with any type and size, so a test can plant data that the save
    // functions would not produce, such as text without a terminator.
    static void Set(const char* key, const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY k = nullptr;
        const std::string path = std::string(kRoot) + "\\" + key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(k, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(k);
    }
    // A missing value or a wrong type fails the test but does not stop it, and the result stays 0
    // unless exactly four bytes were read.
    static DWORD Dword(const char* key, const char* name)
    {
        DWORD type = 0;
        std::string data;
        EXPECT_TRUE(Query(key, name, &type, &data)) << key << " " << name;
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        DWORD v = 0;
        if (data.size() == 4) std::memcpy(&v, data.data(), 4);
        return v;
    }
};

TEST(RegSettings, Root)
{
    EXPECT_STREQ(GetRegRoot(0), kRoot);
    EXPECT_STREQ(GetRegRoot(1), GetRegRoot(0));
    // The key comes back open, and the caller has to close it.
    HKEY key = GetRegRootKey(1);
    ASSERT_NE(key, nullptr);
    RegCloseKey(key);
    SaveRegInt("Machine", "Value", 7, 1);
    EXPECT_EQ(LoadRegInt("Machine", "Value", 0, 0, 0, 1), 7);
    EXPECT_EQ(LoadRegInt("Machine", "Value", 0, 0, 0, 0), 0); // not under the user's root
}

TEST(RegSettings, IntegerRangeOnlyWhenBoundsDiffer)
{
    SaveRegInt("Ranges", "Stored", -5, 0);
    SaveRegInt("Ranges", "Big", 50, 0);
    // Limits apply only when min and max differ. Stored -5 with 1 to 10 becomes 1 and 50 becomes
    // 10, but with 7 and 7 the 50 comes back unchanged.
    struct Case {
        const char* name;
        int def, min, max, expected;
    } cases[] = {
        {"Stored", 0, 0, 0, -5},   {"Stored", 0, 1, 10, 1},    {"Big", 0, 1, 10, 10},
        {"Big", 0, 7, 7, 50},      {"Missing", 50, 1, 10, 10}, // the default is limited like a value read
        {"Missing", -3, 0, 0, -3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadRegInt("Ranges", c.name, c.def, c.min, c.max, 0), c.expected) << c.name << " " << c.min;

    // A BOOL is kept as the integer it was given: 2 is stored and returned as 2, not turned into
    // 1.
    SaveRegBOOL("Ranges", "Flag", 2, 0);
    EXPECT_EQ(Raw::Dword("Ranges", "Flag"), 2u);
    EXPECT_EQ(LoadRegBOOL("Ranges", "Flag", 0, 0), 2);
    EXPECT_EQ(LoadRegBOOL("Ranges", "NoFlag", 1, 0), 1);

    // Values of another type or size leave the default.
    Raw::Set("Ranges", "Text", REG_SZ, "5", 2);
    const unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Raw::Set("Ranges", "Eight", REG_BINARY, eight, 8);
    // The four bytes of this default all differ, so a partial overwrite would be noticed. On a
    // little-endian machine, copying the two bytes of "5" over it would give 0x11220035.
    EXPECT_EQ(LoadRegInt("Ranges", "Text", 0x11223344, 0, 0, 0), 0x11223344);
    EXPECT_EQ(LoadRegInt("Ranges", "Eight", 9, 0, 0, 0), 9);
}

TEST(RegSettings, FloatsAreText)
{
    SaveRegFloat("Floats", "Tenth", 0.1f, 0);
    SaveRegFloat("Floats", "OneHalf", 1.5f, 0);
    SaveRegFloat("Floats", "Negative", -2.25f, 0);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw::Query("Floats", "Tenth", &type, &data));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The number is padded on the left to 16 characters with six decimals, and the terminator
    // makes 17 bytes. A minus sign takes the place of one space.
    EXPECT_EQ(data, std::string("        0.100000", 17)); // with its terminator
    ASSERT_TRUE(Raw::Query("Floats", "OneHalf", &type, &data));
    EXPECT_EQ(data, std::string("        1.500000", 17));
    ASSERT_TRUE(Raw::Query("Floats", "Negative", &type, &data));
    EXPECT_EQ(data, std::string("       -2.250000", 17));

    EXPECT_EQ(LoadRegFloat("Floats", "Tenth", 0, 0, 0, 0), 0.1f);
    EXPECT_EQ(LoadRegFloat("Floats", "Negative", 0, -1, 1, 0), -1.0f);
    EXPECT_EQ(LoadRegFloat("Floats", "Missing", 2.5f, 0, 0, 0), 2.5f);
    EXPECT_EQ(LoadRegFloat("Floats", "Missing", 2.5f, 0, 1, 0), 1.0f);
    SaveRegString("Floats", "Junk", "abc", 0);
    // Text that is not a number counts as 0, not as a missing value, so the default of 3 is not
    // used. The limits still apply, which turns the 0 into 0.5 on the next line.
    EXPECT_EQ(LoadRegFloat("Floats", "Junk", 3, 0, 0, 0), 0.0f);
    EXPECT_EQ(LoadRegFloat("Floats", "Junk", 3, 0.5f, 1, 0), 0.5f);
}

// Text that no float can hold: "nan" is not a number (0, then limited), and
// a value beyond a float's range is infinite and then limited.
TEST(RegSettings, FloatsOutsideTheirRangeAreLimited)
{
    struct Case {
        const char* text;
        float min, max;
        float expected;
    } cases[] = {
        {"nan", 1.0f, 5.0f, 1.0f},     {"NaN", -5.0f, 5.0f, 0.0f},
        {"-nan", 0.0f, 0.0f, 0.0f},    {"nan(0x1)", 2.0f, 3.0f, 2.0f},
        {"1e300", 0.0f, 10.0f, 10.0f}, {"-1e300", -4.0f, 10.0f, -4.0f},
        {"inf", 0.0f, 7.0f, 7.0f},     {"1e300", 0.0f, 0.0f, std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SaveRegString("Floats", "Odd", c.text, 0);
        // No row expects 3, so returning the default instead of reading the text would fail. For
        // example "nan" becomes 0 and is raised to 1 by the limits 1 and 5, while 1e300 with equal
        // limits stays infinite.
        const float value = LoadRegFloat("Floats", "Odd", 3.0f, c.min, c.max, 0);
        EXPECT_FALSE(std::isnan(value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST(RegSettings, StringsOfAnyLengthAndChecked)
{
    struct Case {
        // The lengths lie on both sides of common fixed buffer sizes, to show that long text is
        // not cut. The zero row shows that an empty stored text is returned as empty and not
        // replaced by the default.
        int length;
    } cases[] = {{0}, {1}, {255}, {256}, {259}, {300}, {5000}};
    for (const Case& c : cases) {
        const std::string text(static_cast<size_t>(c.length), 'q');
        SaveRegString("Strings", "Text", text.c_str(), 0);
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(Raw::Query("Strings", "Text", &type, &data));
        EXPECT_EQ(data.size(), text.size() + 1);
        EXPECT_EQ(std::string(LoadRegString("Strings", "Text", "def", 0)), text) << c.length;
    }
    EXPECT_STREQ(LoadRegString("Strings", "Missing", "def", 0), "def");
    // Read as characters these bytes would be "AAAA" with no terminator, so the type has to be
    // checked before the data is used as text.
    const DWORD number = 0x41414141;
    Raw::Set("Strings", "Number", REG_DWORD, &number, 4);
    EXPECT_STREQ(LoadRegString("Strings", "Number", "def", 0), "def"); // not a string
    // The size of 3 leaves the terminator out of the stored data, so the loader must end the text
    // itself.
    Raw::Set("Strings", "Unterminated", REG_SZ, "abc", 3);
    EXPECT_STREQ(LoadRegString("Strings", "Unterminated", "def", 0), "abc");
    // All 6 bytes are stored, but the returned C string ends at the first zero.
    Raw::Set("Strings", "Inner", REG_SZ, "ab\0cd", 6);
    EXPECT_STREQ(LoadRegString("Strings", "Inner", "def", 0), "ab");
}

TEST(RegSettings, ColourKeys)
{
    // The value is laid out as blue, green, red from the high byte down: red 255, green 128, blue
    // 0. As CMYK that is 0, 49, 100, 0 percent, or 0x00316400, because the magenta of 49.8 is held
    // as 49.
    CColor orange(0x0080FFu);
    orange.SetName("Orange");
    orange.ConvertToCMYK();
    SaveRegColor("Colours", "Pen", orange, 0);
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Raw::Query("Colours\\Pen", "Name", &type, &data));
    EXPECT_EQ(data, std::string("Orange", 7));
    EXPECT_EQ(Raw::Dword("Colours\\Pen", "color"), 0x00316400u);
    EXPECT_EQ(Raw::Dword("Colours\\Pen", "RGBcolor"), 0x0080FFu);
    EXPECT_EQ(Raw::Dword("Colours\\Pen", "type"), 1u);
    EXPECT_EQ(Raw::Dword("Colours\\Pen", "reserved"), 0u);

    CColor back = LoadRegColor("Colours", "Pen", CColor(), 0);
    EXPECT_EQ(back.GetType(), COLORTYPE_CMYK);
    EXPECT_EQ(back.GetCMYK(), 0x00316400u);
    EXPECT_EQ(static_cast<DWORD>(back), 0x0080FFu); // as stored, not derived again
    // The name is written to the registry, as checked above, but loading does not bring it back.
    EXPECT_STREQ(back.GetName(), "");

    // A reference keeps its index and cached value, without its palette.
    tagCOLORDATALITE ref = {COLORTYPE_PALETTE, 4, nullptr};
    CColor reference(&ref);
    SaveRegColor("Colours", "Ref", reference, 0);
    EXPECT_EQ(Raw::Dword("Colours\\Ref", "type"), 9u);
    CColor refBack = LoadRegColor("Colours", "Ref", CColor(), 0);
    EXPECT_EQ(refBack.GetType(), COLORTYPE_PALETTE);
    EXPECT_EQ(refBack.GetPaletteIndex(), 4u);
    EXPECT_EQ(refBack.GetPalettePointer(), nullptr);

    // A plain number is converted to a CColor on the way in. For an RGB colour, both stored values
    // are the same and the type is 0.
    SaveRegColor("Colours", "Plain", 0x00123456u, 0);
    EXPECT_EQ(Raw::Dword("Colours\\Plain", "color"), 0x123456u);
    EXPECT_EQ(Raw::Dword("Colours\\Plain", "RGBcolor"), 0x123456u);
    EXPECT_EQ(Raw::Dword("Colours\\Plain", "type"), 0u);

    // An HSB default shows that a missing colour returns the caller's object with its own colour
    // model, not an RGB equivalent.
    CColor def(COLORTYPE_HSB, CColor().HSB(120, 100, 50));
    CColor missing = LoadRegColor("Colours", "Missing", def, 0);
    EXPECT_TRUE(missing == def);
}

TEST(RegSettings, PointsRectsFontsStoreNothing)
{
    SaveRegPoint("Nothing", "P", POINT{1, 2}, 0);
    SaveRegPoint("Nothing", "P", 1, 2, 0);
    SaveRegRect("Nothing", "R", RECT{1, 2, 3, 4}, 0);
    SaveRegRect("Nothing", "R", 1, 2, 3, 4, 0);
    LOGFONTA font = {};
    // The height marks this font as the default, so getting it back shows that the load returned
    // what it was given.
    font.lfHeight = -12;
    SaveRegFont("Nothing", "F", font, 0);
    DWORD type;
    std::string data;
    EXPECT_FALSE(Raw::Query("Nothing", "P", &type, &data));
    EXPECT_FALSE(Raw::Query("Nothing", "R", &type, &data));
    EXPECT_EQ(LoadRegFont("Nothing", "F", font, 0).lfHeight, -12);
}

class WindowSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The default placement is worked out from the screen size, so a fixed size gives exact
        // numbers on any machine.
        kvSetScreenSizeOverride(1024, 768);
        // The class is registered once for the whole process. Registering the same name again for
        // the next test would fail and return 0.
        static ATOM atom = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "KvRegSettingsWindow";
            return RegisterClassA(&wc);
        }();
        ASSERT_NE(atom, 0);
        m_top = CreateWindowExA(0, "KvRegSettingsWindow", "top", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
        m_child = CreateWindowExA(0, "KvRegSettingsWindow", "child", WS_CHILD, 1, 2, 30, 20, m_top, nullptr, nullptr,
                                  nullptr);
        ASSERT_TRUE(m_top && m_child);
    }
    void TearDown() override
    {
        // Destroying the parent also destroys the child, so m_child needs no call of its own.
        DestroyWindow(m_top);
        kvSetScreenSizeOverride(0, 0);
    }
    HWND m_top = nullptr;
    HWND m_child = nullptr;
};

TEST_F(WindowSettings, NeverSavedWindowComesUpMaximised)
{
    LoadRegWnd("Windows", "Fresh", m_top, 0);
    WINDOWPLACEMENT wp = {};
    // GetWindowPlacement requires the length to be filled in before the call.
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(m_top, &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // The margins are a tenth of the screen, rounded down: 1024 / 10 is 102 and 768 / 10 is 76.
    // The far edges are 1024 - 102 = 922 and 768 - 76 = 692.
    EXPECT_EQ(wp.rcNormalPosition.left, 102);
    EXPECT_EQ(wp.rcNormalPosition.top, 76);
    EXPECT_EQ(wp.rcNormalPosition.right, 922);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 692);
}

TEST_F(WindowSettings, SaveStoresNineValuesAndLoadRestores)
{
    ShowWindow(m_top, SW_SHOWNORMAL);
    MoveWindow(m_top, 40, 50, 400, 300, TRUE);
    SaveRegWnd("Windows", "Main", m_top, 0);
    EXPECT_EQ(Raw::Dword("Windows\\Main", "Show state"), 1u);
    RECT rect;
    GetWindowRect(m_top, &rect);
    // The registry holds unsigned values, so the cast back to LONG is needed for an edge left of
    // or above the origin to compare as negative.
    EXPECT_EQ(static_cast<LONG>(Raw::Dword("Windows\\Main", "Normal Position Left")), rect.left);
    EXPECT_EQ(static_cast<LONG>(Raw::Dword("Windows\\Main", "Normal Position Right")), rect.right);
    EXPECT_EQ(static_cast<LONG>(Raw::Dword("Windows\\Main", "Normal Position Top")), rect.top);
    EXPECT_EQ(static_cast<LONG>(Raw::Dword("Windows\\Main", "Normal Position Bottom")), rect.bottom);
    // With the show state and four edges these make the nine values. They are checked for presence
    // alone, with no particular coordinates expected.
    const char* points[] = {"Min Position X", "Min Position Y", "Max Position X", "Max Position Y"};
    for (const char* p : points) {
        DWORD type;
        std::string data;
        EXPECT_TRUE(Raw::Query("Windows\\Main", p, &type, &data)) << p;
    }

    // Moving the window away first means that the old edges can come back only through the load.
    MoveWindow(m_top, 0, 0, 10, 10, TRUE);
    LoadRegWnd("Windows", "Main", m_top, 0);
    GetWindowRect(m_top, &rect);
    EXPECT_EQ(rect.left, static_cast<LONG>(Raw::Dword("Windows\\Main", "Normal Position Left")));
    EXPECT_EQ(rect.right, static_cast<LONG>(Raw::Dword("Windows\\Main", "Normal Position Right")));
}

TEST_F(WindowSettings, MinimisedComesBackMaximisedOnlyForTopLevel)
{
    // The show state is the one value stored here, and the same key is loaded into both windows.
    // The top-level window must come up maximised instead, while the child keeps the minimised
    // state.
    SaveRegInt("Windows\\Min", "Show state", SW_SHOWMINIMIZED, 0);
    LoadRegWnd("Windows", "Min", m_top, 0);
    LoadRegWnd("Windows", "Min", m_child, 0);
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    GetWindowPlacement(m_top, &wp);
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    GetWindowPlacement(m_child, &wp);
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));

    // A stored edge is limited when it is loaded, so 20000 comes back as 10000.
    SaveRegInt("Windows\\Wild", "Normal Position Right", 20000, 0);
    LoadRegWnd("Windows", "Wild", m_child, 0);
    GetWindowPlacement(m_child, &wp);
    EXPECT_EQ(wp.rcNormalPosition.right, 10000);
}

} // namespace
