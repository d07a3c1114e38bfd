/*
 * Exercises the registry calls through their public interface against a real database file in a
 * scratch folder. A global environment creates the folder and names the file in KAVREN_REGISTRY
 * before any test runs. Most tests then work under a key of their own, which the fixture makes and
 * deletes. Tests that need a different file or environment fork a child, change the settings there
 * and send the result codes back through a pipe, so the parent keeps its own file. The concurrency
 * tests count what is left after many writers have finished.
 */
#include "win/registry.h"
#include "kv_test_scratch.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Empty until the environment's SetUp has run, so it may be used inside tests but not in static
// initialisers.
fs::path g_dir;

// Every test process gets a registry file of its own in a fresh folder.
class RegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so it needs a writable string and not a literal.
        std::string templ = (KvTestScratch() / "kv-registry-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        g_dir = templ;
        // Has to be set before the first registry call of the process, or that call would use
        // another file.
        setenv("KAVREN_REGISTRY", (g_dir / "registry.db").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(g_dir); }
};
// The variable exists only to make the registration run before main. GoogleTest takes ownership of
// the environment and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

// Runs body in a child process and hands back the numbers it reported.
std::vector<LONG> inChild(const std::function<std::vector<LONG>()>& body)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Runs after the fork, so environment changes made in body stay in the child. Failed
        // expectations in there would not reach the parent, which is why plain numbers are
        // returned.
        const std::vector<LONG> out = body();
        const auto n = static_cast<ssize_t>(out.size() * sizeof(LONG));
        const bool ok = write(fds[1], out.data(), static_cast<std::size_t>(n)) == n;
        // _exit skips exit handlers and static destructors, so the child does not run clean-up
        // inherited from the parent.
        _exit(ok ? 0 : 1);
    }
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the pipe.
    close(fds[1]);
    std::vector<LONG> out;
    LONG v;
    while (read(fds[0], &v, sizeof v) == sizeof v) out.push_back(v);
    close(fds[0]);
    int status = 0;
    // Waits only after the pipe has been drained; the other way round, a child with more output
    // than the pipe holds would block for ever.
    waitpid(pid, &status, 0);
    // Also catches a child that crashed, which otherwise might look like one that merely reported
    // fewer numbers.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed";
    return out;
}

