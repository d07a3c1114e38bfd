// Starting the desktop's programs: the opener for files and addresses and
// the browser for help pages, always by argv and never through a shell.
#include "win/htmlhelp.h"
#include "win/mapi.h"
#include "win/profile.h"
#include "win/module.h"
#include "win/shell_testing.h"

#include <QProcess>
#include <QStringList>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

KvSpawnHook& spawnHook()
{
    static KvSpawnHook hook;
    return hook;
}

// Exit status of a started program, -1 when it could not start.
constexpr int kOpenerAnswerMs = 3000;

int runAndWait(const std::vector<std::string>& argv)
{
    if (argv.empty()) return -1;
    if (spawnHook()) return spawnHook()(argv) ? 0 : 1;
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    // The opener's answer comes at once when it hands the file to a program;
    // one that is still running after a while is the program showing it (an
    // editor in a terminal): opened. Its end is collected aside, so that the
    // caller's window does not wait for the program to be closed.
    int status = 0;
    for (int waited = 0; waited < kOpenerAnswerMs; waited += 20) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::thread([pid] {
        int ignored = 0;
        while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {}
    }).detach();
    return 0;
}

std::string slashes(std::string s)
{
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// An address with a scheme ("https:", "mailto:", "file:") rather than a path.
bool isAddress(const std::string& s)
{
    size_t colon = s.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(s[i])) && s[i] != '+' && s[i] != '-' && s[i] != '.') return false;
    return std::isalpha(static_cast<unsigned char>(s[0])) != 0;
}

HINSTANCE result(INT_PTR code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

// A file URL of an absolute path, with the characters that URLs reserve escaped.
std::string fileUrl(const fs::path& p)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : p.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Help that cannot be shown says so, once a run: the person learns where the
// pages are and can open them another way; later requests stay quiet.
void tellNoOpener(HWND owner, const fs::path& page)
{
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    const std::string text = "The help page cannot be shown: no program to open it was found "
                             "(the desktop's opener, xdg-open, is missing or failed).\n\n"
                             "The page is:\n" +
                             page.string();
    MessageBoxA(owner == GetDesktopWindow() ? nullptr : owner, text.c_str(), "Help", MB_OK | MB_ICONINFORMATION);
}

// The page a help context maps to in the folder's contexts.txt, or empty.
std::string pageOfContext(const fs::path& folder, DWORD_PTR context)
{
    std::ifstream in(folder / "contexts.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // "number page", the page name running to the end of the line.
        std::istringstream words(line);
        unsigned long long id = 0;
        if (!(words >> id) || id != context) continue;
        std::string page;
        std::getline(words >> std::ws, page);
        while (!page.empty() && std::isspace(static_cast<unsigned char>(page.back()))) page.pop_back();
        if (!page.empty()) return page;
    }
    return {};
}

} // namespace

BOOL kvRunProgram(const std::vector<std::string>& argv)
{
    return runAndWait(argv) == 0;
}

BOOL kvStartProgram(const std::vector<std::string>& argv)
{
    if (argv.empty()) return FALSE;
    if (spawnHook()) return spawnHook()(argv);
    QStringList args;
    for (size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
    return QProcess::startDetached(QString::fromStdString(argv[0]), args);
}

void kvShellSetSpawnHook(KvSpawnHook hook)
{
    spawnHook() = std::move(hook);
}

KV_EXTERN_C
{
    HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                                   INT)
    {
        std::string verb = lpOperation ? lpOperation : "";
        for (char& c : verb) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!verb.empty() && verb != "open") return result(SE_ERR_NOASSOC);
        // The opener takes one target; arguments for it would need a command line.
        if (lpParameters && *lpParameters) return result(SE_ERR_NOASSOC);
        std::string file = slashes(lpFile ? lpFile : "");
        if (file.empty()) return result(SE_ERR_FNF);
        std::error_code ec;
        fs::path dir = lpDirectory && *lpDirectory ? fs::path(slashes(lpDirectory)) : fs::path();
        if (!dir.empty() && !fs::is_directory(dir, ec)) return result(SE_ERR_PNF);
        std::string target = file;
        if (!isAddress(file)) {
            fs::path p(file);
            // A relative name is taken in the working folder given, else in the current one.
            if (p.is_relative()) p = (dir.empty() ? fs::current_path(ec) : dir) / p;
            if (!fs::exists(p, ec)) return result(SE_ERR_FNF);
            target = fs::absolute(p, ec).lexically_normal().string();
        }
        int status = runAndWait({"xdg-open", target});
        // xdg-open: 2 the file is missing, 3 no opener, 4 the opener failed.
        if (status == 0) return result(42);
        return result(status == 2 ? SE_ERR_FNF : SE_ERR_NOASSOC);
    }

    HWND WINAPI HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData)
    {
        if (uCommand == HH_INITIALIZE) {
            if (dwData) *reinterpret_cast<DWORD_PTR*>(dwData) = 1;
            return nullptr;
        }
        if (uCommand == HH_UNINITIALIZE || uCommand == HH_CLOSE_ALL || !pszFile) return nullptr;
        std::string file = slashes(pszFile);
        std::string topic;
        if (size_t sep = file.find("::"); sep != std::string::npos) {
            topic = file.substr(sep + 2);
            file.resize(sep);
        }
        std::error_code ec;
        fs::path folder(file);
        if (!fs::is_directory(folder, ec)) return nullptr;
        switch (uCommand) {
        case HH_DISPLAY_TOPIC:
            if (dwData) topic = reinterpret_cast<const char*>(dwData);
            if (topic.empty()) topic = "index.html";
            break;
        case HH_DISPLAY_TOC:
        case HH_DISPLAY_INDEX:
        case HH_DISPLAY_SEARCH: topic = "index.html"; break;
        case HH_HELP_CONTEXT: topic = pageOfContext(folder, dwData); break;
        default: return nullptr;
        }
        while (!topic.empty() && topic.front() == '/') topic.erase(0, 1);
        if (topic.empty()) return nullptr;
        fs::path page = (folder / topic).lexically_normal();
        // The page must lie inside the help folder.
        fs::path base = folder.lexically_normal();
        auto rel = page.lexically_relative(base);
        if (rel.empty() || *rel.begin() == "..") return nullptr;
        if (!fs::is_regular_file(page, ec)) return nullptr;
        const fs::path shown = fs::absolute(page, ec);
        if (runAndWait({"xdg-open", fileUrl(shown)}) != 0) {
            tellNoOpener(hwndCaller, shown);
            return nullptr;
        }
        return GetDesktopWindow();
    }
}

std::string kvShellMapiModulePath()
{
    return std::string(kvModuleFolder()) + "/MAPI32.DLL";
}

UINT kvShellMailMapi()
{
    return kvSimpleMailInstalled();
}
