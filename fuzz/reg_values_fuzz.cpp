// Settings in the registry are the user's to edit: values of any type, size
// and content must read back as the default or as a value within the
// reader's range (floats never NaN); a COM server path and a language
// extension from the registry must be checked before they are used.
//
// Input: records of [where][name][type][length][bytes], written through the
// registry API, then the readers, with ranges from the last bytes.
#include "kmf/runtime/res_loader.h"
#include "kmf/runtime/reg_settings.h"

#include "win/com.h"
#include "win/guid.h"
#include "win/registry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scratch.h"

namespace {

// A registry file of the run's own: never the user's.
struct PrivateRegistry {
    kvfuzz::Scratch scratch;
    PrivateRegistry() { setenv("KAVREN_REGISTRY", scratch.path("registry.db").c_str(), 1); }
};
const PrivateRegistry g_registry;

KV_GUID(kFuzzClass, 0x6B7A1E02, 0x33C4, 0x4D1F, 0x9E, 0x10, 0x55, 0x21, 0x7F, 0x0A, 0xC3, 0x64);

const char* const kNames[] = {"Int",
                              "Float",
                              "String",
                              "Name",
                              "color",
                              "RGBcolor",
                              "type",
                              "reserved",
                              "Show state",
                              "Min Position X",
                              "Max Position Y",
                              "Normal Position Left",
                              "Normal Position Bottom",
                              "deflanguage",
                              ""};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

// Where a record goes: the readers' keys (the settings root is the reader's).
struct Place {
    HKEY root;
    std::string key;
};

const Place& PlaceOf(std::uint8_t where)
{
    static const std::string settings = std::string(GetRegRoot(0)) + "\\Fuzz";
    static const Place places[] = {
        {HKEY_CURRENT_USER, settings},
        {HKEY_CURRENT_USER, settings + "\\Col"},
        {HKEY_CURRENT_USER, settings + "\\Wnd"},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\KAVREN\\Language"},
        {HKEY_CLASSES_ROOT, "CLSID\\" + kvGuidToString(kFuzzClass) + "\\InprocServer32"},
    };
    return places[where % 5];
}

void Write(const Place& place, const char* name, DWORD type, const std::uint8_t* bytes, DWORD length)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(place.root, place.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, type, bytes, length);
    RegCloseKey(key);
}

void Clean(unsigned places)
{
    if (places & 7) RegDeleteTreeA(HKEY_CURRENT_USER, PlaceOf(0).key.c_str());
    if (places & 8) RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KAVREN\\Language");
    if (places & 16) RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + kvGuidToString(kFuzzClass)).c_str());
}

[[noreturn]] void Fail(const char* what, double value)
{
    std::fprintf(stderr, "registry reader: %s (%g)\n", what, value);
    std::abort();
}

} // namespace

// Every input costs registry or file operations: a short replay.
extern "C" const int KvFuzzReplayRuns = 100;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool com = SUCCEEDED(CoInitialize(nullptr));
    (void)com;
    if (size < 8) return 0;
    // The ranges: the first eight bytes.
    int range[2];
    std::memcpy(range, data, sizeof range);
    const float fmin = static_cast<float>(range[0] % 100000) / 7.0f;
    const float fmax = static_cast<float>(range[1] % 100000) / 7.0f;
    std::size_t at = 8;
    while (at + 4 <= size) {
        const Place& place = PlaceOf(data[at]);
        const char* name = kNames[data[at + 1] % kNameCount];
        const std::uint8_t typeByte = data[at + 2];
        const DWORD type = typeByte < 12 ? typeByte : typeByte == 255 ? 0xFFFFFFFFu : typeByte * 1000u;
        DWORD length = data[at + 3];
        at += 4;
        if (length > size - at) length = static_cast<DWORD>(size - at);
        Write(place, name, type, data + at, length);
        at += length;
    }

    // Which readers run: the places the records went to (each reader costs
    // several registry calls).
    unsigned places = 0;
    for (std::size_t k = 8; k + 4 <= size; k += 4 + std::min<std::size_t>(data[k + 3], size - k - 4))
        places |= 1u << (data[k] % 5);

    const CKString key("Fuzz");
    if (places & 1) {
        const int i = LoadRegInt(key, "Int", 7, range[0], range[1], 0);
        if (range[0] < range[1] && (i < range[0] || i > range[1])) Fail("integer out of range", i);
        const float f = LoadRegFloat(key, "Float", 1.5f, fmin, fmax, 0);
        if (std::isnan(f)) Fail("NaN", f);
        if (fmin < fmax && (f < fmin || f > fmax)) Fail("float out of range", f);
        if (std::isnan(LoadRegFloat(key, "Float", 0.0f, 0.0f, 0.0f, 0))) Fail("NaN without a range", 0);
        (void)LoadRegString(key, "String", "default", 0);
        (void)LoadRegBOOL(key, "Int", 1, 0);
    }
    if (places & 2) {
        CColor colour;
        (void)LoadRegColor(key, "Col", colour, 0);
    }
    if (places & 4) LoadRegWnd(key, "Wnd", nullptr, 0);
    if (places & 8) {
        char extension[16];
        const HRESULT hr = resReadDefaultLanguage(extension, sizeof extension);
        if (hr == S_OK && !resIsValidExtension(extension)) Fail("language extension not checked", 0);
    }
    if (places & 16) {
        void* factory = nullptr;
        if (SUCCEEDED(CoGetClassObject(kFuzzClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factory)) &&
            factory)
            static_cast<IUnknown*>(factory)->Release();
    }
    Clean(places);
    return 0;
}
