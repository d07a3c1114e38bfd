// The namespace over the file system, the path rules, file operations with
// the trash, and change notifications.
#include "kv_test_permissions.h"
#include "kv_test_scratch.h"

#include "win/com.h"
#include "win/handle.h"
#include "win/shell_files.h"
#include "win/shell_namespace.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/user.h"
#include "win/user_testing.h"

#include <QDir>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. run() passes it to posix_spawnp, so the child sees
// the HOME that SetUp has put in place.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder tree and points HOME and XDG_DATA_HOME into it, so the home
// folder, the trash and the start menu resolve inside the scratch folder and not in the real
// user's files. The environment belongs to the whole process, so these tests must not run side by
// side in threads.
class Namespace : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen letters over the six X in place, so the template has to be a
        // writable string.
        std::string tmpl = (KvTestScratch() / "kv-namespace-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        home = root + "/home";
        // The tests lean on the exact shape of this tree: Pictures has nested sub-folders, Music
        // is empty, .hidden is left out of plain listings, and notes.txt holds the single word
        // "text". An extra entry here changes the expected listings.
        fs::create_directories(home + "/Pictures/2024/May");
        fs::create_directories(home + "/Music");
        fs::create_directories(home + "/.hidden");
        std::ofstream(home + "/notes.txt") << "text";
        // The old values are copied into strings because the setenv calls below may invalidate the
        // pointers getenv returned.
        savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        savedData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    }
    void TearDown() override
    {
        ::setenv("HOME", savedHome.c_str(), 1);
        // An empty saved value stands for a variable that was unset or empty. Programs that follow
        // the XDG rules treat the two alike, so unsetting it covers both.
        if (savedData.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // The caller owns the returned reference and has to Release it.
    static IShellFolder* desktop()
    {
        IShellFolder* d = nullptr;
        EXPECT_EQ(SHGetDesktopFolder(&d), S_OK);
        return d;
    }
    // The names (normal, or parsing with forParsing) of a folder's items.
    static std::vector<std::string> names(IShellFolder* folder, DWORD flags, bool forParsing = false)
    {
        std::vector<std::string> out;
        IEnumIDList* e = nullptr;
        // A failed enumeration gives the same empty list as an empty folder. A test that must tell
        // them apart calls EnumObjects itself.
        if (FAILED(folder->EnumObjects(nullptr, flags, &e)) || !e) return out;
        LPITEMIDLIST id = nullptr;
        ULONG n = 0;
        // Items are fetched one at a time; at the end Next returns something other than S_OK,
        // which ends the loop.
        while (e->Next(1, &id, &n) == S_OK && n == 1) {
            STRRET s{};
            char text[MAX_PATH] = {};
            if (SUCCEEDED(folder->GetDisplayNameOf(id, forParsing ? SHGDN_FORPARSING : SHGDN_NORMAL, &s)))
                StrRetToBufA(&s, id, text, sizeof text);
            // An item whose name could not be read is still added, as an empty string, so it shows
            // up as a mismatch and does not vanish from the list.
            out.emplace_back(text);
            // Each item list handed out by Next belongs to the caller.
            CoTaskMemFree(id);
        }
        e->Release();
        // Sorting frees the expectations from the enumeration order. The order is by byte, so
        // "Music" comes before "notes.txt" because capitals precede small letters.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Turns an absolute path into an item list and binds it from the desktop. The result stays
    // null when the bind yields nothing, so callers check it first; they also Release it. The item
    // list and the desktop are needed just for the bind and are let go here.
    static IShellFolder* bindPath(const std::string& path)
    {
        IShellFolder* d = desktop();
        LPITEMIDLIST id = ILCreateFromPathA(path.c_str());
        IShellFolder* f = nullptr;
        d->BindToObject(id, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&f));
        ILFree(id);
        d->Release();
        return f;
    }
    std::string root, home, savedHome, savedData;
};

// Starts a program found through PATH and waits for it, so its file changes are complete on
// return. Gives the exit code, or -1 when the program could not be started or did not exit
// normally, for example when a signal ended it.
int run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    // posix_spawnp takes non-const pointers but does not modify the strings. The pointers borrow
    // from argv, which outlives the call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The argument array has to end with a null pointer.
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(Namespace, TheDesktopHoldsHomeAndComputerAndComputerTheRootAndVolumes)
{
    IShellFolder* d = desktop();
    const std::vector<std::string> top = names(d, SHCONTF_FOLDERS);
    EXPECT_EQ(top, (std::vector<std::string>{"Computer", "Home"}));
    // The order is the reverse of the display names: the home path starts with '/', which sorts
    // before the ':' of "::Computer".
    EXPECT_EQ(names(d, SHCONTF_FOLDERS, true), (std::vector<std::string>{home, "::Computer"}));

    LPITEMIDLIST drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    IShellFolder* computer = nullptr;
    ASSERT_EQ(d->BindToObject(drives, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&computer)), S_OK);
    const std::vector<std::string> volumes = names(computer, SHCONTF_FOLDERS, true);
    ASSERT_FALSE(volumes.empty());
    // "/" is the shortest absolute path and a prefix of the others, so it sorts first whatever
    // else is mounted.
    EXPECT_EQ(volumes.front(), "/");
    for (const std::string& v : volumes) EXPECT_TRUE(kvShellIsRootPath(v.c_str())) << v;
    // An absolute list through Computer names its path.
    LPITEMIDLIST rootId = ILCreateFromPathA("/");
    // ILCombine builds a new list from the two, so the combined list and both inputs are each
    // freed below.
    LPITEMIDLIST combined = ILCombine(drives, rootId);
    char path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListA(combined, path));
    EXPECT_STREQ(path, "/");
    EXPECT_FALSE(SHGetPathFromIDListA(drives, path)) << "Computer is no file-system folder";
    ILFree(combined);
    ILFree(rootId);
    ILFree(drives);
    computer->Release();

    // The network folder is empty.
    LPITEMIDLIST network = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_NETWORK, &network), S_OK);
    IShellFolder* net = nullptr;
    ASSERT_EQ(d->BindToObject(network, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&net)), S_OK);
    EXPECT_TRUE(names(net, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS).empty());
    net->Release();
    ILFree(network);
    d->Release();
}

