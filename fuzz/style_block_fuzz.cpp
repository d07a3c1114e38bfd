// Style blocks come from other programs' drags, from .kms files and from
// files dropped from the file manager: any bytes must either load as a
// style value of the kind the header names or be refused, touching nothing
// else. The bytes go through the style file loader (a file, the native
// filter, the collector's checked records) and through every decoder; a
// value that loads saves again and loads back as the same kind.
#include "galleries/style_collector.h"
#include "galleries/style_values.h"
#include "scratch.h"

#include "kmf/runtime/library.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* why, int kind)
{
    std::fprintf(stderr, "style_block: %s (kind %d)\n", why, kind);
    std::abort();
}

kvfuzz::Scratch& Folder()
{
    static kvfuzz::Scratch scratch;
    return scratch;
}

int SaveAgain(const StyleValue& v, const char* path)
{
    switch (v.kind) {
    case STYLEVALUE_COLOR: return SaveColorStyleFile(path, v.noColor ? nullptr : static_cast<CColor*>(v.object));
    case STYLEVALUE_FILL: return SaveFillStyleFile(path, static_cast<CFillValue*>(v.object));
    case STYLEVALUE_TRANSPARENCY: return SaveTransparencyStyleFile(path, static_cast<CFillValue*>(v.object));
    case STYLEVALUE_PEN: return SavePenStyleFile(path, static_cast<CLineValue*>(v.object));
    case STYLEVALUE_SHADOW: return SaveShadowStyleFile(path, static_cast<CShadowValue*>(v.object));
    default: return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& home = Folder().folder();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("KAVREN_REGISTRY", (home + "/registry.db").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    if (KmfInit(1, nullptr, nullptr) < 0 || !KmfGetTransportDocumentNR()) Fail("the core did not start", 0);
    std::atexit([] { KmfDone(0); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = Folder().write("input.kms", std::string_view(reinterpret_cast<const char*>(data), size));
    const int kind = GetStyleFileKind(path.c_str());
    StyleValue v{};
    const int loaded = LoadStyleFile(path.c_str(), &v);
    if (loaded && v.kind != kind) Fail("a value of another kind than the header's", v.kind);
    if (!loaded && v.object) Fail("a failed load left a value", v.kind);

    // Every decoder over the same records, whatever the header says.
    if (CStyleCollector* collector = CollectStyleFile(path.c_str())) {
        CColor colour;
        int noColor = 0;
        CFillValue fill, transparency;
        CLineValue pen;
        CShadowValue shadow;
        GetCollectedColor(collector, &colour, &noColor);
        GetCollectedFill(collector, &fill);
        GetCollectedTransparency(collector, &transparency);
        GetCollectedPen(collector, &pen);
        GetCollectedShadow(collector, &shadow);
        ReleaseStyleCollector(collector);
    }

    if (loaded) {
        const std::string again = Folder().path("again.kms");
        if (!SaveAgain(v, again.c_str())) Fail("a loaded value does not save", v.kind);
        StyleValue back{};
        if (!LoadStyleFile(again.c_str(), &back) || back.kind != v.kind) Fail("a saved value does not load", v.kind);
        FreeStyleValue(&back);
        FreeStyleValue(&v);
    }
    return 0;
}
