// Resource libraries come from files on disk: the resource reader must check
// the directory, every entry and every string block before it reads them,
// and never read past what an entry's size gives.
//
// The program hands out a directory built from the input (exported like a
// library's): a header byte, an entry count, the entries (type and name
// texts, numbers, language, the data with its size), then queries.
#include "win/kernel.h"
#include "win/resource.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

static const KvResourceDirectory* g_directory = nullptr;
extern "C" KV_EXPORT const KvResourceDirectory* KvGetResourceDirectory()
{
    return g_directory;
}

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ >= end_; }
    std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    WORD word()
    {
        const WORD lo = byte();
        return static_cast<WORD>(lo | byte() << 8);
    }
    // Text up to a zero byte (or the end), without it.
    std::string text()
    {
        std::string out;
        while (p_ < end_ && *p_) out += static_cast<char>(*p_++);
        if (p_ < end_) ++p_;
        return out;
    }
    std::string_view bytes(std::size_t n)
    {
        n = std::min<std::size_t>(n, static_cast<std::size_t>(end_ - p_));
        std::string_view out(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return out;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// One entry's texts and data, each in a block of its own so that a read past
// it is seen.
struct Held {
    std::unique_ptr<char[]> typeName, name;
    std::unique_ptr<std::uint8_t[]> data;
};

std::unique_ptr<char[]> Copy(const std::string& s)
{
    auto out = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(out.get(), s.c_str(), s.size() + 1);
    return out;
}

volatile unsigned g_sink;

void ReadAll(HMODULE module, HRSRC info)
{
    const DWORD size = SizeofResource(module, info);
    HGLOBAL global = LoadResource(module, info);
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(global));
    if (!bytes) return;
    unsigned sum = 0;
    for (DWORD i = 0; i < size; ++i) sum += bytes[i];
    g_sink = sum;
}

BOOL CALLBACK CountName(HMODULE, LPCSTR, LPSTR name, LONG_PTR count)
{
    if (!IS_INTRESOURCE(name)) g_sink = static_cast<unsigned>(std::strlen(name));
    return ++*reinterpret_cast<int*>(count) < 64;
}

LPCSTR Key(Reader& in, std::string& storage)
{
    const std::uint8_t kind = in.byte();
    if (kind % 3 == 0) return MAKEINTRESOURCEA(in.word());
    storage = in.text();
    if (kind % 3 == 1) storage = "#" + storage;
    return storage.c_str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    const std::uint8_t header = in.byte();
    const std::uint8_t countByte = in.byte();
    const DWORD count = countByte == 255 ? 0x7FFFFFFF : countByte % 17;
    std::vector<KvResourceEntry> entries(countByte == 255 ? 1 : count);
    std::vector<Held> held(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        KvResourceEntry& e = entries[i];
        const std::uint8_t flags = in.byte();
        e.type = in.word();
        e.id = in.word();
        e.language = in.word();
        const DWORD length = in.word();
        if (flags & 1) e.typeName = (held[i].typeName = Copy(in.text())).get();
        if (flags & 2) e.name = (held[i].name = Copy(in.text())).get();
        const std::string_view bytes = in.bytes(length);
        held[i].data = std::make_unique<std::uint8_t[]>(bytes.size() + 1);
        std::memcpy(held[i].data.get(), bytes.data(), bytes.size());
        e.size = static_cast<DWORD>(bytes.size());
        if (!(flags & 4)) e.data = bytes.empty() && (flags & 8) ? nullptr : held[i].data.get();
        // Sizes beyond the data are what the checks must refuse unread.
        if (flags & 16) e.size = 0xFFFFFFFF;
        if (flags & 32) e.size = (1u << 30) + 1;
    }
    KvResourceDirectory directory{header & 1 ? 0x12345678u : KV_RESOURCE_MAGIC, header & 2 ? 2u : KV_RESOURCE_VERSION,
                                  count, header, header & 4 ? nullptr : entries.data()};
    g_directory = &directory;

    while (!in.empty()) {
        switch (in.byte() % 5) {
        case 0: {
            const UINT id = in.word() | (in.byte() & 1u) << 16;
            char buffer[300];
            const int bufferSize = in.byte() % 5 == 0 ? static_cast<int>(in.byte() % 8) : 300;
            const int n = LoadStringA(nullptr, id, buffer, bufferSize);
            // Texts may hold zero bytes: the terminator is at n, not before.
            if (n < 0 || (bufferSize > 0 && (n >= bufferSize || buffer[n] != 0))) std::abort();
            const char* inPlace = nullptr;
            const int whole = LoadStringA(nullptr, id, reinterpret_cast<LPSTR>(&inPlace), 0);
            if (whole > 0 && (!inPlace || inPlace[whole] != 0)) std::abort();
            break;
        }
        case 1: {
            std::string typeText, nameText;
            const LPCSTR type = Key(in, typeText);
            const LPCSTR name = Key(in, nameText);
            if (HRSRC info = FindResourceExA(nullptr, type, name, in.word())) ReadAll(nullptr, info);
            if (HRSRC info = FindResourceA(nullptr, name, type)) ReadAll(nullptr, info);
            break;
        }
        case 2: {
            std::string typeText;
            const LPCSTR type = Key(in, typeText);
            int seen = 0;
            EnumResourceNamesA(nullptr, type, &CountName, reinterpret_cast<LONG_PTR>(&seen));
            break;
        }
        case 3: {
            // A handle that is no entry of the directory: refused, not read.
            const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(entries.data());
            const std::intptr_t offset = static_cast<std::int16_t>(in.word());
            ReadAll(nullptr, reinterpret_cast<HRSRC>(base + static_cast<std::uintptr_t>(offset)));
            break;
        }
        default: {
            char name[64];
            const DWORD n = VerLanguageNameA(in.word(), name, in.byte() % 65);
            if (n == 0) std::abort();
            break;
        }
        }
    }
    g_directory = nullptr;
    return 0;
}