TEST_F(Namespace, FoldersListTheirEntriesByKindWithoutHiddenOnes)
{
    IShellFolder* h = bindPath(home);
    ASSERT_TRUE(h);
    EXPECT_EQ(names(h, SHCONTF_FOLDERS), (std::vector<std::string>{"Music", "Pictures"}));
    EXPECT_EQ(names(h, SHCONTF_NONFOLDERS), (std::vector<std::string>{"notes.txt"}));
    // '.' sorts before letters, which puts ".hidden" first.
    EXPECT_EQ(names(h, SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN),
              (std::vector<std::string>{".hidden", "Music", "Pictures"}));
    EXPECT_EQ(names(h, SHCONTF_FOLDERS, true), (std::vector<std::string>{home + "/Music", home + "/Pictures"}));

    // Attributes: a folder with a sub-folder, one without, a file.
    struct Case {
        const char* name;
        ULONG want;
    } cases[] = {{"Pictures", SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM},
                 {"Music", SFGAO_FOLDER | SFGAO_FILESYSTEM},
                 {"notes.txt", SFGAO_FILESYSTEM}};
    IEnumIDList* e = nullptr;
    ASSERT_EQ(h->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e), S_OK);
    LPITEMIDLIST id = nullptr;
    ULONG n = 0;
    // The items are kept past the enumeration because the attribute, compare and bind checks below
    // all use them. They are freed together at the end.
    std::map<std::string, LPITEMIDLIST> byName;
    while (e->Next(1, &id, &n) == S_OK && n == 1) {
        STRRET s{};
        char text[MAX_PATH] = {};
        h->GetDisplayNameOf(id, SHGDN_NORMAL, &s);
        StrRetToBufA(&s, id, text, sizeof text);
        byName[text] = id;
    }
    e->Release();
    for (const Case& c : cases) {
        ASSERT_TRUE(byName.count(c.name)) << c.name;
        // The mask works both ways: on entry it names the attributes asked about, on return it
        // holds those the item has. It is therefore filled again for each case. For Music the
        // three bits go in and SFGAO_HASSUBFOLDER comes back cleared.
        ULONG a = SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM;
        LPCITEMIDLIST one = byName[c.name];
        EXPECT_EQ(h->GetAttributesOf(1, &one, &a), S_OK);
        EXPECT_EQ(a, c.want) << c.name;
    }
    // Folders sort before files, then by name ignoring case.
    const short musicVsPictures = short(h->CompareIDs(0, byName["Music"], byName["Pictures"]) & 0xFFFF);
    // CompareIDs puts its answer into the low 16 bits of the HRESULT as a signed number. The cast
    // to short restores the sign: 0xFFFF becomes -1, where a plain int would read 65535.
    const short fileVsFolder = short(h->CompareIDs(0, byName["notes.txt"], byName["Music"]) & 0xFFFF);
    EXPECT_LT(musicVsPictures, 0);
    EXPECT_GT(fileVsFolder, 0);
    EXPECT_EQ(short(h->CompareIDs(0, byName["Music"], byName["Music"]) & 0xFFFF), 0);
    // A file is no folder to bind.
    IShellFolder* f = nullptr;
    EXPECT_NE(h->BindToObject(byName["notes.txt"], nullptr, IID_IShellFolder, reinterpret_cast<void**>(&f)), S_OK);
    for (auto& [name, item] : byName) CoTaskMemFree(item);
    h->Release();
}

