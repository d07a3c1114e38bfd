// The browser's help: every request of the framework opens the help pages
// beside the program, the request's page or else the contents.
#include "app.h"

#include "mfc/help_request.h"
#include "win/htmlhelp.h"

namespace kme {

void KMExplorer::WinHelp(DWORD_PTR data, UINT)
{
    AfxPrepareForHelp();
    kvShowHelpContext(kvProgramHelpFile(m_hResources), data);
}

void KMExplorer::OnHelpContents()
{
    WinHelp(0, 1);
}

} // namespace kme
