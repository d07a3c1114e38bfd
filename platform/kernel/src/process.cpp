// Child processes over posix_spawn with argument vectors; the environment.
#include "file_handles.h"
#include "kernel_objects.h"
#include "path_error.h"
#include "utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Starts child programs with posix_spawn and presents them through Win32 process calls, next to
// environment and command-line helpers. CreateProcessA splits its command line into an argument
// vector, while kvCreateProcessArgv takes one ready-made; both end in spawn, which resolves the
// program, launches it and starts a detached reaper thread. The reaper and the handle calls share
// one ProcessObj, whose exit state is guarded by kv::waitMutex(). The reaper fills in the exit
// code, marks the object done and wakes waiters through kv::waitCv(). kvQuoteArgument produces
// text that kvSplitCommandLine turns back into the same argument.
extern char** environ;

namespace {

// One child process, shared by its handles and the reaper thread. It becomes signaled when reap
// sets done and stays so, because nothing resets the flag. The pid is stored before the reaper
// starts and before a handle exists, and does not change afterwards.
struct ProcessObj : kv::Waitable {
    ProcessObj() : Waitable(kv::ObjType::Process) {}
    bool signaled(DWORD) const override { return done; }
    // Fields under waitMutex().
    pid_t pid = 0;
    bool done = false;
    // Set by TerminateProcess so that reap reports terminateCode instead of the status of the
    // SIGKILL that ended the child.
    bool terminated = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD terminateCode = 0;
};

// stat follows symbolic links, so a link to a program counts. The regular-file test is needed
// because folders usually carry the execute bit too.
bool isExecutableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The entry of path's folder whose name matches path's file name
// case-insensitively ("" when none).
std::string caseInsensitiveMatch(const std::string& path)
{
    auto slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string wanted = kv::foldCase(path.substr(slash == std::string::npos ? 0 : slash + 1));
    DIR* dir = opendir(folder.c_str());
    if (!dir) return {};
    std::string best;
    // readdir returns names in no fixed order, so the smallest in byte order wins and the choice
    // is repeatable: with both "Tool" and "tool" present, "Tool" is taken.
    while (dirent* e = readdir(dir))
        if (kv::foldCase(e->d_name) == wanted && (best.empty() || best > e->d_name)) best = e->d_name;
    closedir(dir);
    // The root folder is dropped before joining, otherwise "/x" would come back as "//x".
    return best.empty() ? std::string() : (folder == "/" ? "" : folder) + "/" + best;
}

// The length must exceed 4, so a file named just ".exe" does not count and cutting the extension
// cannot leave an empty name.
bool endsWithExe(const std::string& s)
{
    return s.size() > 4 && kv::foldCase(s.substr(s.size() - 4)) == ".exe";
}

// The program file for a path or a bare name; "" with the last error set.
std::string resolveProgram(const std::string& given)
{
    std::string name = kvNativePath(given.c_str());
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return {};
    }
    std::vector<std::string> candidates;
    // Adds the name as given and then without ".exe", so "tool.exe" tries "tool.exe" first and
    // "tool" second in the same folder.
    auto addForms = [&](const std::string& p) {
        candidates.push_back(p);
        if (endsWithExe(p)) candidates.push_back(p.substr(0, p.size() - 4)); // programs carry no extension here
    };
    // A name with a slash is tried only where it points. A bare name is looked up in the module
    // folder first and then along PATH, in PATH order.
    if (name.find('/') != std::string::npos) {
        addForms(name);
    } else {
        addForms(std::string(kvModuleFolder()) + "/" + name);
        const char* path = getenv("PATH");
        std::stringstream dirs(path ? path : "/usr/bin:/bin");
        std::string dir;
        while (std::getline(dirs, dir, ':'))
            if (!dir.empty() && dir[0] == '/') // never the current folder
                addForms(dir + "/" + name);
    }
    // Exact spellings are tried across all candidates before case is ignored, so an exact match
    // late in PATH beats a differently spelled one in an earlier folder.
    for (auto& c : candidates)
        if (isExecutableFile(c)) return c;
    for (auto& c : candidates) {
        std::string match = caseInsensitiveMatch(c);
        if (!match.empty() && isExecutableFile(match)) return match;
    }
    struct stat st;
    for (auto& c : candidates) {
        if (::stat(c.c_str(), &st) == 0) {
            SetLastError(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : ERROR_ACCESS_DENIED);
            return {};
        }
    }
    // For a name with a folder part, pathError tells a missing file from a missing folder. A bare
    // name was searched for in several places, so it has no single folder to blame.
    SetLastError(name.find('/') != std::string::npos ? kv::pathError(ENOENT, name) : ERROR_FILE_NOT_FOUND);
    return {};
}