TEST_F(Namespace, AFolderThatCannotBeReadFailsToEnumerate)
{
    const std::string locked = home + "/Music";
    // The folder is bound while it is still readable, so the failures below come from EnumObjects
    // and not from the bind.
    IShellFolder* f = bindPath(locked);
    ASSERT_TRUE(f);
    ::chmod(locked.c_str(), 0);
    {
        // Mode bits alone do not stop a process running as root, so the check runs while this
        // object lives. The block ends before the mode is restored and the folder removed.
        KvWithoutPermissionOverride asUser;
        IEnumIDList* e = nullptr;
        EXPECT_TRUE(FAILED(f->EnumObjects(nullptr, SHCONTF_FOLDERS, &e)));
        // The output pointer must stay null on failure, so a caller has nothing to release.
        EXPECT_EQ(e, nullptr);
    }
    ::chmod(locked.c_str(), 0755);
    // A folder that went away fails the same.
    fs::remove_all(locked);
    // The bound object outlives the directory, so each enumeration has to look at the disk again
    // and not rely on what held at bind time.
    IEnumIDList* e = nullptr;
    EXPECT_TRUE(FAILED(f->EnumObjects(nullptr, SHCONTF_FOLDERS, &e)));
    f->Release();
}

TEST_F(Namespace, PathRulesOfTheFileSystem)
{
    struct Case {
        const char* path;
        // The expected answers of the three predicates, in this order. Whether "/tmp/" is a root
        // depends on the machine: it is one just where /tmp is a mount of its own, so that value
        // is asked from QStorageInfo at run time. The trailing slash must not change the answer.
        // Relative, backslash and empty paths are none of the three.
        bool drive, network, root;
    } cases[] = {
        {"/", true, false, true},
        {"/tmp/", true, false, QStorageInfo(QStringLiteral("/tmp")).rootPath() == QStringLiteral("/tmp")},
        {"relative/name", false, false, false},
        {"\\\\server\\share", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvShellIsDrivePath(c.path), c.drive) << c.path;
        EXPECT_EQ(kvShellIsNetworkPath(c.path), c.network) << c.path;
        EXPECT_EQ(kvShellIsRootPath(c.path), c.root) << c.path;
    }
    EXPECT_FALSE(kvShellIsRootPath((home + "/Music").c_str()));
    EXPECT_TRUE(kvShellSameDrive(home.c_str(), (home + "/Music").c_str()));
    if (fs::is_directory("/dev/shm") && !kvShellSameDrive("/dev/shm", home.c_str())) {
        EXPECT_FALSE(kvShellSameDrive("/dev/shm", home.c_str()));
    }
    // A path that does not exist gives false, even though its parent is the very folder it is
    // compared with.
    EXPECT_FALSE(kvShellSameDrive((home + "/missing").c_str(), home.c_str()));
    EXPECT_EQ(kvShellSystemFolder(), home);
    // This follows the XDG_DATA_HOME that SetUp has set.
    EXPECT_EQ(kvShellStartMenuFolder(), home + "/.local/share/applications");
}

