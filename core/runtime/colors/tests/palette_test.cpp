/*
 * Exercises a colour palette through editing, locking, saving and loading. The fixture gives each
 * test a palette and a temporary directory, and installs an answerer that counts message boxes,
 * since a refused edit shows up as a box. Save tests write a file and load it into a second
 * palette, while other load tests write the bytes by hand. Two file forms occur: INI text starting
 * with [Palette], and raw colour bytes for anything else.
 */
#include <gtest/gtest.h>
#include "kv_test_scratch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kmf/runtime/kw_palette.h"
#include "win/user_testing.h"

namespace {

DWORD PaletteRgb(int r, int g, int b)
{
    return static_cast<DWORD>(r) | (static_cast<DWORD>(g) << 8) | (static_cast<DWORD>(b) << 16);
}

// Gives the value in the colour's own type, whereas the cast to DWORD gives RGB. For CMYK the
// bytes run C, M, Y, K from the top: 0x0A141E28 is 10, 20, 30, 40.
DWORD Native(CColor* c)
{
    tagCOLORDATALITE d;
    c->GetCDLite(&d);
    return d.value;
}

class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (KvTestScratch() / "kv_palette_XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer,
        // and pattern holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_boxes = 0;
        // The lambda captures this, so TearDown must remove it before the fixture is destroyed.
        kvSetMessageBoxAnswerer([this](HWND owner, const char* text, const char* caption, UINT type) {
            ++m_boxes;
            EXPECT_EQ(owner, nullptr);
            EXPECT_STREQ(text, "");
            EXPECT_STREQ(caption, "");
            EXPECT_EQ(type, MB_OK);
            return IDOK;
        });
        m_palette = new CKWPalette;
    }
    void TearDown() override
    {
        // Released while the answerer is still installed, so a box raised on the way out would
        // still be answered.
        m_palette->Release();
        kvSetMessageBoxAnswerer({});
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::string& path, const std::string& data)
    {
        std::ofstream out(path, std::ios::binary);
        out << data;
    }
    // The colour is a local that dies on return, so the palette has to keep a copy. InsertColor
    // differs: it takes over the object it is given.
    void Add(DWORD rgb, const char* name)
    {
        CColor c(rgb);
        c.SetName(name);
        m_palette->AddColor(&c);
    }

    std::string m_dir;
    std::atomic<int> m_boxes{0};
    CKWPalette* m_palette = nullptr;
};

TEST_F(PaletteTest, NewPalette)
{
    EXPECT_STREQ(m_palette->GetName(), "noname");
    EXPECT_EQ(m_palette->GetType(), COLORTYPE_RGB);
    EXPECT_EQ(m_palette->GetEditable(), 1);
    EXPECT_EQ(m_palette->GetCount(), 0u);
    EXPECT_EQ(m_palette->GetColor(0), nullptr);
    EXPECT_EQ(m_palette->GetTypeFromString("Paper"), COLORTYPE_PAPER);
    EXPECT_EQ(m_palette->GetType(), COLORTYPE_RGB);
}

