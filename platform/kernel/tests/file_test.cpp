/*
 * Exercises the Win32 file calls of the kernel layer against real files on a POSIX file system.
 * Apart from the pure pattern check, the tests work in their own TempDir, prepare it with the
 * kvtest helpers or CreateDirectoryA, make a call, and compare its return value, the last error
 * and what is then on disk. The last error is state shared by successive calls, so it is read
 * straight after the call it belongs to. The steps inside a test build on each other: files,
 * handles and the file pointer carry over from one expectation to the next.
 */
#include "test_util.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

using kvtest::readFile;
using kvtest::TempDir;
using kvtest::writeFile;

// One row of the disposition table: what is on disk before the open, and what the open must
// return, report and leave behind.
struct DispositionCase {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD lastError;
    // Bytes on disk after the handle is closed. An existing file starts as "hello", so 5 means its
    // content was kept and 0 means it was created empty or cut.
    LONGLONG sizeAfter; // -1: no file
};

// Runs the five dispositions with and without an existing file. A successful open also sets the
// last error: CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS on success when the file
// was there, which is how callers tell "opened" from "created".
TEST(Files, CreationDispositions)
{
    const DispositionCase cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, 0},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 5},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, 0},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, 5},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, 0},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 5},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
        // A fresh folder for each row, so a file made by one row cannot satisfy or spoil the next.
        TempDir dir;
        std::string path = dir / "f.txt";
        if (c.exists) writeFile(path, "hello");
        // A marker value no row expects. If a successful open left the last error alone, 12345
        // would remain and the ERROR_SUCCESS rows would fail.
        SetLastError(12345);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, c.disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // Read before CloseHandle and the checks on disk, which could replace it.
        EXPECT_EQ(GetLastError(), c.lastError);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        // Looked at after the close. A failed OPEN_EXISTING or TRUNCATE_EXISTING must not have
        // created the file as a side effect.
        if (c.sizeAfter < 0)
            EXPECT_FALSE(kvtest::fileExists(path));
        else
            EXPECT_EQ(static_cast<LONGLONG>(std::filesystem::file_size(path)), c.sizeAfter);
    }
}

