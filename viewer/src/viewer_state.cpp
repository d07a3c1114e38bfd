// The viewer's process-wide state (see viewer_state.h).
#include "viewer_state.h"

namespace kpv {

ViewerState& State()
{
    static ViewerState state;
    return state;
}

void ResetState()
{
    ViewerState& s = State();
    const HFONT bold = s.boldDialogFont;
    s = ViewerState{};
    s.boldDialogFont = bold;
}

} // namespace kpv
