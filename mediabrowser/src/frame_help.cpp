// A help request in the main window goes the main frames' way
// (AfxMainFrameHelpRequest).
#include "frame.h"

#include "mfc/help_request.h"

namespace kme {

LRESULT CMainFrame::OnHelpRequest(WPARAM, LPARAM lParam)
{
    return AfxMainFrameHelpRequest(this, reinterpret_cast<const HELPINFO*>(lParam));
}

} // namespace kme