// Separates the ways an open can fail by its path: a missing parent folder, a bad combination of
// arguments, and a folder opened as if it were a file.
TEST(Files, PathErrorsAndSeparators)
{
    TempDir dir;
    HANDLE h = CreateFileA((dir / "missing/f.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // Creating a file does not create its parent folders, so CREATE_ALWAYS fails here with the
    // same code as OPEN_EXISTING.
    h = CreateFileA((dir / "missing/f.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // Truncating needs write access. "f" does not exist either, yet the expected code is
    // ERROR_INVALID_PARAMETER and not ERROR_FILE_NOT_FOUND, so the access check has to come before
    // the lookup.
    EXPECT_EQ(CreateFileA((dir / "f").c_str(), GENERIC_READ, 0, nullptr, TRUNCATE_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A folder opens only for backup semantics.
    EXPECT_EQ(CreateFileA(dir.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    h = CreateFileA(dir.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // Backslashes are separators.
    CreateDirectoryA((dir / "sub").c_str(), nullptr);
    // Mixes the forward slashes of the TempDir path with backslashes. Taken literally, a backslash
    // is an ordinary file name character on POSIX, and the file would not end up inside "sub".
    std::string windowsStyle = dir.path() + "\\sub\\w.txt";
    h = CreateFileA(windowsStyle.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(kvtest::fileExists(dir / "sub/w.txt"));
    EXPECT_EQ(kvNativePath("a\\b/c"), "a/b/c");
}

// One handle goes through write, seek, read, truncate and close. The file pointer persists between
// the calls, so each expected position depends on the steps above it, and inserting a read or a
// seek changes the numbers below.
TEST(Files, ReadWriteSeekAndSize)
{
    TempDir dir;
    std::string path = dir / "data.bin";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    // Starts at 1 so that the 0 expected below proves the high half was written.
    DWORD high = 1;
    EXPECT_EQ(GetFileSize(h, &high), 10u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    char buf[16] = {};
    EXPECT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "456");
    // The read of 3 bytes from offset 4 left the pointer at 7, and 7 - 2 = 5. The next seek counts
    // from the end: 10 - 1 = 9.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 9u);
    // From 9 this would land at -11. A seek to before the start is refused with an error of its
    // own.
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    LONG hi = 1; // 4 GiB + 2: the 64-bit form with the high part
    // The target is 1 * 2^32 + 2. The low half is returned and the high half comes back through
    // hi. A low half may legitimately equal INVALID_SET_FILE_POINTER, so callers tell success by
    // the last error, which must therefore be reset from the ERROR_NEGATIVE_SEEK of the failed
    // seek.
    EXPECT_EQ(SetFilePointer(h, 2, &hi, FILE_BEGIN), 2u);
    EXPECT_EQ(hi, 1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    LARGE_INTEGER to, pos;
    to.QuadPart = 6;
    EXPECT_TRUE(SetFilePointerEx(h, to, &pos, FILE_BEGIN));
    EXPECT_EQ(pos.QuadPart, 6);
    // Cuts the file at the current pointer, not at a size passed in: the pointer is at 6, so 10
    // bytes become 6 and "012345" remains. The earlier seek past 4 GiB has not made the file
    // larger.
    EXPECT_TRUE(SetEndOfFile(h));
    LARGE_INTEGER size;
    EXPECT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 6);
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr)); // at the end: success, nothing read
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_EQ(GetFileType(h), static_cast<DWORD>(FILE_TYPE_DISK));
    FILETIME written;
    EXPECT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(readFile(path), "012345");
    // A closed handle is refused, not a crash.
    EXPECT_FALSE(ReadFile(h, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // GetFileSize has no BOOL to return, so a bad handle shows as INVALID_FILE_SIZE together with
    // the last error.
    EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The access asked for at open time binds the handle: writing through a read handle and reading
// through a write handle both fail with ERROR_ACCESS_DENIED, even though the file itself permits
// either.
TEST(Files, AccessModesAreEnforced)
{
    TempDir dir;
    std::string path = dir / "x.txt";
    writeFile(path, "abc");
    HANDLE r = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD n;
    EXPECT_FALSE(WriteFile(r, "z", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(r);
    HANDLE w = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    char c;
    EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(w);
}

// Attributes are derived from what POSIX offers: a leading dot gives HIDDEN, a folder gives
// DIRECTORY, and a file with nothing special gives NORMAL. The comparisons are exact, so an
// additional bit would fail them.
TEST(Files, AttributesAndReadOnly)
{
    TempDir dir;
    writeFile(dir / "plain.txt", "x");
    writeFile(dir / ".hidden", "x");
    CreateDirectoryA((dir / "folder").c_str(), nullptr);
    EXPECT_EQ(GetFileAttributesA((dir / "plain.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA((dir / ".hidden").c_str()), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(GetFileAttributesA((dir / "folder").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    // A trailing separator does not change the answer for a folder.
    EXPECT_EQ(GetFileAttributesA((dir / "folder/").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((dir / "none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Here the parent is missing, not the last component, which turns ERROR_FILE_NOT_FOUND into
    // ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributesA((dir / "none/deeper").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    std::string ro = dir / "plain.txt";
    EXPECT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesA(ro.c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(CreateFileA(ro.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // POSIX decides about unlinking by the permissions of the folder, so a read-only file could be
    // removed there. The layer has to check the attribute itself to refuse as Win32 does.
    EXPECT_FALSE(DeleteFileA(ro.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The attribute has to be cleared before the delete below can succeed.
    EXPECT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA(ro.c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFileA(ro.c_str()));
    EXPECT_FALSE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    WIN32_FILE_ATTRIBUTE_DATA data;
    // A length other than 0 or 1 shows that the size really comes from the file.
    writeFile(dir / "sized", std::string(1234, 'x'));
    EXPECT_TRUE(GetFileAttributesExA((dir / "sized").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
}

// Lists the names matching a pattern in the order the API gives them, without sorting. "." and
// ".." are dropped unless dots is set. When error is given, it receives the code that ended the
// search: that of FindFirstFileA if nothing was found, otherwise that of the last FindNextFileA.
std::vector<std::string> find(const std::string& pattern, DWORD* error = nullptr, bool dots = false)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = GetLastError();
        return names;
    }
    // FindFirstFileA has already filled fd with the first match, so the body runs before the first
    // FindNextFileA.
    do {
        std::string n = fd.cFileName;
        if (dots || (n != "." && n != "..")) names.push_back(n);
    } while (FindNextFileA(h, &fd));
    // Taken before FindClose, which could overwrite the reason the loop stopped.
    if (error) *error = GetLastError();
    FindClose(h);
    return names;
}

// Checks matching, listing order, the codes that end a search, and the lifetime of find handles.
TEST(Files, FindWithWildcards)
{
    TempDir dir;
    // Names differ in case, extension, length and script, so each pattern below can pick out a
    // subset.
    for (const char* n : {"Alpha.txt", "beta.TXT", "gamma.doc", "noext", "a1.txt", "a22.txt", "zażółć.txt"})
        writeFile(dir / n, "data");
    CreateDirectoryA((dir / "Sub").c_str(), nullptr);
    using V = std::vector<std::string>;
    // The expected names are in listing order, which ignores case: "a22.txt" comes before
    // "Alpha.txt" because '2' sorts before 'l'. Since find does not sort, a change of order fails
    // here. "*.*" also lists "noext" and "Sub", which have no dot, and "a?.txt" takes exactly one
    // character, so "a1.txt" matches and "a22.txt" does not.
    struct Case {
        const char* pattern;
        V expected;
    } cases[] = {
        {"*.txt", {"a1.txt", "a22.txt", "Alpha.txt", "beta.TXT", "zażółć.txt"}},
        {"a?.txt", {"a1.txt"}},
        {"a??.txt", {"a22.txt"}},
        {"A*", {"a1.txt", "a22.txt", "Alpha.txt"}},
        {"*.*", {"a1.txt", "a22.txt", "Alpha.txt", "beta.TXT", "gamma.doc", "noext", "Sub", "zażółć.txt"}},
        {"*", {"a1.txt", "a22.txt", "Alpha.txt", "beta.TXT", "gamma.doc", "noext", "Sub", "zażółć.txt"}},
        {"ALPHA.TXT", {"Alpha.txt"}},
        {"*ext", {"noext"}},
        {"ZAŻÓŁĆ.*", {"zażółć.txt"}},
        {"?????.doc", {"gamma.doc"}},
        {"sub", {"Sub"}},
    };
    for (const auto& c : cases) {
        DWORD err = 0;
        EXPECT_EQ(find(dir / c.pattern, &err), c.expected) << c.pattern;
        // A search that found something ends with ERROR_NO_MORE_FILES, whereas one without a first
        // match reports ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND if the folder is missing.
        EXPECT_EQ(err, static_cast<DWORD>(ERROR_NO_MORE_FILES)) << c.pattern;
    }
    DWORD err = 0;
    EXPECT_TRUE(find(dir / "nothing*", &err).empty());
    EXPECT_EQ(err, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(find(dir / "nofolder/*", &err).empty());
    EXPECT_EQ(err, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // "." and ".." are listed first, as Win32 lists them.
    V all = find(dir / "*", nullptr, true);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], ".");
    EXPECT_EQ(all[1], "..");

    WIN32_FIND_DATAA fd;
    // "S*" matches just "Sub" among the names above, even ignoring case, so fd holds the folder.
    HANDLE h = FindFirstFileA((dir.path() + "\\S*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(CloseHandle(h)); // a find handle closes with FindClose only
    // Succeeds because the refused CloseHandle left the search open. The second FindClose then
    // finds the handle gone.
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A pattern without wildcards looks up a single file and still fills in its data: "data" is 4
    // bytes.
    h = FindFirstFileA((dir / "gamma.doc").c_str(), &fd);
    EXPECT_EQ(fd.nFileSizeLow, 4u);
    FindClose(h);
}

TEST(Files, WildcardRule)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true}, {"*", "", true},     {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},
        {"?", "é", true},       {"??", "é", false},  {"*.TXT", "x.txt", true}, {"*.txt", "x.txt.bak", false},
        {"x?z", "xz", false},   {"**a", "ba", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvWildcardMatch(c.pattern, c.name) != 0, c.match) << c.pattern << " / " << c.name;
}

// Follows three files through copies, moves and deletes. Their contents differ, so reading a file
// back shows which one ended up under a name.
TEST(Files, CopyMoveDelete)
{
    TempDir dir;
    std::string a = dir / "a.txt", b = dir / "b.txt", c = dir / "c.txt";
    writeFile(a, "alpha");
    writeFile(b, "beta");
    // An unusual mode, so that the comparison of permissions below shows the copy carried it over,
    // even onto a target that already existed.
    chmod(a.c_str(), 0640);
    // TRUE means fail if the target exists; the old content must survive the refusal.
    EXPECT_FALSE(CopyFileA(a.c_str(), b.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(readFile(b), "beta");
    EXPECT_TRUE(CopyFileA(a.c_str(), b.c_str(), FALSE));
    EXPECT_EQ(readFile(b), "alpha");
    EXPECT_EQ(std::filesystem::status(b).permissions(), std::filesystem::status(a).permissions());
    EXPECT_TRUE(CopyFileA(a.c_str(), c.c_str(), TRUE));
    EXPECT_EQ(readFile(c), "alpha");
    EXPECT_FALSE(CopyFileA(a.c_str(), a.c_str(), FALSE)); // never truncates its own source
    EXPECT_EQ(readFile(a), "alpha");
    EXPECT_FALSE(CopyFileA((dir / "none").c_str(), c.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Gives c a content different from a's again, because the copy above had made them equal.
    writeFile(c, "gamma");
    // A plain POSIX rename would silently replace c. Without MOVEFILE_REPLACE_EXISTING the move
    // must fail and leave both files as they were. The code also differs from that of CopyFileA,
    // which reports ERROR_FILE_EXISTS.
    EXPECT_FALSE(MoveFileA(a.c_str(), c.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(readFile(a), "alpha");
    EXPECT_EQ(readFile(c), "gamma");
    EXPECT_TRUE(MoveFileExA(a.c_str(), c.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(kvtest::fileExists(a));
    EXPECT_EQ(readFile(c), "alpha");
    EXPECT_TRUE(MoveFileA(c.c_str(), (dir / "d.txt").c_str()));
    EXPECT_FALSE(MoveFileA((dir / "none").c_str(), (dir / "e").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_TRUE(DeleteFileA((dir / "d.txt").c_str()));
    EXPECT_FALSE(DeleteFileA((dir / "d.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Deleting a folder through the file call is denied, not reported as missing.
    EXPECT_FALSE(DeleteFileA(dir.path().c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // No temporary files are left behind.
    std::vector<std::string> left;
    // a was moved to c, c to d, and d was deleted, so b.txt is the one name that may remain. A
    // leftover from an interrupted copy or move would show up here.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"b.txt"});
}

// Takes one folder from creation to removal, with the failure belonging to each state: it exists
// already, its parent is missing, it is not empty, or it is gone.
TEST(Files, Folders)
{
    TempDir dir;
    std::string sub = dir / "sub";
    EXPECT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA((dir / "no/sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    writeFile(sub + "/f", "x");
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // Naming a file where a folder is expected gives ERROR_DIRECTORY, and the file stays, since it
    // can still be deleted below.
    EXPECT_FALSE(RemoveDirectoryA((sub + "/f").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_TRUE(DeleteFileA((sub + "/f").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(sub.c_str()));
    EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Covers the temporary folder, temporary file names and free disk space.
TEST(Files, TemporaryNamesAndSpace)
{
    char buf[MAX_PATH];
    DWORD n = GetTempPathA(sizeof buf, buf);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buf[n - 1], '/');
    // On success the return value excludes the terminator; when the buffer is too small it
    // includes it, hence n + 1.
    EXPECT_EQ(GetTempPathA(2, buf), n + 1); // too small: the size needed

    TempDir dir;
    char a[MAX_PATH], b[MAX_PATH];
    // With number 0 the call picks a free number and creates the file, which reserves the name.
    // The prefix counts for three characters, so "kvtmp" becomes "kvt".
    UINT ua = GetTempFileNameA(dir.path().c_str(), "kvtmp", 0, a);
    // The same folder with a trailing slash must still give a different name.
    UINT ub = GetTempFileNameA((dir.path() + "/").c_str(), "kvtmp", 0, b);
    ASSERT_NE(ua, 0u);
    ASSERT_NE(ub, 0u);
    EXPECT_NE(std::string(a), std::string(b));
    EXPECT_TRUE(kvtest::fileExists(a));
    EXPECT_EQ(std::filesystem::path(a).parent_path().string(), dir.path());
    EXPECT_EQ(std::filesystem::path(a).filename().string().substr(0, 3), "kvt");
    EXPECT_EQ(std::filesystem::path(a).extension().string(), ".tmp");
    // A given number is returned unchanged and written in hex: 0x1234 gives "abc1234.tmp".
    EXPECT_EQ(GetTempFileNameA(dir.path().c_str(), "abc", 0x1234, a), 0x1234u);
    EXPECT_EQ(std::string(a), dir / "abc1234.tmp");
    EXPECT_FALSE(kvtest::fileExists(a)); // a given number only forms the name
    EXPECT_EQ(GetTempFileNameA((dir / "none").c_str(), "x", 0, a), 0u);

    ULARGE_INTEGER avail, total, free;
    EXPECT_TRUE(GetDiskFreeSpaceExA(dir.path().c_str(), &avail, &total, &free));
    EXPECT_GT(total.QuadPart, 0u);
    // Both are compared with the total, not with each other, and exact values are avoided because
    // other processes use the disk too.
    EXPECT_LE(avail.QuadPart, total.QuadPart);
    EXPECT_LE(free.QuadPart, total.QuadPart);
    EXPECT_FALSE(GetDiskFreeSpaceExA((dir / "none").c_str(), &avail, &total, &free));
}

// Checks the current folder and the resolution of relative paths against it.
TEST(Files, CurrentAndFullPaths)
{
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(cwd), std::filesystem::current_path().string());
    EXPECT_EQ(GetCurrentDirectoryA(1, cwd), n + 1);
    // Fills cwd again after the call with the short size; it is needed below to build the expected
    // path and to return to the starting folder.
    GetCurrentDirectoryA(sizeof cwd, cwd);

    char full[MAX_PATH];
    LPSTR part = nullptr;
    // Resolved as text, since none of these folders exist: "." is dropped and ".." removes "b",
    // leaving "a/c.txt" below the current folder. part points at the last component inside full.
    n = GetFullPathNameA("a\\.\\b\\..\\c.txt", sizeof full, full, &part);
    std::string expected = std::string(cwd) + "/a/c.txt";
    EXPECT_EQ(std::string(full), expected);
    EXPECT_EQ(n, expected.size());
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, "c.txt");
    // The first two ".." remove y and x, and the third has nothing left to remove and stays at the
    // root. The trailing separator means there is no file part, so part must go back from its
    // earlier value to null.
    n = GetFullPathNameA("\\x\\y\\..\\..\\..\\z\\", sizeof full, full, &part);
    EXPECT_STREQ(full, "/z/");
    EXPECT_EQ(part, nullptr);
    // "/abc" has 4 characters, and the size needed counts the terminator: 5.
    EXPECT_EQ(GetFullPathNameA("/abc", 3, full, nullptr), 5u);

    TempDir dir;
    EXPECT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    GetCurrentDirectoryA(sizeof full, full);
    EXPECT_EQ(std::string(full), dir.path());
    // The current folder belongs to the whole process, so it is put back before dir goes out of
    // scope and other tests run.
    EXPECT_TRUE(SetCurrentDirectoryA(cwd));
    EXPECT_FALSE(SetCurrentDirectoryA((dir / "none").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