// Runs on its own detached thread and blocks until the child ends. The shared_ptr is taken by
// value, so the object outlives handles that are closed while the child still runs.
void reap(std::shared_ptr<ProcessObj> p)
{
    int status = 0;
    pid_t r;
    // A signal delivered to this thread can interrupt waitpid with EINTR before the child has
    // ended, so the wait is repeated.
    do r = waitpid(p->pid, &status, 0);
    while (r < 0 && errno == EINTR);
    {
        // done and exitCode change under one lock, so a reader that sees done also sees the final
        // code. A requested termination outranks the real status, and another signal death maps to
        // 128 plus the signal number, for example 128 + 11 = 139 for SIGSEGV.
        std::lock_guard g(kv::waitMutex());
        p->done = true;
        if (r < 0)
            p->exitCode = 0; // reaped elsewhere; the status is lost
        else if (p->terminated)
            p->exitCode = p->terminateCode;
        else if (WIFEXITED(status))
            p->exitCode = static_cast<DWORD>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            p->exitCode = static_cast<DWORD>(128 + WTERMSIG(status));
    }
    // Notifying after the lock is released lets woken waiters take the mutex without first
    // blocking on this thread.
    kv::waitCv().notify_all();
}

// Common end of both creation calls. A null envp passes on this process's environment, and a null
// stdFds or a negative entry leaves that standard stream as inherited. A null pi starts the child
// without handing out handles.
BOOL spawn(const std::string& program, const std::vector<std::string>& args, char* const* envp, LPCSTR currentDirectory,
           const int stdFds[3], LPPROCESS_INFORMATION pi)
{
    std::string path = resolveProgram(program);
    if (path.empty()) return FALSE;
    std::string cwd;
    // Checked here so that a bad folder is reported as ERROR_DIRECTORY; a failure inside
    // posix_spawn could not be told from a problem with the program itself.
    if (currentDirectory && *currentDirectory) {
        cwd = kvNativePath(currentDirectory);
        struct stat st;
        if (::stat(cwd.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }
    // The vector holds pointers into args and path, so neither may change before posix_spawn
    // returns. The closing null pointer ends the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>(path.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    for (int k = 0; k < 3; ++k)
        if (stdFds && stdFds[k] >= 0) posix_spawn_file_actions_adddup2(&actions, stdFds[k], k);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling whatever this process set.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // The two signal sets take effect only when these flags are set.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto proc = std::make_shared<ProcessObj>();
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp ? envp : environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn returns its error number instead of setting errno, so rc is what gets
        // translated.
        SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : kvErrorFromErrno(rc));
        return FALSE;
    }
    proc->pid = pid;
    // The pid has to be stored before this point, since the new thread waits on it at once.
    std::thread(reap, proc).detach();
    if (pi) {
        // Both handles refer to the same object, so waiting on hThread also waits for the process
        // to end. They are separate handles, and the caller closes each one.
        pi->hProcess = kv::addHandle(proc);
        pi->hThread = kv::addHandle(proc);
        pi->dwProcessId = static_cast<DWORD>(pid);
        pi->dwThreadId = static_cast<DWORD>(pid);
    } else {
        // Nobody can wait for it; the reaper still collects it.
    }
    return TRUE;
}

std::shared_ptr<ProcessObj> processOf(HANDLE h)
{
    return kv::findAs<ProcessObj>(h, kv::ObjType::Process);
}

} // namespace