// A fresh key under HKCU for one test, deleted afterwards.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name goes into the path, so the tests of this fixture do not see each
        // other's keys.
        base_ = std::string("Software\\KvTest\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what may be left from before. Normally there is nothing to delete, so the result
        // is not checked.
        RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
            ERROR_SUCCESS);
    }
    void TearDown() override
    {
        RegCloseKey(key_);
        RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
    }

    HKEY create(const char* sub, DWORD* disposition = nullptr)
    {
        HKEY h = nullptr;
        // An EXPECT and not an ASSERT, because the helper returns a value. On failure the caller
        // gets a null handle; otherwise it has to close the one it gets.
        EXPECT_EQ(RegCreateKeyExA(key_, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, disposition), ERROR_SUCCESS);
        return h;
    }
    void setString(HKEY h, const char* name, const char* text)
    {
        // The size includes the terminator, the usual way for callers to pass a string.
        ASSERT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(strlen(text) + 1)),
                  ERROR_SUCCESS);
    }
    std::string getString(HKEY h, const char* name)
    {
        char buf[512];
        DWORD size = sizeof buf, type = 0;
        if (RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
            return "<none>";
        // Drops the stored terminator; the check for 0 keeps the subtraction from wrapping round.
        return std::string(buf, size ? size - 1 : 0);
    }
    std::vector<std::string> subkeys(HKEY h)
    {
        std::vector<std::string> names;
        // Room for the longest name of 255 bytes and its terminator.
        char name[256];
        for (DWORD i = 0;; ++i) {
            // Reset in each round, since the call replaces the capacity with the length of the
            // name it found.
            DWORD size = sizeof name;
            const LONG rc = RegEnumKeyExA(h, i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(rc, ERROR_SUCCESS);
            // Without this break an error that persists would keep the loop running for ever.
            if (rc != ERROR_SUCCESS) break;
            EXPECT_EQ(size, strlen(name));
            names.emplace_back(name);
        }
        return names;
    }

    std::string base_;
    // Opened with all access in SetUp; tests that need fewer rights open a second handle to the
    // same key.
    HKEY key_ = nullptr;
};

TEST_F(Registry, CreateReportsNewOrExistingAndNamesIgnoreCase)
{
    DWORD disposition = 0;
    // Two missing levels are made in a single call.
    HKEY a = create("Alpha\\Beta", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    HKEY b = create("ALPHA\\beta", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // Only Gamma is missing here, yet that is enough for the call to report a new key.
    HKEY c = create("alpha\\Beta\\Gamma", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The empty path opens key_ itself, which exists.
    HKEY d = create("", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_NE(a, b); // each open is its own handle

    setString(a, "Name", "one");
    // Written through one handle and read through the other, with different case in both the key's
    // and the value's name.
    EXPECT_EQ(getString(b, "NAME"), "one");

    HKEY opened = nullptr;
    // Mixed case and one trailing separator, both of which are accepted.
    EXPECT_EQ(RegOpenKeyExA(key_, "aLpHa\\BETA\\gamma\\", 0, KEY_READ, &opened), ERROR_SUCCESS);
    // c still holds a handle value on entry, so the null check that follows shows that a failed
    // open clears its result.
    EXPECT_EQ(RegOpenKeyExA(key_, "Alpha\\Missing", 0, KEY_READ, &c), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(c, nullptr);
    // Names keep the case of their creation.
    EXPECT_EQ(subkeys(key_), std::vector<std::string>{"Alpha"});
    for (HKEY h : {a, b, d, opened}) EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
}

TEST_F(Registry, MalformedPathsAreRefused)
{
    HKEY h = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key_, "\\Lead", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_BAD_PATHNAME);
    // The C string is a\\b with two separators, so the name in the middle is empty.
    EXPECT_EQ(RegCreateKeyExA(key_, "a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_BAD_PATHNAME);
    // One byte over the limit of 255 for a single name.
    EXPECT_EQ(RegCreateKeyExA(key_, std::string(256, 'x').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCreateKeyExA(key_, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr, nullptr),
              ERROR_INVALID_PARAMETER);
    // The whole path is checked before the first key is created, so not even the "a" of the second
    // call is there.
    EXPECT_TRUE(subkeys(key_).empty()); // nothing half-made
}

TEST_F(Registry, NamesAreDataNotSql)
{
    // Would end the statement and drop the table if names were pasted into the SQL text; as bound
    // parameters they are just text.
    const char* evil = "x'); DROP TABLE reg_key; --";
    HKEY h = create(evil);
    setString(h, "'; DELETE FROM reg_value; --", "kept");
    EXPECT_EQ(getString(h, "'; DELETE FROM reg_value; --"), "kept");
    // Listing the key again shows both that the table still exists and that the name came back
    // unchanged.
    EXPECT_EQ(subkeys(key_), std::vector<std::string>{evil});
    RegCloseKey(h);
}

TEST_F(Registry, CaseFoldingCoversNonAsciiLetters)
{
    HKEY a = create("\xC3\xA9t\xC3\xA9"); // "été"
    HKEY b = nullptr;
    // Folding only A to Z would leave C3 89 and C3 A9 different, and the key would not be found.
    EXPECT_EQ(RegOpenKeyExA(key_, "\xC3\x89T\xC3\x89", 0, KEY_READ, &b), ERROR_SUCCESS); // "ÉTÉ"
    RegCloseKey(a);
    RegCloseKey(b);
}

TEST_F(Registry, StringsAreStoredWithOneTerminator)
{
    struct Case {
        const char* bytes;
        DWORD size;
        DWORD storedSize;
    } cases[] = {
        {"abc", 4, 4},      // with its terminator
        {"abc", 3, 4},      // terminator left out: added
        {"ab\0junk", 8, 3}, // size past the terminator: cut there
        {"", 0, 1},         // empty
    };
    for (const auto& c : cases) {
        // The same value is overwritten in each round, so a shorter string must not keep bytes of
        // the longer one before it.
        ASSERT_EQ(RegSetValueExA(key_, "s", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.bytes), c.size), ERROR_SUCCESS);
        DWORD type = 0, size = 0;
        // A null buffer asks for the size alone, which then serves as the exact capacity for the
        // second query.
        ASSERT_EQ(RegQueryValueExA(key_, "s", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, DWORD(REG_SZ));
        EXPECT_EQ(size, c.storedSize) << c.bytes;
        // Four spare bytes filled with 0xEE show whether anything is written beyond the reported
        // size.
        std::vector<BYTE> buf(size + 4, 0xEE);
        ASSERT_EQ(RegQueryValueExA(key_, "s", nullptr, nullptr, buf.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(buf[size - 1], 0);
        EXPECT_EQ(buf[size], 0xEE);
    }
}

TEST_F(Registry, QuerySizeRules)
{
    setString(key_, "Text", "hello");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    // Five letters and the terminator.
    EXPECT_EQ(size, 6u);

    // Holds the letters but not the terminator, so it is too small by one byte.
    char small[5];
    memset(small, 'Z', sizeof small);
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(small, 5), "ZZZZZ"); // left as it was: callers keep their default

    // Exactly the size reported, to show that the limit itself is accepted.
    char exact[6];
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, "hello");

    // The buffer would be large enough, but without a size the call cannot know that.
    EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(exact), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(key_, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    DWORD type = 0;
    // Asking for the type alone is allowed: both the buffer and the size may be left out.
    EXPECT_EQ(RegQueryValueExA(key_, "Text", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
}

TEST_F(Registry, TypedValuesRoundTripAsGiven)
{
    const DWORD dw = 0xDEADBEEF;
    // The zeros inside and at the end show that binary data is not cut like a string.
    const BYTE bin[] = {0, 1, 0, 2, 0};
    // The literal's own terminator follows the written one: 4 + 4 + 1 = 9 bytes.
    const char multi[] = "one\0two\0";                    // as given, double terminator included
    const char expand[] = {'%', 'H', 'O', 'M', 'E', '%'}; // no terminator: kept so
    struct Case {
        const char* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"dw", REG_DWORD, &dw, 4},
        {"bin", REG_BINARY, bin, sizeof bin},
        {"empty", REG_BINARY, nullptr, 0},
        {"multi", REG_MULTI_SZ, multi, sizeof multi},
        {"expand", REG_EXPAND_SZ, expand, sizeof expand},
    };
    // All values are written before the first is read back, so a mix-up between names would show.
    for (const auto& c : cases)
        ASSERT_EQ(RegSetValueExA(key_, c.name, 0, c.type, static_cast<const BYTE*>(c.data), c.size), ERROR_SUCCESS);
    for (const auto& c : cases) {
        BYTE buf[64];
        DWORD type = 0, size = sizeof buf;
        ASSERT_EQ(RegQueryValueExA(key_, c.name, nullptr, &type, buf, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        ASSERT_EQ(size, c.size) << c.name;
        // The empty case has a null data pointer, which memcmp must not be given.
        if (size) {
            EXPECT_EQ(memcmp(buf, c.data, size), 0) << c.name;
        }
    }
    // Setting again replaces type and data.
    ASSERT_EQ(RegSetValueExA(key_, "DW", 0, REG_BINARY, bin, 2), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // Set as "DW" and read as "dw": this is the same value, now with the new type and size.
    ASSERT_EQ(RegQueryValueExA(key_, "dw", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(size, 2u);
    // Null data is refused only with a size above 0; the "empty" case above passes null with size
    // 0.
    EXPECT_EQ(RegSetValueExA(key_, "bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, DefaultValue)
{
    // A null and an empty name address the same value, checked by writing with one and reading
    // with the other, both ways round.
    setString(key_, nullptr, "by null");
    EXPECT_EQ(getString(key_, ""), "by null");
    setString(key_, "", "by empty");
    EXPECT_EQ(getString(key_, nullptr), "by empty");

    // The legacy calls work on a subkey's default value and create the subkey.
    ASSERT_EQ(RegSetValueA(key_, "Sub\\Deeper", REG_SZ, "text", 0), ERROR_SUCCESS);
    char buf[16];
    LONG size = sizeof buf;
    // The legacy query follows the same rule that names ignore case.
    ASSERT_EQ(RegQueryValueA(key_, "sub\\deeper", buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "text");
    EXPECT_EQ(size, 5);
    size = sizeof buf;
    // "Sub" was made only as a step on the way to "Deeper", so nothing was ever set on it.
    ASSERT_EQ(RegQueryValueA(key_, "Sub", buf, &size), ERROR_SUCCESS); // no default value: empty text
    EXPECT_STREQ(buf, "");
    // Just the terminator of the empty string.
    EXPECT_EQ(size, 1);
    size = 2;
    EXPECT_EQ(RegQueryValueA(key_, "Sub\\Deeper", buf, &size), ERROR_MORE_DATA);
    // The size variable goes in as the capacity, 2, and comes back as what is needed: four letters
    // and the terminator.
    EXPECT_EQ(size, 5);
    EXPECT_EQ(RegSetValueA(key_, "Sub", REG_DWORD, "x", 0), ERROR_INVALID_PARAMETER);
    // A missing key is an error, unlike a missing default value on a key that exists.
    EXPECT_EQ(RegQueryValueA(key_, "Nope", buf, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, SubkeysEnumerateInNameOrder)
{
    for (const char* name : {"delta", "Bravo", "alpha", "Charlie"}) RegCloseKey(create(name));
    // Sorted by plain bytes, the capitals would come first: Bravo, Charlie, alpha, delta.
    EXPECT_EQ(subkeys(key_), (std::vector<std::string>{"alpha", "Bravo", "Charlie", "delta"}));

    char small[5]; // "delta" needs 6 with its terminator
    char four[4];
    DWORD size = sizeof four;
    // "alpha" needs 6 with its terminator, and the buffer holds 4.
    EXPECT_EQ(RegEnumKeyExA(key_, 0, four, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyA(key_, 3, small, sizeof small), ERROR_MORE_DATA);
    char name[16];
    EXPECT_EQ(RegEnumKeyA(key_, 3, name, sizeof name), ERROR_SUCCESS);
    EXPECT_STREQ(name, "delta");
    // Four subkeys have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(RegEnumKeyA(key_, 4, name, sizeof name), ERROR_NO_MORE_ITEMS);

    FILETIME ft{};
    size = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key_, 0, name, &size, nullptr, nullptr, nullptr, &ft), ERROR_SUCCESS);
    // The high half counts steps of 2^32 times 100 ns, about 429 seconds, so it is above 0 for any
    // real date.
    EXPECT_NE(ft.dwHighDateTime, 0u);

    DWORD count = 0, maxName = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &count, &maxName, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 4u);
    // The length leaves out the terminator, so a caller has to add one for its buffer.
    EXPECT_EQ(maxName, 7u); // "Charlie"
}

TEST_F(Registry, ValuesEnumerateInTheOrderFirstSet)
{
    setString(key_, "zeta", "1");
    setString(key_, "Alpha", "22");
    setString(key_, "mid", "333");
    setString(key_, "ZETA", "4444"); // replacing keeps its place and its name
    struct Expected {
        const char* name;
        const char* data;
    } expected[] = {{"zeta", "4444"}, {"Alpha", "22"}, {"mid", "333"}};
    DWORD i = 0;
    for (const auto& e : expected) {
        char name[32], data[32];
        // All of these are declared inside the loop because the call overwrites the capacities
        // with the lengths it found.
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        ASSERT_EQ(RegEnumValueA(key_, i++, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize),
                  ERROR_SUCCESS);
        EXPECT_STREQ(name, e.name);
        EXPECT_EQ(nameSize, strlen(e.name));
        EXPECT_STREQ(data, e.data);
        // Data sizes include the string's terminator, while the name length above does not.
        EXPECT_EQ(dataSize, strlen(e.data) + 1);
        EXPECT_EQ(type, DWORD(REG_SZ));
    }
    char name[32], data[2];
    DWORD nameSize = sizeof name, dataSize = sizeof data;
    EXPECT_EQ(RegEnumValueA(key_, 0, name, &nameSize, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &dataSize),
              ERROR_MORE_DATA);
    // Four digits and the terminator; the size needed comes back even though the data did not fit.
    EXPECT_EQ(dataSize, 5u);
    nameSize = 3;
    // "Alpha" needs 6 with its terminator, so the call fails on the name before it gets to the
    // data.
    EXPECT_EQ(RegEnumValueA(key_, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValueA(key_, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    DWORD values = 0, maxValueName = 0, maxValue = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxValueName,
                               &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 3u);
    // Taken from "Alpha", without a terminator.
    EXPECT_EQ(maxValueName, 5u);
    // Taken from "4444" with its terminator; the same number as above, reached by a different
    // count.
    EXPECT_EQ(maxValue, 5u);
}

TEST_F(Registry, DeleteRules)
{
    RegCloseKey(create("Tree\\Level1\\Level2\\Level3"));
    HKEY tree = create("Tree");
    setString(tree, "v", "x");

    // A plain delete refuses a key with subkeys, while values alone do not stand in its way.
    EXPECT_EQ(RegDeleteKeyA(key_, "Tree"), ERROR_ACCESS_DENIED); // has subkeys
    EXPECT_EQ(RegDeleteKeyA(key_, "Tree\\Level1\\Level2\\Level3"), ERROR_SUCCESS);
    // The same call again: the levels above are still there and only the last one is missing.
    EXPECT_EQ(RegDeleteKeyA(key_, "Tree\\Level1\\Level2\\Level3"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(key_, nullptr), ERROR_INVALID_PARAMETER);

    // Builds the deep level again so that emptying the tree has more than one level to remove.
    RegCloseKey(create("Tree\\Level1\\Level2\\Level3"));
    // A null subkey means the handle's own key, whose values and subkeys go while the handle stays
    // valid, as the next two checks need.
    EXPECT_EQ(RegDeleteTreeA(tree, nullptr), ERROR_SUCCESS); // empties, keeps the key
    EXPECT_TRUE(subkeys(tree).empty());
    EXPECT_EQ(getString(tree, "v"), "<none>");

    RegCloseKey(create("Tree\\A\\B\\C"));
    // With a path the named key goes too, and its name may differ in case.
    EXPECT_EQ(RegDeleteTreeA(key_, "tree"), ERROR_SUCCESS);
    EXPECT_TRUE(subkeys(key_).empty());
    EXPECT_EQ(RegDeleteTreeA(key_, "tree"), ERROR_FILE_NOT_FOUND);
    // The key is already deleted, but its handle is still open and has to be closed.
    RegCloseKey(tree);

    setString(key_, "gone", "x");
    EXPECT_EQ(RegDeleteValueA(key_, "GONE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key_, "gone"), ERROR_FILE_NOT_FOUND);

    // The roots themselves never go.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, nullptr), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, StaleAndDeletedHandles)
{
    HKEY closed = create("Closed");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // Lies below the range from which handles are given out, so it can never match an open one.
    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1234));
    // A closed handle, one that never existed and null must all get the same answer from each
    // call.
    for (HKEY h : {closed, bogus, static_cast<HKEY>(nullptr)}) {
        DWORD size = 0;
        HKEY out = nullptr;
        char name[8];
        EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExA(h, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegSetValueExA(h, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegOpenKeyExA(h, "x", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyA(h, 0, name, sizeof name), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyA(h, "x"), ERROR_INVALID_HANDLE);
    }

    // Kept open while its key is deleted, which must give a different code from a handle that is
    // unknown.
    HKEY doomed = create("Doomed");
    setString(doomed, "v", "x");
    ASSERT_EQ(RegDeleteTreeA(key_, "Doomed"), ERROR_SUCCESS);
    RegCloseKey(create("Doomed")); // one of the same name again: still not the open one
    DWORD size = 0;
    HKEY out = nullptr;
    char name[8];
    EXPECT_EQ(RegQueryValueExA(doomed, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExA(doomed, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4), ERROR_KEY_DELETED);
    // Creating below a deleted key must fail too; otherwise a new key would hang under a parent
    // that is gone.
    EXPECT_EQ(RegCreateKeyExA(doomed, "c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegEnumKeyA(doomed, 0, name, sizeof name), ERROR_KEY_DELETED);
    // Closing depends on the handle table alone, so it works once even after the key is deleted.
    EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(doomed), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, AccessMaskOfTheHandleIsHonoured)
{
    setString(key_, "v", "x");
    HKEY reader = nullptr;
    // A second handle to the key that key_ has open, with fewer rights: the mask belongs to the
    // handle, not to the key.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_READ, &reader), ERROR_SUCCESS);
    EXPECT_EQ(getString(reader, "v"), "x");
    EXPECT_EQ(RegSetValueExA(reader, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 2), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(reader, "v"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    // A missing subkey needs the right to create on the base handle, whatever access is asked for
    // the new key.
    EXPECT_EQ(RegCreateKeyExA(reader, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_ACCESS_DENIED);
    // Read through the full handle to confirm that neither refused call changed the value.
    EXPECT_EQ(getString(key_, "v"), "x");
    RegCloseKey(reader);
}

TEST(RegistryRoots, AreSeparateTrees)
{
    HKEY h = nullptr;
    // Works directly below a root without the fixture, so the key has to be deleted again at the
    // end.
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "KvOnlyInClasses", &h), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "KvOnlyInClasses", &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "KvOnlyInClasses", &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, nullptr, &h), ERROR_SUCCESS);
    // Opening a root without a subkey hands back the predefined handle itself, so closing it below
    // changes nothing.
    EXPECT_EQ(h, HKEY_CLASSES_ROOT);
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "KvOnlyInClasses"), ERROR_SUCCESS);
    // The 32-bit constant 0x80000002 is sign-extended to 64 bits, as in the Windows headers.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HKEY_LOCAL_MACHINE), std::uintptr_t(0xFFFFFFFF80000002ull));
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST(RegistryConcurrency, ThreadsWritingAtOnceLoseNothing)
{
    constexpr int kThreads = 4, kValues = 100;
    // Threads only count their failures here; the result is checked once, after all of them have
    // been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &failures] {
            HKEY h = nullptr;
            // All threads race to create the same key; whoever comes later must simply open it.
            if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\KvThreads", &h) != ERROR_SUCCESS) ++failures;
            for (int i = 0; i < kValues; ++i) {
                // Thread 3 writes 3007 as its value number 7, under the name "t3_7". No two
                // threads share a name, so each write must leave its own row.
                const DWORD v = DWORD(t * 1000 + i);
                const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
                if (RegSetValueExA(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) !=
                    ERROR_SUCCESS)
                    ++failures;
            }
            RegCloseKey(h);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\KvThreads", &h), ERROR_SUCCESS);
    DWORD values = 0;
    RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    // 4 threads with 100 values each make 400; a lost write would lower the count.
    EXPECT_EQ(values, DWORD(kThreads * kValues));
    RegCloseKey(h);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KvThreads");
}

TEST(RegistryConcurrency, ProcessesWritingAtOnceLoseNothing)
{
    constexpr int kProcesses = 4, kValues = 60;
    // The parent has the file open already; each child gets its own connection.
    HKEY h = nullptr;
    // Makes sure that the file and the parent key exist before the fork, and keeps h for the
    // counting afterwards.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\KvProcesses", &h), ERROR_SUCCESS);
    std::vector<pid_t> children;
    int go[2];
    // Nothing is ever written to this pipe: the children wait on it, and closing it is the signal.
    ASSERT_EQ(pipe(go), 0);
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child has to close its copy of the write end; as long as one is open, the read
            // below does not end for anybody.
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1); // start together
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                HKEY k = nullptr;
                // Everybody creates the same shared key and a key of its own.
                const std::string own = "Software\\KvProcesses\\P" + std::to_string(p) + "\\K" + std::to_string(i);
                if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\KvProcesses\\Shared", &k) != ERROR_SUCCESS) ++failures;
                // Unique across processes: process 2 writes 2005 in its round 5, so every value
                // can be recognised later.
                const DWORD v = DWORD(p * 1000 + i);
                const std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                if (RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) !=
                    ERROR_SUCCESS)
                    ++failures;
                RegCloseKey(k);
                if (RegCreateKeyA(HKEY_CURRENT_USER, own.c_str(), &k) != ERROR_SUCCESS) ++failures;
                RegCloseKey(k);
            }
            // A failed expectation in here would be lost with the child, so the count travels as
            // the exit status. _exit keeps the child out of the parent's test clean-up.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(go[0]);
    close(go[1]); // releases all children at once
    // All children must have ended before the counting starts, or writes still under way would
    // look lost.
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY shared = nullptr;
    ASSERT_EQ(RegOpenKeyA(h, "Shared", &shared), ERROR_SUCCESS);
    // Collects the data and not the names, so a value stored under the wrong name would show as a
    // duplicate and make the set smaller.
    std::set<DWORD> seen;
    for (DWORD i = 0;; ++i) {
        char name[32];
        // The size is set to 4 again in each round, just enough for the DWORD that receives the
        // data.
        DWORD nameSize = sizeof name, v = 0, size = 4;
        if (RegEnumValueA(shared, i, name, &nameSize, nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) !=
            ERROR_SUCCESS)
            break;
        seen.insert(v);
    }
    // 4 processes with 60 values each make 240.
    EXPECT_EQ(seen.size(), size_t(kProcesses * kValues));
    for (int p = 0; p < kProcesses; ++p) {
        HKEY own = nullptr;
        ASSERT_EQ(RegOpenKeyA(h, ("P" + std::to_string(p)).c_str(), &own), ERROR_SUCCESS);
        DWORD count = 0;
        RegQueryInfoKeyA(own, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
        // K0 to K59 below each process's own key. This checks the creation of keys, where the
        // shared key above checks values.
        EXPECT_EQ(count, DWORD(kValues));
        RegCloseKey(own);
    }
    RegCloseKey(shared);
    RegCloseKey(h);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KvProcesses");
}

// Everything a caller can do with a root, as result codes.
std::vector<LONG> tryEverything()
{
    // One code per call, six in all, so the callers can tell from the count that the child got
    // through the whole list.
    std::vector<LONG> out;
    HKEY h = nullptr;
    DWORD size = 0, disposition = 0;
    char name[16];
    out.push_back(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &h));
    out.push_back(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disposition));
    out.push_back(RegQueryValueExA(HKEY_CURRENT_USER, "v", nullptr, nullptr, nullptr, &size));
    // Besides reading, the list also writes, creates and deletes, because a bad file must be
    // refused for those as well.
    out.push_back(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4));
    out.push_back(RegEnumKeyA(HKEY_LOCAL_MACHINE, 0, name, sizeof name));
    out.push_back(RegDeleteTreeA(HKEY_CLASSES_ROOT, "x"));
    return out;
}

TEST(RegistryFile, GarbageFileGivesErrorsAndIsLeftAlone)
{
    const fs::path file = g_dir / "garbage.db";
    std::string garbage;
    // A fixed formula makes the same bytes in every run, beginning 0D FC, so a failure can be
    // repeated. They do not begin with SQLite's file header.
    for (int i = 0; i < 8192; ++i) garbage += char((i * 7919 + 13) & 0xff);
    // The temporary stream is closed at the end of this statement, so all bytes are in the file
    // before the child opens it.
    std::ofstream(file, std::ios::binary) << garbage;
    const auto results = inChild([&] {
        setenv("KAVREN_REGISTRY", file.c_str(), 1);
        return tryEverything();
    });
    // Comes before the loop, because an empty result would let the loop pass without checking
    // anything.
    ASSERT_EQ(results.size(), 6u);
    for (LONG rc : results) EXPECT_TRUE(rc == ERROR_BADDB || rc == ERROR_REGISTRY_CORRUPT) << rc;
    std::ifstream in(file, std::ios::binary);
    // Compares every byte, so creating a new database over the file, or repairing it, would be
    // noticed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST(RegistryFile, ForeignDatabaseAndUnopenablePathsAreRefused)
{
    const fs::path foreign = g_dir / "foreign.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
    // The table has a name the registry uses but other columns, so finding a table called reg_key
    // is not enough to accept the file.
    sqlite3_exec(db, "CREATE TABLE reg_key(x); INSERT INTO reg_key VALUES(1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    fs::create_directories(g_dir / "a-folder");
    struct Case {
        fs::path path;
        LONG expected;
    } cases[] = {
        {foreign, ERROR_BADDB},
        {g_dir / "no" / "such" / "folder" / "r.db", ERROR_CANTOPEN},
        {g_dir / "a-folder", ERROR_CANTOPEN},
    };
    for (const auto& c : cases) {
        // Each path gets a child of its own, so the setting of one case reaches neither the next
        // case nor the parent.
        const auto results = inChild([&] {
            setenv("KAVREN_REGISTRY", c.path.c_str(), 1);
            return tryEverything();
        });
        ASSERT_EQ(results.size(), 6u);
        // Reads and writes must give the same code, each time the one that fits the path.
        for (LONG rc : results) EXPECT_EQ(rc, c.expected) << c.path;
    }
}

TEST(RegistryFile, OverrideAndDefaultLocation)
{
    const fs::path other = g_dir / "other.db";
    auto writeAndRead = [](const char* text) {
        HKEY h = nullptr;
        std::vector<LONG> out;
        out.push_back(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\KvWhere", &h));
        // One letter and its terminator. With a null text the step is left out, and the result has
        // three numbers instead of four.
        if (text) out.push_back(RegSetValueExA(h, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 2));
        // Zeroed, so that a failed query reports 0 as its last number.
        char buf[8] = {};
        DWORD size = sizeof buf;
        out.push_back(RegQueryValueExA(h, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size));
        out.push_back(buf[0]);
        return out;
    };
    // The expected zeros are the success codes for create, set and query, followed by the letter
    // read back.
    EXPECT_EQ(inChild([&] {
                  setenv("KAVREN_REGISTRY", other.c_str(), 1);
                  return writeAndRead("o");
              }),
              (std::vector<LONG>{0, 0, 0, 'o'}));
    EXPECT_TRUE(fs::exists(other));
    // Another process naming the same file sees it; this process's file does not.
    EXPECT_EQ(inChild([&] {
                  setenv("KAVREN_REGISTRY", other.c_str(), 1);
                  // Only reads, so the 'o' must have come from the file that the earlier child
                  // left behind.
                  return writeAndRead(nullptr);
              }),
              (std::vector<LONG>{0, 0, 'o'}));
    // Run in the parent, on the file of the environment: the key is created but has no value
    // there.
    EXPECT_EQ(writeAndRead(nullptr), (std::vector<LONG>{0, ERROR_FILE_NOT_FOUND, 0}));

    // Without an override: the per-user folder.
    const fs::path config = g_dir / "config";
    EXPECT_EQ(inChild([&] {
                  unsetenv("KAVREN_REGISTRY");
                  // Both variables have to go, since either of them would lead away from the
                  // per-user folder.
                  unsetenv("KAVREN_TEST");
                  // Points the per-user folder into the scratch folder, so the real user's
                  // registry is not touched.
                  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
                  return writeAndRead("x");
              }),
              (std::vector<LONG>{0, 0, 0, 'x'}));
    struct stat st {};
    ASSERT_EQ(stat((config / "kavren" / "registry.db").c_str(), &st), 0);
    // 0077 masks the bits of group and others; none of them may be set.
    EXPECT_EQ(st.st_mode & 0077, 0u); // one user's file

    // A test process without an override gets a private file that goes with it.
    EXPECT_EQ(inChild([&] {
                  unsetenv("KAVREN_REGISTRY");
                  setenv("KAVREN_TEST", "1", 1);
                  // The per-user file in this folder already holds a value from the step before.
                  // Not finding it shows that the test process did not use that file.
                  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
                  auto r = writeAndRead(nullptr);
                  // The process ends here, before inChild writes anything, so the verdict travels
                  // as the exit status and the list of numbers comes back empty.
                  exit(r == std::vector<LONG>{0, ERROR_FILE_NOT_FOUND, 0} ? 0 : 1); // exit: runs the clean-up
                  // Never reached, but it gives the lambda the return type that inChild expects.
                  return r;
              }),
              std::vector<LONG>{});
}

} // namespace
