// Reserved names ("@#!...") that the library writes into documents and that
// stand for a text in the user's language, loaded once from the resource
// library.
#include "kmf/runtime/library.h"

#include <cstdlib>
#include <cstring>

#include "win/resource.h"

namespace {

struct ReservedName {
    const char* name;
    UINT stringId;
    char* text;
};

ReservedName g_names[] = {
    {"@#!BASE_LAYER", 2046, nullptr},
    {nullptr, 0, nullptr},
};

// The string, or the empty text when it does not exist.
char* LoadWhole(UINT id)
{
    for (int size = 256;; size += 256) {
        auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
        if (!buffer) return nullptr;
        int loaded = LoadStringA(KmfGetResourceInstExt(), id, buffer, size);
        if (loaded < 0) loaded = 0;
        buffer[loaded < size ? loaded : size - 1] = 0;
        if (loaded < size - 4 || size >= 65536) { // a cut UTF-8 text may end short
            char* text = static_cast<char*>(std::malloc(std::strlen(buffer) + 1));
            if (text) std::strcpy(text, buffer);
            std::free(buffer);
            return text;
        }
        std::free(buffer);
    }
}

struct FreeAtExit {
    ~FreeAtExit() { FreeReservedNameTexts(); }
} g_freeAtExit;

} // namespace

HRESULT GetReservedName(const char* name, const char** outText)
{
    if (!name || !outText) return E_INVALIDARG;
    *outText = nullptr;
    if (std::strlen(name) <= 3 || std::strncmp(name, "@#!", 3) != 0) return S_FALSE;
    for (ReservedName* row = g_names; row->name; ++row) {
        if (std::strcmp(row->name, name) != 0) continue;
        if (!row->text) row->text = LoadWhole(row->stringId);
        if (!row->text) return E_OUTOFMEMORY;
        *outText = row->text;
        return S_OK;
    }
    return S_FALSE;
}

void FreeReservedNameTexts()
{
    for (ReservedName* row = g_names; row->name; ++row) {
        std::free(row->text);
        row->text = nullptr;
    }
}
