// Palette files are shared between users and edited by hand: any content
// must load without harm, and what a load gives must survive a save and a
// second load (names, count and the values the text form keeps).
#include "kmf/runtime/kw_palette.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A private folder for the run's two files, removed at exit.
struct Scratch {
    std::string folder;
    std::string input;
    std::string saved;
    Scratch()
    {
        // Every profile write is synced to disk; memory-backed files keep a
        // run short.
        std::string path = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path += "/kv_palette_fuzz_XXXXXX";
        if (mkdtemp(path.data())) folder = path;
        input = folder + "/input.pal";
        saved = folder + "/saved.pal";
    }
    ~Scratch() { Clean(); }
    void Clean() const
    {
        std::remove(input.c_str());
        std::remove(saved.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }
};

const Scratch& TheScratch()
{
    static const Scratch scratch;
    return scratch;
}

DWORD Native(CColor* c)
{
    tagCOLORDATALITE d;
    c->GetCDLite(&d);
    return d.value;
}

constexpr unsigned kMaxRoundTrip = 16;
constexpr std::size_t kMaxRaw = 32;

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

[[noreturn]] void Mismatch(const char* what, unsigned index, const char* first = "", const char* second = "")
{
    std::fprintf(stderr, "palette reload differs: %s (entry %u): [%s] [%s]; input:\n", what, index, first, second);
    for (std::size_t i = 0; i < g_size; ++i)
        std::fprintf(stderr, g_data[i] >= 32 && g_data[i] < 127 && g_data[i] != '\\' ? "%c" : "\\x%02x", g_data[i]);
    std::fprintf(stderr, "\n");
    TheScratch().Clean();
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The raw form is a plain loop over 4-byte groups: short files cover it.
    const bool raw = size < 9 || std::string(reinterpret_cast<const char*>(data), 9) != "[Palette]";
    if (raw && size > kMaxRaw) return 0;
    const Scratch& scratch = TheScratch();
    g_data = data;
    g_size = size;
    if (FILE* f = std::fopen(scratch.input.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    CKWPalette* first = new CKWPalette;
    first->LoadFromFile(CKString(scratch.input.c_str()));
    // Each entry saved rewrites the file: the round trip of a few dozen
    // entries covers it, without a quadratic cost per input.
    if (first->GetCount() > kMaxRoundTrip) {
        first->Release();
        return 0;
    }
    first->SaveToFile(CKString(scratch.saved.c_str()));
    CKWPalette* second = new CKWPalette;
    second->LoadFromFile(CKString(scratch.saved.c_str()));

    // A raw file keeps the top byte of each value, which the text form drops;
    // a paper colour is written through its RGB value (its CMYK getters
    // convert), so only its name is kept.
    const unsigned char type = first->GetType();
    if (first->GetName().Compare(second->GetName()) != 0)
        Mismatch("palette name", 0, first->GetName(), second->GetName());
    if (type != second->GetType()) Mismatch("palette type", 0);
    const unsigned count = first->GetCount();
    if (count != second->GetCount()) Mismatch("entry count", count);
    for (unsigned i = 0; i < count; ++i) {
        CColor* a = first->GetColor(static_cast<LONG>(i));
        CColor* b = second->GetColor(static_cast<LONG>(i));
        if (!a || !b) Mismatch("missing entry", i);
        if (a->GetName().Compare(b->GetName()) != 0) Mismatch("entry name", i, a->GetName(), b->GetName());
        if (a->GetType() != b->GetType()) Mismatch("entry type", i);
        if (raw) {
            if ((static_cast<DWORD>(*a) & 0xFFFFFF) != static_cast<DWORD>(*b)) Mismatch("entry value", i);
        } else if (type != COLORTYPE_PAPER) {
            if (Native(a) != Native(b) || static_cast<DWORD>(*a) != static_cast<DWORD>(*b)) Mismatch("entry value", i);
        }
    }
    first->Release();
    second->Release();
    return 0;
}
