// Favourites are link files in a folder of the user's, which anything may
// write: any content must load as a link to an absolute path of bounded
// length without control characters, or not at all, and a link that loaded
// must save and load again unchanged.
#include "scratch.h"
#include "win/shell_link.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" const int KvFuzzReplayRuns = 1500;

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "favourite link fuzz: %s\n", what);
    std::abort();
}

// Bytes are compared as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be
// negative, fall below 0x20 and be taken for a control character.
bool clean(const char* s)
{
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7F) return false;
    return true;
}

struct Loaded {
    bool ok = false;
    std::string path, description;
};

// A file that Load refuses gives ok false and empty strings, which is a valid outcome; a missing
// object or interface, or a loaded link without a path, aborts the run.
Loaded load(const std::u16string& file)
{
    Loaded r;
    IPersistFile* persist = nullptr;
    if (FAILED(KvCreateShellLink(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) Fail("no link object");
    if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
        IShellLinkA* link = nullptr;
        if (FAILED(persist->QueryInterface(IID_IShellLinkA, reinterpret_cast<void**>(&link))))
            Fail("no link interface");
        // Zeroed, so the description reads as empty if GetDescription, whose result is not
        // checked, writes nothing.
        char path[MAX_PATH] = {}, description[2048] = {};
        // S_FALSE also counts as success for SUCCEEDED, so the result is compared with S_OK
        // itself.
        if (link->GetPath(path, MAX_PATH, nullptr, SLGP_UNCPRIORITY) != S_OK) Fail("a loaded link without a path");
        link->GetDescription(description, sizeof description);
        link->Release();
        r = {true, path, description};
    }
    persist->Release();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so every run shares one folder and two file names; "wb" empties input.LNK before the
    // new bytes go in.
    static const kvfuzz::Scratch scratch;
    static const std::string input = scratch.path("input.LNK"), again = scratch.path("again.LNK");
    static const std::u16string inputW = QString::fromStdString(input).toStdU16String(),
                                againW = QString::fromStdString(again).toStdU16String();
    if (FILE* f = std::fopen(input.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const Loaded first = load(inputW);
    if (!first.ok) return 0;
    if (first.path.empty() || first.path[0] != '/' || first.path.size() >= MAX_PATH || !clean(first.path.c_str()))
        Fail("a path that is not absolute, too long or with control characters");
    if (!clean(first.description.c_str())) Fail("a description with control characters");

    // A new object gets only the two strings, so what is saved comes from them and not from the
    // bytes of the input file.
    IShellLinkA* link = nullptr;
    if (FAILED(KvCreateShellLink(IID_IShellLinkA, reinterpret_cast<void**>(&link)))) Fail("no link object");
    if (link->SetPath(first.path.c_str()) != S_OK) Fail("a loaded path refused");
    if (link->SetDescription(first.description.c_str()) != S_OK) Fail("a loaded description refused");
    IPersistFile* persist = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist));
    // persist holds its own reference, so the object outlives this release; if the query failed,
    // persist is still null and the next check catches it.
    link->Release();
    if (!persist || persist->Save(againW.c_str(), TRUE) != S_OK) Fail("a loaded link does not save");
    persist->Release();
    // load makes another object, so the comparison tests what reached again.LNK, not what the
    // saving object still holds.
    const Loaded second = load(againW);
    if (!second.ok || second.path != first.path || second.description != first.description)
        Fail("a saved link does not load back the same");
    return 0;
}