TEST_F(Namespace, FileInformationGivesSystemIconsAndTypes)
{
    SHFILEINFOA info{};
    // With SHGFI_SYSICONINDEX the return value is the system image list, while the index into it
    // arrives in iIcon. The same structure is reused by the later calls, so an index needed
    // afterwards is copied out first.
    const auto list = SHGetFileInfoA(home.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    ASSERT_NE(list, 0u);
    const int folderIcon = info.iIcon;
    EXPECT_GE(folderIcon, 0);
    SHGetFileInfoA((home + "/Music").c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    const int musicIcon = info.iIcon;
    SHGetFileInfoA((home + "/Music").c_str(), 0, &info, sizeof info,
                   SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
    EXPECT_NE(info.iIcon, musicIcon) << "the open folder has an icon of its own";
    // Indexes from two calls can be compared just because both refer to the same list. Pictures
    // then has to give the same closed-folder index as Music.
    EXPECT_EQ(SHGetFileInfoA((home + "/Pictures").c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON),
              list)
        << "one system list";
    EXPECT_EQ(info.iIcon, musicIcon);
    SHGetFileInfoA((home + "/notes.txt").c_str(), 0, &info, sizeof info, SHGFI_TYPENAME | SHGFI_DISPLAYNAME);
    EXPECT_STREQ(info.szDisplayName, "notes.txt");
    EXPECT_STRNE(info.szTypeName, "");
    // SHGFI_USEFILEATTRIBUTES is not given, so the path has to exist; for a missing one the call
    // returns 0.
    EXPECT_EQ(SHGetFileInfoA((home + "/missing").c_str(), 0, &info, sizeof info, SHGFI_TYPENAME), 0u);
}

// ---- file operations ----------------------------------------------------------------------------------

namespace {

// Builds the list format SHFileOperation reads: each name ends with a null and one more null ends
// the list. {"a", "b"} becomes the five characters a, 0, b, 0, 0. An empty name in the middle
// would end the list early.
std::string names2(std::initializer_list<std::string> list)
{
    std::string s;
    for (const std::string& n : list) {
        s += n;
        s += '\0';
    }
    s += '\0';
    return s;
}

// Runs one operation and returns its result code. An empty target becomes a null pTo, as the
// deletes need. The structure just borrows the strings' buffers, embedded nulls included; the
// temporaries the tests pass live until the call is over.
int operate(UINT func, const std::string& from, const std::string& to, WORD flags, BOOL* aborted = nullptr)
{
    SHFILEOPSTRUCTA op{};
    op.wFunc = func;
    op.pFrom = from.data();
    op.pTo = to.empty() ? nullptr : to.data();
    op.fFlags = flags;
    const int r = SHFileOperationA(&op);
    if (aborted) *aborted = op.fAnyOperationsAborted;
    return r;
}

} // namespace

TEST_F(Namespace, RenameMovesOneNameAndKeepsAnExistingTarget)
{
    const std::string a = home + "/notes.txt", b = home + "/renamed.txt";
    // The target is a bare name, and the renamed file lands beside its source.
    EXPECT_EQ(operate(FO_RENAME, names2({a}), names2({"renamed.txt"}), 0), 0);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    // The new file gets other content, so reading renamed.txt afterwards shows whether the refused
    // rename touched it.
    std::ofstream(a) << "other";
    EXPECT_NE(operate(FO_RENAME, names2({a}), names2({b}), 0), 0) << "an existing name is not replaced";
    std::ifstream in(b);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "text");
}

TEST_F(Namespace, DeleteWithUndoPutsTheFileIntoTheTrash)
{
    const std::string file = home + "/notes.txt";
    const std::string folder = home + "/Music";
    // FOF_NOCONFIRMATION is needed here because no answerer is installed yet to reply to a
    // question.
    EXPECT_EQ(operate(FO_DELETE, names2({file, folder}), "", FOF_ALLOWUNDO | FOF_NOCONFIRMATION), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    const std::string trash = home + "/.local/share/Trash";
    EXPECT_EQ(kvShellTrashFolderFor((home + "/Pictures").c_str()), trash);
    EXPECT_TRUE(fs::exists(trash + "/files/notes.txt"));
    EXPECT_TRUE(fs::is_directory(trash + "/files/Music"));
    std::ifstream info(trash + "/info/notes.txt.trashinfo");
    std::string header, pathLine, dateLine;
    std::getline(info, header);
    std::getline(info, pathLine);
    std::getline(info, dateLine);
    EXPECT_EQ(header, "[Trash Info]");
    EXPECT_EQ(pathLine, "Path=" + file);
    EXPECT_EQ(dateLine.rfind("DeletionDate=", 0), 0u);
    // The date depends on the clock, so just its prefix and length are compared: 13 characters of
    // key and 19 of date and time.
    EXPECT_EQ(dateLine.size(), std::string("DeletionDate=2024-05-01T10:20:30").size());
    // A second file of the same name gets a name of its own; asked first.
    std::vector<std::string> asked;
    int answer = IDYES;
    // The lambda captures by reference, so assigning to answer changes the reply to later
    // questions without installing it again. It has to be removed before asked and answer go out
    // of scope.
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
        asked.push_back(text ? text : "");
        return answer;
    });
    std::ofstream(file) << "again";
    answer = IDNO;
    // No to a single delete comes back as ERROR_CANCELLED, unlike No to a replace question in a
    // copy, which returns 0.
    EXPECT_EQ(operate(FO_DELETE, names2({file}), "", FOF_ALLOWUNDO), int(ERROR_CANCELLED));
    EXPECT_TRUE(fs::exists(file)) << "No keeps the file";
    answer = IDYES;
    EXPECT_EQ(operate(FO_DELETE, names2({file}), "", FOF_ALLOWUNDO), 0);
    // One question for the No and one for the Yes. The first delete ran without confirmation and
    // is not counted.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back(), "Move \"notes.txt\" to the trash?");
    // The first notes.txt is still in the trash, so the second gets ".2" after its full name. The
    // info file has to carry the same name, since that is what ties the pair together.
    EXPECT_TRUE(fs::exists(trash + "/files/notes.txt.2"));
    EXPECT_TRUE(fs::exists(trash + "/info/notes.txt.2.trashinfo"));
    // The desktop's own tool reads the trash as we wrote it.
    if (::access("/usr/bin/gio", X_OK) == 0) {
        const std::string out = home + "/gio.txt";
        const std::string cmd = "/usr/bin/gio trash --list > " + out + " 2>/dev/null";
        // Just a successful run is judged, so a machine where the tool is absent or fails does not
        // fail the test.
        if (std::system(cmd.c_str()) == 0) {
            std::ifstream in(out);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_NE(all.find("notes.txt"), std::string::npos) << all;
        }
    }
    // Without undo the name is gone for good.
    std::ofstream(file) << "last";
    // answer is still IDYES from above, so the question is confirmed. Without FOF_ALLOWUNDO its
    // wording changes too.
    EXPECT_EQ(operate(FO_DELETE, names2({file}), "", 0), 0);
    EXPECT_EQ(asked.back(), "Delete \"notes.txt\" for good?");
    kvSetMessageBoxAnswerer(nullptr);
    EXPECT_FALSE(fs::exists(file));
    // ".3" would be the next name in the trash, so its absence shows that the file was not put
    // there.
    EXPECT_FALSE(fs::exists(trash + "/files/notes.txt.3"));
}

TEST_F(Namespace, CopyAndMoveIntoAFolderReportWhatTheyKept)
{
    const std::string target = home + "/Music";
    std::ofstream(home + "/a.txt") << "a";
    std::ofstream(home + "/b.txt") << "b";
    // The target is an existing folder, so both sources go inside it under their own names, and
    // Pictures is copied with its whole tree.
    EXPECT_EQ(operate(FO_COPY, names2({home + "/a.txt", home + "/Pictures"}), names2({target}), 0), 0);
    EXPECT_TRUE(fs::exists(home + "/a.txt"));
    EXPECT_TRUE(fs::exists(target + "/a.txt"));
    EXPECT_TRUE(fs::is_directory(target + "/Pictures/2024/May"));
    EXPECT_EQ(operate(FO_MOVE, names2({home + "/b.txt"}), names2({target}), 0), 0);
    EXPECT_FALSE(fs::exists(home + "/b.txt"));
    EXPECT_TRUE(fs::exists(target + "/b.txt"));
    // An existing target kept (No to the question) is reported as an abort.
    BOOL aborted = FALSE;
    // Music already holds a.txt from the first copy, so the next copy raises the replace question.
    kvSetMessageBoxAnswerer([](HWND, const char*, const char*, UINT) { return IDNO; });
    EXPECT_EQ(operate(FO_COPY, names2({home + "/a.txt"}), names2({target}), 0, &aborted), 0);
    kvSetMessageBoxAnswerer(nullptr);
    EXPECT_TRUE(aborted);
    // With this flag the collision is settled by a new name, so nothing is asked and nothing
    // counts as aborted. The number goes before the extension, "a (2).txt", unlike the trash,
    // which appends it.
    EXPECT_EQ(operate(FO_COPY, names2({home + "/a.txt"}), names2({target}), FOF_RENAMEONCOLLISION, &aborted), 0);
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(fs::exists(target + "/a (2).txt"));
    // A folder into itself is refused.
    EXPECT_NE(operate(FO_COPY, names2({home + "/Pictures"}), names2({home + "/Pictures/2024"}), 0), 0);
    // Across file systems a move copies and removes.
    if (fs::is_directory("/dev/shm") && !kvShellSameDrive("/dev/shm", home.c_str())) {
        char tmpl[] = "/dev/shm/kv-move-XXXXXX";
        const std::string other = ::mkdtemp(tmpl);
        // A plain rename cannot cross file systems. The folder moved here is the copy made by the
        // first operation of this test.
        EXPECT_EQ(operate(FO_MOVE, names2({target + "/Pictures"}), names2({other}), 0), 0);
        EXPECT_FALSE(fs::exists(target + "/Pictures"));
        EXPECT_TRUE(fs::is_directory(other + "/Pictures/2024/May"));
        // This folder lies outside root, so TearDown does not reach it.
        fs::remove_all(other);
    }
}

TEST_F(Namespace, ACopyOrMoveOntoANameTheFolderHasAsksToReplaceSkipOrCancel)
{
    const std::string into = home + "/Into";
    // Each row gives an operation, the reply to its question and the state expected afterwards.
    // With IDNO, one.txt keeps "old one", two.txt is still copied, the result is 0 and the abort
    // flag is set. With IDCANCEL the operation stops before two.txt and returns ERROR_CANCELLED.
    // FOF_NOCONFIRMATION replaces unasked, while FOF_SILENT keeps the old file unasked and reports
    // an abort.
    struct Case {
        UINT func;
        WORD flags;
        int answer; // 0: no question expected
        int result;
        BOOL aborted;
        const char* first; // what Into/one.txt holds afterwards
        bool secondCopied;
    } cases[] = {
        {FO_COPY, 0, IDYES, 0, FALSE, "new one", true},
        {FO_MOVE, 0, IDYES, 0, FALSE, "new one", true},
        {FO_COPY, 0, IDNO, 0, TRUE, "old one", true},
        {FO_MOVE, 0, IDNO, 0, TRUE, "old one", true},
        {FO_COPY, 0, IDCANCEL, int(ERROR_CANCELLED), TRUE, "old one", false},
        {FO_COPY, FOF_NOCONFIRMATION, 0, 0, FALSE, "new one", true},
        {FO_COPY, FOF_SILENT, 0, 0, TRUE, "old one", true},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.func == FO_COPY ? "copy" : "move") + " flags " +
                                  std::to_string(c.flags) + " answer " + std::to_string(c.answer);
        // Each case starts from the same files, because an earlier one may have moved the sources
        // away or replaced the target.
        fs::remove_all(into);
        fs::create_directories(into);
        std::ofstream(into + "/one.txt") << "old one";
        std::ofstream(home + "/one.txt") << "new one";
        std::ofstream(home + "/two.txt") << "two";
        std::vector<std::string> asked;
        kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT type) {
            asked.emplace_back(text);
            // The low four bits of the type hold the set of buttons; icon and default-button bits
            // lie above them and are masked off.
            EXPECT_EQ(type & 0xF, UINT(MB_YESNOCANCEL)) << label;
            return c.answer;
        });
        BOOL aborted = FALSE;
        EXPECT_EQ(operate(c.func, names2({home + "/one.txt", home + "/two.txt"}), names2({into}), c.flags, &aborted),
                  c.result)
            << label;
        kvSetMessageBoxAnswerer(nullptr);
        EXPECT_EQ(aborted, c.aborted) << label;
        // There are two sources but at most one question, because just one.txt collides with a
        // name in Into.
        ASSERT_EQ(asked.size(), c.answer ? 1u : 0u) << label;
        if (c.answer) {
            EXPECT_NE(asked[0].find("\"one.txt\""), std::string::npos) << asked[0];
            EXPECT_NE(asked[0].find("\"Into\""), std::string::npos) << asked[0];
        }
        std::ifstream in(into + "/one.txt");
        std::string held;
        // The contents have a space in them, so the whole line is read; the >> operator would stop
        // at "new" or "old".
        std::getline(in, held);
        EXPECT_EQ(held, c.first) << label;
        EXPECT_EQ(fs::exists(into + "/two.txt"), c.secondCopied) << label;
        // A source disappears just when a move really took place: a copy leaves it, and so does a
        // move answered with No.
        const bool moved = c.func == FO_MOVE && c.answer == IDYES;
        EXPECT_EQ(fs::exists(home + "/one.txt"), !moved) << label << ": a skipped source stays";
    }
    fs::remove_all(into);
    fs::remove(home + "/one.txt");
    fs::remove(home + "/two.txt");
}

