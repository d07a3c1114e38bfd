// kvrc [-I folder]... [-D NAME[=value]]... -o out.cpp [--depfile out.d] script.rc
//
// Compiles a resource script into the C++ source of a resource library's
// directory. Errors go to stderr as "file:line: error: ..."; on any error
// nothing is written and the exit code is 1.
#include "rc_compiler.h"

#include "win/atomic_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: kvrc [-I folder]... [-D NAME[=value]]... -o out.cpp [--depfile out.d] script.rc\n");
    return 2;
}

// Written beside the target and put in its place whole (the kernel's
// replaced-whole file): a failed or killed build never leaves half a file.
bool writeFile(const std::string& path, const std::string& text)
{
    KvAtomicFile file(path);
    int err = file.open();
    if (!err) {
        file.write(text.data(), text.size());
        err = file.commit();
    }
    if (err) {
        std::fprintf(stderr, "kvrc: cannot write '%s': %s\n", path.c_str(), std::strerror(err));
        return false;
    }
    return true;
}

std::string depEscape(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    kvrc::Options options;
    std::string output, depfile, script;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const std::string& flag) -> std::string {
            if (a.size() > flag.size()) return a.substr(flag.size());
            if (i + 1 >= argc) return {};
            return argv[++i];
        };
        if (a.rfind("-I", 0) == 0) {
            std::string dir = value("-I");
            if (dir.empty()) return usage();
            options.includeDirs.push_back(dir);
        } else if (a.rfind("-D", 0) == 0) {
            std::string def = value("-D");
            if (def.empty()) return usage();
            auto eq = def.find('=');
            options.defines.emplace_back(def.substr(0, eq), eq == std::string::npos ? "1" : def.substr(eq + 1));
        } else if (a == "-o") {
            output = value("-o");
        } else if (a == "--depfile") {
            depfile = value("--depfile");
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else if (script.empty()) {
            script = a;
        } else {
            return usage();
        }
    }
    if (script.empty() || output.empty()) return usage();

    kvrc::Result result = kvrc::compileFile(script, options);
    for (const std::string& e : result.errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (!result.ok()) {
        std::error_code ec;
        std::filesystem::remove(output, ec);
        return 1;
    }
    if (!writeFile(output, kvrc::generateSource(result, script))) return 1;
    if (!depfile.empty()) {
        std::string text = depEscape(output) + ":";
        for (const std::string& d : result.dependencies) text += " " + depEscape(d);
        if (!writeFile(depfile, text + "\n")) return 1;
    }
    return 0;
}
