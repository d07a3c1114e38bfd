// The desktop's file associations: a mimeapps.list and a desktop entry, both
// any bytes, in the user's folders. Choosing the applications of a picture,
// each one's command for it and the type's default program must never fail
// and give only commands of an absolute, runnable program, each id once.
#include "mime_apps.h"
#include "scratch.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

extern "C" const int KvFuzzReplayRuns = 800;

namespace {

struct Folders {
    kvfuzz::Scratch scratch;
    std::string picture;
    Folders()
    {
        const std::string& root = scratch.folder();
        ::mkdir((root + "/config").c_str(), 0700);
        ::mkdir((root + "/data").c_str(), 0700);
        ::mkdir((root + "/data/applications").c_str(), 0700);
        ::mkdir((root + "/data/applications/kv").c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        // Only these folders' lists and entries; the system's types stay.
        ::setenv("XDG_CONFIG_DIRS", (root + "/none").c_str(), 1);
        picture = scratch.write("picture.png", std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Folders folders;
    const std::string& root = folders.scratch.folder();
    std::string_view parts[3];
    kvfuzz::SplitAtZeros(std::string_view(reinterpret_cast<const char*>(data), size), parts, 2);
    folders.scratch.write("config/mimeapps.list", parts[0]);
    // The same entry at a plain id and at a prefixed one ("kv-viewer.desktop").
    folders.scratch.write("data/applications/fuzz.desktop", parts[1]);
    folders.scratch.write("data/applications/kv/viewer.desktop", parts[2]);

    std::set<std::string> ids;
    for (const kvsh::DesktopApp& app : kvsh::ApplicationsFor(folders.picture)) {
        if (!ids.insert(app.id).second) std::abort();
        if (app.file.rfind(root + "/data/applications/", 0) != 0 && app.file.rfind("/usr/", 0) != 0) std::abort();
        const std::vector<std::string> argv = kvsh::CommandFor(app, folders.picture);
        if (!argv.empty() && (argv[0].empty() || argv[0][0] != '/' || ::access(argv[0].c_str(), X_OK) != 0))
            std::abort();
    }
    const std::string program = kvsh::DefaultProgramOf(folders.picture);
    if (!program.empty() && (program[0] != '/' || ::access(program.c_str(), X_OK) != 0)) std::abort();
    return 0;
}