// Entries are converted to the palette's type on the way in. After the inserts the order is
// negative, first, the converted Slate, last, so SetColor at 1 replaces first. Deleting index 0
// then moves blue to the front and leaves three entries.
TEST_F(PaletteTest, EditingConvertsToThePaletteType)
{
    CColor cmyk(COLORTYPE_CMYK, 0x0A141E28u, "Slate");
    m_palette->AddColor(&cmyk);
    ASSERT_EQ(m_palette->GetCount(), 1u);
    CColor* entry = m_palette->GetColor(0);
    EXPECT_EQ(entry->GetType(), COLORTYPE_RGB);
    EXPECT_EQ(Native(entry), static_cast<DWORD>(cmyk));
    EXPECT_EQ(cmyk.GetType(), COLORTYPE_CMYK); // the caller's colour stays

    auto* first = new CColor(COLORTYPE_HSB, CColor().HSB(0, 100, 100));
    m_palette->InsertColor(0, first);
    EXPECT_EQ(m_palette->GetColor(0), first); // the palette took the object
    EXPECT_EQ(first->GetType(), COLORTYPE_RGB);
    auto* last = new CColor(PaletteRgb(1, 1, 1));
    // An index equal to the count appends; the negative index below is taken as 0.
    m_palette->InsertColor(static_cast<LONG>(m_palette->GetCount()), last);
    EXPECT_EQ(m_palette->GetColor(2), last);
    auto* negative = new CColor(PaletteRgb(2, 2, 2));
    m_palette->InsertColor(-4, negative);
    EXPECT_EQ(m_palette->GetColor(0), negative);
    ASSERT_EQ(m_palette->GetCount(), 4u);

    CColor blue(PaletteRgb(0, 0, 255));
    m_palette->SetColor(1, &blue);
    EXPECT_EQ(static_cast<DWORD>(*m_palette->GetColor(1)), PaletteRgb(0, 0, 255));
    m_palette->DeleteColor(0);
    m_palette->DeleteColor(99); // outside: ignored
    EXPECT_EQ(m_palette->GetCount(), 3u);
    EXPECT_EQ(static_cast<DWORD>(*m_palette->GetColor(0)), PaletteRgb(0, 0, 255));
    EXPECT_EQ(m_boxes, 0);
}

TEST_F(PaletteTest, LockedPaletteRefusesChangesWithABox)
{
    Add(PaletteRgb(1, 2, 3), "One");
    // Locked only once an entry is in, so that the refused set and delete have something they
    // could have changed.
    m_palette->SetEditable(0);
    CColor c(PaletteRgb(9, 9, 9));
    m_palette->AddColor(&c);
    auto* refused = new CColor(PaletteRgb(8, 8, 8));
    m_palette->InsertColor(0, refused);
    EXPECT_EQ(static_cast<DWORD>(*refused), PaletteRgb(8, 8, 8)); // still the caller's
    refused->Release();
    m_palette->SetColor(0, &c);
    m_palette->DeleteColor(0);
    m_palette->SetName("Other");
    // One box for each refused call: add, insert, set, delete and rename.
    EXPECT_EQ(m_boxes, 5);
    EXPECT_EQ(m_palette->GetCount(), 1u);
    EXPECT_EQ(static_cast<DWORD>(*m_palette->GetColor(0)), PaletteRgb(1, 2, 3));
    EXPECT_STREQ(m_palette->GetName(), "noname");
}

