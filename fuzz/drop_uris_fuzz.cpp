// A drop's URI list, from any program of the desktop: its local files become
// the dropped-files block the window reads back name by name. Every name
// read must be one the list gave, in order, none lost and none split, and
// each an absolute path.
#include "drop.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMimeData>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" const int KvFuzzReplayRuns = 3000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QMimeData mime;
    mime.setData("text/uri-list", QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const std::vector<std::string> files = kvshell::localFilesOf(&mime);
    std::vector<const char*> names;
    for (const std::string& f : files) {
        if (f.empty() || f[0] != '/' || f.find('\0') != std::string::npos) std::abort();
        names.push_back(f.c_str());
    }
    HDROP drop = KvMakeDropFiles(names.data(), UINT(names.size()), POINT{3, 4}, FALSE);
    if (!drop) return 0;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    if (count != files.size()) std::abort();
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::string name(length + 1, '\0');
        if (DragQueryFileA(drop, i, name.data(), length + 1) != length) std::abort();
        name.resize(length);
        if (name != files[i]) std::abort();
    }
    DragFinish(drop);
    return 0;
}
