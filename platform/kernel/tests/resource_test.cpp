// Resource look-up: strings and resources of a compiled resource library
// (KvResFixture.dll, from platform/rc/tests/fixtures/fixture.rc), and
// damaged directories that this program hands out itself.
#include "win/kernel.h"
#include "win/resource.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

// The program's own directory (exported from the test program): what each
// damaged-directory test puts here is what LoadStringA(NULL, ...) reads.
static const KvResourceDirectory* g_directory = nullptr;
// C linkage keeps the exported name unmangled, so it can be found by name. The pointer is
// borrowed: tests aim g_directory at local objects and must set it back to null before those go
// out of scope.
extern "C" KV_EXPORT const KvResourceDirectory* KvGetResourceDirectory()
{
    return g_directory;
}

namespace {

// A LANGID holds the primary language in its low 10 bits and the sublanguage above them. 0x0407 is
// primary 7 with sublanguage 1, and 0x0007 is the same language with a neutral sublanguage.
constexpr LANGID kEnUs = 0x0409;
constexpr LANGID kCzech = 0x0405;
constexpr LANGID kGermany = 0x0407;
constexpr LANGID kGerman = 0x0007;
constexpr LANGID kFrance = 0x040C;

// Loads the resource library afresh for each test and offers two readers, load for strings and
// data for raw resources, which turn the results into std::string.
class FixtureLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA(KV_TEST_LIB_DIR "/KvResFixture.dll");
        ASSERT_NE(module_, nullptr) << "KvResFixture.dll not built";
    }
    void TearDown() override
    {
        // TearDown runs even when the assertion in SetUp has failed, so module_ may still be null
        // here.
        if (module_) FreeLibrary(module_);
    }

    // Every byte starts as '#', so a terminator in the wrong place makes strlen disagree with the
    // returned count. The size passed on is one less than the buffer really has.
    std::string load(UINT id, int size = 1024)
    {
        std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
        int n = LoadStringA(module_, id, buf.data(), size);
        EXPECT_EQ(std::strlen(buf.data()), static_cast<size_t>(n));
        return std::string(buf.data(), static_cast<size_t>(n));
    }

    std::string data(LPCSTR type, LPCSTR name, LANGID language)
    {
        HRSRC info = FindResourceExA(module_, type, name, language);
        if (!info) return "<none>";
        HGLOBAL g = LoadResource(module_, info);
        EXPECT_NE(g, nullptr);
        const char* p = static_cast<const char*>(LockResource(g));
        return std::string(p, SizeofResource(module_, info));
    }

    HMODULE module_ = nullptr;
};

TEST_F(FixtureLibrary, LoadsStrings)
{
    // Strings are stored in blocks of 16: block id / 16 + 1, slot id % 16. So 17 is slot 1 of
    // block 2, and 65535 is the last slot of block 4096. Texts are compared as UTF-8 bytes.
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {
        {0, "zero"},          {1, "Hello"},    {2, "Tab\there\nline \"quoted\" \"too\" back\\slash AB\xC3\xA9"},
        {3, "Žluťoučký kůň"}, {4, " "},                         // a single blank is a text, not an empty slot
        {17, "next block"},   {65535, "last"}, {40, "English"}, // English (United States) before other languages
        {50, "jen česky"},                                      // only in Czech: any language serves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(load(c.id), c.text);
    }
}

TEST_F(FixtureLibrary, BufferLimits)
{
    const std::string a255 = load(100);
    const std::string a256 = load(101);
    ASSERT_EQ(a255.size(), 255u);
    ASSERT_EQ(a256.size(), 256u);
    // The size counts bytes and includes the terminator, so at most size - 1 are copied, and a
    // UTF-8 character is never split. In text 103 the three-byte "€" fills bytes 253 to 255: size
    // 256 has room for 255 bytes but copies 253, while size 253 cuts earlier, at 252.
    struct Case {
        UINT id;
        int size;
        size_t copied;
    } cases[] = {
        {100, 256, 255},                  // fits exactly: a caller cannot tell it from a cut text
        {101, 256, 255},                  // cut
        {101, 257, 256}, {102, 256, 254}, // "é" would straddle byte 255: it is left out whole
        {102, 257, 256}, {103, 256, 253}, // likewise "€"
        {103, 255, 253}, {103, 254, 253}, {103, 253, 252}, {1, 3, 2}, {1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " in " << c.size);
        std::string text = load(c.id, c.size);
        EXPECT_EQ(text.size(), c.copied);
        // Whatever the cut, the result must be a prefix of the full text.
        EXPECT_EQ(text, load(c.id).substr(0, c.copied));
    }
    // Growing the buffer by 256 until the text fits gets the whole text.
    for (UINT id : {100u, 101u, 102u, 103u}) {
        // A cut text has at least size - 4 bytes: one is lost to the terminator and up to three to
        // a partial character. So length + 5 > size means it may have been cut. Text 103 gives 253
        // + 5 > 256 and is tried again with 512, where 256 + 5 fits.
        int size = 256;
        std::string text;
        while ((text = load(id, size)).size() + 5 > static_cast<size_t>(size)) size += 256;
        // The comparison counts as 1 for id 100, the one text of 255 bytes.
        EXPECT_EQ(text.size(), 256u - (id == 100));
    }
}

