// The language guide file lies beside the programs and may hold anything:
// its key must be read up to the first control character and at most 255
// bytes, refused when shorter than ten, and a new key written when it cannot
// be read; the extension the registry gives for the key is checked before it
// becomes part of a file name.
//
// Input: the guide file, a zero byte, the extension stored for the key.
#include "kmf/runtime/res_loader.h"

#include "win/registry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scratch.h"

namespace {

struct Installation {
    kvfuzz::Scratch scratch;
    Installation()
    {
        setenv("KAVREN_REGISTRY", scratch.path("registry.db").c_str(), 1);
        resSetBasePath(scratch.folder().c_str());
    }
};
const Installation g_installation;

} // namespace

// Every input costs registry or file operations: a short replay.
extern "C" const int KvFuzzReplayRuns = 100;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view parts[2];
    kvfuzz::SplitAtZeros(std::string_view(reinterpret_cast<const char*>(data), size), parts, 1);
    g_installation.scratch.write("install.lng", parts[0]);

    char key[256];
    if (resReadGuideFile(key, sizeof key) == S_OK) {
        const size_t n = std::strlen(key);
        if (n < 10 || n > 255) std::abort();
        for (size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(key[i]) < 0x20) std::abort();
    }
    char small[12];
    resReadGuideFile(small, sizeof small);
    char name[256];
    if (resGetLanguageKey(name, sizeof name) != S_OK) return 0;
    const std::string extension(parts[1]);
    HKEY language = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KAVREN\\Language", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &language, nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(language, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(extension.data()),
                       static_cast<DWORD>(extension.size()));
        RegCloseKey(language);
    }
    char ext[16];
    if (resReadLanguageExt(ext, sizeof ext) == S_OK && !resIsValidExtension(ext)) std::abort();
    char path[MAX_PATH];
    if (resMakeLanguageFileName("kdrawRes", path, sizeof path) == S_OK) {
        const std::string made = path;
        if (made.rfind(g_installation.scratch.folder() + "/kdrawRes.", 0) != 0 ||
            made.find('/', 1 + made.rfind('/')) != std::string::npos)
            std::abort();
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE\\KAVREN\\Language");
    return 0;
}
