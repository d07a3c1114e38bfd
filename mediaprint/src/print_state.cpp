// The print program's shared state (see print_state.h).
#include "print_state.h"

namespace kmeprint {

UINT g_printMessages[kPrintMessageCount] = {};

PrintAppState& AppState()
{
    static PrintAppState state;
    return state;
}

void ResetAppState()
{
    const std::string folder = AppState().programFolder;
    AppState() = PrintAppState{};
    AppState().programFolder = folder;
}

} // namespace kmeprint