TEST_F(FixtureLibrary, ReadOnlyPointerWithBufferSizeZero)
{
    const char* text = nullptr;
    // With size 0 the buffer argument is really the address of a pointer, hence the cast. The call
    // stores where the text lies inside the module and copies nothing, so the pointer is good only
    // while the module stays loaded.
    int n = LoadStringA(module_, 3, reinterpret_cast<LPSTR>(&text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(n, static_cast<int>(std::strlen("Žluťoučký kůň")));
    EXPECT_STREQ(text, "Žluťoučký kůň"); // terminated in place
    // Cleared so that the pointer from the call above cannot be mistaken for a result of the next
    // one, which asks for an empty slot.
    text = nullptr;
    EXPECT_EQ(LoadStringA(module_, 5, reinterpret_cast<LPSTR>(&text), 0), 0);
    EXPECT_EQ(text, nullptr);
}

TEST_F(FixtureLibrary, MissingStrings)
{
    // Four ways to miss: 5 and 18 are empty slots in blocks that exist, 5000 falls in block 313,
    // which does not, and 0x10000 must not wrap round to id 0, which has a text.
    for (UINT id : {5u, 18u, 5000u, 0x10000u}) {
        SCOPED_TRACE(id);
        // Old content must not survive a failed call: the buffer has to come back empty.
        char buf[16] = "stale";
        SetLastError(0);
        EXPECT_EQ(LoadStringA(module_, id, buf, sizeof buf), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
        EXPECT_STREQ(buf, "");
    }
    char buf[8];
    // A null buffer with a size, or a negative size, is a caller's error and is reported
    // differently from a missing string.
    EXPECT_EQ(LoadStringA(module_, 1, nullptr, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadStringA(module_, 1, buf, -1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FixtureLibrary, LanguageFallback)
{
    const std::string neutral("ab\x34\x12\xBC\x9A\x78\x56", 8);
    // The search goes from the exact language to its primary language, then to neutral, then to
    // whatever exists. French has no entry of its own, so DATA1 falls through to the neutral data.
    struct Case {
        const char* name;
        LANGID language;
        std::string expected;
    } cases[] = {
        {"DATA1", kEnUs, "us"},    {"DATA1", kCzech, "cz"},
        {"DATA1", kGermany, "de"},                              // primary language, sublanguage neutral
        {"DATA1", kGerman, "de"},  {"DATA1", kFrance, neutral}, // then neutral
        {"DATA1", 0, neutral},     {"ONLYCZECH", kEnUs, "x"},   // then any
        {"data1", kCzech, "cz"},                                // names ignore case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.language);
        EXPECT_EQ(data(RT_RCDATA, c.name, c.language), c.expected);
    }
    // The two functions take name and type in opposite order. Leaving the language out must find
    // the same entry as asking for language 0.
    HRSRC a = FindResourceA(module_, "Data1", RT_RCDATA);
    EXPECT_EQ(a, FindResourceExA(module_, RT_RCDATA, "DATA1", 0));
}

TEST_F(FixtureLibrary, NamesTypesAndData)
{
    // The length is given because the data contains zero bytes, at which a plain literal would be
    // cut.
    EXPECT_EQ(data(RT_RCDATA, MAKEINTRESOURCEA(300), kEnUs), std::string("\1\0\2\0\3\0", 6));
    // "#300" in text form means the integer id 300, and "#10" below likewise means the type
    // RT_RCDATA.
    EXPECT_EQ(data(RT_RCDATA, "#300", kEnUs), std::string("\1\0\2\0\3\0", 6));
    EXPECT_EQ(data("png", "logo", kEnUs), "payload bytes\n");
    EXPECT_EQ(data("#10", "#300", kEnUs), std::string("\1\0\2\0\3\0", 6));

    // An empty resource is still a resource: it has a handle and loads to a non-null pointer, so a
    // size of 0 alone does not mean failure.
    HRSRC empty = FindResourceA(module_, "EMPTY", RT_RCDATA);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SizeofResource(module_, empty), 0u);
    EXPECT_NE(LoadResource(module_, empty), nullptr);
    // FALSE is the success value of FreeResource.
    EXPECT_FALSE(FreeResource(LoadResource(module_, empty)));

    // The error tells how far the search got: an absent type is reported differently from an
    // absent name within a type that exists. Null and empty names are refused as parameters.
    struct Miss {
        LPCSTR type;
        LPCSTR name;
        DWORD error;
    } misses[] = {
        {RT_RCDATA, "NOSUCH", ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_RCDATA, MAKEINTRESOURCEA(301), ERROR_RESOURCE_NAME_NOT_FOUND},
        {RT_MENU, MAKEINTRESOURCEA(1), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"GIF", "LOGO", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {RT_RCDATA, nullptr, ERROR_INVALID_PARAMETER},
        {RT_RCDATA, "", ERROR_INVALID_PARAMETER},
    };
    for (const Miss& m : misses) {
        SetLastError(0);
        EXPECT_EQ(FindResourceExA(module_, m.type, m.name, kEnUs), nullptr);
        EXPECT_EQ(GetLastError(), m.error);
    }
}

TEST_F(FixtureLibrary, ResourceHandlesBelongToTheirModule)
{
    HRSRC info = FindResourceA(module_, "DATA1", RT_RCDATA);
    ASSERT_NE(info, nullptr);
    auto bytes = reinterpret_cast<UINT_PTR>(info);
    // Null, a pointer into the middle of an entry, one far off, and the address of a local
    // variable: a handle must be checked against the module's own entries before it is read.
    const HRSRC bad[] = {nullptr, reinterpret_cast<HRSRC>(bytes + 1), reinterpret_cast<HRSRC>(bytes + 0x100000),
                         reinterpret_cast<HRSRC>(&bytes)};
    for (HRSRC h : bad) {
        SetLastError(0);
        EXPECT_EQ(LoadResource(module_, h), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(SizeofResource(module_, h), 0u);
    }
    // The program's own (empty) directory does not hold the handle either.
    KvResourceDirectory none{KV_RESOURCE_MAGIC, KV_RESOURCE_VERSION, 0, 0, nullptr};
    // A null module means this program, so the handle now faces a directory it does not come from.
    g_directory = &none;
    EXPECT_EQ(LoadResource(nullptr, info), nullptr);
    g_directory = nullptr;
}

TEST_F(FixtureLibrary, EnumeratesNames)
{
    // Carries state through the LONG_PTR parameter, since a lambda that converts to a function
    // pointer cannot capture anything. The default limit of 100 lies well above the number of
    // names in the fixture.
    struct Seen {
        std::vector<std::string> names;
        size_t stopAfter = 100;
    };
    auto callback = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
        auto* seen = reinterpret_cast<Seen*>(param);
        // An integer id arrives disguised as a pointer, so it must be recognised before the name
        // is read as text.
        seen->names.push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<UINT_PTR>(name))
                                                   : std::string(name));
        // Returning FALSE ends the enumeration, here as soon as stopAfter names have been
        // collected.
        return seen->names.size() < seen->stopAfter;
    };
    Seen all;
    EXPECT_TRUE(EnumResourceNamesA(module_, RT_RCDATA, callback, reinterpret_cast<LONG_PTR>(&all)));
    // DATA1 exists in several languages but is reported once.
    EXPECT_EQ(all.names, (std::vector<std::string>{"#300", "DATA1", "EMPTY", "ONLYCZECH"}));

    Seen blocks;
    EXPECT_TRUE(EnumResourceNamesA(module_, RT_STRING, callback, reinterpret_cast<LONG_PTR>(&blocks)));
    // These are block numbers, not string ids: 40 lies in block 3, 50 in block 4, and 100 to 103
    // in block 7.
    EXPECT_EQ(blocks.names, (std::vector<std::string>{"#1", "#2", "#3", "#4", "#7", "#4096"}));

    Seen two;
    two.stopAfter = 2;
    // A stop asked for by the callback also returns FALSE, and only the error code tells it from a
    // real failure.
    EXPECT_FALSE(EnumResourceNamesA(module_, RT_RCDATA, callback, reinterpret_cast<LONG_PTR>(&two)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_ENUM_USER_STOP));
    EXPECT_EQ(two.names.size(), 2u);

    Seen none;
    EXPECT_FALSE(EnumResourceNamesA(module_, RT_MENU, callback, reinterpret_cast<LONG_PTR>(&none)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_TRUE(none.names.empty());
}

// Keeps two failures apart: a loaded module that has no resource directory, and a handle whose
// module has gone.
TEST(Resources, ModulesWithoutResources)
{
    // A module that exports no directory has no resources.
    HMODULE other = LoadLibraryA(KV_TEST_LIB_DIR "/KvTestOther.dll");
    ASSERT_NE(other, nullptr);
    char buf[8];
    EXPECT_EQ(LoadStringA(other, 1, buf, sizeof buf), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(FindResourceA(other, MAKEINTRESOURCEA(1), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(other));
    // Once unloaded its handle is stale.
    EXPECT_EQ(LoadStringA(other, 1, buf, sizeof buf), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(FindResourceA(other, MAKEINTRESOURCEA(1), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Resources, VersionInformationNamesTheLibrarysLanguage)
{
    // Starts at a nonzero value so that the check for 0 proves the call wrote it.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeA(KV_TEST_LIB_DIR "/KvResFixture.dll", &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(KV_TEST_LIB_DIR "/KvResFixture.dll", handle, size, block.data()));
    LPVOID translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length));
    // One translation is a pair of 16-bit words, the language followed by the code page. They are
    // copied out with memcpy, which needs no alignment of the returned pointer.
    ASSERT_EQ(length, 4u);
    WORD pair[2];
    std::memcpy(pair, translation, sizeof pair);
    EXPECT_EQ(pair[0], kEnUs); // the script's first LANGUAGE statement
    // Code page 65001 is UTF-8.
    EXPECT_EQ(pair[1], 65001);
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo", &translation, &length));
    // A buffer even one byte too small is refused rather than filled in part.
    EXPECT_FALSE(GetFileVersionInfoA(KV_TEST_LIB_DIR "/KvResFixture.dll", 0, size - 1, block.data()));
    // A block that GetFileVersionInfoA did not fill must be rejected by the query.
    std::vector<unsigned char> other(size, 0);
    EXPECT_FALSE(VerQueryValueA(other.data(), "\\VarFileInfo\\Translation", &translation, &length));

    struct Miss {
        const char* file;
        DWORD error;
    } misses[] = {
        {KV_TEST_LIB_DIR "/KvTestOther.dll", ERROR_RESOURCE_TYPE_NOT_FOUND}, // a module without a directory
        {"NoSuchModule.dll", ERROR_MOD_NOT_FOUND},
        {"", ERROR_INVALID_PARAMETER},
    };
    for (const Miss& m : misses) {
        SCOPED_TRACE(m.file);
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(m.file, &handle), 0u);
        EXPECT_EQ(GetLastError(), m.error);
    }
}

TEST(Resources, LanguageNames)
{
    struct Case {
        DWORD id;
        const char* name;
    } cases[] = {
        {0x0405, "Czech"},
        {0x0409, "English (United States)"},
        {0x0809, "English (United Kingdom)"},
        {0x0C07, "German"}, // a sublanguage without a name of its own: its primary language
        {0x0000, "Language Neutral"},
        {0x03FF, "Language Neutral"},
    };
    for (const Case& c : cases) {
        char name[64] = "stale";
        EXPECT_EQ(VerLanguageNameA(c.id, name, sizeof name), std::strlen(c.name));
        EXPECT_STREQ(name, c.name);
    }
    char small[5];
    // The return value is the full length of the name, not the number of characters copied: four
    // letters and the NUL fit, yet the result is 5. A null buffer of size 0 therefore serves to
    // ask for the length.
    EXPECT_EQ(VerLanguageNameA(0x0405, small, sizeof small), 5u);
    EXPECT_STREQ(small, "Czec");
    EXPECT_EQ(VerLanguageNameA(0x0405, nullptr, 0), 5u);
}

// ---- damaged directories --------------------------------------------------

// Bytes that end where a page that cannot be read begins: a read past them
// faults.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<unsigned char>& bytes)
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds the data up to whole pages and adds one as the guard. With 4096-byte pages, 51
        // bytes take one page plus the guard, and the data starts 51 bytes before it. Empty input
        // maps the guard alone, so reading even one byte faults.
        size_t pages = (bytes.size() + page_ - 1) / page_ + 1;
        base_ = static_cast<unsigned char*>(
            mmap(nullptr, pages * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        length_ = pages * page_;
        guard_ = base_ + (pages - 1) * page_;
        mprotect(guard_, page_, PROT_NONE);
        data_ = guard_ - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    // Releases the data pages and the guard in one go. Copying is disabled below because two
    // objects would unmap the same range.
    ~GuardedBytes() { munmap(base_, length_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    const unsigned char* data() const { return data_; }

private:
    size_t page_ = 0, length_ = 0;
    unsigned char* base_ = nullptr;
    unsigned char* guard_ = nullptr;
    unsigned char* data_ = nullptr;
};

// A string block with the given slots (missing ones empty), optionally cut
// to size.
std::vector<unsigned char> block(const std::vector<std::string>& slots, size_t cut = SIZE_MAX)
{
    std::vector<unsigned char> out;
    // A block always has 16 slots, each a 16-bit length with the low byte first, the text and a
    // NUL. An empty slot thus takes 3 bytes, and "abc" takes 6.
    for (size_t i = 0; i < 16; ++i) {
        std::string s = i < slots.size() ? slots[i] : std::string();
        out.push_back(static_cast<unsigned char>(s.size() & 0xFF));
        out.push_back(static_cast<unsigned char>(s.size() >> 8));
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    // Cutting only shortens; the default keeps the whole block.
    if (cut < out.size()) out.resize(cut);
    return out;
}

class DamagedDirectory : public ::testing::Test {
protected:
    // Clears the pointer even if a test leaves early, since it would otherwise refer to a
    // directory on a stack frame that has ended.
    void TearDown() override { g_directory = nullptr; }

    // LoadStringA(NULL, id) over one string block (block 1: ids 0-15).
    int loadFrom(const std::vector<unsigned char>& bytes, UINT id, std::string& text, DWORD size = DWORD(-1))
    {
        // The bytes, the entry and the directory are all locals, so g_directory is cleared again
        // before the return. By then the text has been copied out.
        GuardedBytes guarded(bytes);
        // Describes a string block (type 6, RT_STRING) with id 1. The size is the true one unless
        // the caller gives another; DWORD(-1) marks "not given" because 0 is itself a size worth
        // testing.
        KvResourceEntry entry{nullptr,       nullptr, 6, 1, 0, 0, size == DWORD(-1) ? DWORD(bytes.size()) : size,
                              guarded.data()};
        KvResourceDirectory dir{KV_RESOURCE_MAGIC, KV_RESOURCE_VERSION, 1, 0, &entry};
        g_directory = &dir;
        char buf[64] = "";
        SetLastError(0);
        int n = LoadStringA(nullptr, id, buf, sizeof buf);
        text = buf;
        g_directory = nullptr;
        return n;
    }
};

TEST_F(DamagedDirectory, SoundBlockAtTheEdgeOfReadableMemory)
{
    std::string text;
    // The terminator of slot 15 is the last readable byte, so looking even one byte further would
    // fault.
    EXPECT_EQ(loadFrom(block({"a", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "last"}), 15, text), 4);
    EXPECT_EQ(text, "last");
    // A block may end after the slot asked for.
    EXPECT_EQ(loadFrom(block({"a", "bc"}, 4 + 5), 1, text), 2);
    EXPECT_EQ(text, "bc");
}

TEST_F(DamagedDirectory, StringBlocksAreCheckedAgainstTheirSize)
{
    // The whole block is 51 bytes: 6 for "abc" and 3 for each of the 15 empty slots. A length of
    // 200 therefore points past its end.
    std::vector<unsigned char> longLength = block({"abc"});
    longLength[0] = 200; // length beyond the block
    std::vector<unsigned char> noTerminator = block({"abc"});
    // Slot 0 has its length in bytes 0 and 1 and its text in bytes 2 to 4, so byte 5 is the
    // terminator.
    noTerminator[5] = 'x';
    // Slot 0 fills bytes 0 to 5. A cut at 4 ends inside its text, a cut at 7 leaves half of slot
    // 1's length, and a cut at 6 leaves none of it. With a stated size of 5 the terminator is
    // there in memory but lies outside the block.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        UINT id;
        DWORD size;
    } cases[] = {
        {"length beyond the block", longLength, 0, DWORD(-1)},
        {"length beyond the last slot", block({"abc"}, 4), 0, DWORD(-1)},
        {"half a length word", block({"abc"}, 7), 1, DWORD(-1)},
        {"no length word", block({"abc"}, 6), 1, DWORD(-1)},
        {"no terminator", noTerminator, 0, DWORD(-1)},
        {"size says less than the data", block({"abc"}), 0, 5},
        {"empty block", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "stale";
        EXPECT_EQ(loadFrom(c.bytes, c.id, text, c.size), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(text, "");
    }
}

TEST_F(DamagedDirectory, DirectoriesAndEntriesAreChecked)
{
    // Holds slot 0 alone, which is enough for id 0.
    static const unsigned char kBlock[] = {3, 0, 'a', 'b', 'c', 0};
    const std::string longName(300, 'N');
    const KvResourceEntry good{nullptr, nullptr, 6, 1, 0, 0, sizeof kBlock, kBlock};
    // A fault in the directory header hides everything and gives ERROR_RESOURCE_DATA_NOT_FOUND. A
    // fault in an entry makes just that entry unusable, so the search ends with
    // ERROR_RESOURCE_NAME_NOT_FOUND. The huge count must be refused before the entries are walked,
    // because only one exists.
    struct Case {
        const char* what;
        DWORD magic, version, count;
        bool entries;
        KvResourceEntry entry;
        DWORD error;
    } cases[] = {
        {"sound", KV_RESOURCE_MAGIC, KV_RESOURCE_VERSION, 1, true, good, 0},
        {"magic", 0x12345678, KV_RESOURCE_VERSION, 1, true, good, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"version", KV_RESOURCE_MAGIC, 2, 1, true, good, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"count", KV_RESOURCE_MAGIC, KV_RESOURCE_VERSION, 0x7FFFFFFF, true, good, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"no entries", KV_RESOURCE_MAGIC, KV_RESOURCE_VERSION, 1, false, good, ERROR_RESOURCE_DATA_NOT_FOUND},
        {"no data",
         KV_RESOURCE_MAGIC,
         KV_RESOURCE_VERSION,
         1,
         true,
         {nullptr, nullptr, 6, 1, 0, 0, 6, nullptr},
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"huge size",
         KV_RESOURCE_MAGIC,
         KV_RESOURCE_VERSION,
         1,
         true,
         {nullptr, nullptr, 6, 1, 0, 0, 0xFFFFFFFF, kBlock},
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"name too long",
         KV_RESOURCE_MAGIC,
         KV_RESOURCE_VERSION,
         1,
         true,
         {nullptr, longName.c_str(), 6, 1, 0, 0, sizeof kBlock, kBlock},
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"type name too long",
         KV_RESOURCE_MAGIC,
         KV_RESOURCE_VERSION,
         1,
         true,
         {longName.c_str(), nullptr, 6, 1, 0, 0, sizeof kBlock, kBlock},
         ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvResourceDirectory dir{c.magic, c.version, c.count, 0, c.entries ? &c.entry : nullptr};
        g_directory = &dir;
        char buf[8] = "stale";
        SetLastError(0);
        int n = LoadStringA(nullptr, 0, buf, sizeof buf);
        // An error of 0 marks the sound case, which must return the three bytes of "abc" and leave
        // the last error as it was cleared above.
        EXPECT_EQ(n, c.error ? 0 : 3);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_STREQ(buf, c.error ? "" : "abc");
    }
    // A null directory counts as having no resources, just like a module that exports none.
    g_directory = nullptr;
    char buf[8];
    EXPECT_EQ(LoadStringA(nullptr, 0, buf, sizeof buf), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

} // namespace