TEST_F(PaletteTest, IniRoundTripWithBlankPaddedKeys)
{
    m_palette->Create("Basic", COLORTYPE_RGB, 1);
    Add(PaletteRgb(0, 0, 0), "Black");
    Add(PaletteRgb(255, 0, 0), "Red");
    const std::string file = Path("basic.pal");
    m_palette->SaveToFile(file.c_str());
    const std::string text = Read(file);
    EXPECT_EQ(text.rfind("[Palette]", 0), 0u) << text;
    EXPECT_NE(text.find("Name=Basic"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=RGB"), std::string::npos) << text;
    // The count is padded to 7 places, here six blanks and a digit. Printed with "%7.0d", a count
    // of 0 has no digits at all, hence the seven blanks expected for the empty palette further
    // down.
    EXPECT_NE(text.find("Items=      2"), std::string::npos) << text;
    EXPECT_NE(text.find("0=R:0,G:0,B:0,Black"), std::string::npos) << text;
    // The key of entry 1 is "%7.0d" of 1; the profile layer keeps keys
    // trimmed, and matches them so.
    EXPECT_NE(text.find("1=R:255,G:0,B:0,Red"), std::string::npos) << text;

    auto* loaded = new CKWPalette;
    loaded->LoadFromFile(file.c_str());
    EXPECT_STREQ(loaded->GetName(), "Basic");
    EXPECT_EQ(loaded->GetType(), COLORTYPE_RGB);
    EXPECT_EQ(loaded->GetEditable(), 1);
    ASSERT_EQ(loaded->GetCount(), 2u);
    EXPECT_TRUE(*loaded->GetColor(0) == *m_palette->GetColor(0));
    EXPECT_TRUE(*loaded->GetColor(1) == *m_palette->GetColor(1));
    loaded->Release();

    // Saving replaces the whole file.
    auto* empty = new CKWPalette;
    empty->SaveToFile(file.c_str());
    const std::string emptyText = Read(file);
    EXPECT_NE(emptyText.find("Items=       "), std::string::npos) << emptyText;
    EXPECT_EQ(emptyText.find("Colors"), std::string::npos) << emptyText;
    auto* reloaded = new CKWPalette;
    // Loading works on a locked palette too, and leaves it editable.
    reloaded->SetEditable(0);
    reloaded->LoadFromFile(file.c_str());
    EXPECT_EQ(reloaded->GetCount(), 0u);
    EXPECT_EQ(reloaded->GetEditable(), 1);
    reloaded->Release();
    empty->Release();
}

TEST_F(PaletteTest, CmykPaletteRoundTripAndLongNames)
{
    const std::string longName(70, 'n');
    m_palette->Create(longName.c_str(), COLORTYPE_CMYK, 1);
    const std::string longEntry = "Orange" + std::string(300, 'x');
    Add(PaletteRgb(255, 128, 0), longEntry.c_str());
    Add(PaletteRgb(0, 0, 255), "Blue, dark");
    const std::string file = Path("cmyk.pal");
    m_palette->SaveToFile(file.c_str());
    // Orange converts to C 0, M 49.8 cut to 49, Y 100, K 0. It reads back as 0x00316400, since 49
    // is 0x31 and 100 is 0x64.
    EXPECT_NE(Read(file).find("0=C:0,M:49,Y:100,K:0,Orange"), std::string::npos);

    auto* loaded = new CKWPalette;
    loaded->LoadFromFile(file.c_str());
    // A palette name is limited to 49 characters, so 21 of the 70 are lost.
    EXPECT_EQ(loaded->GetName().GetLength(), 49);
    EXPECT_EQ(loaded->GetType(), COLORTYPE_CMYK);
    ASSERT_EQ(loaded->GetCount(), 2u);
    EXPECT_EQ(Native(loaded->GetColor(0)), 0x00316400u);
    EXPECT_EQ(std::string(loaded->GetColor(0)->GetName()), longEntry); // entry names are not limited
    // Commas separate the fields of an entry, so a name read back ends at its first comma.
    EXPECT_STREQ(loaded->GetColor(1)->GetName(), "Blue");
    // Saved again, the file is the same: the names were cut as a reload
    // cuts them on the first save.
    const std::string again = Path("again.pal");
    loaded->SaveToFile(again.c_str());
    EXPECT_EQ(Read(again), Read(file));
    loaded->Release();
}

TEST_F(PaletteTest, NamesThatTheReaderWouldTrimSurviveASave)
{
    // The profile reader trims blanks and strips one pair of enclosing
    // quotes; names like these must come back as they were saved.
    const char* names[] = {"\"Quoted name\"", "  padded  ", "\"\"x\"\"", "ends in a blank "};
    // For ""x"" the reader's stripping alone would leave "x", and "  padded  " would come back
    // without its blanks, so a plain Name= line is not enough for these.
    for (const char* name : names) {
        auto* palette = new CKWPalette;
        palette->Create(name, COLORTYPE_RGB, 1);
        const std::string file = Path("names.pal");
        palette->SaveToFile(file.c_str());
        auto* loaded = new CKWPalette;
        loaded->LoadFromFile(file.c_str());
        EXPECT_EQ(std::string(loaded->GetName()), name);
        loaded->Release();
        palette->Release();
    }
}

TEST_F(PaletteTest, ItemsCountIsCheckedAgainstTheFile)
{
    // Items is an upper limit and not a promise: 1000000 ends at the two entries present, 1 reads
    // just the first, and a negative or non-numeric count gives none.
    struct Case {
        const char* items;
        unsigned expected;
    } cases[] = {{"2", 2}, {"1000000", 2}, {"-5", 0}, {"x", 0}, {"1", 1}};
    for (const Case& c : cases) {
        const std::string file = Path("items.pal");
        Write(file, std::string("[Palette]\nName=Odd\nType=CMYK\nItems=") + c.items +
                        "\n[Colors]\n0=C:10,M:20,Y:30,K:40,X:50,Five\n      1=R:1,G:2,B:3,Letters\n");
        auto* loaded = new CKWPalette;
        loaded->LoadFromFile(file.c_str());
        EXPECT_EQ(loaded->GetCount(), c.expected) << c.items;
        if (c.expected > 0) {
            EXPECT_EQ(Native(loaded->GetColor(0)), 0x0A141E28u); // four numbers read
        }
        if (c.expected > 1) {
            // The letters before the colons are ignored: numbers are taken in order, and the
            // missing fourth one becomes 0.
            EXPECT_EQ(Native(loaded->GetColor(1)), 0x01020300u); // read as CMYK 1, 2, 3, 0
        }
        loaded->Release();
    }
}

TEST_F(PaletteTest, MissingKeysGiveTheDefaultColour)
{
    const std::string file = Path("gap.pal");
    // The section holds two keys, as many as Items says, but none named 0. Entry 0 therefore gets
    // the default colour with its name, and entry 1 keeps its place.
    Write(file, "[Palette]\nName=Gap\nType=RGB\nItems=2\n[Colors]\n      1=R:9,G:9,B:9,Nine\nextra=1\n");
    auto* loaded = new CKWPalette;
    loaded->LoadFromFile(file.c_str());
    ASSERT_EQ(loaded->GetCount(), 2u);
    EXPECT_EQ(static_cast<DWORD>(*loaded->GetColor(0)), 0u);
    EXPECT_STREQ(loaded->GetColor(0)->GetName(), "Black");
    EXPECT_EQ(static_cast<DWORD>(*loaded->GetColor(1)), PaletteRgb(9, 9, 9));
    loaded->Release();
}

TEST_F(PaletteTest, RawFiles)
{
    const std::string file = Path("colours.act");
    const char raw[] = {1, 2, 3, 0, 4, 5, 6, 7, 9, 9};
    // The length is passed because the data contains a zero byte, which would end a C string after
    // three bytes.
    Write(file, std::string(raw, sizeof raw));
    m_palette->LoadFromFile(file.c_str());
    EXPECT_STREQ(m_palette->GetName(), "colours");
    EXPECT_EQ(m_palette->GetType(), COLORTYPE_RGB);
    // Four bytes make one colour, low byte first, so ten bytes give two colours and the last two
    // are dropped.
    ASSERT_EQ(m_palette->GetCount(), 2u);
    EXPECT_EQ(static_cast<DWORD>(*m_palette->GetColor(0)), PaletteRgb(1, 2, 3));
    EXPECT_EQ(static_cast<DWORD>(*m_palette->GetColor(1)), 0x07060504u); // top byte as read

    // Loading adds to what the palette has; a missing file is an empty raw
    // palette named after it.
    auto* other = new CKWPalette;
    other->LoadFromFile(Path("none.pal").c_str());
    EXPECT_STREQ(other->GetName(), "none");
    EXPECT_EQ(other->GetCount(), 0u);
    other->LoadFromFile(file.c_str());
    other->LoadFromFile(file.c_str());
    EXPECT_EQ(other->GetCount(), 4u);
    // "[palette]" in lower case is not the INI form.
    Write(file, "[palette]\nName=x\n");
    other->LoadFromFile(file.c_str());
    // The text is 17 bytes long and is read as raw data: 17 / 4 = 4 more colours on top of the
    // four already there.
    EXPECT_EQ(other->GetCount(), 8u);
    other->Release();
}

TEST_F(PaletteTest, FreeFunctionsWithoutADocument)
{
    // With no document there is neither a server nor a selection, and the palette's number is -1.
    EXPECT_EQ(GetPaletteServer(), nullptr);
    EXPECT_EQ(GetSelectedPalette(), nullptr);
    EXPECT_EQ(m_palette->GetPaletteNumber(), -1);
    UninstallPalettes();
    Add(PaletteRgb(1, 1, 1), "x");
    m_palette->SetColorsToDeleted(); // entries are not references: no change
    m_palette->SetColorToDelete(0);
    EXPECT_EQ(m_palette->GetColor(0)->GetType(), COLORTYPE_RGB);
}

} // namespace