// Splits a command line into the program and its arguments; null or blank input gives an empty
// vector. The first word follows simpler rules than the rest, because backslashes in a program
// path are plain characters.
std::vector<std::string> kvSplitCommandLine(const char* commandLine)
{
    std::vector<std::string> args;
    if (!commandLine) return args;
    const char* p = commandLine;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (blank(*p)) ++p;
    if (!*p) return args;
    // The program: quotes group, no escapes.
    {
        std::string prog;
        bool quoted = false;
        // A blank ends the program name only outside quotes: "my app" in quotes is one word, while
        // the same text unquoted yields "my" and leaves "app" as the first argument.
        while (*p && (quoted || !blank(*p))) {
            if (*p == '"')
                quoted = !quoted;
            else
                prog += *p;
            ++p;
        }
        args.push_back(prog);
    }
    for (;;) {
        while (blank(*p)) ++p;
        if (!*p) break;
        // The argument is stored even if nothing is added to it, so a pair of quotes on its own
        // produces an empty argument.
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || !blank(*p))) {
            if (*p == '\\') {
                size_t n = 0;
                while (*p == '\\') {
                    ++n;
                    ++p;
                }
                // Backslashes are special only directly before a quote, where each pair gives one
                // backslash. With 3 before a quote, 3 / 2 = 1 backslash is kept and the odd one
                // makes the quote literal. With 2, one is kept and the quote is left for the code
                // below to treat as a delimiter.
                if (*p == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++p;
                    }
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (*p == '"') {
                // A doubled quote inside a quoted stretch is one literal quote, and the stretch
                // goes on.
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
                continue;
            }
            arg += *p++;
        }
        args.push_back(arg);
    }
    return args;
}

// The inverse of the argument rules in kvSplitCommandLine. Text without blanks or quotes is
// returned unchanged, even with backslashes, because those are literal when no quote follows. An
// empty argument must be quoted or it would vanish from the line.
std::string kvQuoteArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\r\"") == std::string::npos) return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // The pending backslashes now stand before a quote, so they are doubled and one more
            // escapes the quote: one backslash and a quote become three backslashes and a quote.
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // Trailing backslashes meet the closing quote, so they are doubled; otherwise the last one
    // would escape it and the argument would run on.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

// Passes the arguments to the child one by one, without a round trip through command-line quoting.
// If argv is null or empty, the path serves as argv[0].
BOOL kvCreateProcessArgv(LPCSTR path, const char* const* argv, LPCSTR currentDirectory,
                         LPPROCESS_INFORMATION lpProcessInformation)
{
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> args;
    for (const char* const* a = argv; a && *a; ++a) args.emplace_back(*a);
    if (args.empty()) args.emplace_back(path);
    return spawn(path, args, nullptr, currentDirectory, nullptr, lpProcessInformation);
}

BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                           BOOL, DWORD, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation)
{
    std::vector<std::string> args = kvSplitCommandLine(lpCommandLine);
    std::string program;
    // An application name decides which file runs, but the command line still supplies the
    // arguments, so argv[0] may differ from the program. Without it, the first word of the command
    // line is the program.
    if (lpApplicationName && *lpApplicationName) {
        program = lpApplicationName;
        if (args.empty()) args.push_back(program);
    } else if (!args.empty()) {
        program = args[0];
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> envStrings;
    std::vector<char*> env;
    if (lpEnvironment) {
        // The block is a run of zero-terminated strings closed by an empty one, so the loop steps
        // over each string and its terminator.
        for (const char* e = static_cast<const char*>(lpEnvironment); *e; e += std::strlen(e) + 1)
            envStrings.emplace_back(e);
        // Pointers are taken only after envStrings is complete, because growth would move the
        // strings and leave earlier pointers dangling.
        for (auto& s : envStrings) env.push_back(s.data());
        env.push_back(nullptr);
    }
    int fds[3] = {-1, -1, -1};
    if (lpStartupInfo && (lpStartupInfo->dwFlags & STARTF_USESTDHANDLES)) {
        HANDLE hs[3] = {lpStartupInfo->hStdInput, lpStartupInfo->hStdOutput, lpStartupInfo->hStdError};
        // A null or invalid handle keeps -1, which makes spawn leave that stream alone.
        for (int k = 0; k < 3; ++k)
            if (hs[k] && hs[k] != INVALID_HANDLE_VALUE) fds[k] = kv::fileDescriptor(hs[k]);
    }
    return spawn(program, args, lpEnvironment ? env.data() : nullptr, lpCurrentDirectory, fds, lpProcessInformation);
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode)
{
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hProcess == GetCurrentProcess()) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto p = processOf(hProcess);
    if (!p) return FALSE;
    // The lock keeps done and exitCode consistent with each other while the reaper may be writing
    // them.
    std::lock_guard g(kv::waitMutex());
    *lpExitCode = p->done ? p->exitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode)
{
    // _exit ends the process at once, without exit handlers or static destructors, unlike
    // ExitProcess below.
    if (hProcess == GetCurrentProcess()) _exit(static_cast<int>(uExitCode));
    auto p = processOf(hProcess);
    if (!p) return FALSE;
    std::lock_guard g(kv::waitMutex());
    if (p->done) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The reaper needs the lock held here before it can publish a result, so it finds the flag and
    // the code already set when it records this kill.
    p->terminated = true;
    p->terminateCode = uExitCode;
    kill(p->pid, SIGKILL); // the pid stays ours until the reaper collects it
    return TRUE;
}