// ---- change notification ------------------------------------------------------------------------------------

TEST_F(Namespace, ChangeNotificationsSeeOtherProcessesAndDropWhatWasDrained)
{
    const std::string folder = home + "/Music";
    const HANDLE n = FindFirstChangeNotificationA(folder.c_str(), FALSE,
                                                  FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
    ASSERT_NE(n, INVALID_HANDLE_VALUE);
    // A new notification starts unsignalled: nothing has changed in the folder since it was
    // opened.
    EXPECT_EQ(WaitForSingleObject(n, 50), WAIT_TIMEOUT);
    // Our own change, drained before anyone waits: nothing is signalled.
    std::ofstream(folder + "/own.txt") << "x";
    // This call discards the events queued so far as well as re-arming the notification, which
    // lets a program ignore its own writes.
    EXPECT_TRUE(FindNextChangeNotification(n));
    EXPECT_EQ(WaitForSingleObject(n, 200), WAIT_TIMEOUT);
    // Another process's copy signals.
    ASSERT_EQ(run({"cp", home + "/notes.txt", folder + "/copied.txt"}), 0);
    // The five seconds are an upper limit for a slow machine; the wait returns as soon as the
    // change is seen.
    EXPECT_EQ(WaitForSingleObject(n, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(FindNextChangeNotification(n));
    // Creating and writing a file can raise several events, and the one call above has to clear
    // them together.
    EXPECT_EQ(WaitForSingleObject(n, 100), WAIT_TIMEOUT);
    // Sub-folders are not watched.
    std::ofstream(folder + "/../Pictures/2024/deep.txt") << "x";
    EXPECT_EQ(WaitForSingleObject(n, 200), WAIT_TIMEOUT);
    EXPECT_TRUE(FindCloseChangeNotification(n));
    EXPECT_FALSE(FindNextChangeNotification(n)) << "a closed notification is an error";
    // Failure is INVALID_HANDLE_VALUE and not null, so callers have to compare against that value.
    EXPECT_EQ(FindFirstChangeNotificationA((home + "/missing").c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstChangeNotificationA(folder.c_str(), TRUE, FILE_NOTIFY_CHANGE_FILE_NAME), INVALID_HANDLE_VALUE)
        << "sub-folders cannot be watched";
}
