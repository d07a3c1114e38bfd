// Shell links as desktop entries, the favourites folder, the program of a
// file's type by the MIME database, and the context menu of file items.
#include "win/com.h"
#include "kv_test_scratch.h"
#include "win/mapi.h"
#include "win/module.h"
#include "win/shell_link.h"
#include "win/shell_menu.h"
#include "win/shell_namespace.h"
#include "win/shell_testing.h"
#include "win/user.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QString>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Exercises links, file lookup, context menus and mail through the shell's public calls, against
// real files in a scratch home. UserFolders redirects the home and XDG variables before each test
// and restores them afterwards, so tests can install their own applications and defaults. Link and
// Item wrap the COM objects under test, and capture runs desktop tools whose answers serve as an
// independent check. Programs and dialogs are reached through hooks that a test sets and must
// clear again, because the hooks refer to its local variables.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The result is a temporary: its c_str() may be passed within the same call but not kept for a
// later one.
std::u16string wide(const std::string& s)
{
    return QString::fromStdString(s).toStdU16String();
}

// A program's output and exit status.
std::pair<std::string, int> capture(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    // The pointers refer to the strings in argv, which must stay unchanged until the spawn; the
    // list has to end with a null.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return {"", -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error share one pipe, so a failed check can print the tool's
    // complaints.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[512];
    // Reading ends when no write end is open any more, which is why this process closes its own
    // copy first. Reading before waiting also keeps a program with much output from blocking on a
    // full pipe.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    ::close(fds[0]);
    // Checked only after both pipe ends are closed. With no child started there is no writer, so
    // the loop above ended at once.
    if (spawned != 0) return {out, -1};
    int status = 0;
    ::waitpid(pid, &status, 0);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The system's MIME types without its applications, in a folder that lasts
// as long as the process: the MIME database reads its folders once.
std::string systemMime()
{
    static const struct Folder {
        std::string path;
        Folder()
        {
            std::string tmpl = (KvTestScratch() / "kv-mime-XXXXXX").string();
            path = ::mkdtemp(tmpl.data());
            // Only the mime folder is linked in, so the applications installed on the machine
            // cannot affect which program is found.
            fs::create_directory_symlink("/usr/share/mime", path + "/mime");
        }
        ~Folder()
        {
            // The error code form does not throw, which matters in a destructor that runs at
            // process exit. The removal takes away the link to the system's folder, not what it
            // points to.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

// A home with its own XDG folders for one test.
class UserFolders : public ::testing::Test {
protected:
    // Builds an empty home and points the variables at it. The list of saved variables also holds
    // those that only single tests change, such as PATH and DISPLAY, so that a test needs no
    // clean-up of its own for them.
    void SetUp() override
    {
        std::string tmpl = (KvTestScratch() / "kv-links-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "PATH",
                              "XDG_CURRENT_DESKTOP", "DE", "BROWSER", "DISPLAY"})
            saved.emplace_back(v, std::getenv(v) ? std::optional<std::string>(std::getenv(v)) : std::nullopt);
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root + "/system:" + systemMime()).c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root + "/etc").c_str(), 1);
        fs::create_directories(root + "/data/applications");
        fs::create_directories(root + "/config");
        fs::create_directories(root + "/system/applications");
        fs::create_directories(root + "/bin");
    }
    // Runs even when a failed ASSERT ends the test early, so the process gets its old variables
    // back in that case too.
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            // An empty optional means the variable was not set; setting it to an empty string
            // would not be the same.
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Two viewers of pictures: the user's list prefers one whose desktop file
    // is gone, then "Viewer"; the system's names "Other", which opens text too.
    void installViewers()
    {
        // The programs do nothing, but they have to exist and be executable to count as installed.
        for (const char* program : {"kv-test-viewer", "kv-test-other"}) {
            const std::string path = root + "/bin/" + program;
            std::ofstream(path) << "#!/bin/sh\n";
            fs::permissions(path, fs::perms::owner_all);
        }
        std::ofstream(root + "/data/applications/kv-test-viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=kv-test-viewer %f\nMimeType=image/png;\n";
        // Differs from the viewer on purpose: a quoted absolute program path, the application's
        // name for %c and addresses for %U, where the viewer has a bare name looked up on PATH and
        // a plain file for %f.
        std::ofstream(root + "/system/applications/kv-test-other.desktop")
            << "[Desktop Entry]\nType=Application\nName=Other\nExec=\"" << root
            << "/bin/kv-test-other\" --title %c %U\nMimeType=image/png;text/plain;\n";
        std::ofstream(root + "/config/mimeapps.list")
            << "[Default Applications]\nimage/png=kv-gone.desktop;kv-test-viewer.desktop;\n";
        std::ofstream(root + "/system/applications/mimeapps.list")
            << "[Default Applications]\nimage/png=kv-test-other.desktop\ntext/plain=kv-test-other.desktop\n";
        ::setenv("PATH", (root + "/bin:/usr/bin:/bin").c_str(), 1);
        // The properties test expects "8 bytes", the length of this array, so the two change
        // together.
        const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::ofstream(root + "/picture.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
    }
    // A file that cannot be opened reads as an empty string.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// One new link object seen through two interfaces. Each pointer holds a reference of its own, so
// both are released; a fresh Link stands for a new object that has loaded nothing.
struct Link {
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    Link()
    {
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(KvCreateShellLink(IID_IShellLinkA, reinterpret_cast<void**>(&link)), S_OK);
        EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    }
    ~Link()
    {
        file->Release();
        link->Release();
    }
    std::string path()
    {
        // The buffer starts with text so that a call that wrote nothing would show up in the
        // comparison.
        char p[MAX_PATH] = "x";
        link->GetPath(p, MAX_PATH, nullptr, SLGP_UNCPRIORITY);
        return p;
    }
    std::string description()
    {
        // Large enough for the longest description SetDescription accepts, 1024 bytes, and its
        // terminator.
        char d[1100] = "x";
        link->GetDescription(d, sizeof d);
        return d;
    }
};

// Follows one favourite through its whole life: set, saved, checked by the desktop's validator,
// loaded into a second object and resolved before and after its target is removed.
TEST_F(UserFolders, AFavouriteSavesAsAValidLinkEntryLoadsBackAndResolvesOnlyWhileItsFolderExists)
{
    const std::string favourites = kvShellFavoritesFolder();
    EXPECT_EQ(favourites, root + "/data/kavren/Favorites");
    LPITEMIDLIST id = nullptr;
    // The shell's special folder must lead to the same place as the direct call, or favourites
    // would be saved where no one lists them.
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_FAVORITES, &id), S_OK);
    char shown[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListA(id, shown));
    EXPECT_EQ(std::string(shown), favourites);
    ILFree(id);

    fs::create_directories(favourites);
    // The name holds a space, a percent sign and non-ASCII letters, each of which must be encoded
    // in the address and come back unchanged.
    const std::string target = root + "/Pictures/Summer 100% ünïcode";
    fs::create_directories(target);
    const std::string saved = favourites + "/Summer.LNK";
    {
        Link l;
        ASSERT_EQ(l.link->SetPath(target.c_str()), S_OK);
        ASSERT_EQ(l.link->SetDescription("Shortcut to Foulder"), S_OK);
        EXPECT_EQ(l.file->IsDirty(), S_OK);
        ASSERT_EQ(l.file->Save(wide(saved).c_str(), TRUE), S_OK);
        // Saving with remember set makes this the object's current file and clears the dirty flag.
        EXPECT_EQ(l.file->IsDirty(), S_FALSE);
    }
    // Nothing is left beside it, and the desktop's own checker takes it
    // (under the extension it asks for).
    EXPECT_EQ(std::distance(fs::directory_iterator(favourites), fs::directory_iterator()), 1);
    // The copy is made outside the favourites folder, which was just shown to hold a single file.
    fs::copy_file(saved, root + "/Summer.desktop");
    const auto [report, status] = capture({"desktop-file-validate", root + "/Summer.desktop"});
    EXPECT_EQ(status, 0) << report << "\n" << read(saved);

    Link l;
    ASSERT_EQ(l.file->Load(wide(saved).c_str(), STGM_READ), S_OK);
    EXPECT_EQ(l.path(), target);
    EXPECT_EQ(l.description(), "Shortcut to Foulder");
    EXPECT_EQ(l.link->Resolve(nullptr, SLR_NO_UI), S_OK);
    LPOLESTR current = nullptr;
    ASSERT_EQ(l.file->GetCurFile(&current), S_OK);
    EXPECT_EQ(QString::fromUtf16(current).toStdString(), saved);
    CoTaskMemFree(current);

    // The loaded object still holds the path; Resolve looks at the disk on each call and now
    // reports the loss.
    fs::remove(target);
    EXPECT_EQ(l.link->Resolve(nullptr, SLR_NO_UI), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// A path whose slashes run together must not be written as an address with
// a host (file://r), which the reader refuses: the favourite would be lost.
TEST_F(UserFolders, PathsWithRepeatedSlashesSaveAsLinksThatLoadBack)
{
    // Two steps bring "/a//b///" to "/a/b": SetPath joins the runs into "/a/b/", and the parser
    // drops the last slash on loading. The root alone keeps its slash.
    const struct {
        const char* set;
        const char* loaded;
    } cases[] = {{"//r", "/r"}, {"///home/user", "/home/user"}, {"/a//b///", "/a/b"}, {"/", "/"}};
    for (const auto& c : cases) {
        const std::string saved = root + "/slashes.LNK";
        {
            Link l;
            ASSERT_EQ(l.link->SetPath(c.set), S_OK) << c.set;
            ASSERT_EQ(l.file->Save(wide(saved).c_str(), TRUE), S_OK) << c.set;
        }
        // Both searches stop at the same place only if a third slash follows, which means the
        // address has no host.
        EXPECT_EQ(read(saved).find("URL=file://"), read(saved).find("URL=file:///")) << read(saved);
        Link l;
        ASSERT_EQ(l.file->Load(wide(saved).c_str(), STGM_READ), S_OK) << c.set << "\n" << read(saved);
        EXPECT_EQ(l.path(), c.loaded) << c.set;
    }
}

// Each bad file must fail to load and leave the path of the good link loaded before it.
TEST_F(UserFolders, LinksThatCannotBeReadLoadNothingAndKeepWhatTheObjectHeld)
{
    const std::string good = root + "/good.LNK";
    std::ofstream(good) << "[Desktop Entry]\nType=Link\nURL=file:///srv\n";
    std::ofstream(root + "/damaged.LNK") << "[Desktop Entry]\nType=Link\nURL=http://example.org/\n";
    // The comment line alone fills the read limit, so the address lies beyond what Load reads and
    // the entry appears to have none.
    std::ofstream(root + "/huge.LNK") << "[Desktop Entry]\nType=Link\n"
                                      << std::string(kvLinkMaxBytes, '#') << "\nURL=file:///srv\n";
    // Nothing ever writes to this pipe, so a blocking open would hang the test here.
    ASSERT_EQ(::mkfifo((root + "/fifo.LNK").c_str(), 0600), 0);
    fs::create_directories(root + "/folder.LNK");

    Link l;
    ASSERT_EQ(l.file->Load(wide(good).c_str(), STGM_READ), S_OK);
    for (const char* name : {"damaged.LNK", "huge.LNK", "fifo.LNK", "folder.LNK", "missing.LNK"}) {
        EXPECT_TRUE(FAILED(l.file->Load(wide(root + "/" + name).c_str(), STGM_READ))) << name;
        EXPECT_EQ(l.path(), "/srv") << name;
    }
    // An object without a path reports an empty one with S_FALSE and can be neither resolved nor
    // saved.
    Link empty;
    char p[MAX_PATH] = "x";
    EXPECT_EQ(empty.link->GetPath(p, MAX_PATH, nullptr, 0), S_FALSE);
    EXPECT_STREQ(p, "");
    EXPECT_EQ(empty.link->Resolve(nullptr, SLR_NO_UI), E_FAIL);
    EXPECT_EQ(empty.file->Save(wide(root + "/none.LNK").c_str(), TRUE), E_FAIL);
    for (const char* bad : {"relative/path", "", "/a\nb"}) EXPECT_EQ(empty.link->SetPath(bad), E_INVALIDARG) << bad;
    // With its slash this path has MAX_PATH + 1 bytes.
    EXPECT_EQ(empty.link->SetPath(("/" + std::string(MAX_PATH, 'a')).c_str()), E_INVALIDARG);
}

TEST(LinkReader, TakesTheFirstValuesOfTheEntryGroupAndOnlyLocalAbsolutePaths)
{
    // The path and the description are compared only for texts that parse. The rejected ones cover
    // a wrong type, an address with a host or another scheme, a relative path, an escaped line
    // break, bytes that are not UTF-8 and keys outside the group.
    struct Case {
        const char* text;
        bool ok;
        const char* path;
        const char* description;
    } cases[] = {
        {"[Desktop Entry]\nType=Link\nURL=file:///home/a%20b/\nComment=Shortcut\n", true, "/home/a b", "Shortcut"},
        {"[Desktop Entry]\r\nType = Link\r\nURL= /srv/x\r\n", true, "/srv/x", ""},
        {"[Desktop Entry]\nType=Link\nType=Application\nURL=file:///one\nURL=file:///two\n", true, "/one", ""},
        // A description with a control character is dropped, not the link.
        {"[Desktop Entry]\nType=Link\nURL=file:///x\nComment=\\sa\\\\b\\n\n", true, "/x", ""},
        {"[Desktop Entry]\nType=Link\nURL=file:///x\nComment=\\sa\\\\b\n", true, "/x", " a\\b"},
        {"[Other]\nType=Link\nURL=file:///x\n[Desktop Entry]\nType=Link\n", false, "", ""},
        {"[Desktop Entry]\nType=Application\nURL=file:///x\n", false, "", ""},
        {"[Desktop Entry]\nType=Link\nURL=file://server/share\n", false, "", ""},
        {"[Desktop Entry]\nType=Link\nURL=file:////r//s\n", true, "/r/s", ""},
        {"[Desktop Entry]\nType=Link\nURL= //srv///x/\n", true, "/srv/x", ""},
        {"[Desktop Entry]\nType=Link\nURL=https://example.org/\n", false, "", ""},
        {"[Desktop Entry]\nType=Link\nURL=relative/x\n", false, "", ""},
        {"[Desktop Entry]\nType=Link\nURL=file:///a%0Ab\n", false, "", ""},
        {"[Desktop Entry]\nType=Link\nURL=file:///a%FFb\n", false, "", ""},
        {"Type=Link\nURL=file:///x\n", false, "", ""},
    };
    for (const Case& c : cases) {
        KvLinkEntry e;
        const bool ok = kvShellParseLink(c.text, std::strlen(c.text), &e);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (!ok) continue;
        EXPECT_EQ(e.path, c.path) << c.text;
        EXPECT_EQ(e.description, c.description) << c.text;
    }
    // The slash and MAX_PATH - 1 letters make exactly MAX_PATH bytes, the shortest length that is
    // refused.
    const std::string longPath = "[Desktop Entry]\nType=Link\nURL=/" + std::string(MAX_PATH - 1, 'a') + "\n";
    KvLinkEntry e;
    EXPECT_FALSE(kvShellParseLink(longPath.data(), longPath.size(), &e));
}

// Compares the program found with the expected one and, where a type is given, with the answer of
// xdg-mime. The picture's first default has no desktop file, so the search has to go on to the
// second; the text's default comes from the system list alone.
TEST_F(UserFolders, FindExecutableGivesTheDefaultApplicationThatTheMimeDatabaseNames)
{
    installViewers();
    std::ofstream(root + "/notes.txt") << "plain text\n";
    std::ofstream(root + "/data.kvunknown") << std::string(64, '\x01');

    struct Case {
        const char* file;
        const char* directory;
        const char* mime;
        INT_PTR code; // 33 for found
        std::string program;
    } cases[] = {
        {"picture.png", nullptr, "image/png", 33, root + "/bin/kv-test-viewer"},
        {"notes.txt", nullptr, "text/plain", 33, root + "/bin/kv-test-other"},
        {"data.kvunknown", nullptr, nullptr, SE_ERR_NOASSOC, ""},
        {"missing.png", nullptr, nullptr, SE_ERR_FNF, ""},
    };
    for (Case& c : cases) {
        const std::string path = root + "/" + c.file;
        char result[MAX_PATH] = "x";
        const INT_PTR code = reinterpret_cast<INT_PTR>(FindExecutableA(path.c_str(), nullptr, result));
        // Codes above 32 all mean success, so they are folded into 33 before the comparison;
        // failures keep their exact code.
        EXPECT_EQ(code > 32 ? 33 : code, c.code) << c.file;
        EXPECT_EQ(std::string(result), c.program) << c.file;
        if (!c.mime) continue;
        // The desktop's own tool agrees on the application.
        const auto [id, status] = capture({"xdg-mime", "query", "default", c.mime});
        EXPECT_EQ(status, 0);
        // The desktop entries are named after their programs: ".../bin/kv-test-viewer" gives
        // "kv-test-viewer.desktop".
        const std::string expected = c.program.substr(c.program.find_last_of('/') + 1) + ".desktop";
        EXPECT_EQ(id, expected) << c.file;
    }
    // A relative name resolves in the directory given.
    char result[MAX_PATH] = {};
    EXPECT_GT(reinterpret_cast<INT_PTR>(FindExecutableA("picture.png", root.c_str(), result)), 32);
    EXPECT_EQ(std::string(result), root + "/bin/kv-test-viewer");
}

// The id of a file or folder in its folder, as the folder lists it.
struct Item {
    IShellFolder* folder = nullptr;
    LPITEMIDLIST id = nullptr;
    // Binds the parent folder from the desktop and walks its items until a display name matches.
    // When the folder or the name is not found, id stays null.
    Item(const std::string& parent, const std::string& name)
    {
        IShellFolder* desktop = nullptr;
        SHGetDesktopFolder(&desktop);
        LPITEMIDLIST at = ILCreateFromPathA(parent.c_str());
        desktop->BindToObject(at, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
        ILFree(at);
        desktop->Release();
        if (!folder) return;
        IEnumIDList* e = nullptr;
        if (folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e) != S_OK) return;
        LPITEMIDLIST one = nullptr;
        ULONG n = 0;
        // The loop stops at the first match. The matching id is kept for the destructor to free,
        // and each other one is freed on the spot.
        while (!id && e->Next(1, &one, &n) == S_OK) {
            STRRET r{};
            char text[MAX_PATH] = {};
            folder->GetDisplayNameOf(one, SHGDN_NORMAL, &r);
            StrRetToBufA(&r, one, text, sizeof text);
            if (name == text)
                id = one;
            else
                CoTaskMemFree(one);
        }
        e->Release();
    }
    ~Item()
    {
        CoTaskMemFree(id);
        if (folder) folder->Release();
    }
    // The caller releases the menu. The owner window is passed on for dialogs and may be null.
    IContextMenu* menu(HWND owner = nullptr)
    {
        IContextMenu* m = nullptr;
        LPCITEMIDLIST one = id;
        EXPECT_EQ(folder->GetUIObjectOf(owner, 1, &one, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&m)), S_OK);
        return m;
    }
};

// Runs a command by its offset, not by its menu id. The default mask suppresses dialogs; tests
// that want one pass 0 and install an answerer first.
HRESULT invoke(IContextMenu* menu, UINT offset, DWORD mask = CMIC_MASK_FLAG_NO_UI, HWND owner = nullptr)
{
    // An offset instead of a verb string travels in the verb field as a small integer, which
    // MAKEINTRESOURCEA makes into a pointer.
    CMINVOKECOMMANDINFO info{sizeof info,   mask, owner,  MAKEINTRESOURCEA(offset), nullptr, nullptr,
                             SW_SHOWNORMAL, 0,    nullptr};
    return menu->InvokeCommand(&info);
}

std::string screenshots()
{
    const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    return shots.toStdString();
}

HWND ownerWindow()
{
    // The static initialiser registers the class once for the process, as a second registration of
    // the same name would fail. Each call still makes a new window, which the caller destroys.
    static const char* cls = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "KvItemsTestOwner";
        RegisterClassA(&wc);
        return "KvItemsTestOwner";
    }();
    return CreateWindowExA(0, cls, "items", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 420, 300, nullptr, nullptr,
                           nullptr, nullptr);
}

// Takes one menu through all its parts: the verbs and their states, the Open With list, the
// command lines started, the limit on command ids and finally a menu shown on screen with its
// properties dialog.
TEST_F(UserFolders, AFilesMenuHoldsTheVerbsAtTheirOffsetsAndOpensWithTheTypesApplications)
{
    installViewers();
    const std::string picture = root + "/picture.png";
    Item item(root, "picture.png");
    ASSERT_TRUE(item.id);
    IContextMenu* menu = item.menu();
    ASSERT_TRUE(menu);
    HMENU popup = CreatePopupMenu();
    // The first command id is 1, so the menu holds each command under 1 + its offset, while
    // InvokeCommand and GetCommandString take the bare offset. The returned code is the largest
    // offset used plus one: two Open With entries end at FIRST + 1 and give FIRST + 2.
    const HRESULT hr = menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_EXPLORE);
    EXPECT_EQ(hr & 0xFFFF, KV_CMD_OPENWITH_FIRST + 2); // the last Open With entry is the largest offset

    struct Verb {
        UINT offset;
        const char* verb;
        bool grayed;
    } verbs[] = {{KV_CMD_OPEN, "open", false},     {KV_CMD_DELETE, "delete", false},
                 {KV_CMD_RENAME, "rename", false}, {KV_CMD_PROPERTIES, "properties", false},
                 {KV_CMD_CUT, "cut", false},       {KV_CMD_COPY, "copy", false},
                 {KV_CMD_PASTE, "paste", true}}; // a file is no place to paste into
    for (const Verb& v : verbs) {
        const UINT state = GetMenuState(popup, 1 + v.offset, MF_BYCOMMAND);
        // GetMenuState answers -1 for a command that is not in the menu, so this is the check that
        // the verb exists at all.
        ASSERT_NE(state, UINT(-1)) << v.verb;
        EXPECT_EQ((state & MF_GRAYED) != 0, v.grayed) << v.verb;
        char text[32] = {};
        EXPECT_EQ(menu->GetCommandString(v.offset, GCS_VERBA, nullptr, text, sizeof text), S_OK);
        EXPECT_STREQ(text, v.verb);
    }
    // Open With lists the default application first, each application once.
    HMENU with = nullptr;
    // Open With is the only submenu looked for, and its position is left open: the first item that
    // has a submenu is taken.
    for (int i = 0; i < GetMenuItemCount(popup) && !with; ++i) with = GetSubMenu(popup, i);
    ASSERT_TRUE(with);
    std::vector<std::string> apps;
    for (int i = 0; i < GetMenuItemCount(with); ++i) {
        char text[64] = {};
        GetMenuStringA(with, UINT(i), text, sizeof text, MF_BYPOSITION);
        apps.emplace_back(text);
    }
    EXPECT_EQ(apps, (std::vector<std::string>{"Viewer", "Other"}));

    // The programs start by argv with the file filled in.
    std::vector<std::vector<std::string>> started;
    // The hook receives the command line in place of starting it; TRUE reports a successful start.
    // It refers to the local list and is cleared below, before that list goes away.
    kvShellSetSpawnHook([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return TRUE;
    });
    EXPECT_EQ(invoke(menu, KV_CMD_OPENWITH_FIRST), S_OK);
    EXPECT_EQ(invoke(menu, KV_CMD_OPENWITH_FIRST + 1), S_OK);
    EXPECT_EQ(invoke(menu, KV_CMD_OPEN), S_OK);
    // There are two applications, so offset FIRST + 2 lies just past the last one. It must start
    // nothing, and the list compared below has no fourth entry.
    EXPECT_EQ(invoke(menu, KV_CMD_OPENWITH_FIRST + 2), E_INVALIDARG);
    kvShellSetSpawnHook({});
    const std::string url =
        "file://" + QUrl::fromLocalFile(QString::fromStdString(picture)).path(QUrl::FullyEncoded).toStdString();
    // The viewer gets the plain path for %f. The other program gets its own name for %c and a file
    // address for %U, and Open goes to xdg-open with the path.
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{root + "/bin/kv-test-viewer", picture},
                                                              {root + "/bin/kv-test-other", "--title", "Other", url},
                                                              {"xdg-open", picture}}));

    // A menu with room for fewer commands leaves the later ones out.
    HMENU small = CreatePopupMenu();
    // The last id allowed is that of Rename, so Delete still fits and Properties does not.
    menu->QueryContextMenu(small, 0, 1, 1 + KV_CMD_RENAME, CMF_NORMAL);
    EXPECT_NE(GetMenuState(small, 1 + KV_CMD_DELETE, MF_BYCOMMAND), UINT(-1));
    EXPECT_EQ(GetMenuState(small, 1 + KV_CMD_PROPERTIES, MF_BYCOMMAND), UINT(-1));
    DestroyMenu(small);

    // Shown and chosen as a person does: Properties, then the dialog.
    ASSERT_EQ(::chmod(picture.c_str(), 0640), 0);
    // A fixed time with no fraction of a second lets the dialog's text be compared exactly. Both
    // the access and the modification time are set.
    const timespec times[2] = {{1588328430, 0}, {1588328430, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, picture.c_str(), times, 0), 0);
    HWND owner = ownerWindow();
    // The person waits until the menu shows, then picks Properties.
    QTimer picker;
    int looks = 0;
    // TrackPopupMenu does not return until the menu closes, so the choice has to come from a timer
    // that runs inside its event loop. The handler looks for a visible menu on each tick and does
    // nothing until there is one.
    QObject::connect(&picker, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* m = qobject_cast<QMenu*>(w);
            if (!m || !m->isVisible()) continue;
            picker.stop();
            m->grab().save(QString::fromStdString(screenshots() + "/shell_context_menu.png"));
            // The text is compared with its ampersand, which marks the shortcut letter and is part
            // of what text() returns.
            for (QAction* a : m->actions())
                if (a->text() == QStringLiteral("P&roperties")) a->trigger();
            m->close();
            return;
        }
        // A menu that never shows ends the wait rather than the test run.
        if (++looks > 250) {
            picker.stop();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMenu*>(w)) m->close();
        }
    });
    picker.start(20);
    // With TPM_RETURNCMD the chosen id is returned instead of being sent to the owner window, and
    // 0 would mean that nothing was chosen.
    const int chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, 60, 60, 0, owner, nullptr);
    ASSERT_EQ(chosen, int(1 + KV_CMD_PROPERTIES));
    std::map<std::string, std::string> shown;
    // Called with the open dialog in place of a person: it collects each named label's text under
    // its object name, takes a picture and accepts. Accepting is what lets InvokeCommand return.
    kvShellSetDialogAnswerer([&](QDialog& d) {
        for (QLabel* l : d.findChildren<QLabel*>())
            if (!l->objectName().isEmpty()) shown[l->objectName().toStdString()] = l->text().toStdString();
        d.resize(420, 260);
        d.grab().save(QString::fromStdString(screenshots() + "/shell_properties.png"));
        d.accept();
    });
    // Subtracting the first id turns the menu id back into an offset, and a mask of 0 allows the
    // dialog.
    EXPECT_EQ(invoke(menu, UINT(chosen - 1), 0, owner), S_OK);
    kvShellSetDialogAnswerer({});
    // The date tool formats the same moment in the machine's time zone, so the expectation holds
    // wherever the test runs.
    const auto [modified, status] = capture({"date", "-d", "@1588328430", "+%Y-%m-%d %H:%M:%S"});
    EXPECT_EQ(shown["name"], "picture.png");
    EXPECT_EQ(shown["folder"], root);
    EXPECT_NE(shown["type"].find("(image/png)"), std::string::npos) << shown["type"];
    EXPECT_EQ(shown["size"], "8 bytes");
    EXPECT_EQ(shown["modified"], modified);
    // Searching backwards from position 0 makes this a test of the beginning only; what follows
    // the comma depends on who runs the test.
    EXPECT_EQ(shown["permissions"].rfind("rw-r----- (0640), ", 0), 0u) << shown["permissions"];
    DestroyWindow(owner);
    DestroyMenu(popup);
    menu->Release();
}

