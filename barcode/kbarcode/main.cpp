// kbarcode [file]: the stand-alone bar-code designer. It loads the bar-code
// plug-in library from its own folder and runs the designer's export.
#include "mfc/app.h"
#include "win/module.h"
#include "win/user.h"
#include "win/user_qt.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using RunDesk = void (*)(const char*);

class CLauncherApp : public CWinApp {
public:
    CLauncherApp() : CWinApp("kbarcode") {}
};

// Gives the folder of the running program with its closing slash, so a file name can be appended
// directly: /opt/kv/kbarcode gives /opt/kv/. An empty string means the link could not be read or
// held no slash.
std::string ProgramFolder()
{
    char path[4096] = {};
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string p(path, size_t(n));
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

int Fail(const std::string& text)
{
    std::fprintf(stderr, "kbarcode: %s\n", text.c_str());
    ::MessageBoxA(nullptr, text.c_str(), "Bar Code Designer", MB_ICONSTOP | MB_OK);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Asked before QApplication is built, because its constructor ends the process when no display
    // can be opened.
    if (!kvDesktopAvailable("kbarcode")) return 1;
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kbarcode"));
    CLauncherApp app;
    app.SetCommandLine(argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: kbarcode [document.kbl]\n");
        return 2;
    }
    std::string file;
    // The document is checked here because the designer's entry point returns nothing: main could
    // not learn of a bad file from it.
    if (argc == 2) {
        file = argv[1];
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) return Fail("The document " + file + " does not exist.");
        if (!S_ISREG(info.st_mode)) return Fail(file + " is not a document file.");
        if (::access(file.c_str(), R_OK) != 0) return Fail("The document " + file + " cannot be read.");
    }
    const std::string library = ProgramFolder() + "KBarCode.ktp";
    HMODULE module = ::LoadLibraryA(library.c_str());
    if (!module) return Fail("The bar-code library " + library + " could not be loaded.");
    // The cast is unchecked, so RunDesk must keep the signature of the library's exported
    // RunBarcodeDesk.
    auto run = reinterpret_cast<RunDesk>(reinterpret_cast<void*>(::GetProcAddress(module, "RunBarcodeDesk")));
    if (!run) {
        ::FreeLibrary(module);
        return Fail("The bar-code library " + library + " has no designer.");
    }
    run(file.empty() ? nullptr : file.c_str());
    ::FreeLibrary(module);
    return 0;
}