// Runs exit handlers and static destructors first. The parent sees only the low 8 bits of the
// code, so 256 arrives as 0.
void WINAPI ExitProcess(UINT uExitCode)
{
    std::exit(static_cast<int>(uExitCode));
}

DWORD WINAPI GetProcessId(HANDLE Process)
{
    if (Process == GetCurrentProcess()) return GetCurrentProcessId();
    auto p = processOf(Process);
    return p ? static_cast<DWORD>(p->pid) : 0;
}

LPSTR WINAPI GetCommandLineA()
{
    // Built once, on the first call, and kept for the life of the process, so callers share one
    // writable buffer.
    static std::string line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string out;
        size_t start = 0;
        bool first = true;
        while (start < all.size()) {
            size_t end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            std::string arg = all.substr(start, end - start);
            if (!first) out += ' ';
            // The program name is left bare when it has no blanks, because the splitter applies no
            // escapes to the first word. Later arguments are quoted whenever they need it.
            out += first && arg.find_first_of(" \t") == std::string::npos ? arg : kvQuoteArgument(arg);
            first = false;
            start = end + 1;
        }
        return out;
    }();
    return line.data();
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize)
{
    if (!lpName || !*lpName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* v = getenv(lpName);
    if (!v) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return kvCopyOut(v, lpBuffer, nSize);
}

// A null value removes the variable, while an empty string keeps it with an empty value. A name
// containing '=' is refused, as it could not be told from the start of the value.
BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue)
{
    if (!lpName || !*lpName || std::strchr(lpName, '=')) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int rc = lpValue ? setenv(lpName, lpValue, 1) : unsetenv(lpName);
    if (rc != 0) {
        SetLastError(kvErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize)
{
    if (!lpSrc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string in = lpSrc, out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%') {
            size_t end = in.find('%', i + 1);
            // An unknown name stays as written, and its closing '%' may open the next one: in
            // "%A%B%" with only B set, the result is "%A" followed by the value of B. An empty
            // pair "%%" is copied as it is.
            if (end != std::string::npos && end > i + 1) {
                std::string name = in.substr(i + 1, end - i - 1);
                if (const char* v = getenv(name.c_str())) {
                    out += v;
                    i = end;
                    continue;
                }
            }
        }
        out += in[i];
    }
    // A buffer that is too small is left untouched. The return value is the size needed with the
    // terminator, so a caller can ask first and allocate afterwards.
    if (lpDst && nSize > out.size()) std::memcpy(lpDst, out.c_str(), out.size() + 1);
    return static_cast<DWORD>(out.size() + 1);
}

UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT)
{
    if (!lpCmdLine) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // CreateProcessA takes a writable command line, hence the copy.
    std::string line = lpCmdLine;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        DWORD err = GetLastError();
        if (err == ERROR_BAD_EXE_FORMAT) return ERROR_BAD_FORMAT;
        return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_ACCESS_DENIED ? err : 0;
    }
    // Closing both handles does not affect the child; the reaper holds its own reference and still
    // collects it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // WinExec reports success with a value above 31, and smaller values are error codes.
    return 33;
}