// Carries files through the menu commands in sequence; each step starts from the files the one
// before left, so the order of the blocks matters.
TEST_F(UserFolders, CopyCutPasteRenameAndDeleteChangeTheFilesAsTheDesktopSeesThem)
{
    fs::create_directories(root + "/Album/Inner");
    std::ofstream(root + "/one.txt") << "one";
    std::ofstream(root + "/two.txt") << "two";
    std::ofstream(root + "/Album/one.txt") << "older";
    {
        // The copied item and its menu are released before the paste, so the paste relies on the
        // clipboard and not on the object that made the copy.
        Item one(root, "one.txt");
        IContextMenu* m = one.menu();
        EXPECT_EQ(invoke(m, KV_CMD_COPY), S_OK);
        m->Release();
    }
    {
        // A folder takes the copied file; the name taken gets a name of its own.
        Item album(root, "Album");
        IContextMenu* m = album.menu();
        HMENU popup = CreatePopupMenu();
        m->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL);
        // For a file this entry is grey; for a folder with a copied file waiting it must be
        // enabled.
        EXPECT_EQ(GetMenuState(popup, 1 + KV_CMD_PASTE, MF_BYCOMMAND) & MF_GRAYED, 0u);
        DestroyMenu(popup);
        EXPECT_EQ(invoke(m, KV_CMD_PASTE), S_OK);
        m->Release();
    }
    EXPECT_TRUE(fs::exists(root + "/one.txt"));
    // The older file keeps its name and content, and the copy goes beside it as "one (2).txt".
    EXPECT_EQ(read(root + "/Album/one.txt"), "older");
    EXPECT_EQ(read(root + "/Album/one (2).txt"), "one");
    {
        Item two(root, "two.txt");
        IContextMenu* m = two.menu();
        EXPECT_EQ(invoke(m, KV_CMD_CUT), S_OK);
        m->Release();
        Item inner(root + "/Album", "Inner");
        m = inner.menu();
        EXPECT_EQ(invoke(m, KV_CMD_PASTE), S_OK);
        // Cut files move once: the clipboard holds nothing more to paste.
        EXPECT_EQ(invoke(m, KV_CMD_PASTE), S_FALSE);
        m->Release();
    }
    // After a cut the source is gone, where after the copy above it stayed.
    EXPECT_FALSE(fs::exists(root + "/two.txt"));
    EXPECT_EQ(read(root + "/Album/Inner/two.txt"), "two");

    // Rename asks for the new name; a taken name changes nothing.
    struct Rename {
        // What is typed, whether the dialog is accepted, the expected result and the file that
        // must exist afterwards. Only the last row succeeds, so the earlier ones all start from
        // "one.txt".
        const char* typed;
        bool accept;
        HRESULT result;
        const char* exists;
    } renames[] = {{"Album", true, HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), "one.txt"},
                   {"other.txt", false, S_FALSE, "one.txt"},
                   {"../escape.txt", true, E_INVALIDARG, "one.txt"},
                   {"first.txt", true, S_OK, "first.txt"}};
    for (const Rename& r : renames) {
        Item one(root, fs::exists(root + "/one.txt") ? "one.txt" : "first.txt");
        IContextMenu* m = one.menu();
        // Set anew for each row, because it refers to that row's data. The dialog must open with
        // the current name filled in before the new one is typed.
        kvShellSetDialogAnswerer([&](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>(QStringLiteral("newName"));
            ASSERT_TRUE(edit);
            EXPECT_EQ(edit->text(), QStringLiteral("one.txt"));
            edit->setText(QString::fromUtf8(r.typed));
            r.accept ? d.accept() : d.reject();
        });
        EXPECT_EQ(invoke(m, KV_CMD_RENAME, 0), r.result) << r.typed;
        EXPECT_TRUE(fs::exists(root + "/" + r.exists)) << r.typed;
        m->Release();
    }
    kvShellSetDialogAnswerer({});
    // A name with a path in it must not move the file to another place.
    EXPECT_FALSE(fs::exists(root + "/escape.txt"));

    // The folder renames an item by its id and hands out the new one.
    {
        Item inner(root + "/Album", "Inner");
        LPITEMIDLIST renamed = nullptr;
        // The flag is both question and answer: the folder clears what does not apply, so it must
        // still be set after the call.
        ULONG a = SFGAO_CANRENAME;
        LPCITEMIDLIST one = inner.id;
        inner.folder->GetAttributesOf(1, &one, &a);
        EXPECT_EQ(a, SFGAO_CANRENAME);
        // The new id belongs to the caller, who frees it; the old one still belongs to the Item
        // and no longer names an existing folder.
        EXPECT_EQ(inner.folder->SetNameOf(nullptr, inner.id, u"Renamed", 0, &renamed), S_OK);
        STRRET r{};
        char text[MAX_PATH] = {};
        inner.folder->GetDisplayNameOf(renamed, SHGDN_FORPARSING, &r);
        StrRetToBufA(&r, renamed, text, sizeof text);
        EXPECT_EQ(std::string(text), root + "/Album/Renamed");
        EXPECT_TRUE(fs::exists(root + "/Album/Renamed/two.txt"));
        // A slash would make the name a path, so it is refused. The output pointer may be null
        // when the new id is not wanted.
        EXPECT_EQ(inner.folder->SetNameOf(nullptr, renamed, u"a/b", 0, nullptr), E_INVALIDARG);
        CoTaskMemFree(renamed);
    }

    // Delete at its offset moves the file into the trash the desktop lists.
    {
        Item first(root, "first.txt");
        IContextMenu* m = first.menu();
        EXPECT_EQ(invoke(m, KV_CMD_DELETE), S_OK);
        m->Release();
    }
    EXPECT_FALSE(fs::exists(root + "/first.txt"));
    // The trash lies in the data folder that SetUp redirected, so the user's own trash is not
    // touched.
    EXPECT_TRUE(fs::exists(root + "/data/Trash/files/first.txt"));
    const auto [listing, status] = capture({"gio", "trash", "--list"});
    // Where the tool cannot run or list the trash, the check of the files above has to do.
    if (status == 0) EXPECT_NE(listing.find("first.txt"), std::string::npos) << listing;
}

