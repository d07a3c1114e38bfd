// INI files are edited by hand and shipped by others: any content must parse
// without harm, and a key written afterwards must read back.
#include "win/profile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scratch.h"

// Every input costs registry or file operations: a short replay.
extern "C" const int KvFuzzReplayRuns = 150;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One scratch file per run, on a memory-backed file system where there is one.
    static const kvfuzz::Scratch scratch;
    static const std::string path = scratch.path("fuzz.ini");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    char buf[4096];
    GetPrivateProfileSectionNamesA(buf, sizeof buf, path.c_str());
    for (const char* s = buf; *s; s += std::strlen(s) + 1) {
        char keys[2048];
        GetPrivateProfileStringA(s, nullptr, "", keys, sizeof keys, path.c_str());
        for (const char* k = keys; *k; k += std::strlen(k) + 1) {
            char value[256];
            GetPrivateProfileStringA(s, k, "", value, sizeof value, path.c_str());
        }
    }
    if (!WritePrivateProfileStringA("Fuzz", "Key", "Value", path.c_str())) return 0;
    char value[16];
    GetPrivateProfileStringA("Fuzz", "Key", "", value, sizeof value, path.c_str());
    if (std::strcmp(value, "Value") != 0) std::abort();
    return 0;
}
