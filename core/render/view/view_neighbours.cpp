// The defaults of the services that the views call of the tool host and
// keyboard tracker (kmf/internal/render/view_neighbours.h), and their
// installation.
#include "kmf/internal/render/view_neighbours.h"

#include <atomic>
#include <cstddef>
#include <string>

#include "win/debug.h"

namespace {

// Once per service, in the debug output, with who is to provide it.
void SayViewServiceMissing(std::atomic<bool>& said, const char* service)
{
    // exchange returns the old value, so of several threads arriving together just one sees false
    // and prints.
    if (said.exchange(true)) return;
    const std::string text =
        std::string("KMF40: service ") + service + " is not available (selection, tool host and data exchange)";
    OutputDebugStringA(text.c_str());
}

HRESULT DefaultKeyboardProcessMessage(const MSG*)
{
    static std::atomic<bool> said{false};
    SayViewServiceMissing(said, "keyboardProcessMessage");
    return E_NOTIMPL;
}

HRESULT DefaultViewDispatchToolMessage(IMorView*, IMorToolHost*, IMorTool*, const MSG*)
{
    static std::atomic<bool> said{false};
    SayViewServiceMissing(said, "viewDispatchToolMessage");
    return E_NOTIMPL;
}

constexpr KMFVIEWNEIGHBOURS kDefaultViewNeighbours{
    sizeof(KMFVIEWNEIGHBOURS),
    &DefaultKeyboardProcessMessage,
    &DefaultViewDispatchToolMessage,
};

constinit KMFVIEWNEIGHBOURS g_viewNeighbours = kDefaultViewNeighbours;

// Holds only while viewDispatchToolMessage is the last field: one appended behind it stops the
// build here, where the defaults, the install list and the report need an entry too.
static_assert(offsetof(KMFVIEWNEIGHBOURS, viewDispatchToolMessage) + sizeof(void (*)()) == sizeof(KMFVIEWNEIGHBOURS));

} // namespace

namespace kmf {

const KMFVIEWNEIGHBOURS& ViewNeighbours()
{
    return g_viewNeighbours;
}

// Merges rather than replaces: an entry that is null or lies beyond the caller's table keeps what
// was installed before, which need not be the default.
void InstallViewNeighbours(const KMFVIEWNEIGHBOURS* services)
{
    if (!services) {
        g_viewNeighbours = kDefaultViewNeighbours;
        return;
    }
// The size is checked before the entry is read, so a shorter table is not read past its end. With
// 8-byte pointers at offsets 8 and 16, a cbSize of 16 installs the first (8 + 8 <= 16) and skips
// the second (16 + 8 > 16).
#define KMF_VIEW_INSTALL(entry)                                                                                        \
    if (offsetof(KMFVIEWNEIGHBOURS, entry) + sizeof services->entry <= services->cbSize && services->entry)            \
        g_viewNeighbours.entry = services->entry;
    KMF_VIEW_INSTALL(keyboardProcessMessage)
    KMF_VIEW_INSTALL(viewDispatchToolMessage)
#undef KMF_VIEW_INSTALL
}

// Compares addresses with the default table, so a service put back by a null install is reported
// again.
void ReportViewNeighbourDefaults(MissingReport report, void* context)
{
    if (g_viewNeighbours.keyboardProcessMessage == kDefaultViewNeighbours.keyboardProcessMessage)
        report("view neighbours", "keyboardProcessMessage", context);
    if (g_viewNeighbours.viewDispatchToolMessage == kDefaultViewNeighbours.viewDispatchToolMessage)
        report("view neighbours", "viewDispatchToolMessage", context);
}

} // namespace kmf