// Replaces the mail program with a script that stores the address it receives, then sends messages
// through the loaded MAPI module and takes the stored address apart.
TEST_F(UserFolders, MailGoesToTheDesktopsMailProgramWithOneAttachmentPerFile)
{
    // The desktop's mail program is a test handler of mailto: addresses that
    // keeps the address it is given; the desktop is a plain one with a display.
    const std::string kept = root + "/mailto.txt";
    std::ofstream(root + "/bin/kv-test-mail") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << kept << "'\n";
    fs::permissions(root + "/bin/kv-test-mail", fs::perms::owner_all);
    std::ofstream(root + "/data/applications/kv-test-mail.desktop")
        << "[Desktop Entry]\nType=Application\nName=Mail\nExec=" << root
        << "/bin/kv-test-mail %u\nMimeType=x-scheme-handler/mailto;\n";
    std::ofstream(root + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/mailto=kv-test-mail.desktop\n";
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DE", "BROWSER"}) ::unsetenv(v);
    ::setenv("DISPLAY", ":kv-test", 1);

    ::setenv("PATH", (root + "/bin").c_str(), 1);
    // The handler is already set up at this point; only the system's folders are missing from
    // PATH, and that is enough for mail to count as not available.
    EXPECT_EQ(kvShellMailMapi(), 0u) << "no mail program on the path";
    ::setenv("PATH", (root + "/bin:/usr/bin:/bin").c_str(), 1);
    ASSERT_EQ(kvShellMailMapi(), 1u);

    HMODULE module = LoadLibraryA(kvShellMapiModulePath().c_str());
    ASSERT_TRUE(module);
    const auto send = kvProcAs<LPMAPISENDMAIL>(GetProcAddress(module, "MAPISendMail"));
    ASSERT_TRUE(send);
    // The space, ampersand and percent sign would split or damage the address's query if they were
    // not escaped.
    const std::string a = root + "/Summer & sea 100%.jpg", b = root + "/notes.txt";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    fs::create_directories(root + "/Folder");
    // Not const, because the MAPI structures take pointers to writable characters.
    std::string missing = root + "/gone.jpg", folder = root + "/Folder";

    // The failing rows cover a missing file beside a good one, a folder as attachment and a
    // recipient that reads like a command line option. One bad file is enough to stop the whole
    // message.
    struct Case {
        std::vector<std::string> files;
        std::vector<std::pair<ULONG, std::string>> recipients;
        const char* subject;
        ULONG result;
        std::string address; // the mailto: address's path
    } cases[] = {
        {{a, b}, {}, nullptr, SUCCESS_SUCCESS, ""},
        {{a}, {{MAPI_TO, "SMTP:someone@example.org"}}, "Holiday", SUCCESS_SUCCESS, "someone@example.org"},
        {{a, missing}, {}, nullptr, MAPI_E_ATTACHMENT_NOT_FOUND, ""},
        {{folder}, {}, nullptr, MAPI_E_ATTACHMENT_NOT_FOUND, ""},
        {{a}, {{MAPI_TO, "--utf8"}}, nullptr, MAPI_E_INVALID_RECIPS, ""},
    };
    for (Case& c : cases) {
        // Without this, a failing case would find the address that an earlier one stored.
        fs::remove(kept);
        std::vector<MapiFileDesc> files;
        // The structures only point into the strings of the case, which stay in place until the
        // send is done. The position 0xFFFFFFFF says that the attachment has no place within the
        // text.
        for (std::string& f : c.files) files.push_back({0, 0, 0xFFFFFFFFu, f.data(), nullptr, nullptr});
        std::vector<MapiRecipDesc> recips;
        for (auto& [kind, address] : c.recipients) recips.push_back({0, kind, nullptr, address.data(), 0, nullptr});
        MapiMessage m{};
        m.lpszSubject = const_cast<LPSTR>(c.subject);
        m.nFileCount = ULONG(files.size());
        m.lpFiles = files.data();
        m.nRecipCount = ULONG(recips.size());
        // Zero recipients go with a null list; the message is then left for the person to address.
        m.lpRecips = recips.empty() ? nullptr : recips.data();
        EXPECT_EQ(send(0, 0, &m, MAPI_LOGON_UI | MAPI_DIALOG, 0), c.result) << c.files.front();
        if (c.result != SUCCESS_SUCCESS) {
            EXPECT_FALSE(fs::exists(kept)) << "nothing reaches the mail program";
            continue;
        }
        // The mail program gets one attachment per file, as the files are named.
        const QUrl url(QString::fromStdString(read(kept)));
        EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(url.path().toStdString(), c.address);
        const QUrlQuery query(url);
        std::vector<std::string> attached;
        // The key "attach" is repeated for each file, so all its values are collected and compared
        // in order. Decoding them must give the exact paths back.
        for (const QString& v : query.allQueryItemValues(QStringLiteral("attach"), QUrl::FullyDecoded))
            attached.push_back(v.toStdString());
        EXPECT_EQ(attached, c.files);
        // A subject that was not given reads as an empty string.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded).toStdString(),
                  c.subject ? c.subject : "");
    }
    FreeLibrary(module);
}

} // namespace
