// "font.dat", the table of equivalent faces beside the core library, is a
// file any user with access to the program's folder may edit: lines of face
// names separated by commas, with either kind of line end. A substitution run
// over it must give every missing face an installed one, its name within a
// face name's room.
//
// Input: the table's bytes. The table is read from the folder of the
// program the substitution code is compiled into (this target's own).
#include "kmf/text/fonts.h"
#include "win/gdi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

extern "C" const int KvFuzzReplayRuns = 400;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "font table fuzz: %s\n", what);
    std::abort();
}

// Where the substitution code looks: beside the file it is compiled into.
const std::string& TablePath()
{
    static const std::string path = [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&KmfSubstituteFont), &info) || !info.dli_fname) Fail("no program path");
        std::string p = info.dli_fname;
        const size_t slash = p.find_last_of('/');
        p = (slash == std::string::npos ? std::string() : p.substr(0, slash + 1)) + "font.dat";
        std::atexit([] { std::remove(TablePath().c_str()); });
        return p;
    }();
    return path;
}

// Faces to ask for: the table's own names made unknown by a letter more, so
// that the table is searched for each.
std::vector<std::string> FacesOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> faces;
    std::string name;
    for (std::size_t i = 0; i <= size && faces.size() < 4; ++i) {
        const char c = i < size ? static_cast<char>(data[i]) : ',';
        if (c == ',' || c == '\n' || c == '\r' || c == 0) {
            if (!name.empty() && name.size() < LF_FACESIZE - 2) faces.push_back(name + "q");
            name.clear();
        } else {
            name.push_back(c);
        }
    }
    if (faces.empty()) faces.push_back("Frutigerq");
    return faces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        FILE* f = std::fopen(TablePath().c_str(), "wb");
        if (!f) Fail("cannot write the table");
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    KmfBeginFontSubstitution();
    for (const std::string& face : FacesOf(data, size)) {
        LOGFONTA lf{};
        lf.lfHeight = -12;
        lf.lfCharSet = ANSI_CHARSET;
        std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
        KmfSubstituteFont(&lf);
        if (!std::memchr(lf.lfFaceName, 0, LF_FACESIZE)) Fail("a face name without its end");
        if (!lf.lfFaceName[0]) Fail("an empty substitute");
    }
    KmfEndFontSubstitution();
    return 0;
}
