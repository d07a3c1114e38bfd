// The new-document parameters of the user data folder ("NewDoc.prm": a
// magic, the unit's class id, the page's width and height), which any
// program of the user may have written: what the loader accepts, the core
// must make a new drawing of, as the drawing application does at each new
// document, without overflow or a fault.
//
// Input: the file's bytes.
#include "kmf/guids.h"
#include "kmf/interfaces/notification.h"
#include "kmf/runtime/library.h"
#include "scratch.h"
#include "shell/preferences.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" const int KvFuzzReplayRuns = 1500;

namespace {

const kvfuzz::Scratch& Folder()
{
    static const kvfuzz::Scratch scratch;
    return scratch;
}

[[noreturn]] void Fail(const char* why)
{
    std::fprintf(stderr, "new_doc_params: %s\n", why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& home = Folder().folder();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("KAVREN_REGISTRY", (home + "/registry.db").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    if (KmfInit(1, nullptr, nullptr) < 0) Fail("the core did not start");
    std::atexit([] { KmfDone(0); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Folder().write("NewDoc.prm", std::string_view(reinterpret_cast<const char*>(data), size));
    CAppPreferences prefs;
    prefs.m_strUserDataPath = (Folder().folder() + "/").c_str();
    BYTE unit[16] = {}, page[8] = {};
    if (!LoadNewDocParams(prefs, unit, page)) return 0;
    void* p = nullptr;
    if (FAILED(KmfGetStockClassObjectQuery(CLSID_CNotificationService, IID_IMorNotificationService, &p)) || !p)
        Fail("no notification service");
    auto* service = static_cast<IMorNotificationService*>(p);
    IUnknown* document = nullptr;
    const HRESULT hr =
        service->CreateDocument(&document, reinterpret_cast<LONG_PTR>(unit), reinterpret_cast<LONG_PTR>(page));
    if (SUCCEEDED(hr) != (document != nullptr)) Fail("a result that does not match the document");
    if (document) document->Release();
    service->Release();
    return 0;
}
