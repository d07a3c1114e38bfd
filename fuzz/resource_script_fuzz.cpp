// Resource scripts, the headers they include and the files their RCDATA
// statements name are edited by translators: any script must compile or be
// refused with file:line errors, within bounded time and memory, and what it
// compiles to must be a well-formed directory.
//
// Input: the script, a zero byte, the header "ids.h", a zero byte, the data
// file "data.bin" (the script names them as it likes).
#include "rc_compiler.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "scratch.h"

namespace {

const kvfuzz::Scratch& TheScratch()
{
    static const kvfuzz::Scratch scratch;
    return scratch;
}

[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "resource script: %s: %s\n", what, detail.c_str());
    std::abort();
}

// "file:line: error: message", the line a number.
bool WellFormedError(const std::string& e)
{
    const auto tag = e.find(": error: ");
    if (tag == std::string::npos || tag == 0) return false;
    const auto colon = e.rfind(':', tag - 1);
    if (colon == std::string::npos || colon + 1 >= tag) return false;
    for (size_t i = colon + 1; i < tag; ++i)
        if (e[i] < '0' || e[i] > '9') return false;
    return true;
}

void CheckStringBlock(const kvrc::Resource& r)
{
    size_t pos = 0;
    for (int slot = 0; slot < 16; ++slot) {
        if (pos + 2 > r.data.size()) Fail("string block", "cut short");
        const size_t n = r.data[pos] | size_t(r.data[pos + 1]) << 8;
        if (pos + 2 + n + 1 > r.data.size() || r.data[pos + 2 + n] != 0) Fail("string block", "slot overruns");
        pos += n + 3;
    }
    if (pos != r.data.size()) Fail("string block", "bytes after the last slot");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kvfuzz::Scratch& scratch = TheScratch();
    std::string_view parts[3];
    kvfuzz::SplitAtZeros(std::string_view(reinterpret_cast<const char*>(data), size), parts, 2);
    const std::string script = scratch.write("main.rc", parts[0]);
    scratch.write("ids.h", parts[1]);
    scratch.write("data.bin", parts[2]);

    kvrc::Options options;
    options.includeDirs.push_back(scratch.folder());
    options.defines.emplace_back("FUZZ", "1");
    const kvrc::Result result = kvrc::compileFile(script, options);
    if (!result.ok()) {
        if (!result.resources.empty()) Fail("failed script", "has resources");
        for (const std::string& e : result.errors)
            if (!WellFormedError(e)) Fail("error without file and line", e);
        return 0;
    }
    for (size_t i = 0; i < result.resources.size(); ++i) {
        const kvrc::Resource& r = result.resources[i];
        if (r.typeName.empty() && r.name.empty() && r.type == 6) CheckStringBlock(r);
        if (i == 0) continue;
        const kvrc::Resource& p = result.resources[i - 1];
        auto key = [](const kvrc::Resource& x) {
            return std::make_tuple(!x.typeName.empty(), x.type, x.typeName, !x.name.empty(), x.id, x.name, x.language);
        };
        if (!(key(p) < key(r))) Fail("resources", "not sorted or not unique");
    }
    const std::string source = kvrc::generateSource(result, script);
    if (source.find("KvGetResourceDirectory") == std::string::npos) Fail("generated source", "no directory");
    std::string storage;
    for (unsigned id = 0; id < 64; ++id) kvrc::findString(result, static_cast<std::uint16_t>(id), 0, storage);
    return 0;
}
